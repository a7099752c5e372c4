// Table queries: filters, keys, comparison events and the row sort.
#include "game/data/gcTableSortSpec.h"
#include "game/data/gcTableTemplate.h"
#include "game/script/gcAction.h"
#include "game/script/gcEvent.h"
#include "game/script/gcScriptGlobals.h"
#include "game/script/gcValNumber.h"
#include "tests/game/data/TableFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

using kit::TableFixture;

// A statement that keeps the parameter block and context it ran with and
// answers through the event's result.
class SpyStatement final : public gcAction {
public:
    // Its answer goes into the event's result, which is what filters and comparisons are decided
    // by, not into the value Evaluate returns.
    std::function<float(const gcEventParams&)> answer;
    // Copies, taken before the answer is stored, so they show the block as the statement found it.
    std::vector<gcEventParams> seen;
    std::vector<gcEventContext> contexts;

    explicit SpyStatement(std::function<float(const gcEventParams&)> answer) : answer(std::move(answer)) {}
    void CopyFrom(const cBase*) override {}
    // Uses the current frame's parameters and context unchecked, so it may only run while a frame
    // is pushed. The block is recorded first and the result written last; the 1 returned is the
    // same for every answer.
    float Evaluate() override {
        gcEventParams* params = gcScriptFrame::GetParams();
        seen.push_back(*params);
        contexts.push_back(*gcScriptFrame::GetContext());
        params->result = answer(*params);
        return 1.0f;
    }
};

using Answer = std::function<float(const gcEventParams&)>;

// Holds the five inputs of a query as members, so that a test fills only those it needs and leaves
// the others empty. The two key arrays run in parallel, one element of each per key.
struct TableQueries : testing::Test, TableFixture {
    gcEvent preSort, postSort, compare;
    cObjectArray columnKeys{nullptr};
    cObjectArray directionKeys{nullptr};

    // Float column: row % 3; Byte column: a distinct (row * 5) % 12.
    void SetUp() override {
        for (int32_t r = 0; r < kRows; ++r) {
            table->GetColumn(kFloat)->SetFloat(r, static_cast<float>(r % 3));
            // 5 and 12 have no common factor, so the values 0 to 11 occur once each: row 5 gets 25
            // % 12 = 1 and row 10 gets 50 % 12 = 2. Sorting by this column has no ties and
            // therefore a single right order.
            table->GetColumn(kByte)->SetFloat(r, static_cast<float>(r * 5 % 12));
        }
    }
    // The count is global and outlives the test, so it is put back here as well, even if a test
    // ends early.
    void TearDown() override { ScriptEnableCount = 1; }

