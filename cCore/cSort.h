#pragma once
// The in-place, unstable sort of the engine: a quicksort over an inclusive
// range with an explicit stack of 30 pending ranges in its own frame (the
// longer part is pushed, so 30 suffice for any count) and a selection sort
// for ranges of 8 elements or fewer. It allocates nothing. The ordering is
// a function object order(a, b) giving < 0, 0 or > 0; an inconsistent one
// leaves a permutation of the range and touches nothing outside it.
#include <cstdint>
#include <utility>

// Selection sort of first..last (inclusive): the largest element goes to the
// end, the first of equal maxima taken.
template <class T, class Order>
void ShortSort(T* first, T* last, Order order) {
    while (last > first) {
        T* largest = first;
        for (T* p = first + 1; p <= last; ++p) {
            if (order(*p, *largest) > 0) {
                largest = p;
            }
        }
        std::swap(*largest, *last);
        --last;
    }
}

template <class T, class Order>
void QuickSort(T* first, int32_t count, Order order) {
    if (count < 2) {
        return;
    }
    constexpr int kStackSize = 30;
    T* lowStack[kStackSize];
    T* highStack[kStackSize];
    int depth = 0;
    T* lo = first;
    T* hi = first + (count - 1);
    for (;;) {
        int64_t size = hi - lo + 1;
        if (size <= 8) {
            ShortSort(lo, hi, order);
        } else {
            T* mid = lo + size / 2;
            if (order(*lo, *mid) > 0) {
                std::swap(*lo, *mid);
            }
            if (order(*lo, *hi) > 0) {
                std::swap(*lo, *hi);
            }
            if (order(*mid, *hi) > 0) {
                std::swap(*mid, *hi);
            }
            T* low = lo;
            T* high = hi;
            for (;;) {
                if (mid > low) {
                    do {
                        ++low;
                    } while (low < mid && order(*low, *mid) <= 0);
                }
                if (low >= mid) {
                    do {
                        ++low;
                    } while (low <= hi && order(*low, *mid) <= 0);
                }
                do {
                    --high;
                } while (high > mid && order(*high, *mid) > 0);
                if (high < low) {
                    break;
                }
                std::swap(*low, *high);
                if (mid == high) {
                    mid = low;  // the pivot moved with the swap
                }
            }
            // Leave the elements equal to the pivot out of both parts.
            ++high;
            if (mid < high) {
                do {
                    --high;
                } while (high > mid && order(*high, *mid) == 0);
            }
            if (mid >= high) {
                do {
                    --high;
                } while (high > lo && order(*high, *mid) == 0);
            }
            // Parts lo..high and low..hi: push the longer, go on with the other.
            bool firstLonger = high - lo >= hi - low;
            T* pushLo = firstLonger ? lo : low;
            T* pushHi = firstLonger ? high : hi;
            T* nextLo = firstLonger ? low : lo;
            T* nextHi = firstLonger ? hi : high;
            if (pushLo < pushHi) {
                lowStack[depth] = pushLo;
                highStack[depth] = pushHi;
                ++depth;
            }
            if (nextLo < nextHi) {
                lo = nextLo;
                hi = nextHi;
                continue;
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

// The background loader's batch record: five words, ordered by word 0, then
// word 1, both unsigned; the other words take no part.
struct cFiveWordRecord {
    uint32_t words[5];
};

struct cFirstTwoWordsOrder {
    int operator()(const cFiveWordRecord& a, const cFiveWordRecord& b) const {
        if (a.words[0] != b.words[0]) {
            return a.words[0] < b.words[0] ? -1 : 1;
        }
        if (a.words[1] != b.words[1]) {
            return a.words[1] < b.words[1] ? -1 : 1;
        }
        return 0;
    }
};

void SortFiveWordRecords(cFiveWordRecord* first, int32_t count);
