// Widget groups: cells and their rings, the stored form with its widgets,
// removal from the dialog, the grid, measuring, stretching and the draw's
// order, culling and clipped view, propagation and copies.
#include "cCore/cMemoryStream.h"
#include "cCore/cTransform.h"
#include "engine/audio_input/eInputState.h"
#include "engine/video/eVideoDevice.h"
#include "game/ui/gcUIWidgetGroup.h"
#include "tests/game/ui/UITestKit.h"
#include "tests/kit/kitUI.h"

#include <vector>

using uikit::UITest;

namespace {

cTransform Identity() {
    cTransform t;
    t.SetIdentity();
    return t;
}

// The root measured and drawn into rect (also the clip) with the measure
// flag, as the dialog's layout and draw do.
void DrawRoot(gcUIDialog& dialog, const eScreenRectF& rect, uint32_t layoutFlags = 0) {
    // The sizes are thrown away, but measuring has to come before the draw, with the same flags
    // for both, so that the draw works with a layout measured under the same conditions.
    float size[2], content[2];
    dialog.root.ComputeSize(size, content, layoutFlags | gcUIWidget::kLayoutMeasureText);
    dialog.root.Draw(nullptr, Identity(), &rect, rect, 1.0f, 1.0f, 0.0f, layoutFlags | gcUIWidget::kLayoutMeasureText);
}

// Flattens a cell's ring into a vector, starting at its head and in ring order, so one comparison
// checks the order, the length and the identity of the widgets.
std::vector<gcUIWidget*> Ring(gcUIWidget* head) {
    std::vector<gcUIWidget*> ring;
    gcUIWidgetGroup::ForEachInRing(head, [&](gcUIWidget* widget) { ring.push_back(widget); });
    return ring;
}

// A group chunk of version with the grid (rows, columns) and the cells'
// words as stored (0xFFFFFFFF: an empty cell), an empty widget part.
kit::Bytes GroupBytes(uint32_t version, uint32_t groupFlags, int32_t rows, int32_t columns,
                      const std::vector<uint32_t>& cells) {
    // Three chunks are opened inside one another: group, widget, then name. The Close after the
    // empty name ends the innermost one, the Close after the widget fields ends the widget part,
    // and the last one ends the group. The fields between them must keep this order, or a reader
    // would take them for those of another level.
    kit::Bytes b;
    b.Open(version).Open(gcUIWidget::kVersion).Open(cNamed::kVersion).Name("").Close();
    b.U32(gcUIWidget::kInitialFlags).U32(0);
    for (int32_t i = 0; i < 4; ++i) b.U32(0xFFFFFFFF).U32(0);
    b.U32(5).Zeros(12).F32(0.0f).U32(0).Close();
    // The casts keep the bits, so a row count of -1 is stored as 0xFFFFFFFF and a reader taking it
    // as signed sees -1 again. This is how the negative grids get into the stream.
    b.U32(groupFlags).U32(static_cast<uint32_t>(rows)).U32(static_cast<uint32_t>(columns));
    // The cells are written as given and not checked against rows times columns, so a caller can
    // announce more cells than it stores.
    for (uint32_t cell : cells) b.U32(cell);
    b.U8(255).U32(0).Zeros(4).F32(0.0f).F32(0.0f).Close();
    return b;
}

}  // namespace

TEST_F(UITest, RowsAndColumnsStretchToTheirShareOfTheRectangle) {
    struct Case {
        uint32_t groupFlags;
        float height;
        float rows[2];
    } cases[] = {
        {0, 100.0f, {50.0f, 50.0f}},  // both lower than the share of 50
        {0, 60.0f, {20.0f, 40.0f}},   // 40 keeps its height, 10 takes the 20 left
        {gcUIWidgetGroup::kInitialGroupFlags, 100.0f, {10.0f, 40.0f}},
        {gcUIWidgetGroup::kNoRowStretch, 100.0f, {10.0f, 40.0f}},
    };
    for (const Case& c : cases) {
        gcUIDialog* dialog = Dialog();
        kit::ShowRoot(*dialog, 2, 1);
        // Assigned outright rather than combined, so each case has exactly its own bits. The third
        // and fourth cases expect the same row heights: either flag value keeps the rows at their
        // natural 10 and 40.
        dialog->root.groupFlags = c.groupFlags;
        kit::SpriteWidget* upper = kit::AddSpriteWidget(dialog->root, 0, 0, 4.0f, 10.0f);
        kit::SpriteWidget* lower = kit::AddSpriteWidget(dialog->root, 1, 0, 4.0f, 40.0f);
        DrawRoot(*dialog, {0.0f, 0.0f, 30.0f, c.height});
        EXPECT_EQ(dialog->root.rowHeights[0], c.rows[0]) << c.groupFlags << " " << c.height;
        EXPECT_EQ(dialog->root.rowHeights[1], c.rows[1]) << c.groupFlags << " " << c.height;
        // Columns stretch unless bit 0: the one column takes the 30.
        EXPECT_EQ(dialog->root.columnWidths[0], (c.groupFlags & gcUIWidgetGroup::kNoColumnStretch) != 0 ? 4.0f : 30.0f);
        // The first row lies on top of the second; each widget is centred in its cell.
        const float upperCentre = upper->drawn.y + 5.0f, lowerCentre = lower->drawn.y + 20.0f;
        // Centres of two adjoining rows lie half of both heights apart, wherever the grid itself
        // is placed. For rows of 20 and 40 that is 30, for 50 and 50 it is 50, and for 10 and 40
        // it is 25.
        EXPECT_EQ(upperCentre - lowerCentre, (c.rows[0] + c.rows[1]) / 2.0f) << c.groupFlags;
    }
}

