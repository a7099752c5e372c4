/*
 * Holds a dialog's widget tree, its stored form, its instances and its layout. Widgets hang in a
 * tree below root and are also listed in a table indexed by the low 16 bits of their key; removal
 * goes through DestroyWidget so that tree, table, focus and pointer records stay in step. Read
 * builds a second tree and table beside the old ones and swaps them in only on success.
 * CreateInstance copies a template through CopyFrom, the instance borrowing the template's
 * handlers. ComputeLayout turns the root's measured size into the dialog and content rectangles,
 * shifted by SlideOffset during a transition.
 */
#include "game/ui/gcUIDialog.h"

#include "cCore/cBitStream.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cLogChannel.h"
#include "cCore/cMemAllocator.h"
#include "cCore/cMemPool.h"
#include "cCore/cTypeTable.h"
#include "engine/audio_input/eInputState.h"
#include "engine/geometry/eSprite.h"
#include "engine/video/eCamera.h"
#include "engine/world/eConfigBase.h"
#include "game/flow/gcGame.h"
#include "game/script/gcExpression.h"
#include "game/script/gcScriptGlobals.h"
#include "game/ui/gcDoUIEditBoxOp.h"
#include "game/ui/gcDoUIEffect.h"
#include "game/ui/gcDoUIFade.h"
#include "game/ui/gcDoUISendMessage.h"
#include "game/ui/gcDoUISetState.h"
#include "game/ui/gcDoUISetText.h"
#include "game/ui/gcDoUIShowDialog.h"
#include "game/ui/gcGenericSubscriber.h"
#include "game/ui/gcUI.h"
#include "game/ui/gcUIButton.h"
#include "game/ui/gcUIControlString.h"
#include "game/ui/gcUIEditBox.h"
#include "game/ui/gcUIGeom.h"
#include "game/ui/gcUIWidgetList.h"
#include "game/ui/gcValUIVar.h"
#include "game/ui/gcValUIWidget.h"

#include <algorithm>
#include <cstring>
#include <utility>

BRZ_IMPLEMENT_CLASS(gcUIDialog, cObject, TypeId::gcUIDialog);
BRZ_IMPLEMENT_CLASS(gcUIDialogGroup, cGroup, TypeId::gcUIDialogGroup);

namespace {

const cObjectHandle* First(const cArray<cObjectHandle>& array) {
    // An empty array has no element 0 to take the address of, so it is passed on as null with a
    // count of 0.
    return array.GetCount() > 0 ? &array[0] : nullptr;
}

void VisitArray(const cArray<cObjectHandle>& array, uint32_t mask, cBase* parent, cVisitCallback callback,
                void* context, void* context2) {
    VisitHandles(First(array), array.GetCount(), mask, parent, callback, context, context2);
}

}  // namespace

gcUIDialog::gcUIDialog(cBase* owner) : cObject(owner) {
    // The root is a member, not an entry of the widget table, so its way back to the dialog is set
    // here by hand.
    root.dialog = this;
}

gcUIDialog::~gcUIDialog() {
    if (!IsInstance() && ui != nullptr) {
        // ScriptEnableCount is lowered for the length of this one call and raised again straight
        // after, so the two lines must stay paired around the close.
        --ScriptEnableCount;
        static_cast<void>(ui->CloseDialog(this));
        ++ScriptEnableCount;
    }
    // Instances made from this template go with it, wherever they are open.
    if (IsTemplate()) gcUI::DeleteInstancesOf(this);
    // The tree is cleared while the dialog's fields are still alive, because destroying a widget
    // reaches back into the table, the focus and the pointer records. The resize to 0 then
    // destroys whatever the table still lists and frees it.
    root.ClearCells(true);
    static_cast<void>(ResizeWidgetArray(0));
    root.dialog = nullptr;  // the root goes after the fields it would clear
    // The handlers in use may be the template's: only the own array is cleared.
    handlers.Clear();
}

// ---- Stored form ----

