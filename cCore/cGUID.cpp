#include "cCore/cGUID.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cNameKey.h"
#include "platform/os/Clock.h"

#include <atomic>

namespace {

// Any thread may draw (the handle table under its lock, saves, names, the
// range and cone draws without one): the seed is fixed by the first draw and
// the counter advances atomically, so no two draws share a counter value.
// Bit 32 of the seed state marks it set.
constexpr uint64_t kSeeded = uint64_t{1} << 32;
std::atomic<uint64_t> uniqueSeedState{0};
std::atomic<uint32_t> uniqueCounter{0};

uint32_t UniqueSeed() {
    uint64_t state = uniqueSeedState.load(std::memory_order_acquire);
    if ((state & kSeeded) == 0) {
        const uint64_t mine = kSeeded | static_cast<uint32_t>(platform::CalendarSeconds());
        // The first thread to seed wins; a loser takes the winner's seed.
        state = uniqueSeedState.compare_exchange_strong(state, mine, std::memory_order_acq_rel) ? mine : state;
    }
    return static_cast<uint32_t>(state);
}

}  // namespace

uint32_t NewUniqueWord() {
    const uint32_t seed = UniqueSeed();
    const uint32_t counter = uniqueCounter.fetch_add(1, std::memory_order_relaxed);
    uint32_t x = (seed + counter) * 59u + seed;
    x ^= x << 13;
    // The divisor uses the advanced counter; it is odd and never 0.
    return 0x5208F10Fu / (((counter + 1) & 0xFFFFEu) | 1u) + (x * x * 15731u + 790753u) * x;
}

void SeedUniqueWord(uint32_t seed) {
    uniqueSeedState.store(kSeeded | seed, std::memory_order_release);
    uniqueCounter.store(0, std::memory_order_relaxed);
}

void cGUID::Generate() {
    word0 = NewUniqueWord();
    word1 = NewUniqueWord();
}

void cGUID::Write(cChunkWriter& writer) const {
    writer.WriteUInt32(word0);
    writer.WriteUInt32(word1);
}

void cGUID::Read(cChunkReader& reader) {
    word0 = reader.ReadUInt32();
    word1 = reader.ReadUInt32();
}

void MakeGuidName(cNameKey* name, const cGUID* id) {
    name->Format("%08X%08X", id->word0, id->word1);
}

bool cArrayElement<cGUID>::ReadElements(cChunkReader& reader, int32_t count, cGUID* first) {
    for (int32_t i = 0; i < count; ++i) {
        first[i].Read(reader);
    }
    return reader.IsOk();
}

void cArrayElement<cGUID>::WriteElements(cChunkWriter& writer, int32_t count, const cGUID* first) {
    for (int32_t i = 0; i < count; ++i) {
        first[i].Write(writer);
    }
}
