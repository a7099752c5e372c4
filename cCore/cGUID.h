#pragma once
// Object ids and the clock-seeded id generator.
#include <cstdint>

class cBitStream;
class cChunkReader;
class cChunkWriter;
struct cNameKey;

// 64-bit object id, printed "%08X%08X" as word 0 then word 1; (0, 0) is no id.
struct cGUID {
    uint32_t word0 = 0;
    uint32_t word1 = 0;

    bool IsNull() const { return word0 == 0 && word1 == 0; }
    uint32_t NetId() const { return word0 ^ word1; }
    void Generate();
    // Each word in the compact 32-bit form of the bit stream.
    void WriteBits(cBitStream& stream) const;
    bool ReadBits(cBitStream& stream);
    // Word 0 then word 1, each a u32.
    void Write(cChunkWriter& writer) const;
    void Read(cChunkReader& reader);
    friend bool operator==(const cGUID&, const cGUID&) = default;
};

template <class T>
struct cArrayElement;

// In arrays: each id as its two words.
template <>
struct cArrayElement<cGUID> {
    static constexpr uint32_t kLeastStoredBytes = 8;
    static bool ReadElements(cChunkReader& reader, int32_t count, cGUID* first);
    static void WriteElements(cChunkWriter& writer, int32_t count, const cGUID* first);
};

// Next value of the id generator, from any thread. Seeded from the calendar
// time on first use; each call takes its own step of one shared counter.
uint32_t NewUniqueWord();

// Test hook: fixes the generator's seed and restarts its counter at 0.
void SeedUniqueWord(uint32_t seed);

// Sets name to the printed id, "%08X%08X" of word 0 then word 1.
void MakeGuidName(cNameKey* name, const cGUID* id);
