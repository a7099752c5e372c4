/*
 * Keeps child widgets in a grid of cells and passes ticks, input, focus and state changes down to
 * them. A cell holds the head of a circular list linked through the widgets' own next and previous
 * pointers, so a widget can lie in one cell at a time. Loading, cloning and moving single widgets
 * go through InsertIntoCell and taking one out through RemoveFromCell, which keep links, owner and
 * layout state in step; ResizeGrid and TakeCellsFrom move whole rings instead. Cells are stored
 * row by row, so the cell array must agree with the row and column counts. Cached group flags let
 * Tick and Update skip children that have nothing to do.
 */
#include "game/ui/gcUIWidgetGroup.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cLogChannel.h"
#include "cCore/cMemPool.h"
#include "cCore/cTypeTable.h"
#include "game/ui/gcUIDialog.h"

#include <algorithm>

BRZ_IMPLEMENT_CLASS(gcUIWidgetGroup, gcUIWidget, TypeId::gcUIWidgetGroup);

namespace {

// Closes a cell in the stored form: WriteGroup puts it after the cell's last widget and ReadCell
// stops at it.
constexpr uint32_t kNullObject = 0xFFFFFFFFu;

// Groups being read inside one another on this (the main) thread.
int32_t readDepth = 0;

// Counts one level for as long as it lives, so the early returns of ReadGroup cannot leave
// readDepth too high.
struct DepthScope {
    DepthScope() { ++readDepth; }
    ~DepthScope() { --readDepth; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;
};

// A grid without rows has no cells but still holds its column widths (and one
// without columns its row heights): each side is bounded, not only the cells.
bool IsGridShape(int32_t rows, int32_t columns) {
    // The product is taken in 64 bits because two sides that each pass the limit could still
    // overflow 32 bits. Callers may multiply the counts as int32_t only after this returned true.
    return rows >= 0 && columns >= 0 && rows <= gcUIWidgetGroup::kMaxCells && columns <= gcUIWidgetGroup::kMaxCells &&
           int64_t(rows) * columns <= gcUIWidgetGroup::kMaxCells;
}

}  // namespace

gcUIWidgetGroup::~gcUIWidgetGroup() {
    ClearCells(false);
}

// ---- Stored form ----

void gcUIWidgetGroup::WriteGroup(cChunkWriter& chunk, cObjectStream& stream) const {
    // The order of the fields here is the stored format; ReadGroup must read them in the same
    // order.
    gcUIWidget::Write(stream);
    chunk.WriteUInt32(groupFlags);
    chunk.WriteInt32(GetRowCount());
    chunk.WriteInt32(GetColumnCount());
    for (int32_t i = 0, n = cells.GetCount(); i < n; ++i) {
        // The ring is written from its head, and loading appends, so the order within the cell
        // survives. An empty cell is stored as the closing null alone.
        ForEachInRing(cells[i], [&](gcUIWidget* widget) { chunk.WriteObject(widget); });
        chunk.WriteUInt32(kNullObject);
    }
    chunk.WriteUInt8(opacity);
    chunk.WriteInt32(frameSprites.GetCount());
    cArray<cObjectHandle>::WriteElements(chunk, frameSprites.GetCount(),
                                         frameSprites.GetCount() > 0 ? &frameSprites[0] : nullptr);
    chunk.WriteInt16Array(2, scroll);
    chunk.WriteFloat(groupSize[0]);
    chunk.WriteFloat(groupSize[1]);
}

void gcUIWidgetGroup::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    WriteGroup(chunk, stream);
    chunk.End();
}

bool gcUIWidgetGroup::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    const bool ok = ReadGroup(chunk, stream, pool);
    return chunk.End() && ok;
}

