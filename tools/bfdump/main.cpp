// bfdump sample FILE: writes the sample stream. bfdump dump FILE: prints an
// object stream or object file as the core reads it (every class the game
// registers and the sample's); exit status 1 when the core does not read it
// whole (an empty file included), or on I/O errors.
// bfdump save ROOT: saves the sample object as an object file under ROOT and
// prints its path below ROOT. bfdump load ROOT PATH: reads ROOT/PATH through
// ROOT's "data.pak" and prints it as text.
#include "tools/bfdump/bfDump.h"
#include "tools/bfdump/bfPackJob.h"
#include "tools/bfdump/bfSample.h"

#include <cstdio>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr long kMaxDumpSize = 256L * 1024 * 1024;

int Usage() {
    std::fprintf(stderr, "usage: bfdump sample FILE | dump FILE | save ROOT | load ROOT PATH\n");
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

int PrintDump(const uint8_t* bytes, size_t size, const char* name) {
    std::string text, error;
    bool ok = bfdump::DumpBytes(bytes, size, name, &text, &error);
    std::fputs(text.c_str(), stdout);
    if (!ok) {
        std::fprintf(stderr, "bfdump: %s: %s\n", name, error.c_str());
        return 1;
    }
    return 0;
}

int SaveObject(const char* root) {
    std::string relative, error;
    if (!bfdump::SaveSampleObject(root, &relative, &error)) {
        std::fprintf(stderr, "bfdump: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", relative.c_str());
    return 0;
}

int LoadObject(const char* root, const char* relative) {
    std::string bytes, error;
    if (!bfdump::ReadThroughDataFile(root, relative, &bytes, &error)) {
        std::fprintf(stderr, "bfdump: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s from %s/data.pak (%zu bytes)\n", relative, root, bytes.size());
    return PrintDump(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), relative);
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
    return PrintDump(bytes.data(), bytes.size(), path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "load") == 0) {
        return LoadObject(argv[2], argv[3]);
    }
    if (argc != 3) {
        return Usage();
    }
    if (std::strcmp(argv[1], "save") == 0) {
        return SaveObject(argv[2]);
    }
    if (std::strcmp(argv[1], "sample") == 0) {
        return WriteSample(argv[2]);
    }
    if (std::strcmp(argv[1], "dump") == 0) {
        return Dump(argv[2]);
    }
    return Usage();
}
