/*
 * Tests the cursor that a list view keeps over a changing list: item count, selection and first
 * visible row. Table cases put an ArraySubscriber into a start state, run one action and compare
 * the four numbers. Further tests chain subscribers into a ring and notify them through the
 * address of its head, because members may leave during the walk. The rest covers the saved chunks
 * and the language list, whose items come from the live configuration.
 */
#include "cCore/cListSubscriber.h"

#include "cCore/cConfigBase.h"
#include "cCore/cLanguageSubscriber.h"
#include "cCore/cMemoryStream.h"
#include "tests/kit/kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <string>
#include <vector>

namespace {

// A subscriber over a plain array of items; records its notifications.
class ArraySubscriber final : public cListSubscriber {
public:
    // Borrowed from the test; it must be set before a position or an item is asked for.
    std::vector<uint32_t>* items = nullptr;
    // May stay null, as in the table cases, and then nothing is recorded.
    std::vector<std::string>* log = nullptr;
    std::string tag;
    cListSubscriber** leaveOnNotify = nullptr;  // leaves this ring when notified

    int32_t GetItemPosition(uint32_t item) override {
        auto it = std::find(items->begin(), items->end(), item);
        // Position -1 means that the item is not in the list.
        return it == items->end() ? -1 : static_cast<int32_t>(it - items->begin());
    }
    // There is no range check here, so the position must lie inside items.
    uint32_t GetItemAt(int32_t position) override { return (*items)[static_cast<size_t>(position)]; }
    void CopyFrom(const cBase*) override {}
    void OnItemAdded(uint32_t item) override {
        // Noted before the base class updates the cursor, so a subscriber told to leave is already
        // out of the ring when its own count and selection change.
        Note("added", item);
        cListSubscriber::OnItemAdded(item);
    }
    void OnItemRemoved(uint32_t item) override {
        Note("removed", item);
        cListSubscriber::OnItemRemoved(item);
    }
    void OnListCleared() override {
        Note("cleared", 0);
        cListSubscriber::OnListCleared();
    }

private:
    void Note(const char* what, uint32_t item) {
        if (log != nullptr) log->push_back(tag + " " + what + " " + std::to_string(item));
        // Leaving here happens in the middle of the ring walk, the hardest moment for the code
        // that is notifying.
        if (leaveOnNotify != nullptr) LeaveRing(leaveOnNotify);
    }
};

// A selection or first visible row of -1 stands for none.
struct State {
    int32_t count, visibleRows, selection, firstVisible;
};

// The action gets the subscriber and its backing array, since adding or removing has to change
// both.
struct ListCase {
    const char* name;
    State start;
    std::function<void(ArraySubscriber&, std::vector<uint32_t>&)> act;
    State expected;
};

// Lists of count items 100, 101, ...; removals drop the item after notifying, as lists should.
void Remove(ArraySubscriber& s, std::vector<uint32_t>& items, uint32_t item) {
    // Notifying first lets the subscriber still find the item's position; once it is erased,
    // GetItemPosition gives -1 and the selection could not follow.
    s.OnItemRemoved(item);
    items.erase(std::remove(items.begin(), items.end(), item), items.end());
}

// With 4 rows, selecting item 7 puts the window at 7 - 3 = 4, while selecting 2 puts it at 2.
// Select(25) in ten items clamps to 9, with the window at 10 - 4 = 6. Removing 101 at position 1
// moves selection 5 to 4 and the window from 3 to 2, so the same item stays selected. Removing the
// unlisted 999 still lowers the count to 9.
const ListCase kListCases[] = {
    {"FirstItemIsSelectedAndFirstVisible", {0, 4, -1, -1},
     [](ArraySubscriber& s, std::vector<uint32_t>& items) { items.push_back(100); s.OnItemAdded(100); },
     {1, 4, 0, 0}},
    {"SelectBelowTheWindowScrollsIt", {10, 4, 0, 0},
     [](ArraySubscriber& s, std::vector<uint32_t>&) { s.Select(7); }, {10, 4, 7, 4}},
    {"SelectAboveTheWindowScrollsBack", {10, 4, 7, 4},
     [](ArraySubscriber& s, std::vector<uint32_t>&) { s.Select(2); }, {10, 4, 2, 2}},
    {"SelectClampsToTheList", {10, 4, 0, 0},
     [](ArraySubscriber& s, std::vector<uint32_t>&) { s.Select(25); }, {10, 4, 9, 6}},
    {"WindowPastTheEndIsPulledBack", {10, 4, 9, 8},
     [](ArraySubscriber& s, std::vector<uint32_t>&) { s.Select(9); }, {10, 4, 9, 6}},
    {"SelectInAnEmptyListSelectsNothing", {0, 4, 3, 2},
     [](ArraySubscriber& s, std::vector<uint32_t>&) { s.Select(1); }, {0, 4, -1, -1}},
    {"RemovingTheSelectedLastSelectsTheNewLast", {5, 4, 4, 1},
     [](ArraySubscriber& s, std::vector<uint32_t>& items) { Remove(s, items, 104); }, {4, 4, 3, 0}},
    {"RemovingBeforeTheSelectionKeepsTheItem", {10, 4, 5, 3},
     [](ArraySubscriber& s, std::vector<uint32_t>& items) { Remove(s, items, 101); }, {9, 4, 4, 2}},
    {"RemovingAnUnlistedItemMovesNothing", {10, 4, 5, 3},
     [](ArraySubscriber& s, std::vector<uint32_t>&) { s.OnItemRemoved(999); }, {9, 4, 5, 3}},
    {"ClearingEmptiesTheCursor", {10, 4, 5, 3},
     [](ArraySubscriber& s, std::vector<uint32_t>&) { s.OnListCleared(); }, {0, 4, -1, -1}},
    {"DeactivateEmptiesAnActiveCursor", {10, 4, 5, 3},
     [](ArraySubscriber& s, std::vector<uint32_t>&) { s.Activate(); s.Deactivate(); EXPECT_EQ(s.active, 0); },
     {0, 4, -1, -1}},
    {"DeactivateOfAnInactiveCursorDoesNothing", {10, 4, 5, 3},
     [](ArraySubscriber& s, std::vector<uint32_t>&) { s.Deactivate(); }, {10, 4, 5, 3}},
};

// GoogleTest finds this overload by argument lookup and prints the case name instead of the raw
// bytes.
void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

class ListCursor : public testing::TestWithParam<ListCase> {};

}  // namespace

