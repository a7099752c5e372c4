// bfpack FOLDER OUT [--block-size N]: packs a folder tree into a data file.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/bfpack/PackBuilder.h"

// Parses the arguments in one pass, so the option may stand before, between or after the two
// paths. Exits with 2 for a bad command line, 1 when the pack is refused and 0 on success.
int main(int argc, char** argv) {
    const char* usage = "usage: bfpack FOLDER OUT [--block-size N]   (N > 0, default 2048)\n";
    const char* positional[2] = {};
    int count = 0;
    uint32_t blockSize = 2048;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--block-size") == 0 && i + 1 < argc) {
            const char* text = argv[++i];
            auto [end, ec] = std::from_chars(text, text + std::strlen(text), blockSize);
            // Text left after the number is an error too: "512k" parses as 512 but stops at the k,
            // so it is refused.
            if (ec != std::errc() || *end != '\0' || blockSize == 0) {
                std::fprintf(stderr, "bfpack: bad block size '%s'\n%s", text, usage);
                return 2;
            }
        } else if (count < 2) {
            positional[count++] = argv[i];
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (count != 2) {
        std::fputs(usage, stderr);
        return 2;
    }
    tools::PackResult result = tools::BuildPack(positional[0], positional[1], blockSize);
    // Warnings are printed before the result is tested, so they show for a refused pack too.
    for (const std::string& warning : result.warnings) std::fprintf(stderr, "bfpack: %s\n", warning.c_str());
    if (!result.ok) {
        std::fprintf(stderr, "bfpack: %s; nothing written\n", result.error.c_str());
        return 1;
    }
    return 0;
}
