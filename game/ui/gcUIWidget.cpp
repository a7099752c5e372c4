/*
 * Runs the base element of the interface tree: storing and copying, links to groups and dialog,
 * message dispatch, layout, effects, focus and the nine-part frame. Parents are reached through
 * the owner chain, and siblings in a group's cell form a ring whose first element the group holds.
 * The own bits for enabled and visible combine with the parent's effective bits, so a parent has
 * to be refreshed before its children. Changes that affect size mark the widget and its ancestors
 * dirty, and ComputeSize later recomputes and caches. Events pass through activeHandlers, which
 * may be the widget's own table or one borrowed from a template.
 */
#include "game/ui/gcUIWidget.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cLogChannel.h"
#include "cCore/cMath.h"
#include "cCore/cObject.h"
#include "cCore/cTransform.h"
#include "cCore/cTypeTable.h"
#include "engine/audio_input/eInputState.h"
#include "engine/geometry/eSprite.h"
#include "engine/audio_input/eInput.h"
#include "engine/audio_input/eInputState.h"
#include "engine/video/eCamera.h"
#include "engine/video/eVideoDevice.h"
#include "game/script/gcScriptFrame.h"
#include "game/ui/gcUI.h"
#include "game/ui/gcUIDialog.h"
#include "game/ui/gcUIMessages.h"
#include "game/ui/gcUIWidgetGroup.h"

#include <algorithm>
#include <cmath>

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(gcUIWidget, cNamed, TypeId::gcUIWidget);

namespace {

// A null dialog gives an empty handle, so callers need no test of their own.
cObjectHandle HandleOf(const gcUIDialog* dialog) {
    return dialog != nullptr ? dialog->GetHandle() : cObjectHandle{};
}

}  // namespace

// The dialog is found through the owner chain, so it is null for a widget built outside a dialog.
// The neighbours start out pointing into the widget's own dialog.
gcUIWidget::gcUIWidget(cBase* owner) : cNamed(owner) {
    dialog = FindDialog(this);
    for (Neighbour& neighbour : neighbours) neighbour.dialog = HandleOf(dialog);
}

// Climbs while the owner is a group and stops at the outermost widget, whose owner is then tested
// for being a dialog. A tree that hangs from anything else yields null.
gcUIDialog* gcUIWidget::FindDialog(const gcUIWidget* widget) {
    const cBase* top = widget;
    while (top != nullptr && gcUIWidgetGroup::Cast(top->owner) != nullptr) top = top->owner;
    return top != nullptr ? gcUIDialog::Cast(top->owner) : nullptr;
}

gcUIWidgetGroup* gcUIWidget::GetParentGroup() const {
    return gcUIWidgetGroup::Cast(owner);
}

// The order and widths here are the stored format, and ReadWidget must consume them in the same
// sequence. Opacity, scale and the effect's progress are not stored.
void gcUIWidget::WriteWidget(cChunkWriter& chunk, cObjectStream& stream) const {
    cNamed::Write(stream);
    chunk.WriteUInt32(flags);
    chunk.WriteUInt32(key);
    for (const Neighbour& neighbour : neighbours) {
        neighbour.dialog.Write(chunk);
        chunk.WriteUInt32(neighbour.key);
    }
    chunk.WriteInt32(anchor);
    chunk.WriteInt16Array(2, offset);
    chunk.WriteInt16Array(4, margins);
    chunk.WriteFloat(angle);
    handlers.Write(chunk);
}

void gcUIWidget::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    WriteWidget(chunk, stream);
    chunk.End();
}

// Once the version and base are accepted, a failed part does not stop the reading: every later
// field is still consumed, and the failure comes back in the result. By then the fields have been
// overwritten.
bool gcUIWidget::ReadWidget(cChunkReader& chunk, cObjectStream& stream, cMemPool* pool) {
    if (chunk.version < kOldestVersion || chunk.version > kVersion) return chunk.SkipUnknownVersion("gcUIWidget");
    if (!cNamed::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    flags = chunk.ReadUInt32();
    key = chunk.ReadUInt32();
    bool ok = true;
    for (Neighbour& neighbour : neighbours) {
        // The read stands to the left of the && so that it still runs after an earlier failure;
        // swapped, it would be skipped and the fields after it would be read from the wrong place.
        ok = neighbour.dialog.Read(chunk, pool) && ok;
        neighbour.key = chunk.ReadUInt32();
    }
    anchor = chunk.ReadInt32();
    ok = chunk.ReadInt16Array(2, offset) && ok;
    ok = chunk.ReadInt16Array(4, margins) && ok;
    // Chunks before version 6 carry no angle, so the widget keeps the one it had.
    if (chunk.version >= 6) angle = chunk.ReadFloat();
    ok = handlers.Read(chunk) && ok;
    // A stored focus bit would make SetFocus(true) return early, without its message or the
    // dialog's notification.
    flags &= ~kFocused;
    // The stored dialog handles are read only to move past them; neighbours refer to the dialog
    // this widget is in now.
    for (Neighbour& neighbour : neighbours) neighbour.dialog = HandleOf(dialog);
    MarkLayoutDirty();
    // The stored no-handler bits may not fit the handlers just read, so the next Tick and Update
    // work them out again.
    flags |= kTickStale | kFocusedTickStale;
    return ok;
}

bool gcUIWidget::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    const bool ok = ReadWidget(chunk, stream, pool);
    // End comes first so that the chunk is closed even when reading the widget failed.
    return chunk.End() && ok;
}

