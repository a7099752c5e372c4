// The id's bit-stream form: word 0, then word 1, each compact.
#include "cCore/cGUID.h"

#include "cCore/cBitStream.h"

void cGUID::WriteBits(cBitStream& stream) const {
    WriteCompactUInt32(stream, word0);
    WriteCompactUInt32(stream, word1);
}

bool cGUID::ReadBits(cBitStream& stream) {
    const bool first = ReadCompactUInt32(stream, &word0);
    const bool second = ReadCompactUInt32(stream, &word1);
    return first && second;
}