// The cells are 10 by 10 and each clip spans 10 to 20 along the tested axis. With columns, cell 0
// ends at 10 on the clip's left edge and is skipped, while cell 2 starts at 20 on its right edge
// and is drawn. With rows, the first row spans 20 to 30 and touches the top edge, so it is drawn,
// and the last spans 0 to 10 and is not. Forcing the layout or a world space UI turns the culling
// off.
TEST_F(UITest, CellsTouchingTheClipsRightOrTopEdgeAreDrawnTheLeftOrBottomEdgeNot) {
    struct Case {
        const char* name;
        int32_t rows, columns;
        eScreenRectF clip;
        uint32_t layoutFlags;
        bool worldSpace;
        std::vector<int32_t> draws;  // per cell, row-major
    } cases[] = {
        {"columns", 1, 3, {10.0f, 0.0f, 10.0f, 10.0f}, 0, false, {0, 1, 1}},
        {"rows", 3, 1, {0.0f, 10.0f, 10.0f, 10.0f}, 0, false, {1, 1, 0}},
        {"forced", 1, 3, {10.0f, 0.0f, 10.0f, 10.0f}, gcUIWidget::kLayoutForce, false, {1, 1, 1}},
        {"world space", 1, 3, {10.0f, 0.0f, 10.0f, 10.0f}, 0, true, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        gcUIDialog* dialog = Dialog();
        gcUI world(nullptr, gcUI::kWorldSpace);
        if (c.worldSpace) dialog->ui = &world;
        kit::ShowRoot(*dialog, c.rows, c.columns);
        dialog->root.anchor = 7;  // lower left, at the origin
        std::vector<kit::SpriteWidget*> widgets;
        for (int32_t i = 0; i < c.rows * c.columns; ++i) {
            // Row-major order, matching the draws of the case: with three columns, index 2 becomes
            // row 0, column 2, and with one column it becomes row 2, column 0.
            widgets.push_back(kit::AddSpriteWidget(dialog->root, i / c.columns, i % c.columns, 10.0f, 10.0f));
        }
        const eScreenRectF area{0.0f, 0.0f, 30.0f, 30.0f};
        // DrawRoot can't be used here because it passes one rectangle as both area and clip. The
        // grid has to be laid out in the full 30 by 30 area while only the clip decides what is
        // culled.
        dialog->root.Draw(nullptr, Identity(), &area, c.clip, 1.0f, 1.0f, 0.0f,
                          c.layoutFlags | gcUIWidget::kLayoutMeasureText);
        for (size_t i = 0; i < widgets.size(); ++i) EXPECT_EQ(widgets[i]->draws, c.draws[i]) << c.name << " " << i;
        // The world UI ends with this iteration but the dialog does not, so the pointer is dropped
        // before it dangles.
        dialog->ui = nullptr;
    }
}

TEST_F(UITest, AClippedViewScrollsByItsOffsetAndRestoresTheScissor) {
    gcUIDialog* dialog = Dialog();
    kit::ShowRoot(*dialog, 1, 1);
    dialog->root.anchor = 7;
    gcUIWidgetGroup* view = kit::AddGroup(dialog->root, 0, 0, 1, 2);
    // This replaces the initial flags, so nothing keeps the columns from stretching. They stay 12
    // wide all the same, because 12 is already more than each column's share of 8 in a view of 16.
    view->groupFlags = gcUIWidgetGroup::kExactSize;
    view->groupSize[0] = view->groupSize[1] = 16.0f;
    // Scroll offsets count quarter units, so 16 stands for 4.0 and the 64 used further down for
    // 16.0.
    view->scroll[0] = 16;  // 4.0 units
    kit::SpriteWidget* left = kit::AddSpriteWidget(*view, 0, 0, 12.0f, 16.0f);
    kit::SpriteWidget* right = kit::AddSpriteWidget(*view, 0, 1, 12.0f, 16.0f);
    // An unusual rectangle, set before the draw, shows that the view puts back the scissor it
    // found and not merely some default.
    const eScreenRect before{1, 2, 3, 4};
    SetDeviceScissorRect(&before);
    DrawRoot(*dialog, {0.0f, 0.0f, 16.0f, 16.0f});
    eScreenRect after;
    GetDeviceScissorRect(&after);
    EXPECT_EQ(after, before);
    SetDeviceScissorRect(nullptr);
    // The view is 16 wide; its 24 units of content, centred, start at -4 and
    // move 4 more against the scroll.
    float size[2], content[2];
    // The two outputs differ for an exact-size group: size is the fixed 16 of the view, content
    // the 24 its two columns of 12 need.
    view->ComputeSize(size, content, 0);
    EXPECT_EQ(size[0], 16.0f);
    EXPECT_EQ(content[0], 24.0f);
    // Centring gives (16 - 24) / 2 = -4 and the scroll takes off 4 more, so the left cell starts
    // at -8 and the right one 12 further on, at 4.
    EXPECT_EQ(left->drawn.x, -8.0f);
    EXPECT_EQ(right->drawn.x, 4.0f);
    // A cell wholly left of the area is culled.
    view->scroll[0] = 64;  // 16 units: the left cell ends at -20 + 12 = -8
    // Only the left counter is reset. The right cell, now spanning -8 to 4, still reaches into the
    // view, so its count goes on from the first draw and ends at 2.
    left->draws = 0;
    DrawRoot(*dialog, {0.0f, 0.0f, 16.0f, 16.0f});
    EXPECT_EQ(left->draws, 0);
    EXPECT_EQ(right->draws, 2);
}

TEST_F(UITest, HidingAGroupHidesItsDescendantsForDrawingOnlyAndMessagesOncePerChange) {
    gcUIDialog* dialog = Dialog();
    kit::ShowRoot(*dialog, 1, 1);
    gcUIWidgetGroup* group = kit::AddGroup(dialog->root, 0, 0, 1, 1);
    kit::SpriteWidget* leaf = kit::AddSpriteWidget(*group, 0, 0, 1.0f, 1.0f);
    // Building the tree may already have sent messages, so the log is emptied to make the counts
    // below those of the visibility changes alone.
    Messages().clear();
    group->SetVisible(false);
    // Two bits are kept apart: kVisible is the widget's own setting, and kEffectivelyVisible also
    // takes in its ancestors. Hiding the group clears only the second on the leaf, so showing the
    // group again restores the leaf without its own setting having been lost.
    EXPECT_EQ(leaf->flags & gcUIWidget::kEffectivelyVisible, 0u);
    EXPECT_NE(leaf->flags & gcUIWidget::kVisible, 0u);
    EXPECT_EQ(CountOf(gcUIMessage::kHidden), 2);  // the group and the leaf
    // Hiding what is already hidden is no change, so the count stays at 2 and does not rise to 4.
    group->SetVisible(false);
    EXPECT_EQ(CountOf(gcUIMessage::kHidden), 2);
    group->SetVisible(true);
    EXPECT_NE(leaf->flags & gcUIWidget::kEffectivelyVisible, 0u);
    EXPECT_EQ(CountOf(gcUIMessage::kShown), 2);
    // Disabling reaches the leaf the same way.
    group->SetEnabled(false);
    EXPECT_EQ(leaf->flags & gcUIWidget::kEffectivelyEnabled, 0u);
    EXPECT_NE(leaf->flags & gcUIWidget::kEnabled, 0u);
}

TEST_F(UITest, GroupsForwardAcceptToEveryChildAndSumTheResults) {
    gcUIDialog* dialog = Dialog();
    kit::ShowRoot(*dialog, 1, 2);
    kit::AddSpriteWidget(dialog->root, 0, 0, 1.0f, 1.0f);
    kit::AddSpriteWidget(dialog->root, 0, 1, 1.0f, 1.0f)->flags |= gcUIWidget::kAcceptsAtOnce;
    Results()[gcUIMessage::kAccept] = 2.0f;
    // Three results add up to 5. With one plain child and one that accepts at once, a child left
    // out or a result overwritten instead of added would change the total.
    EXPECT_EQ(dialog->root.Accept(gcEventParams{}), 2.0f + 1.0f + 2.0f);
}

TEST_F(UITest, TheStoredTreeKeepsItsKeysRingsAndNestedGroups) {
    gcUIDialog* written = Dialog();
    kit::ShowRoot(*written, 1, 2);
    kit::SpriteWidget* a = kit::AddSpriteWidget(written->root, 0, 0, 3.0f, 4.0f);
    kit::SpriteWidget* b = kit::AddSpriteWidget(written->root, 0, 0, 5.0f, 6.0f);
    gcUIWidgetGroup* inner = kit::AddGroup(written->root, 0, 1, 2, 1);
    kit::SpriteWidget* c = kit::AddSpriteWidget(*inner, 1, 0, 7.0f, 8.0f);
    // The neighbour is named by key and lies in a nested group that comes later in the tree, so
    // the link must survive even though its target has not been read yet when a is.
    a->neighbours[gcUIDialog::kRight].key = c->key;

    gcUIDialog* read = Dialog();
    cMemoryStream stream(kit::Written(*written));
    ASSERT_TRUE(read->Read(stream, &script.pool));
    EXPECT_EQ(read->widgetCount, written->widgetCount);
    const std::vector<gcUIWidget*> first = Ring(read->root.cells[0]);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0]->key, a->key);
    EXPECT_EQ(first[1]->key, b->key);
    EXPECT_EQ(read->FindWidget(a->key), first[0]);
    EXPECT_EQ(first[0]->neighbours[gcUIDialog::kRight].key, c->key);
    auto* readInner = gcUIWidgetGroup::Cast(read->root.cells[1]);
    ASSERT_NE(readInner, nullptr);
    ASSERT_EQ(readInner->GetRowCount(), 2);
    // The inner grid has two rows and one column, so the widget at row 1, column 0 has index 1 and
    // the cell before it must come back empty.
    EXPECT_EQ(readInner->cells[0], nullptr);
    auto* readC = kit::SpriteWidget::Cast(readInner->cells[1]);
    ASSERT_NE(readC, nullptr);
    EXPECT_EQ(readC->natural[1], 8.0f);
    EXPECT_EQ(read->FindWidget(c->key), readC);
    EXPECT_EQ(readC->dialog, read);
    // Read again in place, over the tree it holds.
    EXPECT_TRUE(kit::RoundTrip(*read));
    // The ring still has two widgets and not four, so reading in place replaces the old tree and
    // does not add to it.
    EXPECT_EQ(Ring(read->root.cells[0]).size(), 2u);
}

