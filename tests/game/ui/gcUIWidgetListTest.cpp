// Widget lists over the kit's item source: binding, selection, the paging
// keys, pointers and the wheel, hiding and showing, and the stored form.
#include "cCore/cMemoryStream.h"
#include "engine/audio_input/eInput.h"
#include "engine/audio_input/eInputState.h"
#include "game/ui/gcUIWidgetList.h"
#include "tests/game/ui/UITestKit.h"
#include "tests/kit/kitUI.h"

#include <vector>

using uikit::UITest;

namespace {

// Fixture for the list tests. Make builds a dialog, a list and an item source into the fields
// below; a test then sets the source's window or the input records, drives the list, and reads the
// outcome from source->selection and the recorded messages.
class ListTest : public UITest {
protected:
    gcUIDialog* dialog = nullptr;
    gcUIWidgetList* list = nullptr;
    kit::ItemListSource* source = nullptr;
    // Row-major: index i is the widget of cell (i / columns, i % columns). Stays empty when Make
    // is told not to fill, so such tests keep their own pointers.
    std::vector<kit::SpriteWidget*> cellWidgets;

    // A list of rows x columns cells, each holding one widget, over count
    // items, in the shown root of a dialog; the page size is the cell count.
    void Make(int32_t rows, int32_t columns, int32_t count, uint32_t listFlags = 0, bool fill = true) {
        // Tests call Make repeatedly in one body; without the clear, index 0 would still name a
        // widget of the previous list.
        cellWidgets.clear();
        dialog = Dialog();
        kit::ShowRoot(*dialog, 1, 1);
        list = new gcUIWidgetList(&dialog->root);
        list->listFlags = listFlags;
        ASSERT_TRUE(list->ResizeGrid(rows, columns));
        dialog->root.InsertIntoCell(0, list, nullptr);
        static_cast<void>(dialog->RegisterWidget(list));
        source = new kit::ItemListSource(list);
        list->source.Set(source);
        source->Fill(count);
        source->SetVisibleRows(rows * columns);
        // A 0 x 0 grid never enters the body, so the divisions by columns are not reached with
        // zero.
        for (int32_t i = 0; fill && i < rows * columns; ++i) {
            cellWidgets.push_back(kit::AddSpriteWidget(*list, i / columns, i % columns, 1.0f, 1.0f));
            cellWidgets.back()->flags |= gcUIWidget::kCanFocus;
        }
        // The widgets went into the cells directly, so the flag is brought up to date by hand. A
        // test that passes fill = false and fills the cells afterwards has to set it itself.
        if (list->AllCellsFilled()) list->listFlags |= gcUIWidgetList::kAllCellsFilled;
        static_cast<void>(list->UpdateEffectiveEnabled(false));
        static_cast<void>(list->UpdateEffectiveVisible(false));
    }

    // The Param1 of each tick message, in order.
    std::vector<float> BoundItems() {
        // Drops what Make or an earlier bind has sent, so that the result holds the ticks of this
        // one bind.
        Messages().clear();
        list->BindItems();
        std::vector<float> items;
        for (const uikit::Sent& sent : Messages()) {
            if (sent.message == gcUIMessage::kTick) items.push_back(sent.param1);
        }
        return items;
    }

    // The input records are global and would leak into the next test. Gamepads and the enabled
    // switch are not reset here; the tests that touch them restore them.
    void TearDown() override {
        GetInputRecords().keyboard = {};
        GetInputRecords().mouse = {};
        UITest::TearDown();
    }
};

}  // namespace