// Visits the widget's own handler table, not activeHandlers: a borrowed table is left to the
// widget that owns it.
void gcUIWidget::VisitReferences(uint32_t mask, cBase*, cVisitCallback callback, void* context, void* context2) {
    for (Neighbour& neighbour : neighbours) VisitHandle(neighbour.dialog, mask, this, callback, context, context2);
    for (uint32_t i = 0, n = handlers.GetCount(); i < n; ++i) {
        if (cBase* handler = handlers.GetElement(i)) handler->VisitReferences(mask, this, callback, context, context2);
    }
}

void gcUIWidget::CopyFrom(const cBase* other) {
    const gcUIWidget* source = Cast(other);
    if (source != nullptr && source != this) CopyWidgetFrom(*source);
}

// Copies settings, handlers and, where they still make sense, the neighbour keys. The running
// effect's mode, clock, scale and effect opacity are not taken over, and the key is treated
// separately because it must stay unique in a dialog.
void gcUIWidget::CopyWidgetFrom(const gcUIWidget& source) {
    cNamed::CopyFrom(&source);
    flags = source.flags;
    anchor = source.anchor;
    for (int32_t i = 0; i < 2; ++i) offset[i] = source.offset[i];
    for (int32_t i = 0; i < 4; ++i) margins[i] = source.margins[i];
    angle = source.angle;
    opacity = source.opacity;
    // An instance's widgets run their template's handlers.
    if (dialog != nullptr && dialog->IsInstance()) {
        handlers.Clear();
        // The pointer is borrowed from the source, which may itself have borrowed it, so the table
        // must outlive this widget's use of it.
        activeHandlers = source.activeHandlers;
    } else {
        handlers.CopyFrom(source.handlers);
        activeHandlers = &handlers;
    }
    // Keys name widgets of one dialog: a copy into another takes the key over.
    bool keepsKeys = dialog != nullptr && dialog == source.dialog;
    // Within one dialog the copy keeps its own key and may share the source's neighbour keys. In
    // another dialog it needs a parent group and a source key other than 0, and the dialog must
    // grant that key.
    if (!keepsKeys && dialog != nullptr && GetParentGroup() != nullptr && source.key != 0) {
        key = source.key;
        keepsKeys = dialog->PutWidgetAtKey(this, true);
        if (!keepsKeys) key = 0;
    }
    for (int32_t i = 0; i < kNeighbourCount; ++i) {
        neighbours[i].dialog = HandleOf(dialog);
        // Without the key taken over, the source's neighbour keys could name unrelated widgets
        // here, so they become 0, which means no neighbour.
        neighbours[i].key = keepsKeys ? source.neighbours[i].key : 0;
    }
}

// The widget leaves its cell's ring and the dialog's records before its memory goes; otherwise
// siblings, the cell's head or the dialog would keep a dangling pointer.
gcUIWidget::~gcUIWidget() {
    if (gcUIWidgetGroup* group = GetParentGroup(); group != nullptr && IsLinked()) {
        group->RemoveFromCell(group->FindCellOf(this), this);
    }
    if (dialog != nullptr) dialog->ForgetWidget(this);
}

void gcUIWidget::SetDialog(gcUIDialog* owner) {
    dialog = owner;
    if (dialog != nullptr) static_cast<void>(dialog->RegisterWidget(this));
}

// Idle means there is nothing to run for the kind of tick asked about: the every-frame message or
// the one for the focused widget.
bool gcUIWidget::IsIdle(bool everyFrame, bool) {
    return !HasUsableHandler(everyFrame ? gcUIMessage::kTick : gcUIMessage::kFocusedTick);
}

uint32_t gcUIWidget::GetCell() const {
    const gcUIWidgetGroup* group = GetParentGroup();
    return group != nullptr ? group->FindCellOf(this) : kNoCell;
}

// Swaps the widget with its sibling on the chosen side and returns false at the end of the cell,
// since the ring must not wrap around. In a ring A, B, C, moving B towards the head relinks it as
// B, A, C and makes B the head.
bool gcUIWidget::MoveInCell(bool towardsHead) {
    gcUIWidgetGroup* group = GetParentGroup();
    const int32_t index = group != nullptr ? group->CellIndex(GetCell()) : -1;
    if (index < 0) return false;
    gcUIWidget*& head = group->cells[index];
    // The list is circular, so the head's previous is the last widget.
    if (towardsHead ? head == this : head->previous == this) return false;
    // Swapping with the neighbour on that side; the head moves with it.
    gcUIWidget* other = towardsHead ? previous : next;
    gcUIWidget* first = towardsHead ? other : this;   // the earlier of the two
    gcUIWidget* second = towardsHead ? this : other;
    // Both links must agree that the two are adjacent before anything is changed.
    if (first->next != second || second->previous != first) return false;
    // With just two widgets each is already both next and previous of the other, so the links stay
    // as they are and only the head moves.
    if (first->previous != second) {
        gcUIWidget* before = first->previous;
        gcUIWidget* after = second->next;
        before->next = second;
        second->previous = before;
        second->next = first;
        first->previous = second;
        first->next = after;
        after->previous = first;
    }
    if (head == first) head = second;
    MarkLayoutDirty();
    return true;
}