TEST_F(UITest, ReadingDropsWidgetsWithoutAKeyOrOfAUsedKeyAndGrowsTheTableForALateSlot) {
    gcUIDialog* written = Dialog();
    kit::ShowRoot(*written, 1, 1);
    kit::SpriteWidget* a = kit::AddSpriteWidget(written->root, 0, 0, 1.0f, 1.0f);
    kit::SpriteWidget* twin = kit::AddSpriteWidget(written->root, 0, 0, 2.0f, 2.0f);
    kit::SpriteWidget* unkeyed = kit::AddSpriteWidget(written->root, 0, 0, 3.0f, 3.0f);
    kit::SpriteWidget* late = kit::AddSpriteWidget(written->root, 0, 0, 4.0f, 4.0f);
    const uint32_t keys[3] = {twin->key, unkeyed->key, late->key};
    // A key holds the table slot in its low 16 bits and a tag in the high 16. The tag is kept and
    // the slot moved to 9, past the slots given out so far, so the reader has to enlarge its
    // table.
    const uint32_t lateKey = (late->key & 0xFFFF0000u) | 9u;
    // Only the widgets' own key fields are changed and the dialog's table is not, so tree and
    // table disagree from here until the keys are put back. That is enough to write a faulty
    // stream.
    twin->key = a->key;
    unkeyed->key = 0;
    late->key = lateKey;
    const std::vector<uint8_t> bytes = kit::Written(*written);
    // The written tree is destroyed by its own keys.
    twin->key = keys[0];
    unkeyed->key = keys[1];
    late->key = keys[2];

    gcUIDialog* read = Dialog();
    kit::CoreLogLines lines;
    cMemoryStream stream(bytes);
    ASSERT_TRUE(read->Read(stream, &script.pool));
    EXPECT_EQ(lines.lines.size(), 1u);  // the twin
    // The table is sized by the highest slot in use and not by the number of widgets: slot 9 gives
    // 10, though only two widgets were kept.
    EXPECT_EQ(read->widgetCount, 10);
    const std::vector<gcUIWidget*> ring = Ring(read->root.cells[0]);
    ASSERT_EQ(ring.size(), 2u);
    // A width of 1 and not 2 shows that the first widget read under a key stays and the later twin
    // is dropped.
    EXPECT_EQ(kit::SpriteWidget::Cast(ring[0])->natural[0], 1.0f);
    EXPECT_EQ(read->FindWidget(lateKey), ring[1]);
}