    gcValNumber* Number(float value) {
        auto* number = kit.Make<gcValNumber>();
        number->value = value;
        return number;
    }
    // Keys of (column, direction); NaN leaves that expression out.
    void Keys(const std::vector<std::pair<float, float>>& keys) {
        // Resizing to the exact number of keys also removes those left by an earlier call; an
        // empty list leaves no key at all.
        ASSERT_TRUE(columnKeys.Resize(static_cast<uint32_t>(keys.size())));
        ASSERT_TRUE(directionKeys.Resize(static_cast<uint32_t>(keys.size())));
        for (uint32_t k = 0; k < keys.size(); ++k) {
            // NaN never equals itself, so the marker has to be found with isnan. A null element
            // stands for a key whose expression is missing.
            columnKeys.SetElement(k, std::isnan(keys[k].first) ? nullptr : Number(keys[k].first));
            directionKeys.SetElement(k, std::isnan(keys[k].second) ? nullptr : Number(keys[k].second));
        }
    }
    // Returns the statement so that a test can read what it recorded; the event's list holds the
    // same object, and no caller deletes it.
    static SpyStatement* Spy(gcEvent& event, Answer answer) {
        auto* spy = new SpyStatement(std::move(answer));
        event.list.Append(spy);
        return spy;
    }
    std::vector<uint32_t> Query() {
        table->Query(columnKeys, directionKeys, preSort, postSort, compare);
        return Result();
    }
    // Only the first resultCount entries are the result. They are copied, so a later query can't
    // change a result already taken.
    std::vector<uint32_t> Result() const {
        return std::vector<uint32_t>(table->rows.data, table->rows.data + table->resultCount);
    }
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST_F(TableQueries, FiltersAndKeysSelectAndOrderRows) {
    const std::vector<uint32_t> byByte = {0, 5, 10, 3, 8, 1, 6, 11, 4, 9, 2, 7};
    // Rows 2, 5, 8 and 11 hold 2 in the Float column and come first, ordered by their bytes 10, 1,
    // 4 and 7: hence 5, 8, 11, 2.
    const std::vector<uint32_t> byFloatDownThenByte = {5, 8, 11, 2, 10, 1, 4, 7, 0, 3, 6, 9};
    // A filter keeps a row by answering something other than 0 and drops it with 0; param[0] is
    // the row.
    const Answer even = [](const gcEventParams& p) { return std::fmod(p.param[0], 2.0f) == 0.0f ? 1.0f : 0.0f; };
    const Answer firstSix = [](const gcEventParams& p) { return p.param[0] < 6.0f ? 1.0f : 0.0f; };
    // Answers 0 for the Float key, which passes the decision to the next key, and repeats the
    // column's own comparison from param[3] for the Byte key.
    const Answer floatKeyEqual = [](const gcEventParams& p) { return p.param[0] == static_cast<float>(kFloat) ? 0.0f : p.param[3]; };
    // A direction of 0.4 truncates to 0 and takes its key out, so the Byte key alone decides.
    // Columns 7 and -1 don't exist, and NaN leaves out an expression; such keys are passed over
    // without stopping the ones behind them. With scripts disabled the filter can't accept a row,
    // so the result is empty.
    const struct {
        const char* name;
        std::vector<std::pair<float, float>> keys;
        Answer pre, post, compare;
        int32_t enabled;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"no filters or keys", {}, {}, {}, {}, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"two keys", {{kFloat, -1}, {kByte, 1}}, {}, {}, {}, 1, byFloatDownThenByte},
        {"direction 0.4 drops its key", {{kFloat, 0.4f}, {kByte, 1}}, {}, {}, {}, 1, byByte},
        {"unusable keys", {{7, 1}, {-1, 1}, {kNaN, 1}, {kFloat, kNaN}, {kFloat, kNaN}, {kByte, 1}}, {}, {}, {}, 1,
         byByte},
        {"post-sort filter keeps the order", {{kFloat, -1}, {kByte, 1}}, {}, even, {}, 1, {8, 2, 10, 4, 0, 6}},
        {"pre-sort filter", {{kByte, 1}}, firstSix, {}, {}, 1, {0, 5, 3, 1, 4, 2}},
        {"comparison answering 0 defers", {{kFloat, -1}, {kByte, 1}}, {}, {}, floatKeyEqual, 1, byByte},
        {"comparison reversing", {{kByte, 1}}, {}, {},
         [](const gcEventParams& p) { return -p.param[3]; }, 1,
         std::vector<uint32_t>(byByte.rbegin(), byByte.rend())},
        {"scripts disabled drop every filtered row", {{kByte, 1}}, {}, even, {}, 0, {}},
    };
    for (const auto& c : cases) {
        // The events belong to the fixture, so spies from the case before would otherwise run
        // again. An empty Answer adds no statement, which leaves that event without a say.
        preSort.list.Clear();
        postSort.list.Clear();
        compare.list.Clear();
        if (c.pre) Spy(preSort, c.pre);
        if (c.post) Spy(postSort, c.post);
        if (c.compare) Spy(compare, c.compare);
        Keys(c.keys);
        ScriptEnableCount = c.enabled;
        EXPECT_EQ(Query(), c.expected) << c.name;
        ScriptEnableCount = 1;
    }
}

TEST_F(TableQueries, KeysPastAHundredAreIgnored) {
    // The Float column has only three values for twelve rows, so a hundred keys on it leave ties.
    // A Byte key in place 101 would break those ties if it were used, and the order would change.
    std::vector<std::pair<float, float>> keys(100, {kFloat, -1});
    Keys(keys);
    const std::vector<uint32_t> hundred = Query();
    keys.push_back({kByte, 1});
    Keys(keys);
    EXPECT_EQ(Query(), hundred);
    // Repeating one key adds nothing, so a single key must give the same order as the hundred.
    Keys({{kFloat, -1}});
    EXPECT_EQ(Query(), hundred);
}