// Takes the widget out of its cell, then clears the neighbour keys by which other widgets of the
// dialog lead to it. It stays in the dialog's table, which the key lookup below relies on.
void gcUIWidget::Detach() {
    if (!IsLinked()) return;
    if (gcUIWidgetGroup* group = GetParentGroup()) group->RemoveFromCell(group->FindCellOf(this), this);
    if (dialog == nullptr) return;
    for (int32_t i = 0; i < dialog->widgetCount; ++i) {
        gcUIWidget* other = dialog->widgets[i];
        if (other == nullptr || other == this) continue;
        for (Neighbour& neighbour : other->neighbours) {
            if (neighbour.key != 0 && dialog->FindWidget(neighbour.key) == this) neighbour.key = 0;
        }
    }
}

// Ancestors are marked too because a group's size depends on its children; a clean ancestor would
// go on returning its cached size.
void gcUIWidget::MarkLayoutDirty() {
    for (gcUIWidget* widget = this; widget != nullptr; widget = widget->GetParentGroup()) widget->flags |= kLayoutDirty;
}

namespace {

// The widget's message with its dialog's participants; Param1 zero.
void Notify(gcUIWidget& widget, uint32_t message) {
    // Without a handler table the message is dropped silently.
    if (widget.activeHandlers == nullptr) return;
    gcEventContext context;
    context.initiator = &widget;
    if (widget.dialog != nullptr) {
        context.participant1 = widget.dialog->participant1.Get();
        context.participant2 = widget.dialog->participant2.Get();
    }
    const gcEventParams params;
    static_cast<void>(DispatchUIMessage(*widget.activeHandlers, message, context, params));
}

// The bit from the own bit and the parent's effective one; true when it changed.
bool UpdateEffective(gcUIWidget& widget, uint32_t own, uint32_t effective) {
    const gcUIWidget* parent = widget.GetParentGroup();
    // A widget without a parent group depends on its own bit alone. Otherwise the parent's
    // effective bit is read as it stands, so it must already be up to date.
    const bool on = (widget.flags & own) != 0 && (parent == nullptr || (parent->flags & effective) != 0);
    const bool was = (widget.flags & effective) != 0;
    widget.flags = on ? widget.flags | effective : widget.flags & ~effective;
    return on != was;
}

}  // namespace

void gcUIWidget::FillEventContext(gcEventContext& context) {
    context.initiator = this;
    context.participant1 = dialog != nullptr ? dialog->participant1.Get() : nullptr;
    context.participant2 = dialog != nullptr ? dialog->participant2.Get() : nullptr;
}

// Runs the message on the active handlers, which must be set. The scope object makes this dialog
// and its interface current for the length of the call, so it has to remain a named local.
float gcUIWidget::DispatchMessage(uint32_t message, gcEventContext& context, const gcEventParams& params,
                                  bool* handled) {
    gcUICurrentScope current(dialog != nullptr ? dialog->ui : CurrentUI, dialog);
    return DispatchUIMessage(*activeHandlers, message, context, params, handled);
}

// Offers the message to the widget, then to each enclosing group, and returns the result of the
// first that handles it. If none does, the dialog gets it last; without a dialog the result is 0.
float gcUIWidget::DispatchMessageUp(uint32_t message, const gcEventParams& params) {
    // The tree is bounded by its dialog's widget table; a damaged owner ring cannot hold the climb.
    constexpr int32_t kMaxDepth = 256;
    gcUIWidget* widget = this;
    for (int32_t depth = 0; widget != nullptr && depth < kMaxDepth; ++depth, widget = widget->GetParentGroup()) {
        gcEventContext context;
        // The context is rebuilt at each level, so the initiator is the widget now being asked and
        // not the one where the climb began.
        widget->FillEventContext(context);
        bool handled = false;
        const float result = widget->DispatchMessage(message, context, params, &handled);
        if (handled) return result;
    }
    if (dialog == nullptr) return 0.0f;
    gcEventContext context;
    dialog->GetEventObjects(context);
    return dialog->DispatchMessage(message, context, params);
}

bool gcUIWidget::HasUsableHandler(uint32_t message) const {
    return HasUsableUIHandler(*activeHandlers, message);
}

// Caches the answer in a flag so that Update need not search the handlers each time. Code that
// changes the handlers must set the stale bit again.
bool gcUIWidget::RefreshFocusedTickHandler() {
    const bool usable = HasUsableHandler(gcUIMessage::kFocusedTick);
    flags = usable ? flags & ~kNoFocusedTickHandler : flags | kNoFocusedTickHandler;
    return usable;
}

