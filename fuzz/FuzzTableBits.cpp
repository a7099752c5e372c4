// A table column's cells as a score block brings them: the first input byte
// picks the kind (Byte, Short, Float, text rows), the second the text rows'
// buffer length, the rest is the bit stream. A read must stay bounded; what
// it accepts must write out and read back to the same bits.
#include "cCore/cBitStream.h"
#include "game/data/gcTableColumn.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<gcTableColumn> MakeColumn(uint8_t kind, uint8_t length) {
    switch (kind % 4) {
        case 0: return std::make_unique<gcTableColumnByte>();
        case 1: return std::make_unique<gcTableColumnShort>();
        case 2: return std::make_unique<gcTableColumnFloat>();
        default: {
            auto column = std::make_unique<gcTableColumnStringBuffer>();
            column->bufferLength = length;
            return column;
        }
    }
}

// The column's bits; every value read took two bits at least and writes in
// at most 33, so the buffer holds whatever a read of size bytes accepted.
std::vector<uint8_t> WrittenBits(const gcTableColumn& column, size_t size, int32_t* bits) {
    std::vector<uint8_t> buffer(size * 17 + 16);
    cBitStream stream(buffer.data(), int32_t(buffer.size()));
    column.WriteBits(stream);
    if (stream.overflow != 0) {
        std::fprintf(stderr, "fuzz: a column wrote past %zu bytes\n", buffer.size());
        std::abort();
    }
    *bits = stream.position;
    buffer.resize(size_t(stream.position + 7) / 8);
    return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    std::vector<uint8_t> payload(data + 2, data + size);
    std::unique_ptr<gcTableColumn> column = MakeColumn(data[0], data[1]);
    cBitStream in(payload.data(), int32_t(payload.size()));
    if (!column->ReadBits(in)) return 0;
    int32_t bits = 0;
    std::vector<uint8_t> first = WrittenBits(*column, payload.size(), &bits);
    std::unique_ptr<gcTableColumn> again = MakeColumn(data[0], data[1]);
    cBitStream back(first.data(), int32_t(first.size()));
    int32_t bitsAgain = 0;
    if (!again->ReadBits(back) || back.position != bits ||
        WrittenBits(*again, first.size(), &bitsAgain) != first || bitsAgain != bits) {
        std::fprintf(stderr, "fuzz: a column's cells did not read back as written\n");
        std::abort();
    }
    return 0;
}
