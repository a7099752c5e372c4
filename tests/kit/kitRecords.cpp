/*
 * Fills arrays of sortable records from a seed through a local xorshift generator, so equal
 * arguments give equal arrays.
 */
#include "tests/kit/kitRecords.h"

namespace kit {

std::vector<Record32> SeededRecords(uint32_t seed, int count, uint32_t keyRange) {
    std::vector<Record32> records(static_cast<size_t>(count));
    // Xorshift never leaves state 0; the + 1 keeps seed 0 from starting there.
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (int i = 0; i < count; ++i) {
        Record32& r = records[static_cast<size_t>(i)];
        for (uint32_t& w : r.words) {
            w = 0;
        }
        r.words[0] = next() % keyRange;
        r.words[1] = next() % keyRange;
        r.words[2] = static_cast<uint32_t>(i);
    }
    return records;
}

}  // namespace kit