void gcUIDialog::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    chunk.WriteUInt32(flags);
    chunk.WriteInt32(maxInstances);
    // The count comes before the tree so that Read can size its table before the first widget
    // arrives.
    chunk.WriteInt32(widgetCount);
    chunk.WriteUInt32(defaultFocus);
    root.Write(stream);
    chunk.WriteUInt8(panelRows);
    chunk.WriteUInt8(panelColumns);
    panelSprites.Write(chunk);
    // Present only for a framed dialog. The flags written earlier tell the reader whether to
    // expect it, so the two conditions must stay the same.
    if ((flags & kFramed) != 0) frameSprites.Write(chunk);
    furtherHandles.Write(chunk);
    chunk.WriteUInt32(alignment);
    chunk.WriteFloat(offset[0]);
    chunk.WriteFloat(offset[1]);
    chunk.WriteFloat(designSize[0]);
    chunk.WriteFloat(designSize[1]);
    background.Write(chunk);
    chunk.WriteFloat(backgroundOpacity);
    handlers.Write(chunk);
    chunk.WriteUInt8(defaultTransitionKind);
    defaultTransitionTime.WriteInChunk(chunk);
    // Both hidden offsets come first, then both shown ones; ReadFields takes them back by
    // position, as indices 0 to 3.
    for (float value : {hiddenOffset[0], hiddenOffset[1], shownOffset[0], shownOffset[1]}) chunk.WriteFloat(value);
    fadeTexture.Write(chunk);
    chunk.WriteUInt32(instanceBlockSize);
    chunk.End();
}

bool gcUIDialog::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    // Older chunks are accepted down to kOldestVersion, with ReadFields filling in what they lack;
    // newer ones are skipped.
    if (chunk.version < kOldestVersion || chunk.version > kVersion) return chunk.SkipUnknownVersion("gcUIDialog");
    if (!cObject::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    const bool ok = ReadFields(chunk, stream, pool);
    // chunk.End() stands on the left of the && so that the chunk is closed even when the fields
    // failed to read.
    return chunk.End() && ok;
}

