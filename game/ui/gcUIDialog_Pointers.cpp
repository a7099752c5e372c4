// A dialog's input navigation and pointers: directions from the pads and the
// keyboard, and the mouse and the players' virtual cursors hovering, entering,
// leaving and pressing widgets. The hit tests run in the draw and act in the
// next update.
#include "engine/audio_input/eInput.h"
#include "engine/audio_input/eInputState.h"
#include "game/script/gcScriptFrame.h"
#include "game/ui/gcUI.h"
#include "game/ui/gcUIDialog.h"
#include "game/ui/gcUIMessages.h"

namespace {

// Keyboard controls.
constexpr int32_t kTabKey = 54, kShiftKey = 62;
constexpr int32_t kLeftKey = 85, kRightKey = 87, kUpKey = 84, kDownKey = 86;
constexpr int32_t kAKey = 24, kDKey = 27, kWKey = 46, kSKey = 42;
// Pad controls of the four directions, and of a player's two pointer buttons.
constexpr int32_t kFirstDirectionControl = 36;
constexpr int32_t kPlayerButtons[2] = {30, 31};

// Key repeats count as strikes, so a held arrow keeps stepping the focus.
bool KeyStruck(int32_t control) {
    const eInputControl& key = GetInputRecords().keyboard.controls[control];
    return key.pressed != 0 || key.repeat != 0;
}

// A widget counts as inside itself, and a null widget is inside nothing. SendPointerLeave needs
// the first when the pointer moves from a child onto the group that holds it.
bool Contains(const gcUIWidget* group, const gcUIWidget* widget) {
    for (const gcUIWidget* at = widget; at != nullptr; at = at->GetParentGroup()) {
        if (at == group) return true;
    }
    return false;
}

struct Button {
    bool pressed = false, released = false, twice = false, held = false;
};

Button ButtonOf(const eInputControl& control) {
    return {control.pressed != 0, control.released != 0, control.doublePress != 0, control.held > 0};
}

}  // namespace

bool gcUIDialog::TakesPointerInput() const {
    if ((flags & kNoPointer) != 0) return false;
    return (flags & kTopInputPointer) == 0 || (ui != nullptr && ui->GetTopInputDialog() == this);
}

// A negative controllerIndex admits the virtual cursor of any slot.
bool gcUIDialog::UsesVirtualCursor(int32_t slot) const {
    return IsVirtualCursorActive(slot) && (controllerIndex < 0 || controllerIndex == slot);
}

// Returns 0 to 3 for left, right, up and down, or -1 for none. If the dialog takes pointer input,
// an active virtual cursor on any slot silences the pads; the keyboard is read either way.
int32_t gcUIDialog::GetNavigationDirection() const {
    bool driven = false;
    if (TakesPointerInput()) {
        driven = IsVirtualCursorActive(controllerIndex);
        for (int32_t slot = 0; slot < kGamepadCount && !driven; ++slot) driven = IsVirtualCursorActive(slot);
    }
    const eInputRecords& records = GetInputRecords();
    if (!driven) {
        // Direction is the outer loop, so the lower direction wins over the lower slot: with pad 0
        // pressing control 38 and pad 3 pressing 36, the result is 0.
        for (int32_t direction = 0; direction < 4; ++direction) {
            for (int32_t slot = 0; slot < kGamepadCount; ++slot) {
                if (controllerIndex >= 0 && slot != controllerIndex) continue;
                const eGamepadState& pad = records.gamepads[slot];
                if (pad.present != 0 && pad.controls[kFirstDirectionControl + direction].pressed != 0) return direction;
            }
        }
    }
    if (records.keyboard.present == 0) return -1;
    const int32_t keys[4][2] = {{kLeftKey, kAKey}, {kRightKey, kDKey}, {kUpKey, kWKey}, {kDownKey, kSKey}};
    for (int32_t direction = 0; direction < 4; ++direction) {
        if (KeyStruck(keys[direction][0]) || KeyStruck(keys[direction][1])) return direction;
    }
    // Shift is read as held (raw), since it normally goes down before Tab and its own press is
    // already over by then.
    if (KeyStruck(kTabKey)) return records.keyboard.controls[kShiftKey].raw != 0 ? kLeft : kRight;
    return -1;
}

bool gcUIDialog::UpdatePointers() {
    if ((flags & kNoPointer) != 0) return false;
    if ((flags & kTopInputPointer) != 0 && (ui == nullptr || ui->GetTopInputDialog() != this)) return false;
    bool claimed = false;
    if (GetInputRecords().mouse.present != 0) claimed = UpdatePointer(-1);
    for (int32_t slot = 0; slot < kGamepadCount; ++slot) {
        // UpdatePointer must run for each cursor in use even when an earlier pointer has claimed,
        // because it also moves the hover state and sends messages.
        if (UsesVirtualCursor(slot) && UpdatePointer(slot)) claimed = true;
    }
    return claimed;
}

