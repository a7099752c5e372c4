// The dump tool over any file it is pointed at, as its command runs it: the
// core's readers read the bytes and the dump is printed from what they
// opened. A damaged file gives a reason naming the offset, never a crash, and
// the text stays in proportion to the bytes.
#include "tools/bfdump/bfDump.h"

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text, error;
    const bool ok = bfdump::DumpBytes(data, size, "input", &text, &error);
    if (ok != error.empty()) {
        std::fprintf(stderr, "fuzz: the dump says %s but %s a reason\n", ok ? "sound" : "damaged", ok ? "gives" : "lacks");
        std::abort();
    }
    // A line per chunk header (12 bytes) or per 16 bytes of data, each well under 100 characters.
    if (text.size() > 16 * size + 256) {
        std::fprintf(stderr, "fuzz: %zu bytes of dump for %zu bytes\n", text.size(), size);
        std::abort();
    }
    return 0;
}