// The cases aim at checks that look sufficient but are not. 0x10000 times 0x10000 is 2 to the
// 32nd, which wraps to 0 in 32 bits, and a zero row count makes the product 0 for any column
// count, so each dimension needs its own limit as well. 300 times 300 is 90000, past 65535. The
// last case has a legal count of 1000 that the stream can't hold.
TEST_F(UITest, AGroupChunkWithAnImpossibleGridFails) {
    struct Case {
        const char* name;
        int32_t rows, columns;
        std::vector<uint32_t> cells;
    } cases[] = {
        {"negative rows", -1, 2, {}},
        {"negative columns", 2, -1, {}},
        {"product past 16 bits", 300, 300, {}},
        {"product past 32 bits", 0x10000, 0x10000, {}},
        {"no rows, columns past 16 bits", 0, 0x10000, {}},
        {"no columns, rows past 16 bits", 0x10000, 0, {}},
        {"more cells than bytes", 1000, 1, {0xFFFFFFFF, 0xFFFFFFFF}},
    };
    for (const Case& c : cases) {
        gcUIWidgetGroup group;
        kit::CoreLogLines lines;
        cMemoryStream stream(GroupBytes(gcUIWidgetGroup::kVersion, 0, c.rows, c.columns, c.cells).Get());
        EXPECT_FALSE(group.Read(stream, &script.pool)) << c.name;
        EXPECT_EQ(lines.lines.size(), 1u) << c.name;
        // A failed read must leave no half-made grid behind: the cell count stays 0 even where the
        // stored counts were plausible.
        EXPECT_EQ(group.GetCellCount(), 0) << c.name;
    }
    // Version 8's bit 0 keeps the rows from stretching too; other versions skip.
    for (const uint32_t version : {7u, 8u, 9u, 10u}) {
        gcUIWidgetGroup group;
        kit::CoreLogLines lines;
        cMemoryStream stream(
            GroupBytes(version, gcUIWidgetGroup::kNoColumnStretch, 1, 2, {0xFFFFFFFF, 0xFFFFFFFF}).Get());
        const bool known = version == 8 || version == 9;
        EXPECT_EQ(group.Read(stream, &script.pool), known) << version;
        if (!known) continue;
        EXPECT_EQ(group.GetColumnCount(), 2);
        EXPECT_EQ(group.groupFlags & gcUIWidgetGroup::kNoRowStretch, version == 8 ? gcUIWidgetGroup::kNoRowStretch : 0u);
    }
}

TEST_F(UITest, GroupsNestedTooDeepFailTheRead) {
    gcUIWidgetGroup outer;
    gcUIWidgetGroup* group = &outer;
    // Builds a chain of groups with one cell each, every one holding the next, until kMaxDepth + 1
    // of them hang below the outer group.
    for (int32_t depth = 0; depth < gcUIWidgetGroup::kMaxDepth + 1; ++depth) {
        ASSERT_TRUE(group->ResizeGrid(1, 1));
        auto* inner = new gcUIWidgetGroup(group);
        // There is no dialog here to hand out keys, so they are set by hand. Each is nonzero and
        // has its own slot, which rules out a widget being dropped for its key before the depth
        // limit is reached.
        inner->key = 0x10000u | static_cast<uint32_t>(depth + 1);
        group->InsertIntoCell(0, inner, nullptr);
        group = inner;
    }
    const std::vector<uint8_t> bytes = kit::Written(outer);
    gcUIWidgetGroup read;
    kit::CoreLogLines lines;
    cMemoryStream stream(bytes);
    EXPECT_FALSE(read.Read(stream, &script.pool));
    EXPECT_FALSE(lines.lines.empty());
}