// Settles the hover from the last hit test, then handles the buttons. Pointer -1 is the mouse and
// uses record 0; slot 3 uses record 4. Returns true when this pointer's first button should act as
// an accept, which UpdateInput carries out.
bool gcUIDialog::UpdatePointer(int32_t pointer) {
    PointerRecord& record = pointers[pointer + 1];
    if (record.hovered == nullptr && record.hit == nullptr && record.pressed == nullptr) return false;
    gcUIWidget* const before = record.hovered;
    if (record.hit != record.hovered) {
        gcUIWidget* common = nullptr;
        if (record.hovered != nullptr) {
            // The group shared by the old and new widget stays hovered: going from one button to
            // its neighbour in the same group leaves the first and enters the second, with no
            // message to the group.
            common = SendPointerLeave(pointer, record.hovered, record.hit);
            record.hovered = nullptr;
        }
        if (record.hit != nullptr) {
            SendPointerEnter(pointer, record.hit, common);
            record.hovered = record.hit;
        }
    }
    // The hit is used up here. Unless a new hit test sets it again, the next update sees null and
    // sends the leave messages.
    record.hit = nullptr;
    Button buttons[4];
    if (pointer < 0) {
        const eMouseState& mouse = GetInputRecords().mouse;
        for (int32_t b = 0; b < 4; ++b) buttons[b] = ButtonOf(mouse.controls[b + 1]);
    } else {
        // A virtual cursor has two buttons; entries 2 and 3 stay false and send nothing.
        for (int32_t b = 0; b < 2; ++b) buttons[b] = ButtonOf(GetInputControlState(pointer, kPlayerButtons[b]));
    }
    // Focus follows the pointer only when it arrives on another widget, so a resting mouse does
    // not pull back a focus moved by keys or pad.
    if (record.hovered != before && record.hovered != nullptr) {
        const gcUIWidget* scope = record.hovered->FindFocusScope(nullptr);
        static_cast<void>(SetFocusedWidget(scope != nullptr ? scope->key : 0));
    }
    bool claimed = false;
    const auto underPointer = [](const gcUIWidget* widget) {
        return widget != nullptr && (widget->flags & gcUIWidget::kPointerOver) != 0;
    };
    // A virtual cursor claims on the press, the mouse on the release, and then only if the widget
    // pressed earlier still has kPointerOver. Dragging off before releasing the mouse therefore
    // accepts nothing.
    if (buttons[0].pressed) {
        record.pressed = record.hovered;
        claimed = pointer >= 0 && underPointer(record.pressed);
    } else if (buttons[0].released) {
        claimed = pointer < 0 && underPointer(record.pressed);
        record.pressed = nullptr;
    }
    for (int32_t b = 0; b < 4; ++b) {
        const struct {
            bool on;
            uint32_t message;
        } sends[] = {{buttons[b].held, gcUIMessage::kButtonHeld[b]},
                     {buttons[b].pressed, gcUIMessage::kButtonPressed[b]},
                     {buttons[b].released, gcUIMessage::kButtonReleased[b]},
                     {buttons[b].twice, gcUIMessage::kButtonTwice[b]}};
        for (const auto& send : sends) {
            // A zero entry in the message tables means there is nothing to send for that button
            // and state. With no hovered widget the message goes to the dialog's own handlers.
            if (send.on && send.message != 0) SendPointerMessage(pointer, send.message, record.hovered, true);
        }
    }
    return claimed;
}

// Sends leave from the inside outwards and returns the first group that also holds the new widget,
// or null if there is none. Widgets that ignore the pointer are passed over, but the walk goes on
// through their parents.
gcUIWidget* gcUIDialog::SendPointerLeave(int32_t pointer, gcUIWidget* from, gcUIWidget* towards) {
    for (gcUIWidget* widget = from; widget != nullptr; widget = widget->GetParentGroup()) {
        if (towards != nullptr && Contains(widget, towards)) return widget;
        if ((widget->flags & gcUIWidget::kIgnoresPointer) == 0 && !IsHoveredByOtherPointer(widget, pointer)) {
            SendPointerMessage(pointer, gcUIMessage::kPointerLeave, widget, false);
        }
    }
    return nullptr;
}

// Recurses into the parent before sending, so outer groups hear of the pointer before the widgets
// inside them, the reverse of the leave order.
void gcUIDialog::SendPointerEnter(int32_t pointer, gcUIWidget* widget, gcUIWidget* stop) {
    gcUIWidget* parent = widget->GetParentGroup();
    if (parent != nullptr && parent != stop) SendPointerEnter(pointer, parent, stop);
    if (widget == stop) return;
    if ((widget->flags & gcUIWidget::kIgnoresPointer) == 0 && !IsHoveredByOtherPointer(widget, pointer)) {
        SendPointerMessage(pointer, gcUIMessage::kPointerEnter, widget, false);
    }
}

bool gcUIDialog::IsHoveredByOtherPointer(const gcUIWidget* widget, int32_t pointer) const {
    if (pointer >= 0 && pointers[0].hovered == widget) return true;
    for (int32_t slot = 0; slot < kGamepadCount; ++slot) {
        if (slot != pointer && pointers[slot + 1].hit == widget) return true;
    }
    return false;
}

void gcUIDialog::SendPointerMessage(int32_t pointer, uint32_t message, gcUIWidget* widget, bool up) {
    const PointerRecord& record = pointers[pointer + 1];
    const gcEventParams params(record.cursor[0], record.cursor[1], static_cast<float>(pointer), 0.0f);
    if (widget == nullptr) {
        gcEventContext context;
        GetEventObjects(context);
        static_cast<void>(DispatchMessage(message, context, params));
    } else if (!up) {
        // Enter and leave go to this one widget, because their callers already walk the parents;
        // sending them upwards as well would deliver them repeatedly.
        gcEventContext context;
        widget->FillEventContext(context);
        static_cast<void>(widget->DispatchMessage(message, context, params));
    } else {
        static_cast<void>(widget->DispatchMessageUp(message, params));
    }
}
