/*
 * Shows a window of a source's items in a widget grid and keeps one cell selected. Updates, keys,
 * pointer and wheel all go through Select, which hands the index to the source, reads its
 * selection back, maps that to a cell and sends a message when the selected item differs. Ticks
 * tell the widgets which item their cell stands for. The selected cell holds the focus and is
 * forgotten whenever that focus is taken away, while the selected item is remembered, so the cell
 * can be found again from the source. The source is active only while the list is to be shown.
 */
#include "game/ui/gcUIWidgetList.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cListSubscriber.h"
#include "cCore/cTypeTable.h"
#include "engine/audio_input/eInputState.h"
#include "game/script/gcScriptFrame.h"
#include "game/ui/gcUI.h"
#include "game/ui/gcUIDialog.h"
#include "game/ui/gcUIMessages.h"

BRZ_IMPLEMENT_CLASS(gcUIWidgetList, gcUIWidgetGroup, TypeId::gcUIWidgetList);

namespace {

// Keyboard controls of the paging keys.
constexpr int32_t kHomeKey = 79;
constexpr int32_t kPageUpKey = 80;
constexpr int32_t kEndKey = 82;
constexpr int32_t kPageDownKey = 83;
// The mouse button and the pad control that select on a press; the wheel.
constexpr int32_t kMouseSelectButton = 1;
constexpr int32_t kMouseWheel = 4;
constexpr int32_t kPadSelectControl = 14;

}  // namespace

gcUIWidgetList::~gcUIWidgetList() {
    // Runs before the base destructor destroys the child widgets.
    if (cListSubscriber* list = GetSource()) list->Deactivate();
}

cListSubscriber* gcUIWidgetList::GetSource() const {
    // The cast is unchecked; it relies on the handle holding nothing but a list subscriber, the
    // type that Read asks for.
    return static_cast<cListSubscriber*>(source.Get());
}

// ---- Stored form ----

void gcUIWidgetList::Write(cObjectStream& stream) const {
    // The group's data lies inside the list's own chunk, followed by the flags and the source, and
    // Read must take them in the same order. The selection is not stored.
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcUIWidgetGroup::Write(stream);
    chunk.WriteUInt32(listFlags);
    source.Write(chunk);
    chunk.End();
}

bool gcUIWidgetList::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    if (chunk.version != kVersion) {
        const bool skipped = chunk.SkipUnknownVersion("gcUIWidgetList");
        // End is called first so that the chunk is closed even when skipping failed.
        return chunk.End() && skipped;
    }
    bool ok = gcUIWidgetGroup::Read(stream, pool);
    listFlags = chunk.ReadUInt32();
    // The read stands before ok so that it runs even after the group failed, which keeps the
    // stream in step.
    ok = source.Read(chunk, cListSubscriber::GetStaticType()) && ok;
    // Computed from the grid just read rather than taken from the stored bit, because the group's
    // read can drop widgets and leave cells empty.
    listFlags = AllCellsFilled() ? listFlags | kAllCellsFilled : listFlags & ~kAllCellsFilled;
    // The source's window is one item per cell, whatever the fill order.
    if (cListSubscriber* list = GetSource()) list->SetVisibleRows(GetCellCount());
    return chunk.End() && ok;
}

void gcUIWidgetList::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                     void* context2) {
    gcUIWidgetGroup::VisitReferences(mask, parent, callback, context, context2);
    if (cBase* list = source.Get()) list->VisitReferences(mask, this, callback, context, context2);
}

void gcUIWidgetList::CopyFrom(const cBase* other) {
    // Any group will do as the origin: a plain one supplies the grid and its widgets, and only
    // another list supplies the source, selection and list flags too.
    const gcUIWidgetGroup* group = gcUIWidgetGroup::Cast(other);
    if (group == nullptr || group == this) return;
    CopyGroupFrom(*group);
    const gcUIWidgetList* list = Cast(other);
    if (list == nullptr) return;
    source.Assign(list->source);
    selectedItem = list->selectedItem;
    selectedRow = list->selectedRow;
    selectedColumn = list->selectedColumn;
    listFlags = list->listFlags;
}