bool gcUIDialog::ReadFields(cChunkReader& chunk, cObjectStream& stream, cMemPool* pool) {
    const uint32_t version = chunk.version;
    const uint32_t readFlags = chunk.ReadUInt32();
    // Chunks older than version 10 have no instance limit stored and get 1.
    const int32_t readMax = version >= 10 ? chunk.ReadInt32() : 1;
    const int32_t readCount = chunk.ReadInt32();
    const uint32_t readFocus = chunk.ReadUInt32();
    if (!chunk.IsOk()) return false;
    // Checked before anything in the dialog changes, so a refused count needs no undoing. It also
    // keeps a damaged count from asking for a huge table.
    if (readCount < 0 || readCount > kMaxWidgets) {
        CoreLog("gcUIDialog \"%s\": a widget table of %d entries cannot be read", name.text, readCount);
        return false;
    }
    // The stored tree fills a table of its own until the whole chunk has read.
    gcUIWidget** const oldTable = widgets;
    const int32_t oldCount = widgetCount;
    // Kept because a failed read destroys the new widgets through ForgetWidget, which resets the
    // focus when a key matches. The new tree may well use the same keys as the old one.
    const uint32_t oldFocused = focused;
    widgets = nullptr;
    widgetCount = 0;
    gcUIWidgetGroup readRoot(this);
    // The table has its full length before the tree reads, and the tree is not touched if that
    // allocation fails.
    bool ok = ResizeWidgetArray(readCount) && readRoot.Read(stream, pool);
    const uint8_t rows = chunk.ReadUInt8();
    const uint8_t columns = chunk.ReadUInt8();
    // The handle arrays read in place, in the dialog's pool; kept to come back on failure.
    const cArray<cObjectHandle> oldPanel(panelSprites), oldFrame(frameSprites), oldFurther(furtherHandles);
    ok = ok && panelSprites.Read(chunk);
    // Tests the flags just read, not the dialog's current ones, which still describe the old
    // content.
    if (ok && (readFlags & kFramed) != 0) ok = frameSprites.Read(chunk);
    ok = ok && furtherHandles.Read(chunk);
    uint32_t readAlignment = chunk.ReadUInt32();
    float readLayout[4];
    for (float& value : readLayout) value = chunk.ReadFloat();
    cObjectHandle readBackground;
    ok = ok && readBackground.Read(chunk, pool);
    const float readBackgroundOpacity = chunk.ReadFloat();
    cObjectArray readHandlers(this);
    ok = ok && readHandlers.Read(chunk);
    uint8_t readKind = 0;
    cOwnedPtr readTime(this);
    float readOffsets[4] = {};
    // Transition fields exist from version 8 and the fade texture from version 9. An older chunk
    // leaves kind 0, no expression, zero offsets and an empty handle.
    if (ok && version >= 8) {
        readKind = chunk.ReadUInt8();
        ok = readTime.ReadInChunk(chunk, gcExpression::GetStaticType());
        for (float& value : readOffsets) value = chunk.ReadFloat();
    }
    cObjectHandle readFade;
    if (ok && version >= 9) ok = readFade.Read(chunk, pool);
    const uint32_t readBlockSize = chunk.ReadUInt32();
    ok = ok && chunk.IsOk();
    if (!ok) {
        // The half-read tree goes while its own table is still installed, so ForgetWidget clears
        // entries there. Putting the old table back first would expose the old entries to that
        // clean-up.
        readRoot.ClearCells(true);
        static_cast<void>(ResizeWidgetArray(0));
        widgets = oldTable;
        widgetCount = oldCount;
        focused = oldFocused;
        panelSprites.Assign(oldPanel);
        frameSprites.Assign(oldFrame);
        furtherHandles.Assign(oldFurther);
        return false;
    }
    // The old tree goes with its own table, then the read one moves in.
    gcUIWidget** const readTable = widgets;
    const int32_t readTableCount = widgetCount;
    widgets = oldTable;
    widgetCount = oldCount;
    root.ClearCells(true);
    static_cast<void>(ResizeWidgetArray(0));
    widgets = readTable;
    widgetCount = readTableCount;
    // The old focus key named a widget of the tree just destroyed.
    focused = 0;
    // An unframed chunk stores no frame sprites, so those of the earlier content would otherwise
    // stay behind.
    if ((readFlags & kFramed) == 0) frameSprites.Clear();
    flags = readFlags;
    maxInstances = readMax;
    defaultFocus = readFocus;
    root.CopyWidgetFrom(readRoot);
    root.CopyGroupFields(readRoot);
    // The cells have to leave readRoot before it goes out of scope at the end of this method,
    // since the dialog keeps using them.
    root.TakeCellsFrom(readRoot);
    // Key 0 marks a widget without a table entry; PutWidgetAtKey refuses it for the same reason.
    root.key = 0;
    root.flags &= ~gcUIWidget::kVisible;  // hidden until the dialog is shown
    panelRows = rows;
    panelColumns = columns;
    alignment = readAlignment;
    offset[0] = readLayout[0];
    offset[1] = readLayout[1];
    designSize[0] = readLayout[2];
    designSize[1] = readLayout[3];
    background = readBackground;
    backgroundOpacity = readBackgroundOpacity;
    handlers.Clear();
    // The own array was emptied just before, so the local one receives an empty array and has no
    // handlers left to destroy when it goes out of scope.
    std::swap(handlers.data, readHandlers.data);
    for (uint32_t i = 0, n = handlers.GetCount(); i < n; ++i) {
        // Handlers now belong to the dialog itself, whatever owner they had while the local array
        // read them.
        if (cBase* handler = handlers.GetElement(i)) handler->owner = this;
    }
    defaultTransitionKind = readKind;
    // Detach() makes the local holder give the expression up, so that it is not released along
    // with readTime when the method returns.
    defaultTransitionTime.Set(readTime.Detach());
    hiddenOffset[0] = readOffsets[0];
    hiddenOffset[1] = readOffsets[1];
    shownOffset[0] = readOffsets[2];
    shownOffset[1] = readOffsets[3];
    fadeTexture = readFade;
    instanceBlockSize = readBlockSize;
    return true;
}

