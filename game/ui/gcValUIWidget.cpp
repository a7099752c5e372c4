/*
 * Exposes widget state to scripts as floats: checked, enabled, visible, opacity, position, size
 * and the texture rectangle of a control's sprite. Each access resolves the widget reference anew,
 * and a target that is missing or of the wrong kind reads as 0.0 and ignores assignment. The plain
 * values share one serialisation and copy, and the component values share another that adds a
 * component number and a blend. For blended values, Assign passes the new and the current value to
 * blend.Apply and stores the result. Writes go through the widget's setters or, for fields set
 * directly, mark the layout dirty on a change.
 */
#include "game/ui/gcValUIWidget.h"

#include "cCore/cTypeTable.h"
#include "engine/geometry/eSprite.h"
#include "game/ui/gcUIButton.h"
#include "game/ui/gcUIControl.h"
#include "game/ui/gcUIDialog.h"
#include "game/ui/gcUIWidgetGroup.h"

#include <algorithm>

BRZ_IMPLEMENT_CLASS(gcValUIChecked, gcLValue, TypeId::gcValUIChecked);
BRZ_IMPLEMENT_CLASS(gcValUIEnabled, gcLValue, TypeId::gcValUIEnabled);
BRZ_IMPLEMENT_CLASS(gcValUIVisible, gcLValue, TypeId::gcValUIVisible);
BRZ_IMPLEMENT_CLASS(gcValUIOpacity, gcLValue, TypeId::gcValUIOpacity);
BRZ_IMPLEMENT_CLASS(gcValUIPosition, gcLValue, TypeId::gcValUIPosition);
BRZ_IMPLEMENT_CLASS(gcValUISize, gcLValue, TypeId::gcValUISize);
BRZ_IMPLEMENT_CLASS(gcValUITexCoord, gcLValue, TypeId::gcValUITexCoord);

namespace {

float Flag(bool set) {
    return set ? 1.0f : 0.0f;
}

// value clamped to 0..1, NaN 0.
float UnitRange(float value) {
    // NaN is the one value unequal to itself; it needs this test because its comparisons inside
    // clamp are false and it would pass through unchanged.
    return value == value ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}

}  // namespace

// ---- The plain values ----

void gcUIPlainWidgetValue::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    WriteHead(chunk, stream, kVersion);
    chunk.End();
}

bool gcUIPlainWidgetValue::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    bool ok = false;
    if (!ReadHead(chunk, stream, pool, kVersion, kVersion, &ok)) return false;
    return chunk.End() && ok;
}

void gcUIPlainWidgetValue::CopyFrom(const cBase* other) {
    // Several classes share this method, so the exact types are compared: a Checked value does not
    // copy from an Enabled one. The match also makes the cast below valid.
    if (other == nullptr || other == this || other->GetType() != GetType()) return;
    widget.CopyFrom(&static_cast<const gcUIPlainWidgetValue*>(other)->widget);
}

float gcValUIChecked::Evaluate() {
    const gcUICheckBox* box = FindUIWidget<gcUICheckBox>(widget);
    return box != nullptr ? Flag(box->IsChecked()) : 0.0f;
}

void gcValUIChecked::Assign(float value) {
    if (gcUICheckBox* box = FindUIWidget<gcUICheckBox>(widget)) box->SetChecked(value != 0.0f);
}

void gcValUIChecked::ToScriptText(std::string& text) const {
    widget.AppendTargetText(text);
    text += ".Checked";
}

float gcValUIEnabled::Evaluate() {
    const gcUIWidget* target = FindUIWidget<gcUIWidget>(widget);
    // This tests the effective flag while Assign goes through SetEnabled, so the value read back
    // need not be the one just assigned.
    return target != nullptr ? Flag((target->flags & gcUIWidget::kEffectivelyEnabled) != 0) : 0.0f;
}

void gcValUIEnabled::Assign(float value) {
    if (gcUIWidget* target = FindUIWidget<gcUIWidget>(widget)) target->SetEnabled(value != 0.0f);
}

void gcValUIEnabled::ToScriptText(std::string& text) const {
    widget.AppendTargetText(text);
    text += ".Enabled";
}

float gcValUIVisible::Evaluate() {
    const gcUIWidget* target = FindUIWidget<gcUIWidget>(widget);
    // As with Enabled, the effective state is read, but Assign passes the request to SetVisible.
    return target != nullptr ? Flag((target->flags & gcUIWidget::kEffectivelyVisible) != 0) : 0.0f;
}