TEST_F(UITest, RemovingAWidgetDetachesItClearsTheFocusAndTheKeysThatNameIt) {
    gcUIDialog* dialog = Dialog();
    kit::ShowRoot(*dialog, 1, 2);
    kit::SpriteWidget* a = kit::AddSpriteWidget(dialog->root, 0, 0, 1.0f, 1.0f);
    kit::SpriteWidget* b = kit::AddSpriteWidget(dialog->root, 0, 0, 1.0f, 1.0f);
    gcUIWidgetGroup* group = kit::AddGroup(dialog->root, 0, 1, 1, 1);
    kit::SpriteWidget* c = kit::AddSpriteWidget(*group, 0, 0, 1.0f, 1.0f);
    // The widget must be able to take the focus before SetFocusedWidget is called, otherwise there
    // would be no focus for the removal to clear.
    a->flags |= gcUIWidget::kCanFocus;
    ASSERT_TRUE(dialog->SetFocusedWidget(a->key));
    b->neighbours[gcUIDialog::kLeft].key = a->key;
    c->neighbours[gcUIDialog::kUp].key = a->key;
    // Both keys are copied now because the widgets themselves must not be read once they have been
    // removed.
    const uint32_t aKey = a->key, cKey = c->key;

    dialog->RemoveWidget(aKey);
    EXPECT_EQ(dialog->FindWidget(aKey), nullptr);
    EXPECT_EQ(dialog->focused, 0u);
    // The removed widget was the head of its ring, so the cell has to move on to the next widget.
    // The ring of b must then close on itself.
    EXPECT_EQ(dialog->root.cells[0], b);
    EXPECT_EQ(Ring(b), std::vector<gcUIWidget*>{b});
    EXPECT_EQ(b->neighbours[gcUIDialog::kLeft].key, 0u);
    // The widget c lies in a nested group, so the search for keys that name the removed widget
    // goes through the whole dialog and not just through its siblings.
    EXPECT_EQ(c->neighbours[gcUIDialog::kUp].key, 0u);
    // A group takes its children along; trailing empty entries go.
    dialog->RemoveWidget(group->key);
    EXPECT_EQ(dialog->FindWidget(cKey), nullptr);
    EXPECT_EQ(dialog->root.cells[1], nullptr);
    // Entries after b's slot are cut off, but the empty one before it stays, since slots are part
    // of the keys and can't be shifted.
    EXPECT_EQ(dialog->widgetCount, static_cast<int32_t>((b->key & 0xFFFFu) + 1));
    const int32_t count = dialog->widgetCount;
    dialog->root.ClearCell(gcUIWidgetGroup::PackCell(0, 0), true);
    EXPECT_EQ(dialog->widgetCount, count) << "no trim without RemoveWidget";
    EXPECT_EQ(dialog->widgets[0], nullptr);
    EXPECT_EQ(dialog->root.cells[0], nullptr);
}

TEST_F(UITest, ResizingTheGridKeepsItsShapeForTheSameCountAndRemovesDroppedCells) {
    gcUIDialog* dialog = Dialog();
    kit::ShowRoot(*dialog, 2, 3);
    // Both shapes have six cells. The call succeeds without changing anything, so a true result
    // does not mean that the grid now has the requested rows and columns.
    ASSERT_TRUE(dialog->root.ResizeGrid(3, 2));
    EXPECT_EQ(dialog->root.GetRowCount(), 2);
    EXPECT_EQ(dialog->root.GetColumnCount(), 3);

    ASSERT_TRUE(dialog->root.ResizeGrid(2, 2));
    kit::SpriteWidget* kept = kit::AddSpriteWidget(dialog->root, 0, 1, 1.0f, 1.0f);
    kit::SpriteWidget* dropped = kit::AddSpriteWidget(dialog->root, 1, 0, 1.0f, 1.0f);
    const uint32_t droppedKey = dropped->key;
    // Cells are kept by row and column, not by index. The widget at row 1, column 0 had index 2,
    // which still exists in a grid of one row and three columns, yet it is removed because its row
    // is gone.
    ASSERT_TRUE(dialog->root.ResizeGrid(1, 3));
    EXPECT_EQ(dialog->root.cells[1], kept);
    EXPECT_EQ(dialog->FindWidget(droppedKey), nullptr);
    EXPECT_EQ(dialog->root.GetCell(), gcUIWidget::kNoCell);
    EXPECT_EQ(kept->GetCell(), gcUIWidgetGroup::PackCell(0, 1));
    EXPECT_FALSE(dialog->root.ResizeGrid(-1, 2));
    // 256 times 257 is 65792, just past 16 bits. A refused resize leaves the grid as it was, which
    // the column count of 3 confirms.
    EXPECT_FALSE(dialog->root.ResizeGrid(256, 257));
    EXPECT_FALSE(dialog->root.ResizeGrid(0, 0x10000));
    EXPECT_EQ(dialog->root.GetColumnCount(), 3);
}