bool gcUIWidget::RefreshTickHandler() {
    const bool usable = HasUsableHandler(gcUIMessage::kTick);
    flags = usable ? flags & ~kNoTickHandler : flags | kNoTickHandler;
    return usable;
}

// Refreshes the cached handler bit if stale, steps the effect, then sends the tick message. The
// effect comes before the handler test so that widgets without a tick handler still animate.
void gcUIWidget::Tick(int32_t ticks, const gcEventParams& params) {
    if ((flags & kTickStale) != 0) {
        static_cast<void>(RefreshTickHandler());
        flags &= ~kTickStale;
    }
    if ((flags & kEffectRunning) != 0) StepEffect(ticks);
    if ((flags & kNoTickHandler) != 0) return;
    gcEventContext context;
    FillEventContext(context);
    static_cast<void>(DispatchMessage(gcUIMessage::kTick, context, gcEventParams(params)));
}

// The stale bit is settled even without focus, so the cached answer is ready when focus arrives;
// the message itself goes only to a focused widget.
void gcUIWidget::Update(int32_t, const gcEventParams& params) {
    if ((flags & kFocusedTickStale) != 0) {
        static_cast<void>(RefreshFocusedTickHandler());
        flags &= ~kFocusedTickStale;
    }
    if ((flags & kFocused) == 0 || (flags & kNoFocusedTickHandler) != 0) return;
    gcEventContext context;
    FillEventContext(context);
    static_cast<void>(DispatchMessage(gcUIMessage::kFocusedTick, context, gcEventParams(params)));
}

// With kAcceptsAtOnce the answer is 1.0 and no handler runs.
float gcUIWidget::Accept(const gcEventParams& params) {
    if ((flags & kAcceptsAtOnce) != 0) return 1.0f;
    gcEventContext context;
    FillEventContext(context);
    return DispatchMessage(gcUIMessage::kAccept, context, gcEventParams(params));
}

float gcUIWidget::Back(const gcEventParams& params) {
    gcEventContext context;
    FillEventContext(context);
    return DispatchMessage(gcUIMessage::kBack, context, gcEventParams(params));
}

// Returns whether the effective state changed. The dialog gets the flags from before and after so
// that it can compare the two.
bool gcUIWidget::UpdateEffectiveEnabled(bool notify) {
    const uint32_t before = flags;
    if (!UpdateEffective(*this, kEnabled, kEffectivelyEnabled)) return false;
    if (notify && dialog != nullptr) dialog->OnWidgetFocusabilityChanged(this, before, flags);
    return true;
}

// The shown or hidden message goes to the widget's handlers on every change; notify decides only
// whether the dialog is told. The flags handed to the dialog are read after that message, so they
// include what a handler changed.
bool gcUIWidget::UpdateEffectiveVisible(bool notify) {
    const uint32_t before = flags;
    if (!UpdateEffective(*this, kVisible, kEffectivelyVisible)) return false;
    Notify(*this, (flags & kEffectivelyVisible) != 0 ? gcUIMessage::kShown : gcUIMessage::kHidden);
    if (notify && dialog != nullptr) dialog->OnWidgetFocusabilityChanged(this, before, flags);
    return true;
}

const cArray<cObjectHandle>* gcUIWidget::GetFrameSprites() const {
    return dialog != nullptr ? &dialog->frameSprites : nullptr;
}

// The base widget has no content to add. ComputeSize calls this before turning the box, so an
// override works with unrotated sizes.
void gcUIWidget::AdjustLayout(float*, float*, uint32_t) {}

// Gives the outer and content sizes, from the cache unless the layout is dirty or forced. The
// cache does not record the layout flags it was computed with, so a clean widget returns the same
// sizes whatever other flags are passed.
void gcUIWidget::ComputeSize(float size[2], float contentSize[2], uint32_t layoutFlags) {
    if ((flags & kLayoutDirty) == 0 && (layoutFlags & kLayoutForce) == 0) {
        for (int32_t i = 0; i < 2; ++i) {
            size[i] = cachedSize[i];
            contentSize[i] = cachedContentSize[i];
        }
        return;
    }
    contentSize[0] = contentSize[1] = 0.0f;
    // A hidden widget takes no room for margins or frame unless it, or a group above it, keeps its
    // space.
    const bool present =
        (layoutFlags & kLayoutForce) != 0 || (flags & kEffectivelyVisible) != 0 || KeepsLayoutSpace();
    size[0] = size[1] = 0.0f;
    if (present && (layoutFlags & kLayoutNoMargins) == 0) {
        size[0] = static_cast<float>(margins[0]) + static_cast<float>(margins[2]);
        size[1] = static_cast<float>(margins[1]) + static_cast<float>(margins[3]);
    }
    const cArray<cObjectHandle>* frame = GetFrameSprites();
    if (present && (flags & kFramed) != 0 && (layoutFlags & kLayoutNoFrame) == 0 && frame != nullptr &&
        frame->GetCount() > 0) {
        // Measured with empty content, the middle column and row are zero, so only the outer
        // columns and rows are added here.
        const float none[2] = {};
        const gcUIFrameMetrics metrics = GetFrameMetrics(*frame, none);
        size[0] += metrics.columns[0] + metrics.columns[2];
        size[1] += metrics.rows[0] + metrics.rows[2];
    }
    if ((layoutFlags & kLayoutNoFrame) == 0) AdjustLayout(size, contentSize, layoutFlags);
    // Margins and frame turn along with the content, so the parent sees the upright box around the
    // whole widget.
    RotateBounds(size, contentSize, angle);
    for (int32_t i = 0; i < 2; ++i) {
        cachedSize[i] = size[i];
        cachedContentSize[i] = contentSize[i];
    }
    flags &= ~kLayoutDirty;
}