TEST_F(ListTest, CellsBindTheSourcesWindowInFillOrder) {
    struct Case {
        const char* name;
        int32_t rows, columns, first;
        uint32_t listFlags;
        // A cell past the last item expects -1: with 10 items and a window from 8, the third cell
        // has nothing to show.
        std::vector<float> bound;  // cells in row-major order
    } cases[] = {
        {"column", 3, 1, 4, 0, {4.0f, 5.0f, 6.0f}},
        {"past the end", 3, 1, 8, 0, {8.0f, 9.0f, -1.0f}},
        {"column-major", 2, 2, 0, 0, {0.0f, 2.0f, 1.0f, 3.0f}},
        {"row-major", 2, 2, 0, gcUIWidgetList::kRowMajor, {0.0f, 1.0f, 2.0f, 3.0f}},
    };
    for (const Case& c : cases) {
        Make(c.rows, c.columns, 10, c.listFlags);
        source->firstVisible = c.first;
        // Ticks go out in fill order; put them back in row-major order.
        std::vector<float> bound = BoundItems();
        // Fatal on a mismatch, because the loops below index both vectors by cell.
        ASSERT_EQ(bound.size(), c.bound.size()) << c.name;
        std::vector<float> byCell(bound.size());
        for (int32_t k = 0; k < static_cast<int32_t>(bound.size()); ++k) {
            // Turns fill position k into a row-major cell. Column-major 2 x 2: k = 1 gives (1 % 2)
            // * 2 + 1 / 2 = 2, so the second tick belongs to the cell below the first, and ticks
            // 0, 1, 2, 3 read back as 0, 2, 1, 3.
            const int32_t cell =
                (c.listFlags & gcUIWidgetList::kRowMajor) != 0 ? k : (k % c.rows) * c.columns + k / c.rows;
            byCell[cell] = bound[k];
        }
        EXPECT_EQ(byCell, c.bound) << c.name;
        for (int32_t i = 0; i < c.rows * c.columns; ++i) {
            const uint32_t cell = gcUIWidgetGroup::PackCell(i / c.columns, i % c.columns);
            // The two views differ past the end: the tick carries -1, while the index lookup gives
            // 10 for the third cell of a window from 8, which is also the item count.
            EXPECT_EQ(static_cast<float>(list->GetItemIndexOfCell(cell)), c.bound[i] < 0 ? 10.0f : c.bound[i])
                << c.name << " " << i;
        }
    }
}

TEST_F(ListTest, AListWithAnEmptyCellBindsNothing) {
    Make(2, 1, 10, 0, false);
    kit::AddSpriteWidget(*list, 0, 0, 1.0f, 1.0f);
    EXPECT_FALSE(list->AllCellsFilled());
    // Not even the filled cell gets a tick: one empty cell stops the whole bind.
    EXPECT_TRUE(BoundItems().empty());
}

TEST_F(ListTest, SelectingScrollsTheSourceSelectsTheRowAndAnnouncesOnlyChanges) {
    Make(3, 1, 10);
    source->firstVisible = 4;
    Messages().clear();
    EXPECT_TRUE(list->Select(8));
    EXPECT_EQ(source->selection, 8);
    // The window of three moves from 4..6 just far enough to show item 8, so it starts at 8 - 2 =
    // 6 and the item lands in row 2.
    EXPECT_EQ(source->firstVisible, 6);
    EXPECT_EQ(list->selectedRow, 2);
    EXPECT_EQ(list->selectedColumn, 0);
    EXPECT_NE(cellWidgets[2]->flags & gcUIWidget::kFocused, 0u);
    ASSERT_EQ(CountOf(gcUIMessage::kSelectionChanged), 1);
    // Selecting the current item again returns false and sends no second message.
    EXPECT_FALSE(list->Select(8));
    EXPECT_EQ(CountOf(gcUIMessage::kSelectionChanged), 1);
    // Item 7 is already inside the window 6..8, so the focus flag moves from row 2 to row 1.
    EXPECT_TRUE(list->Select(7));
    EXPECT_EQ(cellWidgets[2]->flags & gcUIWidget::kFocused, 0u);
    EXPECT_NE(cellWidgets[1]->flags & gcUIWidget::kFocused, 0u);
    // Clamped by the source without flag 2.
    EXPECT_TRUE(list->Select(-5));
    EXPECT_EQ(source->selection, 0);
}

TEST_F(ListTest, TheWrappingFlagTurnsTheEndsAround) {
    struct Case {
        int32_t asked, selected;
    } cases[] = {{-1, 9}, {10, 0}, {4, 4}};
    for (const Case& c : cases) {
        Make(3, 1, 10, gcUIWidgetList::kWraps);
        // Starts from 5, which is none of the expected results, so a Select that did nothing would
        // fail every case.
        source->Select(5);
        static_cast<void>(list->Select(c.asked));
        EXPECT_EQ(source->selection, c.selected) << c.asked;
    }
}