TEST_F(TableQueries, EventsSeeTheirParameterBlocksAndTheContextCopy) {
    cObject* initiator = table;
    kit::ScopedFrame frame;
    frame.context.initiator = initiator;
    // A value unlike the 1 used when there is no frame, so the checks can tell which context the
    // events received.
    frame.context.eventHandled = 7;
    SpyStatement* pre = Spy(preSort, [](const gcEventParams&) { return 1.0f; });
    SpyStatement* post = Spy(postSort, [](const gcEventParams&) { return 1.0f; });
    SpyStatement* comparison = Spy(compare, [](const gcEventParams& p) { return p.param[3]; });
    Keys({{kByte, 1}});
    const std::vector<uint32_t> result = Query();

    // The filter runs once for each row, in row order, before the sort.
    ASSERT_EQ(pre->seen.size(), static_cast<size_t>(kRows));
    for (int32_t r = 0; r < kRows; ++r) {
        const gcEventParams& p = pre->seen[r];
        EXPECT_EQ(p.param[0], static_cast<float>(r));
        EXPECT_EQ(p.param[1] + p.param[2] + p.param[3] + p.temp[0], 0.0f);
    }
    ASSERT_EQ(post->seen.size(), static_cast<size_t>(kRows));
    for (int32_t i = 0; i < kRows; ++i) {
        EXPECT_EQ(post->seen[i].param[0], static_cast<float>(result[i]));  // in sorted order
    }
    ASSERT_FALSE(comparison->seen.empty());
    for (const gcEventParams& p : comparison->seen) {
        // A comparison gets the key's column in param[0], the two rows in param[1] and param[2],
        // and the column's own comparison of them in param[3].
        EXPECT_EQ(p.param[0], static_cast<float>(kByte));
        const int32_t own = table->GetColumn(kByte)->CompareRows(static_cast<int32_t>(p.param[1]),
                                                                 static_cast<int32_t>(p.param[2]));
        EXPECT_EQ(p.param[3], static_cast<float>(own));
    }
    for (const SpyStatement* spy : {pre, post, comparison}) {
        for (const gcEventContext& context : spy->contexts) {
            EXPECT_EQ(context.initiator, initiator);
            EXPECT_EQ(context.eventHandled, 7);
        }
    }
    // Without a frame the context is all zero with the byte 1.
    pre->contexts.clear();
    gcScriptFrame::Pop(frame.frame);
    Query();
    gcScriptFrame::Push(frame.frame, &frame.context, &frame.params, nullptr);
    ASSERT_FALSE(pre->contexts.empty());
    EXPECT_EQ(pre->contexts[0].initiator, nullptr);
    EXPECT_EQ(pre->contexts[0].eventHandled, 1);
}

TEST_F(TableQueries, EventsThatQueryTheSameTableLeaveTheOuterResultItsOwn) {
    gcEvent none;
    cObjectArray noKeys{nullptr};
    // Runs a whole query on the same table from inside an event and only then answers, so the
    // outer query goes on after the table's result has been overwritten.
    const auto nested = [&](float answer) {
        table->Query(noKeys, noKeys, none, none, none);  // resets the head to every row
        return answer;
    };
    // The answer is 1 for odd rows and 0 for even ones, so six rows should remain. An outer query
    // that kept its rows in the shared result would bring even rows back.
    Spy(preSort, [&](const gcEventParams& p) { return nested(std::fmod(p.param[0], 2.0f)); });
    Spy(compare, [&](const gcEventParams& p) { return nested(-p.param[3]); });
    Keys({{kByte, 1}});
    // Odd rows by byte descending: 7 (11), 11 (7), 1 (5), 9 (9) ...
    EXPECT_EQ(Query(), (std::vector<uint32_t>{7, 9, 11, 1, 3, 5}));
}

TEST_F(TableQueries, AColumnShorterThanItsTableSortsWithEveryRowOnce) {
    // Rows past the column's own count compare equal to every row.
    ASSERT_TRUE(table->GetColumn(kByte)->Resize(5));
    Keys({{kByte, 1}});
    std::vector<uint32_t> result = Query();
    // Row 5 has no cell and equals both row 0 and row 1, which hold 0 and 5 and differ. No single
    // order follows from that, so only the set of rows is checked.
    std::sort(result.begin(), result.end());
    std::vector<uint32_t> every(kRows);
    for (int32_t r = 0; r < kRows; ++r) every[r] = static_cast<uint32_t>(r);
    EXPECT_EQ(result, every);
}

// ---- The sort ----

struct SortByKeys {
    std::vector<int32_t> keys;  // per row
    cObjectArray noKeys{nullptr};

