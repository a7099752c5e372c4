/*
 * Implements the object stream interface over a vector that the stream owns, so a caller can build
 * an object image in memory and collect it through Bytes, or read one back from copied or moved-in
 * data.
 */
#pragma once
// An object stream over bytes in memory: writes grow it, reads stop at its end.
#include "cCore/cObjectStream.h"

#include <cstdint>
#include <vector>

class cMemoryStream : public cObjectStream {
public:
    cMemoryStream() = default;
    cMemoryStream(const uint8_t* data, size_t size, uint64_t base = 0);
    explicit cMemoryStream(std::vector<uint8_t> data, uint64_t base = 0);

    uint64_t GetBase() const override { return base; }
    uint64_t GetPosition() const override { return position; }
    uint64_t GetSize() const override { return bytes.size(); }
    bool Seek(uint64_t target) override;
    size_t ReadRaw(void* out, size_t count) override;
    bool WriteRaw(const void* data, size_t count) override;
    const char* GetName() const override { return name; }

    // The reference is to the live buffer, so a later write that grows it may invalidate pointers
    // into the data.
    const std::vector<uint8_t>& Bytes() const { return bytes; }

    // Only the pointer is stored, so a replacement string must outlive its use here.
    const char* name = "memory stream";  // for reports

private:
    std::vector<uint8_t> bytes;
    uint64_t base = 0;
    uint64_t position = 0;
};
