#pragma once
// Bit stream over a caller's byte buffer, for network messages and replicated
// state. Bit k of the stream is bit (k mod 8) of byte k / 8; a field of n bits
// holds the value's bits from the least significant upwards.
// Writes past the end store nothing and set the overflow byte (the position
// still advances); reads past the end deliver zero bits for what is missing,
// set the overflow byte and leave the position at the end of the buffer.
// Every read returns false when it passed the end, true otherwise.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

class cBitStream {
public:
    uint8_t* data = nullptr;
    int32_t size = 0;         // buffer size in bytes
    int32_t position = 0;     // bit position of the next read or write
    uint32_t crc = 0xFFFFFFFFu;  // running CRC value, 0xFFFFFFFF when bound
    uint8_t crcEnabled = 0;   // whether GetCrc updates the running CRC
    uint8_t overflow = 0;     // a write or read would have passed the end
    int32_t crcPosition = 0;  // bit position up to which crc has been computed
    uint8_t changed = 0;      // kept for message writers; no operation here reads it
    uint8_t send = 0;         // kept for message writers; no operation here reads it

    cBitStream() = default;
    cBitStream(void* buffer, int32_t sizeBytes, bool crcTracking = false);

    // Binds the stream to a buffer: position 0, overflow cleared, CRC restarted.
    void Init(void* buffer, int32_t sizeBytes, bool crcTracking);
    // Binds the stream to a buffer of any content that it treats as all
    // zeros: each byte is cleared when the stream first reaches it, so a
    // writer of a few bytes into a large scratch buffer clears only those.
    void InitUncleared(void* buffer, int32_t sizeBytes);
    // The buffer, its bytes up to the position cleared where nothing was
    // written (for a stream bound with InitUncleared; else just data).
    const uint8_t* Content();

    void WriteBit(bool bit);
    void WriteBits(const void* source, int32_t n);
    // The low n bits; with compact and n >= 3, one bit telling whether value
    // is 0 or 1, then either that bit or the whole field.
    void WriteInt(int32_t value, int32_t n, bool compact);
    // Compact: 1 then 1 for 1.0, 1 then 0 for 0.0.
    void WriteFloat(float value, bool compact);
    // q = value x 2^f in single precision, rounded half away from zero, as
    // i + f bits. Compact: 1 then 1 for q = 0, 1 then 0 for q = 2^f.
    void WriteFixed(float value, int32_t integerBits, int32_t fractionBits, bool compact);
    // WriteFixed of the value clamped to what the field holds (NaN as 0), so
    // that it never arrives wrapped; true when it had to be clamped.
    bool WriteFixedSaturated(float value, int32_t integerBits, int32_t fractionBits, bool compact);
    // Moves to a byte boundary first.
    void WriteBytes(int32_t n, const void* source);
    // Length (16 bits, compact), then 8 bits per character.
    void WriteString(const char* text);
    // Length (16 bits, compact), then 16 bits per character.
    void WriteWideString(const char16_t* text);

    bool ReadBit(uint8_t* out);
    // In the last byte the bits above the field are 0.
    bool ReadBits(void* destination, int32_t n);
    // Sign-extended from bit n - 1; the compact small form gives 0 or 1.
    bool ReadInt(int32_t* out, int32_t n, bool compact);
    bool ReadUInt(uint32_t* out, int32_t n, bool compact);
    bool ReadInt8(int8_t* out, int32_t n, bool compact);
    bool ReadUInt8(uint8_t* out, int32_t n, bool compact);
    bool ReadInt16(int16_t* out, int32_t n, bool compact);
    bool ReadUInt16(uint16_t* out, int32_t n, bool compact);
    bool ReadFloat(float* out, bool compact);
    bool ReadFixed(float* out, int32_t integerBits, int32_t fractionBits, bool compact);
    // Moves to a byte boundary first; bytes past the end are delivered as 0.
    bool ReadBytes(int32_t n, void* destination);
    // Reads the whole string; keeps at most size - 1 characters and always
    // terminates (size >= 1).
    bool ReadString(char* buffer, int32_t bufferSize);
    bool ReadWideString(char16_t* buffer, int32_t bufferSize);

