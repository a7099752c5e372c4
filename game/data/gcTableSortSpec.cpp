/*
 * Orders row indices for a table query by handing the quicksort a comparison that tries the sort
 * keys in turn until one tells the two rows apart.
 */
#include "game/data/gcTableSortSpec.h"

#include "cCore/cFloatConvert.h"
#include "cCore/cSort.h"
#include "game/data/gcTableTemplate.h"
#include "game/script/gcEvent.h"
#include "game/script/gcScriptFrame.h"


int32_t gcTableSortSpec::CompareRows(uint32_t a, uint32_t b) const {
    const bool hasEvent = compare != nullptr && !compare->list.IsEmpty();
    for (int32_t k = 0; k < keyCount; ++k) {
        const gcTableColumn* column = table->GetColumn(columns[k]);
        // A key whose column is missing counts as equal.
        int32_t c = column != nullptr ? column->CompareRows(static_cast<int32_t>(a), static_cast<int32_t>(b)) : 0;
        if (hasEvent) {
            // The event also receives the column's own answer, so it can keep or override it.
            gcEventParams params(static_cast<float>(columns[k]), static_cast<float>(a), static_cast<float>(b),
                                 static_cast<float>(c));
            c = FloatToInt32(gcStatementList::RunWithArgs(compare, context, &params));
        }
        if (c != 0) {
            // A result of -1 with direction -1 becomes 1, placing the lower cell later.
            return c * directions[k];
        }
    }
    return 0;
}

void SortRowIndices(uint32_t* indices, int32_t count, const gcTableSortSpec& spec) {
    QuickSort(indices, count, [&spec](uint32_t a, uint32_t b) { return spec.CompareRows(a, b); });
}