// Calls itself indirectly: ReadCell reads each child, and a child that is a group comes back here.
// A false result can leave the group partly filled, with the cells read so far still in place.
bool gcUIWidgetGroup::ReadGroup(cChunkReader& chunk, cObjectStream& stream, cMemPool* pool) {
    if (chunk.version < kOldestVersion || chunk.version > kVersion) return chunk.SkipUnknownVersion("gcUIWidgetGroup");
    // Tested before this group is counted, so at most kMaxDepth groups are open at once and a
    // deeply nested stream cannot exhaust the stack.
    if (readDepth >= kMaxDepth) {
        CoreLog("gcUIWidgetGroup: groups nested deeper than %d cannot be read", kMaxDepth);
        chunk.Skip();
        return false;
    }
    const DepthScope depth;
    bool ok = gcUIWidget::Read(stream, pool);
    groupFlags = chunk.ReadUInt32();
    // A version 8 chunk with the column bit set gets the row bit as well; other versions keep both
    // bits as stored.
    if (chunk.version == 8 && (groupFlags & kNoColumnStretch) != 0) groupFlags |= kNoRowStretch;
    const int32_t rows = chunk.ReadInt32();
    const int32_t columns = chunk.ReadInt32();
    // Each cell takes at least its closing null.
    if (!chunk.IsOk() || !IsGridShape(rows, columns) ||
        !ArrayCheckStoredCount(chunk, static_cast<uint32_t>(rows * columns), 4)) {
        CoreLog("gcUIWidgetGroup: a grid of %d x %d cells cannot be read", rows, columns);
        chunk.Skip();
        return false;
    }
    if (!Reshape(rows, columns)) {
        chunk.Skip();
        return false;
    }
    // ReadCell stands before ok so that a failed cell does not short-circuit the reading of the
    // cells after it. The same order is used for the sprites and the scroll below.
    for (int32_t i = 0; i < cells.GetCount() && chunk.IsOk(); ++i) ok = ReadCell(chunk, pool, i) && ok;
    opacity = chunk.ReadUInt8();
    const int32_t spriteCount = chunk.ReadInt32();
    if (!chunk.IsOk() || spriteCount < 0 ||
        !ArrayCheckStoredCount(chunk, static_cast<uint32_t>(spriteCount), 4) || !frameSprites.Resize(spriteCount)) {
        chunk.Skip();
        return false;
    }
    ok = cArray<cObjectHandle>::ReadElements(chunk, spriteCount, spriteCount > 0 ? &frameSprites[0] : nullptr) && ok;
    ok = chunk.ReadInt16Array(2, scroll) && ok;
    groupSize[0] = chunk.ReadFloat();
    groupSize[1] = chunk.ReadFloat();
    MarkLayoutDirty();
    return chunk.IsOk() && ok;
}

bool gcUIWidgetGroup::ReadCell(cChunkReader& chunk, cMemPool* pool, int32_t index) {
    bool ok = true;
    // Every pass reads at least a class id: the chunk's end bounds the loop.
    for (;;) {
        const uint32_t classId = chunk.ReadUInt32();
        if (!chunk.IsOk()) return false;
        if (classId == kNullObject) return ok;
        cBase* slot = nullptr;
        auto* widget = static_cast<gcUIWidget*>(
            chunk.CreateObjectOfClass(classId, pool, this, &slot, gcUIWidget::GetStaticType()));
        if (widget == nullptr) continue;  // another class, skipped
        // A child that cannot be read is dropped and the failure remembered, but the loop goes on
        // so that its later siblings are still loaded.
        if (!widget->Read(*chunk.stream, pool)) {
            delete widget;
            ok = false;
            continue;
        }
        if (widget->key == 0) {
            delete widget;
            continue;
        }
        if (dialog != nullptr && !dialog->PutWidgetAtKey(widget, false)) {
            CoreLog("gcUIWidgetGroup: a widget of key %08x that is taken or out of range is dropped", widget->key);
            // The key is cleared first because a dying widget gives up its table entry, and the
            // entry under this key may belong to another widget.
            widget->key = 0;
            delete widget;
            continue;
        }
        // Without an after widget the insertion goes to the ring's end, which keeps the stored
        // order.
        InsertIntoCell(index, widget, nullptr);
    }
}