// ---- Items and selection ----

bool gcUIWidgetList::AllCellsFilled() const {
    // An empty grid counts as filled; BindItems then has no cell to go through.
    for (int32_t i = 0, n = cells.GetCount(); i < n; ++i) {
        if (cells[i] == nullptr) return false;
    }
    return true;
}

// The inverse of the mapping in Select. With 3 rows, 4 columns and firstVisible 10, the cell in
// row 1, column 2 is item 10 + 6 = 16 when filled by rows and 10 + 7 = 17 when filled by columns.
// The result is not checked against the item count; -1 means no source or a cell outside the grid.
int32_t gcUIWidgetList::GetItemIndexOfCell(uint32_t cell) const {
    const cListSubscriber* list = GetSource();
    if (list == nullptr || CellIndex(cell) < 0) return -1;
    const int32_t row = static_cast<int32_t>(cell & 0xFFFFu);
    const int32_t column = static_cast<int32_t>(cell >> 16);
    const int32_t rel = (listFlags & kRowMajor) != 0 ? row * GetColumnCount() + column : column * GetRowCount() + row;
    return list->firstVisible + rel;
}

void gcUIWidgetList::BindItems() {
    cListSubscriber* list = GetSource();
    if ((listFlags & kAllCellsFilled) == 0 || list == nullptr) return;
    const int32_t rows = GetRowCount(), columns = GetColumnCount();
    const bool rowMajor = (listFlags & kRowMajor) != 0;
    int32_t index = list->firstVisible;
    for (int32_t k = 0, n = rows * columns; k < n; ++k, ++index) {
        // k counts in fill order while cells are stored by rows. With 3 rows and 4 columns filled
        // by columns, k = 7 is row 1, column 2, stored as cell 6.
        const int32_t cell = rowMajor ? k : (k % rows) * columns + k / rows;
        // Widgets learn their item from the first event parameter; -1 marks a cell past the last
        // item.
        const gcEventParams params(index < list->count ? static_cast<float>(index) : -1.0f, 0.0f, 0.0f, 0.0f);
        ForEachInRing(cells[cell], [&](gcUIWidget* widget) { widget->Tick(0, params); });
    }
}

// Returns true only when a different item became selected; a move to another cell with the same
// item returns false.
bool gcUIWidgetList::Select(int32_t index) {
    cListSubscriber* list = GetSource();
    if (list == nullptr) return false;
    // Wrapping jumps to the far end and does not carry the remainder: in 20 items, a step of 5
    // from 18 gives 23 and so selects 0, not 3.
    if ((listFlags & kWraps) != 0) {
        if (index < 0) {
            index = list->count - 1;
        } else if (index >= list->count) {
            index = 0;
        }
    }
    list->Select(index);
    // Read back instead of using index, so the cell and the message follow whatever the source
    // made of the request. The same goes for firstVisible, which has to be read after the call.
    const int32_t current = list->selection;
    const uint32_t item = list->GetItemAt(current);
    const int32_t rel = current - list->firstVisible;
    const int32_t rows = GetRowCount(), columns = GetColumnCount();
    // An empty grid shows no item: no cell to select.
    if (current >= 0 && rel >= 0 && rows > 0 && columns > 0) {
        const bool rowMajor = (listFlags & kRowMajor) != 0;
        const uint32_t cell = rowMajor ? PackCell(rel / columns, rel % columns) : PackCell(rel % rows, rel / rows);
        SetSelectedCell(ClampCell(cell));
    } else {
        // Also forgets the selected cell, so nothing is left to receive accept, back or updates.
        FocusSelectedCell(false);
    }
    // Items are compared, not positions: an item that moved from position 3 to 5 gets its new cell
    // above but sends no message.
    if (item == selectedItem) return false;
    // Stored before the message goes out, so a handler that selects the same item again does not
    // send a second one.
    selectedItem = item;
    gcEventContext context;
    FillEventContext(context);
    static_cast<void>(
        DispatchMessage(gcUIMessage::kSelectionChanged, context, gcEventParams(static_cast<float>(current), 0, 0, 0)));
    return true;
}

