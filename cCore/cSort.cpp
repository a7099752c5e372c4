/*
 * Applies the header's QuickSort to five-word records, in place and unstable.
 */
#include "cCore/cSort.h"

void SortFiveWordRecords(cFiveWordRecord* first, int32_t count) {
    QuickSort(first, count, cFirstTwoWordsOrder{});
}