TEST_F(UITest, CopiesKeepKeysAndShareHandlersInAnInstanceAndCloneThemElsewhere) {
    gcUIDialog* source = Template(1);
    kit::ShowRoot(*source, 1, 1);
    kit::SpriteWidget* original = kit::AddSpriteWidget(source->root, 0, 0, 2.0f, 3.0f);
    original->neighbours[gcUIDialog::kDown].key = original->key;

    gcUIDialog* instance = Show(FullScreenUI(), source);
    ASSERT_NE(instance, nullptr);
    auto* shared = kit::SpriteWidget::Cast(instance->FindWidget(original->key));
    ASSERT_NE(shared, nullptr);
    // An instance points at the template widget's own handlers, so the template must live at least
    // as long as its instances. A copy made by CopyFrom in an ordinary dialog points at handlers
    // of its own.
    EXPECT_EQ(shared->activeHandlers, &original->handlers);
    EXPECT_EQ(shared->natural[1], 3.0f);
    EXPECT_EQ(shared->neighbours[gcUIDialog::kDown].key, original->key);

    gcUIDialog* other = Dialog();
    other->CopyFrom(source);
    auto* cloned = kit::SpriteWidget::Cast(other->FindWidget(original->key));
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->activeHandlers, &cloned->handlers);
    EXPECT_EQ(cloned->dialog, other);
}

TEST_F(UITest, ACopyOverALiveSlotRemovesTheWidgetThereAsRemovalDoes) {
    gcUIDialog* from = Dialog();
    kit::ShowRoot(*from, 1, 1);
    kit::SpriteWidget* source = kit::AddSpriteWidget(from->root, 0, 0, 5.0f, 5.0f);

    gcUIDialog* into = Dialog();
    kit::ShowRoot(*into, 1, 2);
    kit::SpriteWidget* live = kit::AddSpriteWidget(into->root, 0, 0, 1.0f, 1.0f);
    kit::SpriteWidget* pointing = kit::AddSpriteWidget(into->root, 0, 1, 1.0f, 1.0f);
    live->flags |= gcUIWidget::kCanFocus;
    ASSERT_TRUE(into->SetFocusedWidget(live->key));
    // To force a clash, the live widget takes over the key of the source. The old entry has to be
    // emptied by hand before PutWidgetAtKey enters the widget under its new key.
    live->key = source->key;  // the same slot and tag
    into->widgets[0] = nullptr;
    ASSERT_TRUE(into->PutWidgetAtKey(live, false));
    pointing->neighbours[gcUIDialog::kLeft].key = live->key;
    // The focus is stored as a key too, so it has to be renewed after the key was changed, or it
    // would still name the old one.
    into->focused = live->key;

    auto* copy = new kit::SpriteWidget(&into->root);
    copy->CopyFrom(source);
    EXPECT_EQ(copy->key, source->key);
    EXPECT_EQ(into->FindWidget(source->key), copy);
    // The focus is cleared although its key would now find the copy. The old widget goes through
    // the full removal first, so the copy inherits neither its focus nor the links that pointed to
    // it.
    EXPECT_EQ(into->focused, 0u);
    EXPECT_EQ(into->root.cells[0], nullptr) << "the old widget left its ring";
    EXPECT_EQ(pointing->neighbours[gcUIDialog::kLeft].key, 0u);
    // Until now the copy stands in the table but in no cell. Inserting it makes it part of the
    // root's tree.
    into->root.InsertIntoCell(0, copy, nullptr);
}

TEST_F(UITest, WidgetsMoveAlongTheirRingAndBetweenCellsByKey) {
    gcUIDialog* dialog = Dialog();
    kit::ShowRoot(*dialog, 1, 2);
    kit::SpriteWidget* a = kit::AddSpriteWidget(dialog->root, 0, 0, 1.0f, 1.0f);
    kit::SpriteWidget* b = kit::AddSpriteWidget(dialog->root, 0, 0, 1.0f, 1.0f);
    kit::SpriteWidget* c = kit::AddSpriteWidget(dialog->root, 0, 0, 1.0f, 1.0f);
    using Order = std::vector<gcUIWidget*>;
    // True moves a widget toward the head, false toward the end. The ring does not wrap for a
    // move, so the first widget can't go further forward nor the last further back.
    EXPECT_FALSE(a->MoveInCell(true));
    EXPECT_FALSE(c->MoveInCell(false));
    EXPECT_TRUE(c->MoveInCell(true));
    EXPECT_EQ(Ring(dialog->root.cells[0]), (Order{a, c, b}));
    // This move makes c the new head, so the cell's pointer has to change as well as the links.
    EXPECT_TRUE(c->MoveInCell(true));
    EXPECT_EQ(Ring(dialog->root.cells[0]), (Order{c, a, b}));
    EXPECT_TRUE(c->MoveInCell(false));
    EXPECT_EQ(Ring(dialog->root.cells[0]), (Order{a, c, b}));
    EXPECT_FALSE(dialog->root.MoveInCell(true)) << "the root lies in no cell";

    dialog->root.MoveWidgetToCell(gcUIWidgetGroup::PackCell(0, 1), a->key, 0);
    dialog->root.MoveWidgetToCell(gcUIWidgetGroup::PackCell(0, 1), b->key, 0);
    // The last argument names the widget to insert after, and 0 appends. Cell 1 holds a and b by
    // now, so placing c after a gives a, c, b.
    dialog->root.MoveWidgetToCell(gcUIWidgetGroup::PackCell(0, 1), c->key, a->key);
    EXPECT_EQ(dialog->root.cells[0], nullptr);
    EXPECT_EQ(Ring(dialog->root.cells[1]), (Order{a, c, b}));
    EXPECT_EQ(dialog->root.FindCellOfKey(b->key), gcUIWidgetGroup::PackCell(0, 1));
    EXPECT_EQ(b->MoveInCell(true), true);
    EXPECT_EQ(Ring(dialog->root.cells[1]), (Order{a, b, c}));
    // A target cell outside the grid is ignored, and the widget stays where it was instead of
    // being detached first.
    dialog->root.MoveWidgetToCell(gcUIWidgetGroup::PackCell(5, 5), a->key, 0);  // outside the grid
    EXPECT_EQ(dialog->root.FindCellOfKey(a->key), gcUIWidgetGroup::PackCell(0, 1));
}

