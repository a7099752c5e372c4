// bfdump sample FILE: writes the sample stream. bfdump dump FILE: prints a
// chunk stream or object file as text; exit status 1 on damage or I/O errors.
#include "tools/bfdump/bfDump.h"
#include "tools/bfdump/bfSample.h"

#include <cstdio>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr long kMaxDumpSize = 256L * 1024 * 1024;

int Usage() {
    std::fprintf(stderr, "usage: bfdump sample FILE | bfdump dump FILE\n");
    return 2;
}

int WriteSample(const char* path) {
    std::vector<uint8_t> bytes = bfdump::MakeSample();
    if (bytes.empty()) {
        std::fprintf(stderr, "bfdump: the sample could not be built\n");
        return 1;
    }
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "bfdump: cannot write %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "bfdump: writing %s failed\n", path);
        return 1;
    }
    std::printf("wrote %zu bytes to %s\n", bytes.size(), path);
    return 0;
}

int Dump(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "bfdump: cannot open %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof(block), file)) > 0) {
        if (bytes.size() + got > static_cast<size_t>(kMaxDumpSize)) {
            std::fclose(file);
            std::fprintf(stderr, "bfdump: %s is larger than %ld bytes\n", path, kMaxDumpSize);
            return 1;
        }
        bytes.insert(bytes.end(), block, block + got);
    }
    bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError) {
        std::fprintf(stderr, "bfdump: reading %s failed\n", path);
        return 1;
    }
    std::string text, error;
    bool ok = bfdump::DumpStream(bytes.data(), bytes.size(), &text, &error);
    std::fputs(text.c_str(), stdout);
    if (!ok) {
        std::fprintf(stderr, "bfdump: %s: %s\n", path, error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return Usage();
    }
    if (std::strcmp(argv[1], "sample") == 0) {
        return WriteSample(argv[2]);
    }
    if (std::strcmp(argv[1], "dump") == 0) {
        return Dump(argv[2]);
    }
    return Usage();
}