bool gcUIDialog::ClearStatementReferences(cMemPool* pool, uint32_t mask) {
    bool released = false;
    // These statements are held elsewhere. The pointer is dropped when its statement is released,
    // and SlideOffset tests for null before using it.
    for (gcDoUIShowDialog** statement : {&showStatement, &hideStatement}) {
        released = *statement != nullptr && IsReferenceReleased(*statement, pool, mask);
        if (released) *statement = nullptr;
    }
    for (gcStatementList** list : {&shownList, &hiddenList, &hideStatementList}) {
        // A list is released with the statement or event that holds it.
        released = *list != nullptr && IsReferenceReleased((*list)->owner, pool, mask);
        if (released) *list = nullptr;
    }
    return released;
}

void gcUIDialog::ClearReferences(cMemPool* pool, uint32_t mask) {
    static_cast<void>(ClearStatementReferences(pool, mask));
}

void gcUIDialog::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                 void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    VisitArray(panelSprites, mask, this, callback, context, context2);
    VisitArray(frameSprites, mask, this, callback, context, context2);
    VisitArray(furtherHandles, mask, this, callback, context, context2);
    // Walks the own array rather than activeHandlers. An instance that borrows its template's
    // handlers has an empty array here, so they are not visited a second time through it.
    for (uint32_t i = 0, n = handlers.GetCount(); i < n; ++i) {
        if (cBase* handler = handlers.GetElement(i)) handler->VisitReferences(mask, this, callback, context, context2);
    }
    root.VisitReferences(mask, this, callback, context, context2);
    VisitHandle(background, mask, this, callback, context, context2);
    // The expression is an owned object, not a handle, so it is asked to visit its own references
    // instead of being passed to VisitHandle.
    if (cBase* expression = defaultTransitionTime.Get()) {
        expression->VisitReferences(mask, this, callback, context, context2);
    }
    VisitHandle(fadeTexture, mask, this, callback, context, context2);
}

void gcUIDialog::CopyFrom(const cBase* other) {
    const gcUIDialog* source = Cast(other);
    if (source == nullptr || source == this) return;
    cObject::CopyFrom(source);
    // The table must have the source's length before root.CopyFrom runs further down. If it cannot
    // be resized the copy stops here, with only the cObject part taken over.
    if (!ResizeWidgetArray(source->widgetCount)) return;
    instanceBlockSize = source->instanceBlockSize;
    flags = source->flags;
    maxInstances = source->maxInstances;
    opacity = source->opacity;
    alignment = source->alignment;
    offset[0] = source->offset[0];
    offset[1] = source->offset[1];
    designSize[0] = source->designSize[0];
    designSize[1] = source->designSize[1];
    panelRows = source->panelRows;
    panelColumns = source->panelColumns;
    panelSprites.Assign(source->panelSprites);
    frameSprites.Assign(source->frameSprites);
    furtherHandles.Assign(source->furtherHandles);
    root.CopyFrom(&source->root);
    defaultFocus = source->defaultFocus;
    focused = source->focused;
    background = source->background;
    backgroundOpacity = source->backgroundOpacity;
    defaultTransitionKind = source->defaultTransitionKind;
    for (int32_t i = 0; i < 2; ++i) {
        hiddenOffset[i] = source->hiddenOffset[i];
        shownOffset[i] = source->shownOffset[i];
    }
    defaultTransitionTime.Assign(source->defaultTransitionTime);
    fadeTexture = source->fadeTexture;
    if (IsInstance()) {
        // An instance runs its template's handlers, which stay the template's.
        handlers.Clear();
        handlerOwner = source->handlerOwner;
        activeHandlers = source->activeHandlers;
        // The flags were copied from a template, so the bit has to be taken off again:
        // CreateInstance accepts only templates, and an instance must not pass for one.
        flags &= ~kTemplate;
    } else {
        handlers.CopyFrom(source->handlers);
        // A copy that is not an instance owns clones of the handlers and runs those, so it does
        // not depend on the source staying alive.
        handlerOwner = this;
        activeHandlers = &handlers;
    }
}

// ---- Instances ----