    // A table of one Short column holding keys, sorted by it ascending.
    std::vector<uint32_t> Sort(TableFixture& fixture, std::vector<uint32_t> indices) {
        gcTableColumn* column = fixture.table->GetColumn(TableFixture::kShort);
        // Gives every row to be sorted a cell, whatever size the previous call left. EXPECT is
        // used because ASSERT can't return from a function with a result.
        EXPECT_TRUE(column->Resize(static_cast<int32_t>(keys.size())));
        for (size_t r = 0; r < keys.size(); ++r) {
            column->SetFloat(static_cast<int32_t>(r), static_cast<float>(keys[r]));
        }
        gcTableSortSpec spec;
        spec.table = fixture.table;
        spec.keyCount = 1;
        spec.columns[0] = TableFixture::kShort;
        spec.directions[0] = 1;
        // Sorts the function's own copy in place, so the caller's list stays as it was.
        SortRowIndices(indices.data(), static_cast<int32_t>(indices.size()), spec);
        return indices;
    }
};

std::vector<uint32_t> Identity(size_t n) {
    std::vector<uint32_t> indices(n);
    for (size_t i = 0; i < n; ++i) indices[i] = static_cast<uint32_t>(i);
    return indices;
}

TEST(TableSort, SeededArraysEndSortedWithEveryRowOnce) {
    TableFixture fixture;
    // The fixed seed gives the same keys on each run, so a failure can be repeated.
    std::mt19937 random(53);
    // Starts at 0 to cover the empty and the single-row array, then goes through every size up to
    // 200.
    for (size_t n = 0; n <= 200; ++n) {
        SortByKeys sort;
        // Keys come from a range about a third of the row count, which makes ties common: 200 rows
        // share at most 200 / 3 + 2 = 68 values.
        for (size_t r = 0; r < n; ++r) sort.keys.push_back(static_cast<int32_t>(random() % (n / 3 + 2)));
        const std::vector<uint32_t> sorted = sort.Sort(fixture, Identity(n));
        std::vector<uint32_t> seen = sorted;
        std::sort(seen.begin(), seen.end());
        // Checked apart from the order, since a sort that doubled one row and lost another could
        // still leave the keys ascending.
        EXPECT_EQ(seen, Identity(n)) << n;
        for (size_t i = 1; i < n; ++i) {
            EXPECT_LE(sort.keys[sorted[i - 1]], sort.keys[sorted[i]]) << n << " at " << i;
        }
    }
}

TEST(TableSort, TiesTakeTheTracedOrders) {
    TableFixture fixture;
    SortByKeys sort;
    // Selection sort over 8 rows of alternating keys.
    sort.keys = {1, 0, 1, 0, 1, 0, 1, 0};
    // This order results when each pass swaps the first of the largest keys to the end of the
    // range left: row 0 changes places with row 7, then row 2 with row 6, then row 6 with row 5.
    // Equal keys thus end up neither in row order nor reversed.
    EXPECT_EQ(sort.Sort(fixture, Identity(8)), (std::vector<uint32_t>{1, 5, 3, 7, 4, 6, 2, 0}));
    // 12 rows: a partition that pushes its left part, then one that pushes
    // its right part after the partition element moved, then a selection sort.
    sort.keys = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
    // Pins the exact order of ties, so another algorithm, or another choice among equal keys,
    // would fail here even if it sorted correctly.
    EXPECT_EQ(sort.Sort(fixture, Identity(12)), (std::vector<uint32_t>{11, 1, 7, 3, 5, 9, 2, 8, 6, 4, 10, 0}));
}

TEST(TableSort, InconsistentComparisonsKeepEveryRow) {
    TableFixture fixture;
    gcEvent coin;
    std::mt19937 random(7);
    // Answers -1, 0 or 1 at random, whichever rows are compared, so the same pair may be ordered
    // differently each time.
    coin.list.Append(new SpyStatement([&](const gcEventParams&) { return static_cast<float>(random() % 3) - 1.0f; }));
    gcTableSortSpec spec;
    spec.table = fixture.table;
    spec.keyCount = 1;
    spec.columns[0] = TableFixture::kByte;
    spec.directions[0] = 1;
    gcEventContext context;
    // The spec holds only pointers to the context and the event, so both must live until the last
    // sort is done.
    spec.context = &context;
    spec.compare = &coin;
    // The sizes lie above the 8 rows that the test before gives to the selection sort alone, so
    // partitioning has to cope with these answers too.
    for (size_t n : {9u, 40u, 150u}) {
        std::vector<uint32_t> indices = Identity(n);
        SortRowIndices(indices.data(), static_cast<int32_t>(n), spec);
        // No order can be expected, but sorting the numbers afterwards shows whether any row was
        // lost or doubled.
        std::sort(indices.begin(), indices.end());
        EXPECT_EQ(indices, Identity(n));
    }
}

}  // namespace