// Anchors the computed size within the parent, then steps inwards past the margins to the position
// and past the frame to the content. Y grows upwards here, hence the use of margin 3 and frame row
// 2, the ones on the low side.
void gcUIWidget::Layout(const eCamera* camera, const eScreenRectF* parent, uint32_t layoutFlags, float position[2],
                        float size[2], float contentPosition[2], float contentSize[2]) {
    ComputeSize(size, contentSize, layoutFlags);
    cVector2 corner{};
    // Offsets are stored in 1/32 units, so 48 means 1.5.
    const cVector2 moved{static_cast<float>(offset[0]) / 32.0f, static_cast<float>(offset[1]) / 32.0f};
    ComputeAnchoredPosition(camera, static_cast<uint32_t>(anchor), moved, cVector2{size[0], size[1]}, &corner,
                            parent);
    position[0] = corner.x;
    position[1] = corner.y;
    if ((layoutFlags & kLayoutNoMargins) == 0) {
        position[0] += static_cast<float>(margins[0]);
        position[1] += static_cast<float>(margins[3]);
    }
    contentPosition[0] = position[0];
    contentPosition[1] = position[1];
    if ((flags & kFramed) == 0) return;
    const cArray<cObjectHandle>* frame = GetFrameSprites();
    if (frame != nullptr && frame->GetCount() > 0) {
        const float none[2] = {};
        const gcUIFrameMetrics metrics = GetFrameMetrics(*frame, none);
        contentPosition[0] += metrics.columns[0];
        contentPosition[1] += metrics.rows[2];
    }
}

// Only the own bit is compared. A widget under a disabled group can change it without its
// effective state changing, and the dialog is then not told.
void gcUIWidget::SetEnabled(bool enabled) {
    if (((flags & kEnabled) != 0) == enabled) return;
    flags = enabled ? flags | kEnabled : flags & ~kEnabled;
    MarkLayoutDirty();
    static_cast<void>(UpdateEffectiveEnabled(true));
}

bool gcUIWidget::KeepsLayoutSpace() const {
    for (const gcUIWidget* widget = this; widget != nullptr; widget = widget->GetParentGroup()) {
        if ((widget->flags & kKeepsLayoutSpace) != 0) return true;
    }
    return false;
}

// Returns the outermost group of the unbroken run of focusable groups above the widget, or the
// widget itself if there is none and it can take focus. The climb ends at stop, or at the first
// group that cannot take focus, even if one further up can.
gcUIWidget* gcUIWidget::FindFocusScope(const gcUIWidgetGroup* stop) {
    gcUIWidget* scope = (flags & kCanFocus) != 0 ? this : nullptr;
    if (this == stop) return scope;
    for (gcUIWidgetGroup* group = GetParentGroup(); group != nullptr && (group->flags & kCanFocus) != 0;
         group = group->GetParentGroup()) {
        scope = group;
        if (group == stop) break;
    }
    return scope;
}

// Replaces each size by that of the upright box around it once turned about its centre. A 100 by
// 20 box at 90 degrees has half extents 50 and 10 and comes out as 20 by 100.
void gcUIWidget::RotateBounds(float size[2], float content[2], float angle) {
    if (angle == 0.0f) return;
    const float c = CosDegrees(angle);
    const float s = SinDegrees(angle);
    for (float* extent : {size, content}) {
        const float x = extent[0] * 0.5f;
        const float y = extent[1] * 0.5f;
        // The corners (x, y) and (x, -y) turned; the box is twice their largest reach.
        const float width = 2.0f * std::max(std::fabs(x * c - y * s), std::fabs(x * c + y * s));
        const float height = 2.0f * std::max(std::fabs(x * s + y * c), std::fabs(x * s - y * c));
        extent[0] = width;
        extent[1] = height;
    }
}

void gcUIWidget::SetOpacity(float value) {
    opacity = static_cast<uint8_t>(FloatToClampedInt(static_cast<double>(value) * 255.0, 0, 255));
}

// Rounds to the nearest step and clamps to 16 bits. With 32 units, 1.5 gives 48 and values from
// 1024 upwards stop at 32767.
int16_t gcUIWidget::ToFixed16(float value, float units) {
    return static_cast<int16_t>(FloatToClampedInt(std::round(static_cast<double>(value) * units), -32768, 32767));
}