void gcUIWidgetGroup::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                      void* context2) {
    gcUIWidget::VisitReferences(mask, parent, callback, context, context2);
    ForEachChild([&](gcUIWidget* child) { child->VisitReferences(mask, this, callback, context, context2); });
    VisitHandles(frameSprites.GetCount() > 0 ? &frameSprites[0] : nullptr, frameSprites.GetCount(), mask, this,
                 callback, context, context2);
}

// ---- Copies ----

void gcUIWidgetGroup::CopyFrom(const cBase* other) {
    const gcUIWidgetGroup* source = Cast(other);
    if (source != nullptr && source != this) CopyGroupFrom(*source);
}

void gcUIWidgetGroup::CopyGroupFields(const gcUIWidgetGroup& other) {
    groupFlags = other.groupFlags;
    frameSprites.Assign(other.frameSprites);
    scroll[0] = other.scroll[0];
    scroll[1] = other.scroll[1];
    groupSize[0] = other.groupSize[0];
    groupSize[1] = other.groupSize[1];
}

// Destroys the present children and starts an empty grid with all heights and widths at zero. The
// caller must have bounded the counts, since the product is not checked here.
bool gcUIWidgetGroup::Reshape(int32_t rows, int32_t columns) {
    ClearCells(true);
    return cells.Resize(rows * columns, nullptr) && rowHeights.Resize(rows, 0.0f) &&
           columnWidths.Resize(columns, 0.0f);
}

// The source must be another group: Reshape empties this grid before the source's cells are
// walked. CopyFrom makes that check.
void gcUIWidgetGroup::CopyGroupFrom(const gcUIWidgetGroup& other) {
    CopyWidgetFrom(other);
    // The exact shape: cells are cloned by index.
    if (!Reshape(other.GetRowCount(), other.GetColumnCount())) return;
    CopyGroupFields(other);
    // Clones are requested from the pool that owns this group, so they are allocated alongside it.
    cMemPool* pool = cMemPool::FindOwner(this);
    for (int32_t i = 0, n = other.cells.GetCount(); i < n; ++i) {
        ForEachInRing(other.cells[i], [&](gcUIWidget* widget) {
            auto* clone = static_cast<gcUIWidget*>(widget->Clone(pool, this));
            // Leaves out only this widget; the walk goes on with the next one.
            if (clone == nullptr) return;
            // A copy inside one dialog cannot keep the key: it gets its own.
            if (clone->key == 0 && dialog != nullptr) static_cast<void>(dialog->RegisterWidget(clone));
            InsertIntoCell(i, clone, nullptr);
        });
    }
    MarkLayoutDirty();
}

// Moves the widgets without cloning them. Copying the heads is enough to carry whole rings over,
// as the links live in the widgets; their keys and dialog pointers stay as they are.
void gcUIWidgetGroup::TakeCellsFrom(gcUIWidgetGroup& other) {
    ClearCells(true);
    cells.Assign(other.cells);
    rowHeights.Assign(other.rowHeights);
    columnWidths.Assign(other.columnWidths);
    // Without memory for the arrays the widgets stay the other's.
    if (cells.GetCount() != other.cells.GetCount()) return;
    for (int32_t i = 0, n = cells.GetCount(); i < n; ++i) {
        // Both groups hold the same head for a moment. Clearing the other's keeps its destructor
        // from deleting widgets that now belong here.
        other.cells[i] = nullptr;
        ForEachInRing(cells[i], [&](gcUIWidget* widget) { widget->owner = this; });
    }
    other.cells.Clear();
    MarkLayoutDirty();
}

// ---- Cells ----

bool gcUIWidgetGroup::HasWidgets() const {
    for (int32_t i = 0, n = cells.GetCount(); i < n; ++i) {
        if (cells[i] != nullptr) return true;
    }
    return false;
}

