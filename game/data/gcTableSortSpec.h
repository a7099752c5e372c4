#pragma once
// The sort of a table query: the keys it kept and the comparison event, and
// the in-place quicksort of row indices that uses them.
#include <cstdint>

class gcEvent;
class gcTableTemplate;
struct gcEventContext;

struct gcTableSortSpec {
    static constexpr int32_t kMaxKeys = 100;

    const gcTableTemplate* table = nullptr;
    int32_t keyCount = 0;
    int32_t columns[kMaxKeys] = {};
    int32_t directions[kMaxKeys] = {};
    gcEventContext* context = nullptr;  // the query's copy, for the comparison event
    gcEvent* compare = nullptr;         // null or without statements: absent

    // Per key, the column's comparison (replaced by the comparison event's
    // answer truncated toward zero when it is present) times the direction;
    // the first non-zero one, else 0.
    int32_t CompareRows(uint32_t a, uint32_t b) const;
};

// Sorts count row indices in place with the engine's quicksort (a stack of
// 30 pending ranges, ranges of at most 8 by selection sort). Not stable.
// Every index stays present once whatever the comparisons answer.
void SortRowIndices(uint32_t* indices, int32_t count, const gcTableSortSpec& spec);