void gcValUIVisible::Assign(float value) {
    if (gcUIWidget* target = FindUIWidget<gcUIWidget>(widget)) target->SetVisible(value != 0.0f);
}

void gcValUIVisible::ToScriptText(std::string& text) const {
    widget.AppendTargetText(text);
    text += ".Visible";
}

float gcValUIOpacity::Evaluate() {
    // A widget takes precedence; the dialog's opacity is used only when the reference yields no
    // widget. Assign follows the same order.
    if (const gcUIWidget* target = FindUIWidget<gcUIWidget>(widget)) return target->GetEffectiveOpacity();
    const gcUIDialog* dialog = FindUIDialog(widget);
    return dialog != nullptr ? dialog->opacity : 0.0f;
}

void gcValUIOpacity::Assign(float value) {
    if (gcUIWidget* target = FindUIWidget<gcUIWidget>(widget)) {
        target->SetOpacity(value);
    } else if (gcUIDialog* dialog = FindUIDialog(widget)) {
        // The dialog's field is written directly, so the range has to be enforced here: 1.5 is
        // stored as 1.0.
        dialog->opacity = UnitRange(value);
    }
}

void gcValUIOpacity::ToScriptText(std::string& text) const {
    widget.AppendTargetText(text);
    text += ".Opacity";
}

// ---- Component values ----

void gcUIComponentValue::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    WriteHead(chunk, stream, kVersion);
    chunk.WriteInt32(component);
    blend.Write(chunk);
    chunk.End();
}

bool gcUIComponentValue::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    bool ok = false;
    if (!ReadHead(chunk, stream, pool, kVersion, kVersion, &ok)) return false;
    // Any number is accepted; position and size values evaluate an unknown component to 0.0 and
    // ignore assignment to it.
    component = chunk.ReadInt32();
    blend.Read(chunk);
    return chunk.End() && ok;
}

void gcUIComponentValue::CopyFrom(const cBase* other) {
    if (other == nullptr || other == this || other->GetType() != GetType()) return;
    const auto* from = static_cast<const gcUIComponentValue*>(other);
    widget.CopyFrom(&from->widget);
    component = from->component;
    blend = from->blend;
}

void gcUIComponentValue::ToScriptText(std::string& text) const {
    widget.AppendTargetText(text);
    // The component is not part of the text, so values of one class on the same widget read alike
    // whichever component they hold.
    text += ".???";
}

// Sums the group's column widths before the widget's cell and the row heights after it. Returns
// false, leaving out untouched, for a widget without a parent group or cell.
bool gcValUIPosition::GetCellOffset(const gcUIWidget& target, float out[2]) {
    const gcUIWidgetGroup* group = target.GetParentGroup();
    const uint32_t cell = target.GetCell();
    if (group == nullptr || cell == gcUIWidget::kNoCell) return false;
    // The row is in the low 16 bits and the column in the high 16: cell 0x00020001 is row 1,
    // column 2.
    const int32_t row = static_cast<int32_t>(cell & 0xFFFFu);
    const int32_t column = static_cast<int32_t>(cell >> 16);
    out[0] = 0.0f;
    out[1] = 0.0f;
    // The second bound keeps a column beyond the group's grid from reading past the widths.
    for (int32_t i = 0; i < column && i < group->GetColumnCount(); ++i) out[0] += group->columnWidths[i];
    // Rows are summed from the far end, so the last row has offset 0. With heights 10, 20 and 30,
    // row 1 gets 30 and row 0 gets 50.
    for (int32_t i = row + 1; i < group->GetRowCount(); ++i) out[1] += group->rowHeights[i];
    return true;
}

float gcValUIPosition::Evaluate() {
    const gcUIWidget* target = FindUIWidget<gcUIWidget>(widget);
    if (target == nullptr) return 0.0f;
    switch (component) {
        case kX:
        // The component doubles as the axis index, so kX and kY must stay 0 and 1; Assign indexes
        // its position array the same way.
        case kY: return target->GetPosition(component);
        case kAngle: return target->angle;
        case kLayout1:
        case kLayout2: {
            const gcUIWidgetGroup* group = gcUIWidgetGroup::Cast(target);
            // The scroll fields hold quarter units: a stored 10 reads as 2.5.
            return group != nullptr ? static_cast<float>(group->scroll[component - kLayout1]) * 0.25f : 0.0f;
        }
        case kCellX:
        case kCellY: {
            float offset[2] = {};
            return GetCellOffset(*target, offset) ? offset[component - kCellX] : 0.0f;
        }
        case kScreenX:
        case kScreenY: return target->screenPosition[component - kScreenX];
        default: return 0.0f;
    }
}