TEST_F(UITest, ThePointerNamesTheLastWidgetDrawnUnderItLeftAndLowerEdgesInside) {
    gcUI ui;
    ui.flags |= gcUI::kPointerActive;
    gcUIDialog* dialog = Dialog(0);
    dialog->ui = &ui;
    kit::ShowRoot(*dialog, 1, 2);
    dialog->root.anchor = 7;
    kit::SpriteWidget* under = kit::AddSpriteWidget(dialog->root, 0, 0, 10.0f, 10.0f);
    kit::SpriteWidget* over = kit::AddSpriteWidget(dialog->root, 0, 0, 10.0f, 10.0f);
    kit::SpriteWidget* beside = kit::AddSpriteWidget(dialog->root, 0, 1, 10.0f, 10.0f);
    GetInputRecords().mouse.present = 1;
    struct Case {
        float x, y;
        gcUIWidget* hit;
        float offset[2];
    } cases[] = {
        {0.0f, 0.0f, over, {0.0f, 0.0f}},      // the lower left corner is inside
        {10.0f, 5.0f, beside, {0.0f, 5.0f}},   // the right edge is the next widget's left
        {19.5f, 9.5f, beside, {9.5f, 9.5f}},
        {5.0f, 10.0f, nullptr, {}},            // the upper edge is outside
        {25.0f, 5.0f, nullptr, {}},
    };
    for (const Case& c : cases) {
        // The record is emptied for each position, so that a hit left over from the previous case
        // can't pass for a new one.
        dialog->pointers[0] = {};
        ui.cursorPositions[0][0] = c.x;
        ui.cursorPositions[0][1] = c.y;
        DrawRoot(*dialog, {0.0f, 0.0f, 20.0f, 10.0f});
        EXPECT_EQ(dialog->pointers[0].hit, c.hit) << c.x << " " << c.y;
        if (c.hit != nullptr) {
            EXPECT_EQ(dialog->pointers[0].cursor[0], c.offset[0]) << c.x;
            EXPECT_EQ(dialog->pointers[0].cursor[1], c.offset[1]) << c.y;
        }
        // The widget underneath carries kPointerOver too when the one above it is hit. The bit
        // tells that the pointer lies within the widget, while only the record's hit names the
        // topmost.
        EXPECT_EQ((under->flags & gcUIWidget::kPointerOver) != 0, c.hit == over) << c.x;
        EXPECT_EQ((beside->flags & gcUIWidget::kPointerOver) != 0, c.hit == beside) << c.x;
    }
    // A cursor counts when shown, and only the dialog's player's when it has one.
    eGamepadState& pad = GetInputRecords().gamepads[1];
    ui.cursorPositions[0][0] = 25.0f;  // the mouse outside
    ui.cursorPositions[2][0] = ui.cursorPositions[2][1] = 5.0f;
    for (const int32_t player : {-1, 1, 2}) {
        for (const uint8_t shown : {0, 1}) {
            dialog->pointers[2] = {};
            dialog->controllerIndex = player;
            pad.cursorShown = shown;
            DrawRoot(*dialog, {0.0f, 0.0f, 20.0f, 10.0f});
            // With no player set (-1) a shown cursor counts, and so it does for player 1, whose
            // pad it is. For player 2 the same cursor is someone else's and must leave the record
            // empty.
            EXPECT_EQ(dialog->pointers[2].hit, shown != 0 && player != 2 ? over : nullptr) << player << " " << int(shown);
        }
    }
    pad.cursorShown = 0;
    dialog->controllerIndex = -1;
    // Ignoring pointers keeps bit 26 as it was; an inactive pointer clears it.
    ui.cursorPositions[0][0] = ui.cursorPositions[0][1] = 1.0f;
    over->flags |= gcUIWidget::kIgnoresPointer;
    DrawRoot(*dialog, {0.0f, 0.0f, 20.0f, 10.0f});
    EXPECT_EQ(dialog->pointers[0].hit, under);
    ui.flags &= ~gcUI::kPointerActive;
    DrawRoot(*dialog, {0.0f, 0.0f, 20.0f, 10.0f});
    EXPECT_EQ(under->flags & gcUIWidget::kPointerOver, 0u);
    // The input records outlive this test and the UI does not, so the first are reset and the
    // dialog lets go of the second.
    GetInputRecords().mouse = {};
    dialog->ui = nullptr;
}

TEST_F(UITest, ARemovedWidgetLeavesThePointerRecords) {
    gcUIDialog* dialog = Dialog();
    kit::ShowRoot(*dialog, 1, 1);
    kit::SpriteWidget* widget = kit::AddSpriteWidget(dialog->root, 0, 0, 1.0f, 1.0f);
    // The records hold plain pointers, not keys, so a removal must sweep every one of them. Three
    // different fields in three different records are filled to show that none is passed over.
    dialog->pointers[0].hovered = dialog->pointers[2].hit = dialog->pointers[4].pressed = widget;
    dialog->RemoveWidget(widget->key);
    for (const gcUIDialog::PointerRecord& record : dialog->pointers) {
        EXPECT_EQ(record.hovered, nullptr);
        EXPECT_EQ(record.hit, nullptr);
        EXPECT_EQ(record.pressed, nullptr);
    }
}