// Turns a packed address into an array index, or -1 outside the grid. With four columns,
// 0x00020001 is row 1, column 2 and gives 1 x 4 + 2 = 6.
int32_t gcUIWidgetGroup::CellIndex(uint32_t cell) const {
    const int32_t row = static_cast<int32_t>(cell & 0xFFFFu);
    const int32_t column = static_cast<int32_t>(cell >> 16);
    if (row >= GetRowCount() || column >= GetColumnCount()) return -1;
    return row * GetColumnCount() + column;
}

// Pulls each part back to the last row or column: in a grid of 3 x 4, row 5, column 1 becomes row
// 2, column 1. An empty grid yields cell 0, which CellIndex still rejects.
uint32_t gcUIWidgetGroup::ClampCell(uint32_t cell) const {
    const int32_t row = std::min(static_cast<int32_t>(cell & 0xFFFFu), std::max(GetRowCount() - 1, 0));
    const int32_t column = std::min(static_cast<int32_t>(cell >> 16), std::max(GetColumnCount() - 1, 0));
    return PackCell(row, column);
}

uint32_t gcUIWidgetGroup::FindCellOf(const gcUIWidget* widget) const {
    const int32_t columns = GetColumnCount();
    for (int32_t i = 0, n = cells.GetCount(); i < n; ++i) {
        bool found = false;
        ForEachInRing(cells[i], [&](gcUIWidget* member) { found = found || member == widget; });
        // A member was found, so the grid has cells and columns cannot be zero in this division.
        if (found) return PackCell(i / columns, i % columns);
    }
    return kNoCell;
}

uint32_t gcUIWidgetGroup::FindCellOfKey(uint32_t key) const {
    const gcUIWidget* widget = dialog != nullptr ? dialog->FindWidget(key) : nullptr;
    return widget != nullptr ? FindCellOf(widget) : kNoCell;
}

void gcUIWidgetGroup::MoveWidgetToCell(uint32_t cell, uint32_t key, uint32_t afterKey) {
    gcUIWidget* widget = dialog != nullptr ? dialog->FindWidget(key) : nullptr;
    if (widget == nullptr) return;
    // A cell outside the grid becomes index -1, which InsertIntoCell refuses before it detaches
    // the widget, so the widget stays where it was. An unknown afterKey puts it last.
    InsertIntoCell(CellIndex(cell), widget, dialog->FindWidget(afterKey));
}

// Only unlinks: the widget is left without an owner, and the caller must insert it elsewhere or
// destroy it. The cell has to be the one the widget lies in, or that cell's head would not be
// updated.
void gcUIWidgetGroup::RemoveFromCell(uint32_t cell, gcUIWidget* widget) {
    const int32_t index = CellIndex(cell);
    if (index < 0 || widget == nullptr || !widget->IsLinked()) return;
    if (widget->next == widget) {
        if (cells[index] == widget) cells[index] = nullptr;
    } else {
        widget->previous->next = widget->next;
        widget->next->previous = widget->previous;
        // Removing the head makes the next widget the head, so the rest of the ring keeps its
        // order.
        if (cells[index] == widget) cells[index] = widget->next;
    }
    widget->next = widget->previous = nullptr;
    widget->owner = nullptr;
    MarkLayoutDirty();
}

void gcUIWidgetGroup::InsertIntoCell(int32_t index, gcUIWidget* widget, gcUIWidget* after) {
    if (widget == nullptr || widget == after || index < 0 || index >= cells.GetCount()) return;
    // Detaching comes before the head is looked at, because the widget may be this very cell's
    // head or its only member.
    widget->Detach();
    widget->owner = this;
    gcUIWidget*& head = cells[index];
    if (head == nullptr) {
        widget->next = widget->previous = widget;
        head = widget;
    } else {
        // An after widget of another cell counts as none.
        const bool here = after != nullptr && after->owner == this && CellIndex(FindCellOf(after)) == index;
        // The head's previous is the ring's last widget. With A, B, C in the cell, D goes after C
        // by default, or between B and C when after is B; the head stays A either way.
        gcUIWidget* before = here ? after : head->previous;
        widget->next = before->next;
        widget->previous = before;
        // The old successor must be relinked before before->next is overwritten, as it is reached
        // through that pointer.
        before->next->previous = widget;
        before->next = widget;
    }
    widget->MarkLayoutDirty();
}