void gcUIWidget::SetPosition(float x, float y) {
    const int16_t fixed[2] = {ToFixed16(x, 32.0f), ToFixed16(y, 32.0f)};
    // Compared after conversion, so a move too small to store costs no new layout: 10.0 and 10.01
    // both give 320.
    if (fixed[0] == offset[0] && fixed[1] == offset[1]) return;
    offset[0] = fixed[0];
    offset[1] = fixed[1];
    MarkLayoutDirty();
}

void gcUIWidget::SetEffectOpacity(float value) {
    effectOpacity = static_cast<uint8_t>(FloatToClampedInt(static_cast<double>(value) * 255.0, 0, 255));
}

void gcUIWidget::SetScale(float value) {
    // A scale of 1.0 is stored as 2048, and the 16 bits end just below 32.
    scale = static_cast<uint16_t>(FloatToClampedInt(std::round(static_cast<double>(value) * 2048.0), 0, 0xFFFF));
    MarkLayoutDirty();
}

// The widget's own opacity and the effect's multiply, so either one at 0 hides it.
float gcUIWidget::GetEffectiveOpacity() const {
    return static_cast<float>(opacity) / 255.0f * (static_cast<float>(effectOpacity) / 255.0f);
}

bool gcUIWidget::IsFocusable() const {
    constexpr uint32_t kNeeded = kCanFocus | kEffectivelyEnabled | kEffectivelyVisible;
    return (flags & kNeeded) == kNeeded;
}

// The pointer bit counts only while the widget heeds the pointer, because TrackPointer leaves an
// old bit in place when it does not.
bool gcUIWidget::IsHighlighted() const {
    if ((flags & kCanFocus) == 0) return false;
    return (flags & kFocused) != 0 || ((flags & kPointerOver) != 0 && (flags & kIgnoresPointer) == 0);
}

// Gaining focus requires a focusable widget, while losing it is allowed in any state, so a widget
// just disabled or hidden can still let go. The bit changes before the message, and handlers see
// the new state.
void gcUIWidget::SetFocus(bool focus, bool notify) {
    if (((flags & kFocused) != 0) == focus) return;
    if (focus && !IsFocusable()) return;
    const uint32_t before = flags;
    flags = focus ? flags | kFocused : flags & ~kFocused;
    Notify(*this, focus ? gcUIMessage::kFocusGained : gcUIMessage::kFocusLost);
    if (notify && dialog != nullptr) dialog->OnWidgetFocusabilityChanged(this, before, flags);
}

// Restarts the effect clock and prepares the mode. Settling takes one step at once and leaves the
// running bit to StepEffect, so it carries on only if an effect was already running.
void gcUIWidget::StartEffect(uint8_t mode) {
    effectClock = 0;
    effectMode = mode;
    if (mode == kSettle) {
        StepEffect(0);
        return;
    }
    for (gcUIWidgetGroup* group = GetParentGroup(); group != nullptr; group = group->GetParentGroup()) {
        // Every group above is marked as having a child with an effect.
        group->groupFlags |= kChildEffect;
    }
    flags |= kEffectRunning;
    if (mode == kPopAway) {
        SetScale(1.0f);
        SetOpacity(1.0f);
    } else if (mode == kFadeAway) {
        SetOpacity(1.0f);
    }
}

namespace {

// One step of the effects' filter towards target, in single precision.
float Filter(float value, float target) {
    // Covers a fifth of the remaining distance per call, whatever the tick count: from 2.0 towards
    // 1.0 it gives 1.8, then 1.64.
    return 0.800000011920929f * value + 0.19999998807907104f * target;
}

}  // namespace