void gcUIWidgetList::SetSelectedCell(uint32_t cell) {
    if (cell == SelectedCell() && HasSelectedCell()) return;
    const int32_t oldIndex = HasSelectedCell() ? CellIndex(SelectedCell()) : -1;
    // Must be fetched before the focus is taken away, since that call resets the selected row and
    // column.
    gcUIWidget* oldHead = oldIndex >= 0 ? cells[oldIndex] : nullptr;
    if (oldIndex >= 0) FocusSelectedCell(false);
    selectedRow = static_cast<int16_t>(cell & 0xFFFFu);
    selectedColumn = static_cast<int16_t>(cell >> 16);
    const int32_t newIndex = CellIndex(cell);
    gcUIWidget* newHead = nullptr;
    if (newIndex >= 0 && HasSelectedCell()) {
        newHead = cells[newIndex];
        FocusSelectedCell(true);
    }
    // The child widgets changed focus without notifying, so the dialog is told once here, with the
    // two ring heads. Either may be null, for an empty cell or no cell; two nulls tell it nothing.
    if (newHead != oldHead && dialog != nullptr) dialog->OnFocusChanged(newHead, oldHead);
}

// Taking the focus away also clears the selected cell, so a caller that still needs it must read
// it first. Giving focus without a selected cell does nothing.
void gcUIWidgetList::FocusSelectedCell(bool focus) {
    const int32_t index = HasSelectedCell() ? CellIndex(SelectedCell()) : -1;
    if (index >= 0) ForEachInRing(cells[index], [&](gcUIWidget* widget) { widget->SetFocus(focus, false); });
    if (!focus) selectedRow = selectedColumn = -1;
}

// ---- Per-frame calls ----

void gcUIWidgetList::Tick(int32_t ticks, const gcEventParams& params) {
    // The children get their tick here, with their item index and zero ticks. The base call below
    // is the plain widget's, not the group's, so they are not ticked a second time with the list's
    // own parameters; their effects are stepped separately.
    BindItems();
    gcUIWidget::Tick(ticks, params);
    StepChildEffects(ticks);
    // Applied on each tick because SetSelectedCell returns early for an unchanged cell and would
    // not renew the focus of its widgets.
    FocusSelectedCell(true);
}

void gcUIWidgetList::Update(int32_t ticks, const gcEventParams& params) {
    gcUIWidget::Update(ticks, params);
    cListSubscriber* list = GetSource();
    // Selecting the source's current selection again brings changes made in the source itself,
    // such as a moved window, to the cell and the message.
    if (list != nullptr) static_cast<void>(Select(list->selection));
    const gcEventParams cellParams(list != nullptr ? static_cast<float>(list->selection) : 0.0f, 0.0f, 0.0f, 0.0f);
    const int32_t index = HasSelectedCell() ? CellIndex(SelectedCell()) : -1;
    // Only the selected cell's widgets are updated, with the selected index as their parameter.
    if (index >= 0) ForEachInRing(cells[index], [&](gcUIWidget* widget) { widget->Update(ticks, cellParams); });
    if ((flags & kPointerOver) != 0 && list != nullptr) {
        const eInputRecords& input = GetInputRecords();
        if (input.mouse.present != 0) HandlePointer(-1);
        for (int32_t pad = 0; pad < kGamepadCount; ++pad) {
            if (dialog != nullptr && dialog->UsesVirtualCursor(pad)) HandlePointer(pad);
        }
    }
    // The pointer works on a list without focus; paging keys and directions need it.
    if ((flags & kFocused) == 0) return;
    HandlePagingKeys();
    if ((listFlags & kOwnKeys) == 0 || GetSource() == nullptr) return;
    // The navigation of a list that handles its directions waits a frame
    // after each focus change.
    if ((listFlags & kSkipNavigation) != 0) {
        listFlags &= ~kSkipNavigation;
        return;
    }
    const int32_t direction = dialog != nullptr ? dialog->GetNavigationDirection() : -1;
    if (direction >= 0) static_cast<void>(Navigate(direction));
}

