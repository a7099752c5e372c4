#pragma once
// The short object name: at most 19 narrow characters in a 20-byte field whose
// bytes after the text are zero, its length and a 16-bit hash. Compared by
// length, hash and bytes.
#include <cstdint>

class cBitStream;
class cChunkReader;
class cChunkWriter;

struct cNameKey {
    static constexpr uint32_t kTextSize = 20;
    static constexpr uint32_t kMaxLength = 19;

    char text[kTextSize] = {};
    uint16_t length = 0;
    uint16_t hash = 0;

    // Sets the text from a format of the core's formatter (cut at 19
    // characters); null gives the empty name.
    void Format(const char* format, ...);
    // Sets the text as it is, '%' included.
    void SetText(const char* source);
    void Clear();
    void ComputeHash();
    bool IsEqual(const cNameKey& other) const;

    // 28 bytes: the u32 20, the text field, the length and the hash.
    void Write(cChunkWriter& writer) const;
    // Keeps the stored hash; a length above 19 is cut to 19 and the bytes after
    // the length are zeroed, so comparisons never read past the text.
    void Read(cChunkReader& reader);

    // The text as a bit-stream string.
    void WriteBits(cBitStream& stream) const;
    // A peer's text is taken as it is (never as a format), cut at 19
    // characters; length and hash recomputed. False when the stream ran out.
    bool ReadBits(cBitStream& stream);
};