gcUIDialog* gcUIDialog::CreateInstance(gcUIDialog* source, const cGUID* id) {
    if (source == nullptr || !source->IsTemplate()) return nullptr;
    cMemPool* pool = GetGamePool();
    // Multiplied in 64 bits, so a large stored block size cannot wrap round and slip past the
    // capacity test below.
    const uint64_t bytes = uint64_t(source->instanceBlockSize) * kMemoryScale;
    const cMemAllocator* allocator = pool != nullptr ? pool->allocator : nullptr;
    if (allocator == nullptr || bytes > allocator->capacity) {
        CoreLog("gcUIDialog \"%s\": an instance block of %u bytes does not fit the game pool", source->name.text,
                source->instanceBlockSize);
        return nullptr;
    }
    gcUIDialog* instance = nullptr;
    {
        cBlockAllocation block(pool, static_cast<uint32_t>(bytes));
        instance = static_cast<gcUIDialog*>(GetStaticType()->factory(pool, source));
        if (instance == nullptr) return nullptr;
        // Set before the copy, because CopyFrom asks IsInstance() to decide whether to borrow the
        // handlers or clone them.
        instance->runtimeFlags |= kInstance;
        instance->CopyFrom(source);
        // An id whose two words are both zero counts as none given, and a fresh one is generated
        // just as for a null pointer.
        if (id != nullptr && (id->word0 != 0 || id->word1 != 0)) {
            instance->id = *id;
        } else {
            instance->id.Generate();
        }
        instance->Initialise(pool, 0);
        instance->name = source->name;
        instance->cObject::flags |= cObject::kLoaded;  // found by network id
        instance->loadSize = source->instanceBlockSize;
    }
    // Runs after the block's scope has closed. An instance that cannot get a handle is deleted
    // again, so the caller receives either a registered dialog or null.
    if (!instance->RegisterHandle()) {
        DeleteInReleaseScope(instance);
        return nullptr;
    }
    return instance;
}

// ---- Widget table ----

bool gcUIDialog::ResizeWidgetArray(int32_t count) {
    // Refuses sizes outside 0 to kMaxWidgets and leaves the table as it was. Shrinking from 8 to 5
    // destroys the widgets in entries 5, 6 and 7 and keeps 0 to 4; growing adds null entries. The
    // new table is allocated before any widget is destroyed, so running out of memory changes
    // nothing either.
    if (count < 0 || count > kMaxWidgets) return false;
    if (count == widgetCount) return true;
    gcUIWidget** table = nullptr;
    if (count > 0) {
        table = static_cast<gcUIWidget**>(
            PoolAllocAligned(sizeof(gcUIWidget*) * static_cast<size_t>(count), alignof(gcUIWidget*),
                             cMemPool::FindOwner(this)));
        if (table == nullptr) return false;
        std::memset(table, 0, sizeof(gcUIWidget*) * static_cast<size_t>(count));
    }
    // A dropped group takes its children along, wherever their entries are.
    for (int32_t i = count; i < widgetCount; ++i) {
        while (widgets[i] != nullptr) DestroyWidget(widgets[i]);
    }
    const int32_t kept = std::min(count, widgetCount);
    // Copied only after the dropped widgets are gone: destroying a group may have cleared entries
    // below count, and an earlier copy would carry dangling pointers over.
    for (int32_t i = 0; i < kept; ++i) table[i] = widgets[i];
    MemFree(widgets);
    widgets = table;
    widgetCount = count;
    return true;
}

bool gcUIDialog::PutWidgetAtKey(gcUIWidget* widget, bool replace) {
    // Only the low 16 bits choose the entry: key 0x30007 goes to slot 7, and a table of 5 grows to
    // 8 for it. The call fails for key 0, for a slot beyond the limit, when the table cannot grow,
    // or when the slot is taken and replace is false.
    const int32_t slot = static_cast<int32_t>(widget->key & 0xFFFFu);
    if (widget->key == 0 || slot >= kMaxWidgets) return false;
    if (slot >= widgetCount && !ResizeWidgetArray(slot + 1)) return false;
    gcUIWidget* old = widgets[slot];
    // Putting a widget where it already stands succeeds without change. Without this test, replace
    // would destroy the very widget being stored.
    if (old == widget) return true;
    if (old != nullptr) {
        if (!replace) return false;
        DestroyWidget(old);
    }
    widgets[slot] = widget;
    return true;
}