void gcUIWidgetGroup::ClearCell(uint32_t cell, bool removeFromDialog) {
    const int32_t index = CellIndex(cell);
    if (index < 0) return;
    // Each removal advances the head or empties the cell, which ends the loop. The widget is
    // unlinked before it is destroyed, so its destruction finds no cell to leave.
    while (gcUIWidget* widget = cells[index]) {
        RemoveFromCell(cell, widget);
        if (removeFromDialog && widget->dialog != nullptr) {
            widget->dialog->DestroyWidget(widget);
        } else {
            delete widget;
        }
    }
}

void gcUIWidgetGroup::ClearCells(bool removeFromDialog) {
    const int32_t columns = GetColumnCount();
    for (int32_t i = 0, n = cells.GetCount(); i < n; ++i) ClearCell(PackCell(i / columns, i % columns), removeFromDialog);
}

bool gcUIWidgetGroup::ResizeGrid(int32_t rows, int32_t columns) {
    if (!IsGridShape(rows, columns)) return false;
    const int32_t count = rows * columns;
    if (count == cells.GetCount()) return true;
    cArray<gcUIWidget*> fresh;
    // Allocated before anything is moved, so a failure here leaves the grid and its widgets
    // untouched.
    if (!fresh.Resize(count, nullptr)) return false;
    const int32_t oldRows = GetRowCount(), oldColumns = GetColumnCount();
    for (int32_t r = 0; r < oldRows; ++r) {
        for (int32_t c = 0; c < oldColumns; ++c) {
            if (r < rows && c < columns) {
                // Keeps a ring at its row and column while its index changes: going from 2 x 2 to
                // 2 x 3, the cell at row 1, column 0 moves from index 2 to 3. The swap also
                // empties the old slot.
                std::swap(fresh[r * columns + c], cells[r * oldColumns + c]);
            } else {
                // ClearCell finds the cell through the current row and column counts, so the
                // heights and widths may be resized only after this loop.
                ClearCell(PackCell(r, c), true);
            }
        }
    }
    cells.Assign(fresh);
    static_cast<void>(rowHeights.Resize(rows, 0.0f));
    static_cast<void>(columnWidths.Resize(columns, 0.0f));
    MarkLayoutDirty();
    return true;
}

// ---- Per-frame calls ----

void gcUIWidgetGroup::SetDialog(gcUIDialog* owner) {
    gcUIWidget::SetDialog(owner);
    ForEachChild([&](gcUIWidget* child) { child->SetDialog(owner); });
}

const cArray<cObjectHandle>* gcUIWidgetGroup::GetFrameSprites() const {
    return (groupFlags & kOwnFrame) != 0 ? &frameSprites : gcUIWidget::GetFrameSprites();
}

bool gcUIWidgetGroup::IsEffectRunning() const {
    return (groupFlags & kChildEffect) != 0 || gcUIWidget::IsEffectRunning();
}

// Once one child is found busy the remaining ones are no longer asked.
bool gcUIWidgetGroup::IsIdle(bool everyFrame, bool includeSelf) {
    if (includeSelf && !gcUIWidget::IsIdle(everyFrame, true)) return false;
    bool idle = true;
    ForEachChild([&](gcUIWidget* child) { idle = idle && child->IsIdle(everyFrame, true); });
    return idle;
}

bool gcUIWidgetGroup::RefreshFocusedTickHandler() {
    const bool usable = gcUIWidget::RefreshFocusedTickHandler();
    // Asks only the children, as the group's own handler has its own bit. The returned value
    // likewise speaks for the group's own handler alone.
    groupFlags = IsIdle(false, false) ? groupFlags | kNoChildFocusedTick : groupFlags & ~kNoChildFocusedTick;
    return usable;
}