TEST_P(ListCursor, FollowsTheList) {
    const ListCase& c = GetParam();
    std::vector<uint32_t> items;
    // Items start at 100, so an item is never equal to its position and a mix-up of the two shows.
    for (int32_t i = 0; i < c.start.count; ++i) items.push_back(100 + static_cast<uint32_t>(i));
    ArraySubscriber s;
    s.items = &items;
    s.count = c.start.count;
    s.SetVisibleRows(c.start.visibleRows);
    // Written directly and after SetVisibleRows, so the start state holds whatever that call does,
    // and may be one that Select would not produce, such as selection 3 in an empty list.
    s.selection = c.start.selection;
    s.firstVisible = c.start.firstVisible;
    c.act(s, items);
    EXPECT_EQ(s.count, c.expected.count);
    EXPECT_EQ(s.visibleRows, c.expected.visibleRows);
    EXPECT_EQ(s.selection, c.expected.selection);
    EXPECT_EQ(s.firstVisible, c.expected.firstVisible);
}

INSTANTIATE_TEST_SUITE_P(cListSubscriber, ListCursor, testing::ValuesIn(kListCases), kit::CaseName());

TEST(cListSubscriber, RingsNotifyFromTheHeadAndSurviveALeavingMember) {
    std::vector<uint32_t> items;
    std::vector<std::string> log;
    cListSubscriber* ring = nullptr;
    // An empty ring is a null head; the next call passes no ring at all.
    NotifyItemAdded(&ring, 1);  // an empty ring does nothing
    NotifyListCleared(nullptr);

    ArraySubscriber a, b, c;
    for (auto [s, tag] : {std::pair{&a, "a"}, std::pair{&b, "b"}, std::pair{&c, "c"}}) {
        s->items = &items;
        s->log = &log;
        s->tag = tag;
        s->JoinRing(&ring);  // each joins at the end
    }
    EXPECT_EQ(ring, &a);
    b.JoinRing(&ring);  // already a member: nothing
    NotifyItemAdded(&ring, 7);
    EXPECT_EQ(log, (std::vector<std::string>{"a added 7", "b added 7", "c added 7"}));
    // The base class counted the notification although items itself is still empty.
    EXPECT_EQ(b.count, 1);

    log.clear();
    a.leaveOnNotify = &ring;  // the head leaves while it is notified
    NotifyItemRemoved(&ring, 7);
    EXPECT_EQ(log, (std::vector<std::string>{"a removed 7", "b removed 7", "c removed 7"}));
    // The head moved to b while a was being notified, yet b and c still got their call.
    EXPECT_EQ(ring, &b);
    EXPECT_FALSE(a.IsInRing());

    log.clear();
    c.leaveOnNotify = &ring;  // the last member leaves
    NotifyListCleared(&ring);
    EXPECT_EQ(log, (std::vector<std::string>{"b cleared 0", "c cleared 0"}));
    // A ring of one points to itself; only when that member leaves does the head become null.
    EXPECT_EQ(b.ringNext, &b);
    b.LeaveRing(&ring);
    EXPECT_EQ(ring, nullptr);
}