// Advances the current effect by one step. Only the pulse uses the tick count; the other modes
// move by a fixed share per call, so their speed follows the call rate.
void gcUIWidget::StepEffect(int32_t ticks) {
    const float s = GetScale();
    switch (effectMode) {
    case kSettle: {
        const float e = static_cast<float>(effectOpacity) / 255.0f;
        // Effect opacity goes first and the scale waits for it. The running bit is cleared only on
        // a step that finds both at exactly 1.0.
        if (e != 1.0f) {
            SetEffectOpacity(Filter(e, 1.0f));
        } else if (s != 1.0f) {
            SetScale(Filter(s, 1.0f));
        } else {
            flags &= ~kEffectRunning;
        }
        break;
    }
    case kPulse: {
        // The clock runs from 0 to 599, and negative ticks count as none. At 150 the sine is 1 and
        // the target scale 1.15; at 450 the target is 0.85.
        effectClock = static_cast<uint16_t>((effectClock + static_cast<uint32_t>(std::max(ticks, 0))) % 600u);
        const float p = SinDegrees(static_cast<float>(effectClock) / 600.0f * 360.0f);
        SetScale(0.800000011920929f * s + 0.19999998807907104f * (1.0f + 0.15f * p));
        break;
    }
    case kHold:
        if (IsHighlighted() && dialog != nullptr && dialog->ui != nullptr &&
            dialog->ui->GetTopInputDialog() == dialog && (flags & kStillEffect) == 0) {
            // Storing the scale again still marks the layout dirty.
            SetScale(s);
        }
        break;
    case kPopAway: {
        // The same filter with target 2.0, as 0.4 is a fifth of it: from 1.0 the scale goes to
        // 1.2, then 1.36. Opacity shrinks by a fifth per step meanwhile.
        float scaleNext = 0.800000011920929f * s + 0.39999997615814209f;
        float opacityNext = 0.800000011920929f * GetEffectiveOpacity();
        if (std::fabs(scaleNext - 2.0f) <= 0.01f) {
            scaleNext = 1.0f;
            opacityNext = 0.0f;
            // StartEffect takes a settling step that may store a scale of its own; the two calls
            // below then overwrite it with 1.0 and opacity 0. Settling raises only the effect
            // opacity, so the widget stays invisible afterwards.
            StartEffect(kSettle);
        }
        SetScale(scaleNext);
        SetOpacity(opacityNext);
        break;
    }
    case kFadeAway: {
        float opacityNext = 0.800000011920929f * GetEffectiveOpacity();
        if (std::fabs(opacityNext) <= 0.01f) {
            opacityNext = 0.0f;
            StartEffect(kSettle);
        }
        SetOpacity(opacityNext);
        break;
    }
    case 5:
        break;
    default:
        if (s != 1.0f) SetScale(Filter(s, 1.0f));
        break;
    }
}

// The layout is marked dirty because a hidden widget normally gives up its margins and frame
// space.
void gcUIWidget::SetVisible(bool visible) {
    if (((flags & kVisible) != 0) == visible) return;
    flags = visible ? flags | kVisible : flags & ~kVisible;
    MarkLayoutDirty();
    static_cast<void>(UpdateEffectiveVisible(true));
}

namespace {

// A list shorter than nine is allowed: missing cells give null, as do entries that are not
// sprites.
const eSprite* FrameSprite(const cArray<cObjectHandle>& sprites, int32_t index) {
    return index < sprites.GetCount() ? eSprite::Cast(sprites[index].Get()) : nullptr;
}

}  // namespace

// The sprites are a 3 by 3 grid stored row by row. Each outer column is as wide as its widest
// sprite and each outer row as high as its tallest.
gcUIFrameMetrics gcUIWidget::GetFrameMetrics(const cArray<cObjectHandle>& sprites, const float content[2]) {
    gcUIFrameMetrics metrics;
    for (int32_t row = 0; row < 3; ++row) {
        for (int32_t column = 0; column < 3; ++column) {
            const eSprite* sprite = FrameSprite(sprites, row * 3 + column);
            if (sprite == nullptr) continue;
            metrics.columns[column] = std::max(metrics.columns[column], sprite->size.x);
            metrics.rows[row] = std::max(metrics.rows[row], sprite->size.y);
        }
    }
    // The middle takes its size from the content, replacing what the loop found there. Rounding up
    // keeps the content covered: a width of 100.2 gives 101.
    metrics.columns[1] = std::ceil(content[0]);
    metrics.rows[1] = std::ceil(content[1]);
    return metrics;
}

// Draws the nine cells from the low edge upwards, which is why the rows run from 2 to 0. Of the
// content rectangle only the size is used.
void gcUIWidget::DrawFrame(eCamera* camera, const cTransform& parent, const float outer[4], const float content[4],
                           const cArray<cObjectHandle>& sprites, float opacity, float scale, float angle,
                           bool tileMiddle) {
    if (sprites.GetCount() == 0) return;
    const float contentSize[2] = {content[2], content[3]};
    const gcUIFrameMetrics metrics = GetFrameMetrics(sprites, contentSize);
    const float x0 = std::round(outer[0]);
    float y = std::round(outer[1]);
    const bool turns = angle != 0.0f || scale != 1.0f;
    const cVector2 centre{outer[0] + outer[2] / 2.0f, outer[1] + outer[3] / 2.0f};
    for (int32_t row = 2; row >= 0; --row) {
        float x = x0;
        for (int32_t column = 0; column < 3; ++column) {
            const cVector2 size{metrics.columns[column], metrics.rows[row]};
            if (const eSprite* sprite = FrameSprite(sprites, row * 3 + column)) {
                const cVector2 position{x, y};
                // The pivot is the frame's centre measured from the cell's centre, so all cells
                // turn and scale as one piece. In a 100 by 40 frame at the origin, an 8 by 8 cell
                // in the low corner gets (46, 16).
                const cVector2 pivot{centre.x - (x + size.x / 2.0f), centre.y - (y + size.y / 2.0f)};
                cTransform cell, placement;
                BuildSpriteTransform(position, size, angle, scale, turns ? &pivot : nullptr, &cell);
                placement.SetProduct(cell, parent);
                if (tileMiddle && (row == 1 || column == 1)) {
                    sprite->DrawTiled(camera, placement, &size, nullptr, opacity);
                } else {
                    sprite->Draw(camera, placement, &size, nullptr, opacity);
                }
            }
            // The position advances past a missing sprite too, so the remaining cells keep their
            // places.
            x += metrics.columns[column];
        }
        y += metrics.rows[row];
    }
}