TEST_F(UITest, GroupsTickTheirChildrenOnlyWhileOneNeedsItAndFocusThemAll) {
    gcUIDialog* dialog = Dialog();
    kit::ShowRoot(*dialog, 1, 2);
    kit::SpriteWidget* a = kit::AddSpriteWidget(dialog->root, 0, 0, 1.0f, 1.0f);
    kit::SpriteWidget* b = kit::AddSpriteWidget(dialog->root, 0, 1, 1.0f, 1.0f);
    for (gcUIWidget* widget : {static_cast<gcUIWidget*>(&dialog->root), static_cast<gcUIWidget*>(a),
                               static_cast<gcUIWidget*>(b)}) {
        widget->flags |= gcUIWidget::kTickStale;  // as a read leaves it
    }
    Messages().clear();
    // The first tick works out that no child needs ticking and remembers it in kNoChildTick. The
    // children keep their stale bit, which shows that they were not reached.
    dialog->root.Tick(20, gcEventParams{});
    EXPECT_NE(dialog->root.groupFlags & gcUIWidgetGroup::kNoChildTick, 0u) << "no child has a tick handler";
    EXPECT_NE(a->flags & gcUIWidget::kTickStale, 0u) << "the children were not ticked";
    // A running effect is stepped all the same, and bit 29 follows it.
    a->StartEffect(gcUIWidget::kFadeAway);
    EXPECT_NE(dialog->root.groupFlags & gcUIWidget::kChildEffect, 0u);
    dialog->root.Tick(20, gcEventParams{});
    EXPECT_LT(a->opacity, 255);
    // The limit of 60 ticks keeps an effect that never ends from hanging the test. The check after
    // the loop then reports it.
    for (int32_t i = 0; i < 60 && (a->flags & gcUIWidget::kEffectRunning) != 0; ++i) dialog->root.Tick(20, {});
    EXPECT_EQ(a->flags & gcUIWidget::kEffectRunning, 0u);
    // One more tick is given before the check, because the group's bit need not drop in the same
    // tick in which the child's effect ends.
    dialog->root.Tick(20, gcEventParams{});
    EXPECT_EQ(dialog->root.groupFlags & gcUIWidget::kChildEffect, 0u);
    EXPECT_EQ(CountOf(gcUIMessage::kTick), 0);

    a->flags |= gcUIWidget::kCanFocus;
    b->flags |= gcUIWidget::kCanFocus;
    dialog->root.flags |= gcUIWidget::kCanFocus;
    dialog->root.SetFocus(true, false);
    // The flags of all three are combined with a bitwise and, so the result is nonzero only if the
    // group and both children have the focus.
    EXPECT_NE(a->flags & b->flags & dialog->root.flags & gcUIWidget::kFocused, 0u);
}

TEST_F(UITest, AWidgetInsertedAfterOneOfAnotherCellGoesToTheRingsEnd) {
    gcUIDialog* dialog = Dialog();
    kit::ShowRoot(*dialog, 1, 2);
    kit::SpriteWidget* a = kit::AddSpriteWidget(dialog->root, 0, 0, 1.0f, 1.0f);
    kit::SpriteWidget* b = kit::AddSpriteWidget(dialog->root, 0, 0, 1.0f, 1.0f);
    kit::SpriteWidget* other = kit::AddSpriteWidget(dialog->root, 0, 1, 1.0f, 1.0f);
    kit::SpriteWidget* moved = kit::AddSpriteWidget(dialog->root, 0, 1, 1.0f, 1.0f);
    // The widget is still linked in cell 1 here. Inserting must unlink it there first, or it would
    // stand in two rings at once.
    dialog->root.InsertIntoCell(0, moved, other);
    EXPECT_EQ(Ring(dialog->root.cells[0]), (std::vector<gcUIWidget*>{a, b, moved}));
    EXPECT_EQ(Ring(dialog->root.cells[1]), std::vector<gcUIWidget*>{other});
    // Now the widget to follow lies in the target cell, so its position is honoured, even though
    // the moved widget is already in that same ring.
    dialog->root.InsertIntoCell(0, moved, a);
    EXPECT_EQ(Ring(dialog->root.cells[0]), (std::vector<gcUIWidget*>{a, moved, b}));
}

TEST_F(UITest, ADialogReadThatFailsKeepsItsTreeAndTable) {
    gcUIDialog* source = Dialog();
    kit::ShowRoot(*source, 1, 1);
    kit::AddSpriteWidget(source->root, 0, 0, 1.0f, 1.0f);
    kit::AddSpriteWidget(source->root, 0, 0, 2.0f, 2.0f);
    std::vector<uint8_t> bytes = kit::Written(*source);
    // Cutting the end makes the read fail late, when much of the chunk has already been taken in.
    // A reader that filled the dialog as it went would have replaced the tree by then.
    bytes.resize(bytes.size() - 12);  // the chunk's last fields and its end are missing

    gcUIDialog* kept = Dialog();
    kit::ShowRoot(*kept, 1, 1);
    kit::SpriteWidget* widget = kit::AddSpriteWidget(kept->root, 0, 0, 3.0f, 3.0f);
    const uint32_t key = widget->key;
    kit::CoreLogLines lines;
    cMemoryStream stream(bytes);
    EXPECT_FALSE(kept->Read(stream, &script.pool));
    EXPECT_EQ(kept->widgetCount, 1);
    // The very same object must be found, not one that merely equals it, so the old tree may not
    // be torn down and rebuilt on failure.
    EXPECT_EQ(kept->FindWidget(key), widget);
    EXPECT_EQ(Ring(kept->root.cells[0]), std::vector<gcUIWidget*>{widget});
    EXPECT_EQ(widget->natural[0], 3.0f);
}
