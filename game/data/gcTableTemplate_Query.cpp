// The table query: filter, sort by keys, filter again. Each query works on
// its own copy of the row indices, so an event that queries the same table
// cannot move this one's writes.
#include "cCore/cFloatConvert.h"
#include "game/data/gcTableSortSpec.h"
#include "game/data/gcTableTemplate.h"
#include "game/script/gcEvent.h"
#include "game/script/gcExpression.h"
#include "game/script/gcScriptFrame.h"

#include <vector>

namespace {

bool IsPresent(const gcEvent& event) {
    return !event.list.IsEmpty();
}

// The filter's answer for row: whether it is kept.
bool Accepts(gcEvent& filter, gcEventContext& context, uint32_t row) {
    gcEventParams params(static_cast<float>(row), 0.0f, 0.0f, 0.0f);
    return gcStatementList::RunWithArgs(&filter, &context, &params) != 0.0f;
}

// The keys in array order: a direction that truncates to 0, or a column
// index outside the columns, on an empty slot or an unusable column, drops
// its key. The direction is evaluated first.
void CollectKeys(const gcTableTemplate& table, const cObjectArray& columnExpressions,
                 const cObjectArray& directionExpressions, gcTableSortSpec& spec) {
    for (uint32_t k = 0; k < columnExpressions.GetCount() && spec.keyCount < gcTableSortSpec::kMaxKeys; ++k) {
        gcExpression* direction = ExpressionAt(directionExpressions, k);
        const int32_t multiplier = FloatToInt32(direction != nullptr ? direction->Evaluate() : 0.0f);
        if (multiplier == 0) {
            continue;
        }
        gcExpression* columnExpression = ExpressionAt(columnExpressions, k);
        const int32_t column = FloatToInt32(columnExpression != nullptr ? columnExpression->Evaluate() : 0.0f);
        const gcTableColumn* slot = table.GetColumn(column);
        if (slot == nullptr || !slot->IsUsable()) {
            continue;
        }
        spec.columns[spec.keyCount] = column;
        spec.directions[spec.keyCount] = multiplier;
        ++spec.keyCount;
    }
}

}  // namespace

void gcTableTemplate::Query(const cObjectArray& columnExpressions, const cObjectArray& directionExpressions,
                            gcEvent& preSort, gcEvent& postSort, gcEvent& compare) {
    const int32_t n = GetRowCount();
    if (n == 0) {
        return;
    }
    gcEventContext context;
    if (const gcEventContext* current = gcScriptFrame::GetContext()) {
        context = *current;
    }

    std::vector<uint32_t> result;
    result.reserve(static_cast<size_t>(n));
    for (int32_t r = 0; r < n; ++r) {
        if (!IsPresent(preSort) || Accepts(preSort, context, static_cast<uint32_t>(r))) {
            result.push_back(static_cast<uint32_t>(r));
        }
    }
    StoreResult(result.data(), static_cast<int32_t>(result.size()));

    if (columnExpressions.GetCount() > 0) {
        gcTableSortSpec spec;
        spec.table = this;
        spec.context = &context;
        spec.compare = &compare;
        CollectKeys(*this, columnExpressions, directionExpressions, spec);
        SortRowIndices(result.data(), static_cast<int32_t>(result.size()), spec);
        StoreResult(result.data(), static_cast<int32_t>(result.size()));
    }

    if (IsPresent(postSort)) {
        size_t kept = 0;
        for (uint32_t row : result) {
            if (Accepts(postSort, context, row)) {
                result[kept++] = row;
            }
        }
        StoreResult(result.data(), static_cast<int32_t>(kept));
    }
}