bool gcUIWidgetGroup::RefreshTickHandler() {
    const bool usable = gcUIWidget::RefreshTickHandler();
    groupFlags = IsIdle(true, false) ? groupFlags | kNoChildTick : groupFlags & ~kNoChildTick;
    return usable;
}

void gcUIWidgetGroup::Update(int32_t ticks, const gcEventParams& params) {
    // The base call comes first because it rebuilds a stale handler cache, and with it the flag
    // tested next.
    gcUIWidget::Update(ticks, params);
    if ((groupFlags & kNoChildFocusedTick) != 0) return;
    ForEachChild([&](gcUIWidget* child) { child->Update(ticks, params); });
}

void gcUIWidgetGroup::Tick(int32_t ticks, const gcEventParams& params) {
    gcUIWidget::Tick(ticks, params);
    if ((flags & kEffectivelyVisible) == 0) return;
    // A running child effect needs its ticks even when no child has a tick handler, so either
    // reason keeps the walk going.
    if ((groupFlags & kNoChildTick) != 0 && (groupFlags & kChildEffect) == 0) return;
    bool effect = false;
    ForEachChild([&](gcUIWidget* child) {
        child->Tick(ticks, params);
        // Asked after the child's tick, so an effect that ended in this frame no longer counts and
        // the flag clears with the last one.
        effect = effect || child->IsEffectRunning();
    });
    groupFlags = effect ? groupFlags | kChildEffect : groupFlags & ~kChildEffect;
}

void gcUIWidgetGroup::StepChildEffects(int32_t ticks) {
    if ((groupFlags & kChildEffect) == 0) return;
    ForEachChild([&](gcUIWidget* child) {
        // Tests the child's own bit instead of IsEffectRunning, which is also true for a group
        // that merely has an effect below it. Only direct children are stepped, and no tick
        // message is sent here.
        if ((child->flags & kEffectRunning) != 0) child->StepEffect(ticks);
    });
}

// Children answer before the group, and the results add up: two children returning 1.0 each and a
// group returning 0.5 give 2.5.
float gcUIWidgetGroup::Accept(const gcEventParams& params) {
    float sum = 0.0f;
    ForEachChild([&](gcUIWidget* child) { sum += child->Accept(params); });
    return sum + gcUIWidget::Accept(params);
}

float gcUIWidgetGroup::Back(const gcEventParams& params) {
    float sum = 0.0f;
    ForEachChild([&](gcUIWidget* child) { sum += child->Back(params); });
    return sum + gcUIWidget::Back(params);
}

void gcUIWidgetGroup::SetFocus(bool focus, bool notify) {
    ForEachChild([&](gcUIWidget* child) { child->SetFocus(focus, notify); });
    gcUIWidget::SetFocus(focus, notify);
}

bool gcUIWidgetGroup::UpdateEffectiveEnabled(bool notify) {
    const uint32_t before = flags;
    // Children depend on this group's effective bit, so when it did not change theirs need no
    // update either.
    if (!gcUIWidget::UpdateEffectiveEnabled(false)) return false;
    ForEachChild([](gcUIWidget* child) { static_cast<void>(child->UpdateEffectiveEnabled(false)); });
    // The dialog hears of the change once, after the whole subtree is up to date; the children
    // were updated without notice. The flags from before let it compare the two states.
    if (notify && dialog != nullptr) dialog->OnWidgetFocusabilityChanged(this, before, flags);
    return true;
}

bool gcUIWidgetGroup::UpdateEffectiveVisible(bool notify) {
    const uint32_t before = flags;
    if (!gcUIWidget::UpdateEffectiveVisible(false)) return false;
    // Runs after the group's own bit is set, since each child derives its effective bit from its
    // parent's.
    ForEachChild([](gcUIWidget* child) { static_cast<void>(child->UpdateEffectiveVisible(false)); });
    if (notify && dialog != nullptr) dialog->OnWidgetFocusabilityChanged(this, before, flags);
    return true;
}
