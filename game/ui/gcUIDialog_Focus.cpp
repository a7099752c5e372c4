// The dialog's widget table and the focus model: which widget has the focus,
// how it moves along the neighbour keys and what happens when a widget can no
// longer take it.
#include "cCore/cGUID.h"
#include "game/script/gcScriptFrame.h"
#include "game/ui/gcUI.h"
#include "game/ui/gcUIDialog.h"
#include "game/ui/gcUIDialog_Local.h"
#include "game/ui/gcUIMessages.h"
#include "game/ui/gcUIWidget.h"

namespace {

// Flags bit 7: the dialog runs no game list when its focus changes.
constexpr uint32_t kNoDefaultFocusChanged = 0x80;

}  // namespace

// The low 16 bits of a key are its slot and the high half a tag, so 0x12350002 names slot 2 only
// while the widget there carries that same key; a stale key gives null. With a nonzero offset the
// tag is not compared, and an empty entry gives null.
gcUIWidget* gcUIDialog::FindWidget(uint32_t key, int32_t offset) const {
    if (key == 0) return nullptr;
    // Widened to 64 bits so that a large offset cannot overflow before the range check.
    const int64_t slot = static_cast<int64_t>(key & 0xFFFFu) + offset;
    if (slot < 0 || slot >= widgetCount) return nullptr;
    gcUIWidget* widget = widgets[slot];
    if (offset != 0) return widget;
    return widget != nullptr && widget->key == key ? widget : nullptr;
}

uint32_t gcUIDialog::RegisterWidget(gcUIWidget* widget) {
    int32_t slot = 0;
    while (slot < widgetCount && widgets[slot] != nullptr) ++slot;
    if (slot == widgetCount && !ResizeWidgetArray(widgetCount + 1)) return 0;
    // The forced low bit keeps the tag nonzero, so even slot 0 never yields key 0, which means no
    // widget. A word of 0x1234 gives tag 0x1235, and with slot 2 the key 0x12350002.
    const uint32_t tag = (NewUniqueWord() & 0x7FFEu) | 1u;
    widget->key = (tag << 16) | static_cast<uint32_t>(slot);
    widgets[slot] = widget;
    return widget->key;
}

// A nonzero key that no longer resolves also clears the focus and returns false; only an
// unfocusable widget leaves the old focus in place.
bool gcUIDialog::SetFocusedWidget(uint32_t key) {
    if (key == focused) return true;
    gcUIWidget* widget = FindWidget(key);
    if (widget != nullptr && !widget->IsFocusable()) return false;
    gcUIWidget* old = GetFocusedWidget();
    if (old != nullptr) old->SetFocus(false, false);
    focused = 0;
    if (widget != nullptr) {
        focused = widget->key;
        widget->SetFocus(true, false);
    }
    OnFocusChanged(widget, old);
    return widget != nullptr;
}

void gcUIDialog::OnFocusChanged(gcUIWidget* now, gcUIWidget* old) {
    gcEventContext context;
    GetEventObjects(context);
    context.participant2 = now;
    context.participant3 = old;
    const float result = DispatchMessage(gcUIMessage::kFocusChanged, context, gcEventParams{});
    // The game's list runs only when the handlers returned 0, and not while the showing is still
    // pending.
    if (result == 0.0f && (flags & kNoDefaultFocusChanged) == 0 && (runtimeFlags & kShownPending) == 0) {
        static_cast<void>(RunGameEvent(*this, gcGame::OnUIFocusedChanged));
    }
    if (old != nullptr) old->StartEffect(gcUIWidget::kSettle);
    if (now != nullptr) now->StartEffect(gcUIWidget::kHold);
}

bool gcUIDialog::FocusDefault(bool toDefault) {
    const uint32_t key = toDefault || focused == 0 ? defaultFocus : focused;
    gcUIWidget* widget = FindWidget(key);
    if (widget != nullptr) return widget->IsFocusable() ? SetFocusedWidget(key) : FocusNearest(widget);
    // The key did not resolve: the walk starts from the focused widget, or, if that is gone too,
    // MoveFocus falls back to the default focus.
    return focused != 0 ? FocusNearest(nullptr) : false;
}

bool gcUIDialog::FocusNearest(gcUIWidget* from) {
    for (int32_t direction : {kDown, kUp, kRight, kLeft}) {
        if (MoveFocus(direction, from)) return true;
    }
    return false;
}

bool gcUIDialog::MoveFocus(int32_t direction, gcUIWidget* start) {
    if (direction < 0 || direction >= gcUIWidget::kNeighbourCount) return false;
    if (start == nullptr) {
        start = GetFocusedWidget();
        if (start == nullptr) {
            // The stale key must be cleared first: FocusDefault would pick it again and come back
            // here through FocusNearest without end.
            focused = 0;
            return FocusDefault(false);
        }
    }
    const uint32_t first = start->neighbours[direction].key;
    if (first == 0) return false;
    // A chain may run into a ring of unfocusable widgets that holds neither
    // the start nor the first neighbour: no walk takes more steps than there
    // are widgets.
    uint32_t key = first;
    for (int32_t steps = 0; steps < widgetCount; ++steps) {
        gcUIWidget* widget = FindWidget(key);
        // Back at the start means that no other widget on the chain could take the focus.
        if (widget == nullptr || widget == start) return false;
        if (widget->IsFocusable()) return SetFocusedWidget(widget->key);
        key = widget->neighbours[direction].key;
        if (key == first) return false;
    }
    return false;
}

void gcUIDialog::OnWidgetFocusabilityChanged(gcUIWidget* widget, uint32_t oldFlags, uint32_t newFlags) {
    if ((runtimeFlags & kHiding) != 0) return;
    constexpr uint32_t kNeeded =
        gcUIWidget::kCanFocus | gcUIWidget::kEffectivelyEnabled | gcUIWidget::kEffectivelyVisible;
    const bool was = (oldFlags & kNeeded) == kNeeded;
    const bool is = (newFlags & kNeeded) == kNeeded;
    if (was && !is) {
        if (widget != nullptr && widget->key == focused) {
            // Cleared before the search, so the widget loses the focus even when no neighbour can
            // take it.
            static_cast<void>(SetFocusedWidget(0));
            static_cast<void>(FocusNearest(widget));
        }
    } else if (is && focused == 0) {
        // This tries the default focus first, so the widget that just became focusable need not be
        // the one that gets it.
        static_cast<void>(FocusDefault(false));
    }
}

void gcUIDialog::SetInputFocus(bool gained) {
    gcEventContext context;
    GetEventObjects(context);
    static_cast<void>(DispatchMessage(gained ? gcUIMessage::kFocusGained : gcUIMessage::kFocusLost, context,
                                      gcEventParams{}));
    if (!gained) return;
    UpdateWidgets(0);
    gcUIWidget* widget = GetFocusedWidget();
    // Called directly because SetFocusedWidget returns early for the key already focused; losing
    // input leaves that key in place, and no focus-changed message is sent here.
    if (widget != nullptr) widget->SetFocus(true, false);
}