// Position, angle and the two scroll components can be written; cell and screen positions are
// results of layout, and assigning them does nothing.
void gcValUIPosition::Assign(float value) {
    gcUIWidget* target = FindUIWidget<gcUIWidget>(widget);
    if (target == nullptr) return;
    switch (component) {
        case kX:
        case kY: {
            // SetPosition takes both axes, so the other one is fetched and handed back unchanged.
            float position[2] = {target->GetPosition(0), target->GetPosition(1)};
            position[component] = blend.Apply(value, position[component]);
            target->SetPosition(position[0], position[1]);
            break;
        }
        case kAngle: {
            float angle = blend.Apply(value, target->angle);
            // One full turn is taken off or added past the half turn: 190 becomes -170, while 180
            // and -180 stay as they are.
            if (angle > 180.0f) {
                angle -= 360.0f;
            } else if (angle < -180.0f) {
                angle += 360.0f;
            }
            if (angle != target->angle) {
                target->angle = angle;
                target->MarkLayoutDirty();
            }
            break;
        }
        case kLayout1:
        case kLayout2: {
            gcUIWidgetGroup* group = gcUIWidgetGroup::Cast(target);
            if (group == nullptr) return;
            int16_t& stored = group->scroll[component - kLayout1];
            // The blend works in whole units and the result goes back to quarters, so 2.5 is
            // stored as 10. Comparing the stored form avoids a new layout when the change is too
            // small to alter it.
            const int16_t fixed = gcUIWidget::ToFixed16(blend.Apply(value, static_cast<float>(stored) * 0.25f), 4.0f);
            if (fixed != stored) {
                stored = fixed;
                group->MarkLayoutDirty();
            }
            break;
        }
        default: break;
    }
}

// ---- Size ----

namespace {

// The control's width and height as it sizes itself: its enabled-state
// sprite's with the sprite-size flag when that resolves, else its own.
void ControlSize(const gcUIControl& control, float out[2]) {
    const eSprite* sprite = eSprite::Cast(control.sprites[gcUIControl::kNormal].Get());
    if ((control.controlFlags & gcUIControl::kSpriteSized) != 0 && sprite != nullptr) {
        out[0] = sprite->size.x;
        out[1] = sprite->size.y;
    } else {
        out[0] = control.defaultSize[0];
        out[1] = control.defaultSize[1];
    }
}

// Stores value into field when it differs, laying the widget out again.
void StoreSize(gcUIWidget& target, float& field, float value) {
    if (field == value) return;
    field = value;
    target.MarkLayoutDirty();
}

}  // namespace

float gcValUISize::Evaluate() {
    gcUIWidget* target = FindUIWidget<gcUIWidget>(widget);
    if (target == nullptr) return 0.0f;
    switch (component) {
        case kWidth:
        case kHeight: {
            const gcUIControl* control = gcUIControl::Cast(target);
            if (control == nullptr) return 0.0f;
            float size[2] = {};
            ControlSize(*control, size);
            // The component indexes the array directly, so kWidth and kHeight must stay 0 and 1.
            return size[component];
        }
        case kGroupWidth:
        case kGroupHeight: {
            const gcUIWidgetGroup* group = gcUIWidgetGroup::Cast(target);
            return group != nullptr ? group->groupSize[component - kGroupWidth] : 0.0f;
        }
        case kLaidOutWidth:
        case kLaidOutHeight: {
            float size[2] = {};
            float content[2] = {};
            // The size is computed anew on each read, not taken from a stored result. The content
            // size is an output the call requires but is not used here.
            target->ComputeSize(size, content, 0);
            return size[component - kLaidOutWidth];
        }
        case kScale: return target->GetScale();
        default: return 0.0f;
    }
}

