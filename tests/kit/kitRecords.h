#pragma once
// Small element types for array and sort tests, and an object stream that
// counts its raw reads.
#include "cCore/cMemoryStream.h"

#include <cstdint>
#include <vector>

namespace kit {

// 32 bytes in the 16-byte-aligned form; ordered by words 0 and 1.
struct alignas(16) Record32 {
    uint32_t words[8];
};

// Two words in the natural form.
struct Record8 {
    uint32_t a = 0;
    uint32_t b = 0;
    friend bool operator==(const Record8&, const Record8&) = default;
};

// Counts every copy made of it, by construction or assignment.
struct CopyCounter {
    static inline int copies = 0;
    int value = 0;

    CopyCounter() = default;
    explicit CopyCounter(int v) : value(v) {}
    CopyCounter(const CopyCounter& other) : value(other.value) { ++copies; }
    CopyCounter& operator=(const CopyCounter& other) {
        value = other.value;
        ++copies;
        return *this;
    }
};

// A memory stream that counts the raw reads the chunk layer makes.
class CountingStream : public cMemoryStream {
public:
    using cMemoryStream::cMemoryStream;
    int rawReads = 0;

    size_t ReadRaw(void* out, size_t count) override {
        ++rawReads;
        return cMemoryStream::ReadRaw(out, count);
    }
};

// count records with seeded random words 0 and 1 drawn from keyRange values
// (small ranges give equal keys) and word 2 numbering them.
std::vector<Record32> SeededRecords(uint32_t seed, int count, uint32_t keyRange);

}  // namespace kit