// Records where the widget was drawn, then tests each cursor against that box. Pointer 0 is the
// mouse and the others are virtual cursors, numbered from 0 in the dialog.
void gcUIWidget::TrackPointer(const float position[2], const float size[2]) {
    screenPosition[0] = position[0];
    screenPosition[1] = position[1];
    if ((flags & kIgnoresPointer) != 0) return;
    if (dialog == nullptr || dialog->ui == nullptr) return;
    const gcUI& ui = *dialog->ui;
    if ((ui.flags & gcUI::kPointerActive) == 0 || !dialog->TakesPointerInput()) {
        flags &= ~kPointerOver;
        return;
    }
    const eInputRecords& input = GetInputRecords();
    bool over = false;
    for (int32_t pointer = 0; pointer < gcUI::kCursorCount; ++pointer) {
        const bool present = pointer == 0 ? input.mouse.present != 0 : dialog->UsesVirtualCursor(pointer - 1);
        if (!present) continue;
        const float x = ui.cursorPositions[pointer][0] - position[0];
        const float y = ui.cursorPositions[pointer][1] - position[1];
        // The far edges are excluded, so two adjoining widgets never both claim a cursor on their
        // common border.
        if (!(x >= 0.0f && x < size[0] && y >= 0.0f && y < size[1])) continue;
        gcUIDialog::PointerRecord& record = dialog->pointers[pointer];
        // A later widget under the same cursor overwrites this record, so the last one tracked
        // gets the hit.
        record.hit = this;
        record.cursor[0] = x;
        record.cursor[1] = y;
        over = true;
    }
    flags = over ? flags | kPointerOver : flags & ~kPointerOver;
}

// Projects two opposite corners and returns their box in device pixels, cut to the viewport. A
// rectangle wholly outside comes out with zero width or height.
eScreenRect gcUIWidget::ComputeScreenClipRect(eCamera* camera, const eScreenRectF& rect) {
    eScreenRect viewport;
    GetDeviceViewport(&viewport);
    // Interface y is the plane's z.
    cVector3 lower{}, upper{};
    static_cast<void>(camera->WorldToScreen(cVector3{rect.x, 0.0f, rect.y, 1.0f}, &lower, viewport.width,
                                            viewport.height));
    static_cast<void>(camera->WorldToScreen(cVector3{rect.x + rect.width, 0.0f, rect.y + rect.height, 1.0f}, &upper,
                                            viewport.width, viewport.height));
    // Pixels from the viewport's left and top edges, in device pixels.
    const float halfWidth = static_cast<float>(viewport.width) / 2.0f;
    const float halfHeight = static_cast<float>(viewport.height) / 2.0f;
    // The projected points are relative to the viewport's centre with y upwards, while device y
    // runs downwards. In an 800 by 600 viewport at the origin, corners (-100, -50) and (100, 50)
    // give left 300, right 500, top 250 and bottom 350.
    const float left = static_cast<float>(viewport.x) + halfWidth + std::min(lower.x, upper.x);
    const float right = static_cast<float>(viewport.x) + halfWidth + std::max(lower.x, upper.x);
    const float top = static_cast<float>(viewport.y) + halfHeight - std::max(lower.y, upper.y);
    const float bottom = static_cast<float>(viewport.y) + halfHeight - std::min(lower.y, upper.y);
    const float x0 = std::max(left, static_cast<float>(viewport.x));
    const float y0 = std::max(top, static_cast<float>(viewport.y));
    const float x1 = std::min(right, static_cast<float>(viewport.x + viewport.width));
    const float y1 = std::min(bottom, static_cast<float>(viewport.y + viewport.height));
    eScreenRect out;
    out.x = FloatToClampedInt(x0, viewport.x, viewport.x + viewport.width);
    out.y = FloatToClampedInt(y0, viewport.y, viewport.y + viewport.height);
    out.width = FloatToClampedInt(x1 - x0, 0, viewport.width);
    out.height = FloatToClampedInt(y1 - y0, 0, viewport.height);
    return out;
}

void gcUIWidget::DrawOwnFrame(eCamera* camera, const cTransform& parent, const float outer[4], const float content[4],
                              float opacity, float scale, float angle) {
    if ((flags & kFramed) == 0) return;
    const bool focusedOnly = (flags & kFrameWhenFocused) != 0;
    const bool pointedOnly = (flags & kFrameWhenPointed) != 0;
    // With neither condition bit set the frame is always wanted; with both, either focus or the
    // pointer is enough.
    const bool wanted = (focusedOnly && (flags & kFocused) != 0) || (pointedOnly && (flags & kPointerOver) != 0) ||
                        (!focusedOnly && !pointedOnly);
    const cArray<cObjectHandle>* sprites = GetFrameSprites();
    if (!wanted || sprites == nullptr) return;
    DrawFrame(camera, parent, outer, content, *sprites, opacity, scale, angle, (flags & kTiledFrame) != 0);
}