    // Brings the running CRC up to the position when tracking is on and bits
    // passed since the last call; returns the running CRC. Both ends of a
    // link must call it at the same points, since each call inverts.
    uint32_t GetCrc();

private:
    int32_t clearedBytes = INT32_MAX;  // bytes below this one hold the stream's content

    int64_t EndBit() const { return int64_t(size) * 8; }
    // Clears the bytes before endBit that the stream has not reached yet.
    void Reach(int64_t endBit) {
        if (endBit > int64_t(clearedBytes) * 8) ClearAhead(endBit);
    }
    void ClearAhead(int64_t endBit);
    // Stores the low n (0..32) bits of value at bit pos, inside the buffer.
    void Store(int64_t pos, uint32_t value, int32_t n);
    bool WriteFits(int64_t bitCount);  // applies the overflow rule
    // A field of 0..32 bits. Inside the buffer's cleared bytes, away from
    // its end, a field takes the two 8-byte words (counted from the buffer's
    // start) that hold it; elsewhere the bounds and the clearing are applied.
    void PutRaw(uint32_t value, int32_t n) {
        const uint32_t first = (uint32_t(position) >> 6) * 8;
        if (overflow == 0 && int64_t(first) + 16 <= std::min(size, clearedBytes)) {
            MergeField(first, position & 63, value, n);
            position += n;
            return;
        }
        PutRawAtEdge(value, n);
    }
    // Two fields, a then b: one store away from the edges, else each on its
    // own so that an edge stores just what two writes would.
    void PutRawPair(uint32_t a, int32_t na, uint32_t b, int32_t nb) {
        const uint32_t first = (uint32_t(position) >> 6) * 8;
        if (overflow == 0 && int64_t(first) + 16 <= std::min(size, clearedBytes)) {
            MergeField(first, position & 63, uint64_t(a) | (uint64_t(b) << na), na + nb);
            position += na + nb;
            return;
        }
        PutRaw(a, na);
        PutRaw(b, nb);
    }
    bool GetRaw(uint32_t* out, int32_t n) {
        uint64_t bits;
        if (Peek(&bits)) {
            *out = uint32_t(bits & LowBits(n));
            position += n;
            return true;
        }
        return GetRawAtEdge(out, n);
    }
    // At least the next 57 bits, when they lie in the buffer's cleared bytes.
    bool Peek(uint64_t* bits) const {
        const uint32_t byte = uint32_t(position) >> 3;
        if (int64_t(byte) + 8 > std::min(size, clearedBytes)) return false;
        uint64_t word;
        std::memcpy(&word, data + byte, sizeof word);
        *bits = word >> (position & 7);
        return true;
    }
    static uint64_t LowBits(int32_t n) { return (uint64_t(1) << n) - 1u; }
    // The field (0..33 bits) at bit offset (0..63) of the word at byte
    // first, spilling into the next word. Whole words on one grid: a field's
    // load meets the previous field's store at the same place, which the
    // processor forwards without waiting.
    void MergeField(uint32_t first, int32_t offset, uint64_t value, int32_t n) {
        const uint64_t field = LowBits(n);
        MergeWord(data + first, uint64_t(value) << offset, field << offset);
        if (offset + n > 64) MergeWord(data + first + 8, uint64_t(value) >> (64 - offset), field >> (64 - offset));
    }
    static void MergeWord(uint8_t* at, uint64_t bits, uint64_t mask) {
        uint64_t word;
        std::memcpy(&word, at, sizeof word);
        word = (word & ~mask) | (bits & mask);
        std::memcpy(at, &word, sizeof word);
    }
    void PutRawAtEdge(uint32_t value, int32_t n);
    bool GetRawAtEdge(uint32_t* out, int32_t n);
    void AlignToByte();
    // A 16-bit compact length, then each character in bitsPerChar bits.
    template <typename Char> void WriteText(const Char* text, int32_t bitsPerChar);
    template <typename Char> bool ReadText(Char* buffer, int32_t bufferSize, int32_t bitsPerChar);
};

// The compact form of a 32-bit value (WriteInt with 32 bits, compact).
void WriteCompactUInt32(cBitStream& stream, uint32_t value);
bool ReadCompactUInt32(cBitStream& stream, uint32_t* out);
bool ReadCompactInt32(cBitStream& stream, int32_t* out);