TEST(cListSubscriber, ChunksAreExactAndOtherVersionsAreSkipped) {
    const char* const kListChunk = "BBBBBBBB 0C000000 01000000 BEBEBEBE";
    const char* const kLanguageChunk = "BBBBBBBB 1C000000 01000000 BBBBBBBB 18000000 01000000 BEBEBEBE BEBEBEBE";
    ArraySubscriber list;
    cLanguageSubscriber language;
    {
        cMemoryStream stream;
        list.Write(stream);
        EXPECT_TRUE(kit::SameBytes(kit::FromHex(kListChunk), stream.Bytes()));
    }
    {
        cMemoryStream stream;
        language.Write(stream);
        EXPECT_TRUE(kit::SameBytes(kit::FromHex(kLanguageChunk), stream.Bytes()));
    }
    // Pairs a chunk with the subscriber that reads it; ok is the result expected from Read.
    struct Case {
        const char* name;
        cListSubscriber* subscriber;
        std::vector<uint8_t> bytes;
        bool ok;
    };
    const Case cases[] = {
        {"List", &list, kit::FromHex(kListChunk), true},
        {"ListVersion2", &list, kit::Bytes().Open(2).Close().Get(), false},
        {"Language", &language, kit::FromHex(kLanguageChunk), true},
        {"LanguageVersion2", &language, kit::Bytes().Open(2).Open(1).Close().Close().Get(), false},
        {"LanguageInnerVersion2", &language, kit::Bytes().Open(1).Open(2).Close().Close().Get(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = c.bytes;
        // Four foreign bytes follow the chunk, so reading too far or stopping short shows in the
        // position.
        bytes.insert(bytes.end(), {0x11, 0x22, 0x33, 0x44});
        cMemoryStream stream(bytes);
        EXPECT_EQ(c.subscriber->Read(stream, nullptr), c.ok);
        // Holds for refused chunks too: Read returns false but still moves past the whole chunk,
        // which keeps the rest of the stream readable.
        EXPECT_EQ(stream.GetPosition(), c.bytes.size());  // the next value follows
    }
}

namespace {

// Keeps the order in which items arrive and then lets the base class count them.
class RecordingLanguages final : public cLanguageSubscriber {
public:
    std::vector<uint32_t> added;
    void OnItemAdded(uint32_t item) override {
        added.push_back(item);
        cLanguageSubscriber::OnItemAdded(item);
    }
};

uint32_t Item(float value) {
    // Items are compared as bit patterns, not as numbers: the item for 1.0f is 0x3F800000, not 1.
    return std::bit_cast<uint32_t>(value);
}

}  // namespace

TEST(cLanguageSubscriber, ListsTheOfferedLanguagesAsFloatItems) {
    EXPECT_EQ(Item(1.0f), LanguageItem(0));  // English
    RecordingLanguages early;
    EXPECT_EQ(early.GetItemPosition(Item(1.0f)), -1);  // no configuration
    {
        // Declared before the subscribers, so it outlives them; it is not passed to them.
        cConfigBase configuration;
        // The item is the index plus one as a float: index 2 gives 3.0f and index 5 gives 6.0f.
        configuration.languageAvailable[2] = true;  // French
        configuration.languageAvailable[5] = true;  // Italian
        RecordingLanguages languages;
        // Activating joins the shared ring and reports each offered language as added, in index
        // order.
        languages.Activate();
        EXPECT_EQ(languages.added, (std::vector<uint32_t>{Item(1.0f), Item(3.0f), Item(6.0f)}));
        EXPECT_EQ(languages.count, 3);
        EXPECT_EQ(languages.selection, 0);
        EXPECT_EQ(languages.GetItemPosition(Item(6.0f)), 2);
        EXPECT_EQ(languages.GetItemPosition(Item(2.0f)), -1);   // Spanish is not offered
        EXPECT_EQ(languages.GetItemPosition(Item(20.0f)), -1);  // no language
        EXPECT_EQ(languages.GetItemPosition(0x7FC00000u), -1);  // NaN
        EXPECT_EQ(languages.GetItemAt(1), Item(3.0f));
        // Past the end the answer is 0, which is no language item because the first one is 1.0f.
        EXPECT_EQ(languages.GetItemAt(3), 0u);
        EXPECT_EQ(*GetLanguageSubscriberRing(), &languages);

        cLanguageSubscriber copy;
        copy.CopyFrom(&languages);
        EXPECT_EQ(copy.active, 1);
        EXPECT_EQ(copy.count, 3);
        // The copy takes over the active flag and the count, but not the place in the ring.
        EXPECT_FALSE(copy.IsInRing());

        {
            RecordingLanguages second;
            second.Activate();
            EXPECT_EQ(languages.ringNext, &second);
        }  // destroyed: leaves the ring
        EXPECT_EQ(languages.ringNext, &languages);
        languages.Deactivate();
        EXPECT_EQ(*GetLanguageSubscriberRing(), nullptr);
        EXPECT_EQ(languages.count, 0);
    }
}