void gcValUISize::Assign(float value) {
    gcUIWidget* target = FindUIWidget<gcUIWidget>(widget);
    if (target == nullptr) return;
    switch (component) {
        case kWidth:
        case kHeight: {
            gcUIControl* control = gcUIControl::Cast(target);
            if (control == nullptr) return;
            float size[2] = {};
            ControlSize(*control, size);
            // The blend starts from the size in force, which may be the sprite's, but the result
            // goes into defaultSize, which ControlSize returns only when the sprite's size does
            // not apply.
            StoreSize(*control, control->defaultSize[component], blend.Apply(value, size[component]));
            break;
        }
        case kGroupWidth:
        case kGroupHeight: {
            gcUIWidgetGroup* group = gcUIWidgetGroup::Cast(target);
            if (group == nullptr) return;
            float& field = group->groupSize[component - kGroupWidth];
            StoreSize(*group, field, blend.Apply(value, field));
            break;
        }
        // Scale goes through its setter instead of StoreSize. The laid-out sizes have no case here
        // and so are read-only.
        case kScale: target->SetScale(blend.Apply(value, target->GetScale())); break;
        default: break;
    }
}

// ---- Texture coordinates ----

void gcValUITexCoord::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    WriteHead(chunk, stream, kVersion);
    chunk.WriteInt32(state);
    chunk.WriteInt32(coordinate);
    blend.Write(chunk);
    chunk.End();
}

bool gcValUITexCoord::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    bool ok = false;
    if (!ReadHead(chunk, stream, pool, kVersion, kVersion, &ok)) return false;
    // State, coordinate and blend must be read in the order Write stores them. Neither number is
    // checked until it is used.
    state = chunk.ReadInt32();
    coordinate = chunk.ReadInt32();
    blend.Read(chunk);
    return chunk.End() && ok;
}

void gcValUITexCoord::CopyFrom(const cBase* other) {
    const gcValUITexCoord* from = Cast(other);
    if (from == nullptr || from == this) return;
    widget.CopyFrom(&from->widget);
    state = from->state;
    coordinate = from->coordinate;
    blend = from->blend;
}

eSprite* gcValUITexCoord::FindSprite() {
    const gcUIControl* control = FindUIWidget<gcUIControl>(widget);
    // The unsigned comparison rejects negative states too, since -1 turns into the largest value,
    // so the index into sprites below stays in range.
    if (control == nullptr || static_cast<uint32_t>(state) >= static_cast<uint32_t>(gcUIControl::kSpriteCount)) {
        return nullptr;
    }
    return eSprite::Cast(control->sprites[state].Get());
}

float gcValUITexCoord::Evaluate() {
    const eSprite* sprite = FindSprite();
    if (sprite == nullptr || static_cast<uint32_t>(coordinate) >= static_cast<uint32_t>(kCoordinateCount)) {
        return 0.0f;
    }
    // Coordinates 0 and 1 are the rectangle's origin, 2 and 3 its size, both in pixels; even ones
    // take x and odd ones y. Coordinate 3 is therefore the height.
    const cVector2 pair = coordinate < 2 ? sprite->GetTextureRectOriginPixels() : sprite->GetTextureRectSizePixels();
    return coordinate % 2 == 0 ? pair.x : pair.y;
}

void gcValUITexCoord::Assign(float value) {
    // The sprite object itself is changed, not a copy, so anything else that holds the same sprite
    // shows the new rectangle as well.
    eSprite* sprite = FindSprite();
    if (sprite == nullptr || static_cast<uint32_t>(coordinate) >= static_cast<uint32_t>(kCoordinateCount)) return;
    cVector2 pair = coordinate < 2 ? sprite->GetTextureRectOriginPixels() : sprite->GetTextureRectSizePixels();
    // The reference points into the local pair, so the change reaches the sprite only through the
    // setter below, which also gets the other axis back unchanged.
    float& field = coordinate % 2 == 0 ? pair.x : pair.y;
    field = blend.Apply(value, field);
    if (coordinate < 2) {
        // The setter's result is dropped, so the script gets no sign of it.
        static_cast<void>(sprite->SetTextureRectOriginPixels(pair.x, pair.y));
    } else {
        static_cast<void>(sprite->SetTextureRectSizePixels(pair.x, pair.y));
    }
}

void gcValUITexCoord::ToScriptText(std::string& text) const {
    static const char* const kStates[] = {"Enabled", "Disabled", "Focused"};
    static const char* const kCoordinates[] = {"TexCoord1.U", "TexCoord1.V", "TexCoord2.U", "TexCoord2.V"};
    widget.AppendTargetText(text);
    text += ".";
    // The bound matches the name table, not the control's sprite count, and a number outside it
    // prints as question marks.
    text += static_cast<uint32_t>(state) < 3u ? kStates[state] : "???";
    text += ".";
    text += static_cast<uint32_t>(coordinate) < 4u ? kCoordinates[coordinate] : "???";
}