bool gcUIWidgetList::Navigate(int32_t direction) {
    cListSubscriber* list = GetSource();
    if (list == nullptr) return false;
    const int32_t rows = GetRowCount(), columns = GetColumnCount();
    const bool rowMajor = (listFlags & kRowMajor) != 0;
    // A list filled by rows is left through its top and bottom rows, one filled by columns through
    // its left and right columns. The cell decides, not the item, so this holds even when the
    // source has more items beyond the window.
    const bool leaves = rowMajor ? (direction == gcUIDialog::kUp && selectedRow == 0) ||
                                       (direction == gcUIDialog::kDown && selectedRow == rows - 1)
                                 : (direction == gcUIDialog::kLeft && selectedColumn == 0) ||
                                       (direction == gcUIDialog::kRight && selectedColumn == columns - 1);
    if (leaves) {
        if (dialog != nullptr) static_cast<void>(dialog->MoveFocus(direction, nullptr));
        return false;
    }
    // Along the fill order one item; across it a whole row or column.
    const int32_t horizontal = rowMajor ? 1 : rows, vertical = rowMajor ? columns : 1;
    // Indexed by direction, so the order left, right, up, down is tied to the dialog's constants.
    // With 3 rows and 4 columns the steps are -1, 1, -4, 4 when filled by rows and -3, 3, -1, 1
    // when filled by columns.
    const int32_t steps[4] = {-horizontal, horizontal, -vertical, vertical};
    const int32_t step = direction >= 0 && direction < 4 ? steps[direction] : 0;
    return Select(list->selection + step);
}

void gcUIWidgetList::HandlePagingKeys() {
    cListSubscriber* list = GetSource();
    const eKeyboardState& keyboard = GetInputRecords().keyboard;
    if (keyboard.present == 0 || (listFlags & kOwnKeys) == 0 || (listFlags & kNoPagingKeys) != 0 || list == nullptr) {
        return;
    }
    const int32_t keys[] = {kPageUpKey, kPageDownKey, kHomeKey, kEndKey};
    // Paired with keys by index; the first pressed key wins and the rest wait. Targets may lie
    // outside the list, and Select deals with them, wrapping if the list does.
    const int32_t targets[] = {list->selection - kPageStep, list->selection + kPageStep, 0, list->count - 1};
    for (int32_t i = 0; i < 4; ++i) {
        if (keyboard.controls[keys[i]].pressed == 0) continue;
        static_cast<void>(Select(targets[i]));
        return;
    }
}