void gcUIDialog::RemoveWidget(uint32_t key) {
    gcUIWidget* widget = FindWidget(key);
    if (widget == nullptr) return;
    DestroyWidget(widget);
    int32_t count = widgetCount;
    while (count > 0 && widgets[count - 1] == nullptr) --count;
    // Drops the empty tail only; gaps in the middle stay, since the index is part of the key. With
    // entries A, null, B, removing B shrinks the table to 1.
    static_cast<void>(ResizeWidgetArray(count));
}

void gcUIDialog::DestroyWidget(gcUIWidget* widget) {
    // The widget is unlinked from the tree and from the dialog's records before it is deleted, so
    // neither keeps a pointer to freed memory. A group's children are cleared while the group
    // still exists.
    widget->Detach();
    ForgetWidget(widget);
    if (gcUIWidgetGroup* group = gcUIWidgetGroup::Cast(widget)) group->ClearCells(true);
    delete widget;
}

void gcUIDialog::ForgetWidget(const gcUIWidget* widget) {
    const int32_t slot = static_cast<int32_t>(widget->key & 0xFFFFu);
    if (slot < widgetCount && widgets[slot] == widget) {
        widgets[slot] = nullptr;
    } else {
        // A read gave the widget another key: its entry is found by pointer,
        // so no entry outlives it.
        for (int32_t i = 0; i < widgetCount; ++i) {
            if (widgets[i] == widget) widgets[i] = nullptr;
        }
    }
    // Focus is stored as a key, not a pointer, so it is compared by key; the pointer records below
    // are compared by address.
    if (focused != 0 && focused == widget->key) focused = 0;
    for (PointerRecord& record : pointers) {
        for (gcUIWidget** named : {&record.hovered, &record.hit, &record.pressed}) {
            // One widget can be hovered, hit and pressed at once, by several pointers, so all
            // three fields of each record are checked.
            if (*named == widget) *named = nullptr;
        }
    }
}

// ---- State bits ----

void gcUIDialog::WriteStateBits(cBitStream& stream) const {
    // The bits carry no tags, so ReadStateBits must take the fields in exactly this order and with
    // the same widths.
    participant1.WriteBits(stream);
    participant2.WriteBits(stream);
    stream.WriteInt(static_cast<int32_t>(flags), 32, false);
    stream.WriteFloat(opacity, false);
    for (float value : arguments) stream.WriteFloat(value, false);
    stream.WriteFloat(returnValue, false);
    for (float value : variables) stream.WriteFloat(value, false);
    WriteCompactUInt32(stream, static_cast<uint32_t>(time));
}

bool gcUIDialog::ReadStateBits(cBitStream& stream) {
    bool ok = participant1.ReadBits(stream);
    // The call stands left of the && here and below, so later fields are still read after a
    // failure and the stream keeps its step; one failed read makes the final result false.
    ok = participant2.ReadBits(stream) && ok;
    int32_t readFlags = 0;
    ok = stream.ReadInt(&readFlags, 32, false) && ok;
    flags = static_cast<uint32_t>(readFlags);
    ok = stream.ReadFloat(&opacity, false) && ok;
    for (float& value : arguments) ok = stream.ReadFloat(&value, false) && ok;
    ok = stream.ReadFloat(&returnValue, false) && ok;
    for (float& value : variables) ok = stream.ReadFloat(&value, false) && ok;
    uint32_t ticks = 0;
    ok = ReadCompactUInt32(stream, &ticks) && ok;
    // The top bit is masked off so that the signed time cannot become negative: 0x80000005 is
    // taken as 5.
    time = static_cast<int32_t>(ticks & 0x7FFFFFFFu);
    static_cast<void>(root.UpdateEffectiveEnabled(true));
    // The visible bit is set before the effective state is worked out from it. A root that was
    // read from a chunk is hidden, so a dialog restored from bits would otherwise stay unseen.
    root.SetVisible(true);
    static_cast<void>(root.UpdateEffectiveVisible(true));
    return ok;
}