TEST_F(ListTest, PagingKeysMoveTheSelectionWhileFocused) {
    struct Case {
        const char* name;
        int32_t key;
        // The page is three rows, yet page up from 8 lands on 2, six items back; page down from 3
        // reaches 9, the last index.
        int32_t from, selected;
        uint32_t listFlags;
    } cases[] = {
        {"page down", 83, 3, 9, gcUIWidgetList::kOwnKeys},  // clamped by the source
        {"page up", 80, 8, 2, gcUIWidgetList::kOwnKeys},
        {"home", 79, 5, 0, gcUIWidgetList::kOwnKeys},
        {"end", 82, 2, 9, gcUIWidgetList::kOwnKeys},
        {"no own keys", 83, 3, 3, 0},
        {"no paging keys", 83, 3, 3, gcUIWidgetList::kOwnKeys | gcUIWidgetList::kNoPagingKeys},
    };
    for (const Case& c : cases) {
        Make(3, 1, 10, c.listFlags);
        list->flags |= gcUIWidget::kCanFocus;
        static_cast<void>(list->Select(c.from));
        list->SetFocus(true, false);
        // Fatal, because an unfocused list ignores keys and the two cases that expect no movement
        // would then pass for the wrong reason.
        ASSERT_NE(list->flags & gcUIWidget::kFocused, 0u);
        GetInputRecords().keyboard.controls[c.key].pressed = 1;
        list->Update(20, gcEventParams{});
        // The record outlives this list, so a key left down would still be pressed for the next
        // case.
        GetInputRecords().keyboard.controls[c.key].pressed = 0;
        EXPECT_EQ(source->selection, c.selected) << c.name;
    }
    // Unfocused, keys do nothing.
    Make(3, 1, 10, gcUIWidgetList::kOwnKeys);
    // Make has built a new list that was never given focus, so the selection stays at its initial
    // 0.
    GetInputRecords().keyboard.controls[83].pressed = 1;
    list->Update(20, gcEventParams{});
    EXPECT_EQ(source->selection, 0);
}

TEST_F(ListTest, PointersSelectTheCellUnderThemAndTheWheelScrolls) {
    struct Case {
        const char* name;
        uint32_t listFlags;
        bool moved, pressed;
        float wheel;
        int32_t selected;
    } cases[] = {
        {"movement", 0, true, false, 0.0f, 6},
        {"still", 0, false, false, 0.0f, 4},
        {"press without the flag", 0, false, true, 0.0f, 4},
        {"press", gcUIWidgetList::kSelectOnPress, false, true, 0.0f, 6},
        {"movement with the press flag", gcUIWidgetList::kSelectOnPress, true, false, 0.0f, 4},
        {"wheel up", 0, false, false, 1.0f, 3},          // first visible 4 - 1
        {"wheel down", 0, false, false, -1.0f, 7},       // 4 + the page of 3
        {"wheel off", gcUIWidgetList::kNoWheel, false, false, -1.0f, 4},
    };
    for (const Case& c : cases) {
        Make(3, 1, 10, c.listFlags);
        // Set before Select(4), which is then already in view and leaves the window at 4..6. The
        // third cell therefore shows item 4 + 2 = 6, the result expected from movement and press.
        source->firstVisible = 4;
        static_cast<void>(list->Select(4));
        // No dialog frame runs here, so the pointer-over flag and the hovered widget are set by
        // hand.
        list->flags |= gcUIWidget::kPointerOver;
        dialog->pointers[0].hovered = cellWidgets[2];
        eMouseState& mouse = GetInputRecords().mouse;
        mouse.present = 1;
        mouse.cursorMoved = c.moved ? 1 : 0;
        mouse.controls[1].pressed = c.pressed ? 1 : 0;
        mouse.controls[4].value = c.wheel;
        list->Update(20, gcEventParams{});
        EXPECT_EQ(source->selection, c.selected) << c.name;
        // Clears movement, press and wheel together, so one case's input cannot act in the next.
        mouse = {};
        dialog->pointers[0].hovered = nullptr;
    }
}

TEST_F(ListTest, AWidgetInsideACellsGroupSelectsThatCell) {
    Make(2, 1, 10, 0, false);
    kit::AddSpriteWidget(*list, 0, 0, 1.0f, 1.0f);
    gcUIWidgetGroup* row = kit::AddGroup(*list, 1, 0, 1, 1);
    kit::SpriteWidget* deep = kit::AddSpriteWidget(*row, 0, 0, 1.0f, 1.0f);
    // Make ran while the cells were empty and could not set this flag.
    list->listFlags |= gcUIWidgetList::kAllCellsFilled;
    dialog->pointers[1].hovered = deep;  // player 0's cursor
    GetInputRecords().gamepads[0].cursorShown = 1;
    GetInputRecords().gamepads[0].cursorMoved = 1;
    // The hovered widget lies one group below the list's own cells, so the list has to find the
    // cell that contains it: deep is in row, row is in cell (1, 0), and that cell shows item 1.
    list->HandlePointer(0);
    EXPECT_EQ(source->selection, 1);
    // With flag 5 the cursor's control 14 selects, and movement does not.
    dialog->pointers[1].hovered = list->cells[0];
    list->listFlags |= gcUIWidgetList::kSelectOnPress;
    // cursorMoved is still 1 from above and the hovered cell is now the first, so an unchanged
    // selection shows that movement alone no longer selects.
    list->HandlePointer(0);
    EXPECT_EQ(source->selection, 1);
    GetInputRecords().gamepads[0].controls[14].pressed = 1;
    list->HandlePointer(0);
    EXPECT_EQ(source->selection, 0);
    // TearDown resets only keyboard and mouse.
    GetInputRecords().gamepads[0] = {};
}