void gcUIWidgetList::HandlePointer(int32_t pointer) {
    cListSubscriber* list = GetSource();
    if (list == nullptr || dialog == nullptr || pointer < -1 || pointer >= kGamepadCount) return;
    // Slot 0 belongs to the mouse, pointer -1, and the gamepads follow from slot 1.
    gcUIWidget* widget = dialog->pointers[pointer + 1].hovered;
    if (widget == nullptr) return;
    const eInputRecords& input = GetInputRecords();
    const bool onPress = (listFlags & kSelectOnPress) != 0;
    // Without kSelectOnPress only a moving cursor selects, so one that rests on a cell does not
    // undo a selection made with the keys.
    const bool trigger =
        pointer < 0 ? (onPress ? input.mouse.controls[kMouseSelectButton].pressed != 0 : input.mouse.cursorMoved != 0)
                    : (onPress ? input.gamepads[pointer].controls[kPadSelectControl].pressed != 0
                               : input.gamepads[pointer].cursorMoved != 0);
    if (trigger) {
        // The child of this list that holds the widget; the climb is bounded
        // as the message climb is.
        gcUIWidget* child = widget;
        for (int32_t depth = 0; child != nullptr && child->owner != this && depth < kMaxDepth; ++depth) {
            child = child->GetParentGroup();
        }
        // Tested again because the climb may also have ended at the top of the tree or at the
        // depth limit.
        if (child != nullptr && child->owner == this) {
            const uint32_t cell = FindCellOf(child);
            if (cell != kNoCell) static_cast<void>(Select(GetItemIndexOfCell(cell)));
        }
    }
    if (pointer >= 0 || (listFlags & kNoWheel) != 0) return;
    const float wheel = input.mouse.controls[kMouseWheel].value;
    // Selects the item just outside the window: with firstVisible 10 and 12 visible rows, wheel up
    // asks for 9 and wheel down for 22.
    if (wheel > 0.0f) {
        static_cast<void>(Select(list->firstVisible - 1));
    } else if (wheel < 0.0f) {
        static_cast<void>(Select(list->firstVisible + list->visibleRows));
    }
}

void gcUIWidgetList::OfferSelectedCell(bool accept) {
    const cListSubscriber* list = GetSource();
    const int32_t index = HasSelectedCell() ? CellIndex(SelectedCell()) : -1;
    if (index < 0) return;
    const gcEventParams params(list != nullptr ? static_cast<float>(list->selection) : 0.0f, 0.0f, 0.0f, 0.0f);
    ForEachInRing(cells[index], [&](gcUIWidget* widget) {
        static_cast<void>(accept ? widget->Accept(params) : widget->Back(params));
    });
}

float gcUIWidgetList::Accept(const gcEventParams& params) {
    // The selected cell's widgets come first and their results are dropped; the caller gets the
    // list's own. Calling the plain widget's Accept passes over the group's handling of its
    // children.
    OfferSelectedCell(true);
    return gcUIWidget::Accept(params);
}

float gcUIWidgetList::Back(const gcEventParams& params) {
    OfferSelectedCell(false);
    return gcUIWidget::Back(params);
}

void gcUIWidgetList::SetFocus(bool focus, bool notify) {
    gcUIWidget::SetFocus(focus, notify);
    FocusSelectedCell(focus);
    // Needs the focus flag as well as the request, as the base call may not have granted the
    // focus.
    flags = focus && (flags & kFocused) != 0 ? flags | kFocusInside : flags & ~kFocusInside;
    // Set on gaining and losing focus alike, so the direction that brought the focus here does not
    // also move the selection.
    listFlags |= kSkipNavigation;
}

bool gcUIWidgetList::UpdateEffectiveVisible(bool notify) {
    const gcUIWidgetGroup* parent = GetParentGroup();
    // Worked out ahead of the group's own update, so that the source is already active when the
    // children become visible.
    const bool coming = (flags & kVisible) != 0 && (parent == nullptr || (parent->flags & kEffectivelyVisible) != 0);
    if (cListSubscriber* list = GetSource()) {
        if (coming) {
            list->Activate();
        } else {
            list->Deactivate();
        }
    }
    FocusSelectedCell(false);
    if (!gcUIWidgetGroup::UpdateEffectiveVisible(notify)) return false;
    cListSubscriber* list = GetSource();
    if ((flags & kEffectivelyVisible) != 0 && list != nullptr) {
        // Searched by item because its position may have changed while the list was hidden; an
        // item that is gone gives a negative position and is not selected again.
        const int32_t position = list->GetItemPosition(selectedItem);
        if (position >= 0) static_cast<void>(Select(position));
    }
    return true;
}

bool gcUIWidgetList::IsIdle(bool everyFrame, bool includeSelf) {
    // A list always takes its focused ticks.
    return everyFrame && gcUIWidgetGroup::IsIdle(everyFrame, includeSelf);
}