// ---- Layout ----

bool gcUIDialog::UsesMouseCursor() const {
    // The answer depends only on kWorldSpace of the interface the dialog belongs to; a dialog
    // without one gives false.
    return ui != nullptr && (ui->flags & gcUI::kWorldSpace) != 0;
}

bool gcUIDialog::HasLinkedObject() const {
    return (flags & kBackground) != 0 && background.Get() != nullptr;
}

bool gcUIDialog::IsDrawable() const {
    // A dialog that awaits its cover is not drawn, whatever it contains. Otherwise one kind of
    // content is enough: widgets, a linked object, panel rows or columns, or a frame.
    if ((flags & kAwaitsCover) != 0) return false;
    return root.HasWidgets() || HasLinkedObject() || panelRows > 0 || panelColumns > 0 || (flags & kFramed) != 0;
}

void gcUIDialog::ComputeLayout(bool worldSpace, const float area[4], float dialogRect[4], float contentRect[4]) {
    // Cells and texts are measured once after each change: the root's cache
    // holds otherwise. A dialog not shown is measured as if it were.
    const uint32_t layoutFlags = gcUIWidget::kLayoutMeasureText |
                                 ((root.flags & gcUIWidget::kEffectivelyVisible) != 0 ? 0 : gcUIWidget::kLayoutForce);
    float content[2], measured[2];
    root.ComputeSize(content, measured, layoutFlags);
    float slide[2] = {};
    SlideOffset(slide);
    if ((flags & kFramed) != 0) {
        // Anchored in the whole area; the content is moved by the left column
        // and the upper row.
        const gcUIFrameMetrics frame = gcUIWidget::GetFrameMetrics(frameSprites, content);
        // The frame's three columns and rows add up to the outer size: columns of 8, 100 and 8
        // give a width of 116, with the content starting 8 to the right of the corner. This branch
        // uses neither the margins nor the design size.
        const float size[2] = {frame.columns[0] + frame.columns[1] + frame.columns[2],
                               frame.rows[0] + frame.rows[1] + frame.rows[2]};
        cVector2 corner;
        const eScreenRectF whole{area[0], area[1], area[2], area[3]};
        AnchorInRect(alignment, size[0], size[1], whole, &corner);
        dialogRect[0] = corner.x + offset[0] + slide[0];
        dialogRect[1] = corner.y + offset[1] + slide[1];
        dialogRect[2] = size[0];
        dialogRect[3] = size[1];
        contentRect[0] = dialogRect[0] + frame.columns[0];
        contentRect[1] = dialogRect[1] + frame.rows[0];
        contentRect[2] = content[0];
        contentRect[3] = content[1];
        return;
    }
    eScreenRectF usable{area[0], area[1], area[2], area[3]};
    const eConfigBase* config = GetEngineConfiguration();
    if ((flags & kNoMargins) == 0 && !worldSpace && config != nullptr) {
        const float mx = static_cast<float>(config->marginX);
        const float my = static_cast<float>(config->marginY);
        // A margin is taken off both sides: an area 640 wide with marginX 20 leaves 600, starting
        // 20 further right. The clamp keeps the size from going negative when the margins exceed
        // the area.
        usable = {area[0] + mx, area[1] + my, std::max(0.0f, area[2] - 2.0f * mx), std::max(0.0f, area[3] - 2.0f * my)};
    }
    const bool sized = (flags & kSizedToArea) != 0;
    // The design size, or the whole area without its margins for kSizedToArea, is a minimum that
    // larger content exceeds.
    const float size[2] = {std::max(sized ? area[2] : designSize[0], content[0]),
                           std::max(sized ? area[3] : designSize[1], content[1])};
    // The content is limited to the usable area but never made smaller than measured. With a size
    // of 640 and 600 usable, content of 200 gets 600, while content of 700 keeps 700.
    const float inner[2] = {std::max(std::min(size[0], usable.width), content[0]),
                            std::max(std::min(size[1], usable.height), content[1])};
    cVector2 corner;
    AnchorInRect(alignment, size[0], size[1], usable, &corner);
    dialogRect[0] = corner.x + offset[0] + slide[0];
    dialogRect[1] = corner.y + offset[1] + slide[1];
    dialogRect[2] = size[0];
    dialogRect[3] = size[1];
    // Anchored a second time because the inner size can differ from the outer one; the same offset
    // and slide are added so that both rectangles move together.
    AnchorInRect(alignment, inner[0], inner[1], usable, &corner);
    contentRect[0] = corner.x + offset[0] + slide[0];
    contentRect[1] = corner.y + offset[1] + slide[1];
    contentRect[2] = inner[0];
    contentRect[3] = inner[1];
}