TEST_F(ListTest, HidingDeactivatesTheSourceAndShowingReselectsTheRememberedItem) {
    Make(3, 1, 10);
    static_cast<void>(list->Select(5));
    EXPECT_NE(cellWidgets[list->selectedRow]->flags & gcUIWidget::kFocused, 0u);
    list->SetVisible(false);
    EXPECT_EQ(source->active, 0);
    // Hiding drops the selected cell and the focus flags of the cell widgets, but the item is
    // remembered: showing the list brings back 5.
    EXPECT_EQ(list->selectedRow, -1);
    for (kit::SpriteWidget* widget : cellWidgets) EXPECT_EQ(widget->flags & gcUIWidget::kFocused, 0u);
    // Leaves only the messages of showing, which must not announce a change for an item that was
    // selected before.
    Messages().clear();
    list->SetVisible(true);
    EXPECT_EQ(source->active, 1);
    EXPECT_EQ(source->selection, 5);
    EXPECT_EQ(CountOf(gcUIMessage::kSelectionChanged), 0) << "the same item";
    EXPECT_GE(list->selectedRow, 0);
}

TEST_F(ListTest, AnEmptyGridWithASourceSelectsNoCell) {
    Make(0, 0, 10);
    // The source takes the selection even with no cell to show it, so the item moves while
    // selectedRow stays -1.
    EXPECT_TRUE(list->Select(3));
    EXPECT_EQ(source->selection, 3);
    EXPECT_EQ(list->selectedRow, -1);
    EXPECT_EQ(list->GetItemIndexOfCell(gcUIWidgetGroup::PackCell(0, 0)), -1);
    EXPECT_TRUE(BoundItems().empty());
    // Nothing is checked after these two calls; they only have to cope with a grid of no cells.
    list->Update(20, gcEventParams{});
    list->Tick(20, gcEventParams{});
}

TEST_F(ListTest, AcceptReachesTheSelectedCellWithTheSelectedIndexThenTheList) {
    Make(3, 1, 10);
    static_cast<void>(list->Select(2));
    Messages().clear();
    // The scripted reply is nonzero, yet both the cell and the list get the message: an answer
    // from the cell does not keep it from the list.
    Results()[gcUIMessage::kAccept] = 1.0f;
    EXPECT_EQ(list->Accept(gcEventParams{}), 1.0f);
    ASSERT_EQ(CountOf(gcUIMessage::kAccept), 2);
    EXPECT_EQ(Messages()[0].initiator, cellWidgets[2]);
    EXPECT_EQ(Messages()[0].param1, 2.0f);
    EXPECT_EQ(Messages()[1].initiator, list);
}

TEST_F(ListTest, TheStoredListKeepsItsFlagsAndSourceAndSetsThePageSize) {
    Make(2, 2, 10, gcUIWidgetList::kRowMajor);
    // Zeroed before writing, so the 4 checked at the end must come from the 2 x 2 grid during Read
    // and not from the stored source.
    source->visibleRows = 0;
    // Into another dialog, whose table takes the same keys.
    gcUIDialog* other = Dialog();
    kit::ShowRoot(*other, 1, 1);
    auto* read = new gcUIWidgetList(&other->root);
    other->root.InsertIntoCell(0, read, nullptr);
    cMemoryStream stream(kit::Written(*list));
    ASSERT_TRUE(read->Read(stream, &script.pool));
    EXPECT_EQ(read->listFlags, gcUIWidgetList::kRowMajor | gcUIWidgetList::kAllCellsFilled);
    // Reading also registers the cell widgets: the original's key finds the copy's widget in the
    // other dialog.
    EXPECT_EQ(other->FindWidget(cellWidgets[3]->key), read->cells[3]);
    auto* readSource = kit::ItemListSource::Cast(read->source.Get());
    ASSERT_NE(readSource, nullptr);
    EXPECT_EQ(readSource->visibleRows, 4);
}

