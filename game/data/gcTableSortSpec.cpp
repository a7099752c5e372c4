#include "game/data/gcTableSortSpec.h"

#include "cCore/cFloatConvert.h"
#include "game/data/gcTableTemplate.h"
#include "game/script/gcEvent.h"
#include "game/script/gcScriptFrame.h"

#include <utility>

int32_t gcTableSortSpec::CompareRows(uint32_t a, uint32_t b) const {
    const bool hasEvent = compare != nullptr && !compare->list.IsEmpty();
    for (int32_t k = 0; k < keyCount; ++k) {
        const gcTableColumn* column = table->GetColumn(columns[k]);
        int32_t c = column != nullptr ? column->CompareRows(static_cast<int32_t>(a), static_cast<int32_t>(b)) : 0;
        if (hasEvent) {
            gcEventParams params(static_cast<float>(columns[k]), static_cast<float>(a), static_cast<float>(b),
                                 static_cast<float>(c));
            c = FloatToInt32(gcStatementList::RunWithArgs(compare, context, &params));
        }
        if (c != 0) {
            return c * directions[k];
        }
    }
    return 0;
}

namespace {

// Ranges pending at once: the larger part is pushed, so 30 hold any count
// below 2^30.
constexpr int32_t kStackSize = 30;
constexpr int32_t kSelectionSortLimit = 8;

struct Sorter {
    uint32_t* indices;
    const gcTableSortSpec& spec;

    int32_t Compare(int32_t a, int32_t b) const { return spec.CompareRows(indices[a], indices[b]); }
    void Swap(int32_t a, int32_t b) const { std::swap(indices[a], indices[b]); }

    // Moves the maximum of lo..e to e for e from hi down; a later element
    // replaces the maximum only when strictly greater.
    void SelectionSort(int32_t lo, int32_t hi) const {
        for (int32_t e = hi; e > lo; --e) {
            int32_t maximum = lo;
            for (int32_t p = lo + 1; p <= e; ++p) {
                if (Compare(p, maximum) > 0) {
                    maximum = p;
                }
            }
            Swap(maximum, e);
        }
    }
};

}  // namespace

void SortRowIndices(uint32_t* indices, int32_t count, const gcTableSortSpec& spec) {
    if (count < 2) {
        return;
    }
    const Sorter sorter{indices, spec};
    int32_t lowStack[kStackSize];
    int32_t highStack[kStackSize];
    int32_t depth = 0;
    int32_t lo = 0;
    int32_t hi = count - 1;
    for (;;) {
        const int32_t size = hi - lo + 1;
        if (size <= kSelectionSortLimit) {
            sorter.SelectionSort(lo, hi);
        } else {
            int32_t mid = lo + size / 2;
            if (sorter.Compare(lo, mid) > 0) {
                sorter.Swap(lo, mid);
            }
            if (sorter.Compare(lo, hi) > 0) {
                sorter.Swap(lo, hi);
            }
            if (sorter.Compare(mid, hi) > 0) {
                sorter.Swap(mid, hi);
            }
            int32_t lower = lo;
            int32_t upper = hi;
            for (;;) {
                if (mid > lower) {
                    do {
                        ++lower;
                    } while (lower < mid && sorter.Compare(lower, mid) <= 0);
                }
                if (mid <= lower) {
                    do {
                        ++lower;
                    } while (lower <= hi && sorter.Compare(lower, mid) <= 0);
                }
                do {
                    --upper;
                } while (upper > mid && sorter.Compare(upper, mid) > 0);
                if (upper < lower) {
                    break;
                }
                sorter.Swap(lower, upper);
                if (mid == upper) {
                    mid = lower;
                }
            }
            // Past the elements equal to the partition element.
            ++upper;
            if (mid < upper) {
                do {
                    --upper;
                } while (upper > mid && sorter.Compare(upper, mid) == 0);
            }
            if (mid >= upper) {
                do {
                    --upper;
                } while (upper > lo && sorter.Compare(upper, mid) == 0);
            }
            // The larger part waits; the smaller goes on.
            if (upper - lo >= hi - lower) {
                if (lo < upper) {
                    lowStack[depth] = lo;
                    highStack[depth] = upper;
                    ++depth;
                }
                if (lower < hi) {
                    lo = lower;
                    continue;
                }
            } else {
                if (lower < hi) {
                    lowStack[depth] = lower;
                    highStack[depth] = hi;
                    ++depth;
                }
                if (lo < upper) {
                    hi = upper;
                    continue;
                }
            }
        }
        if (depth == 0) {
            return;
        }
        --depth;
        lo = lowStack[depth];
        hi = highStack[depth];
    }
}