void gcUIDialog::SlideOffset(float out[2]) const {
    out[0] = out[1] = 0.0f;
    // Only transition kind 4 slides; the others leave the offset at zero.
    if (transitionKind != 4) return;
    const gcDoUIShowDialog* statement = (runtimeFlags & kTransitionShows) != 0 ? showStatement : hideStatement;
    // The statement's own path counts only if the dialog does not ignore it, the statement still
    // exists and it carries kOwnTransition. In the remaining cases the dialog's stored offsets are
    // used.
    const bool own = (flags & kIgnoresStatementTransition) == 0 && statement != nullptr &&
                     (statement->flags & gcDoUIShowDialog::kOwnTransition) != 0;
    const float* from = own ? statement->slideStart : hiddenOffset;
    const float* to = own ? statement->slideEnd : shownOffset;
    // Linear between the two ends: from -100 to 0, a progress of 0.25 gives -75. Showing and
    // hiding share the formula and differ only in the statement consulted.
    for (int32_t i = 0; i < 2; ++i) out[i] = from[i] + (to[i] - from[i]) * progress;
}

// The returned types are dropped; the calls are made for their effect alone. An interface class
// that relies on this function to be registered must be listed here.
void RegisterInterfaceClasses() {
    gcUI::GetStaticType();
    gcUIDialog::GetStaticType();
    gcUIDialogGroup::GetStaticType();
    gcUIWidget::GetStaticType();
    gcUIWidgetGroup::GetStaticType();
    gcUIWidgetList::GetStaticType();
    gcDoUIShowDialog::GetStaticType();
    gcDoUIEffect::GetStaticType();
    gcDoUIFade::GetStaticType();
    gcDoUISetText::GetStaticType();
    gcDoUISetFont::GetStaticType();
    gcDoUISetTextColor::GetStaticType();
    gcDoUISetTextSprite::GetStaticType();
    gcDoUISetState::GetStaticType();
    gcDoUISetSprite::GetStaticType();
    gcDoUISetOrigin::GetStaticType();
    gcDoUISetFocus::GetStaticType();
    gcDoUIEditBoxOp::GetStaticType();
    gcDoUIListOp::GetStaticType();
    gcDoUISendMessage::GetStaticType();
    gcDoUIWidgetForEach::GetStaticType();
    gcGenericSubscriber::GetStaticType();
    gcUIGeom::GetStaticType();
    gcUIGeomTemplate::GetStaticType();
    gcValUIChecked::GetStaticType();
    gcValUIEnabled::GetStaticType();
    gcValUIVisible::GetStaticType();
    gcValUIOpacity::GetStaticType();
    gcValUIPosition::GetStaticType();
    gcValUISize::GetStaticType();
    gcValUITexCoord::GetStaticType();
    gcValUITextParam::GetStaticType();
    gcValUIVar::GetStaticType();
    gcValUIListInfo::GetStaticType();
    gcUIControl::GetStaticType();
    gcUITextControl::GetStaticType();
    gcUIControlString::GetStaticType();
    gcUIButton::GetStaticType();
    gcUICheckBox::GetStaticType();
    gcUIEditBox::GetStaticType();
    gcUIMarqueeControl::GetStaticType();
}