TEST_F(ListTest, NavigationMovesAlongTheFillOrderAndLeavesAtItsEdge) {
    // A 3 x 2 grid over 20 items; every neighbour of the list is one widget.
    struct Case {
        const char* name;
        uint32_t listFlags;
        // Items 0 to 5 fill the grid. Row-major, left and right step by 1 and up and down by 2
        // columns; column-major, up and down step by 1 and left and right by 3 rows, so right from
        // 1 gives 4.
        int32_t from, direction, selected;
        // Leaving depends on the edge of the grid, not on the items: down from 5 in the last row
        // leaves although 20 items exist. Stepping along the fill order does not leave; at item 0
        // it simply stays.
        bool leaves;
    } cases[] = {
        {"row-major left", gcUIWidgetList::kRowMajor, 2, gcUIDialog::kLeft, 1, false},
        {"row-major right", gcUIWidgetList::kRowMajor, 2, gcUIDialog::kRight, 3, false},
        {"row-major up", gcUIWidgetList::kRowMajor, 2, gcUIDialog::kUp, 0, false},
        {"row-major down", gcUIWidgetList::kRowMajor, 2, gcUIDialog::kDown, 4, false},
        {"row-major up in the first row", gcUIWidgetList::kRowMajor, 1, gcUIDialog::kUp, 1, true},
        {"row-major down in the last row", gcUIWidgetList::kRowMajor, 5, gcUIDialog::kDown, 5, true},
        {"row-major left in the first column", gcUIWidgetList::kRowMajor, 0, gcUIDialog::kLeft, 0, false},
        {"column-major left", 0, 4, gcUIDialog::kLeft, 1, false},
        {"column-major up", 0, 4, gcUIDialog::kUp, 3, false},
        {"column-major down", 0, 4, gcUIDialog::kDown, 5, false},
        {"column-major right", 0, 1, gcUIDialog::kRight, 4, false},
        {"column-major left in the first column", 0, 1, gcUIDialog::kLeft, 1, true},
        {"column-major right in the last column", 0, 4, gcUIDialog::kRight, 4, true},
        {"column-major down in the last row", 0, 2, gcUIDialog::kDown, 3, false},  // the next column
        {"no direction", 0, 4, -1, 4, false},
    };
    for (const Case& c : cases) {
        Make(3, 2, 20, c.listFlags);
        list->flags |= gcUIWidget::kCanFocus;
        auto* beside = new kit::SpriteWidget(&dialog->root);
        beside->flags |= gcUIWidget::kCanFocus;
        dialog->root.InsertIntoCell(0, beside, nullptr);
        static_cast<void>(beside->UpdateEffectiveEnabled(false));
        static_cast<void>(beside->UpdateEffectiveVisible(false));
        // Has to come before the next line, which copies this widget's key into the list's
        // neighbours.
        ASSERT_NE(dialog->RegisterWidget(beside), 0u);
        for (gcUIWidget::Neighbour& neighbour : list->neighbours) neighbour.key = beside->key;
        static_cast<void>(list->Select(c.from));
        ASSERT_TRUE(dialog->SetFocusedWidget(list->key)) << c.name;
        // Navigate returns true only when the selection moved within the list; leaving, staying on
        // the first item and an unknown direction all give false.
        EXPECT_EQ(list->Navigate(c.direction), !c.leaves && c.selected != c.from) << c.name;
        EXPECT_EQ(source->selection, c.selected) << c.name;
        EXPECT_EQ(dialog->focused, c.leaves ? beside->key : list->key) << c.name;
    }
}

TEST_F(ListTest, AFocusedListTakesTheDialogsDirectionsAFrameAfterItsFocusChanged) {
    gcUI ui;
    // A global switch that TearDown does not restore, so the test turns it off again at its end.
    GetInputGlobals().enabled = 1;
    Make(3, 1, 10, gcUIWidgetList::kOwnKeys);
    list->flags |= gcUIWidget::kCanFocus;
    uikit::UITest::Show(ui, dialog);
    Frame(ui);
    ASSERT_TRUE(dialog->SetFocusedWidget(list->key));
    eInputControl& down = GetInputRecords().keyboard.controls[86];
    GetInputRecords().keyboard.present = 1;
    // Stays down for the three frames below, so the first frame's lack of movement comes from the
    // focus change and not from a missing key.
    down.pressed = 1;
    Frame(ui);
    EXPECT_EQ(source->selection, 0) << "the frame after the focus change";
    // Each following frame moves one item: the dialog leaves the direction
    // to the list, whose focus stays inside.
    Frame(ui);
    EXPECT_EQ(source->selection, 1);
    Frame(ui);
    EXPECT_EQ(source->selection, 2);
    EXPECT_EQ(dialog->focused, list->key);
    EXPECT_NE(list->flags & gcUIWidget::kFocusInside, 0u);
    down = {};
    // ui is local to this test, so the dialog is taken off it before it goes out of scope.
    ui.HideAllDialogs();
    GetInputGlobals().enabled = 0;
}
