#pragma once
// The interface values of a widget's state: checked, enabled, visible,
// opacity, position, size and a state sprite's texture rectangle. Each
// reads 0.0 and ignores assignment when its widget (or the widget class its
// component needs) does not resolve.
#include "game/ui/gcUIWidgetAction.h"

#include <cstdint>
#include <string>

// The shared form of the values with no operand but the widget reference:
// version 2, the value part and the reference.
class gcUIPlainWidgetValue : public gcUIWidgetLValue {
public:
    static constexpr uint32_t kVersion = 2;

    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // Only from a value of the same class.
    void CopyFrom(const cBase* other) override;                                // 12

protected:
    explicit gcUIPlainWidgetValue(cBase* owner) : gcUIWidgetLValue(owner) {}
};

class gcValUIChecked final : public gcUIPlainWidgetValue {
public:
    explicit gcValUIChecked(cBase* owner = nullptr) : gcUIPlainWidgetValue(owner) {}
    BRZ_DECLARE_CLASS(gcValUIChecked);
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
    // Only a change lays the check box out and sends its checked message.
    void Assign(float value) override;                                         // 27
};

class gcValUIEnabled final : public gcUIPlainWidgetValue {
public:
    explicit gcValUIEnabled(cBase* owner = nullptr) : gcUIPlainWidgetValue(owner) {}
    BRZ_DECLARE_CLASS(gcValUIEnabled);
    // Enabled with all its groups.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
    void Assign(float value) override;                                         // 27
};

class gcValUIVisible final : public gcUIPlainWidgetValue {
public:
    explicit gcValUIVisible(cBase* owner = nullptr) : gcUIPlainWidgetValue(owner) {}
    BRZ_DECLARE_CLASS(gcValUIVisible);
    // Visible with all its groups.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
    void Assign(float value) override;                                         // 27
};

class gcValUIOpacity final : public gcUIPlainWidgetValue {
public:
    explicit gcValUIOpacity(cBase* owner = nullptr) : gcUIPlainWidgetValue(owner) {}
    BRZ_DECLARE_CLASS(gcValUIOpacity);
    // The widget's opacity times its effect opacity; without a widget the
    // dialog's opacity.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
    // Clamped to 0..1 (NaN 0).
    void Assign(float value) override;                                         // 27
};

// Values of a component with a blend option: version 2, the reference, the
// component, the blend flag and factor.
class gcUIComponentValue : public gcUIWidgetLValue {
public:
    static constexpr uint32_t kVersion = 2;

    int32_t component = 0;
    gcUIBlend blend;

    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    void ToScriptText(std::string& text) const override;                       // 24: W.???

protected:
    explicit gcUIComponentValue(cBase* owner) : gcUIWidgetLValue(owner) {}
};

class gcValUIPosition final : public gcUIComponentValue {
public:
    enum Component : int32_t {
        kX = 0,
        kY = 1,
        kAngle = 2,
        kLayout1 = 3,  // a group's scroll offset, in quarter units
        kLayout2 = 4,
        kCellX = 5,    // the cell's offset from the group's content position
        kCellY = 6,
        kScreenX = 7,  // the position of the last draw
        kScreenY = 8,
    };

    explicit gcValUIPosition(cBase* owner = nullptr) : gcUIComponentValue(owner) {}
    BRZ_DECLARE_CLASS(gcValUIPosition);
    float Evaluate() override;                                                 // 13
    // Components 0 to 4; the angle is wrapped once into -180..180.
    void Assign(float value) override;                                         // 27

    // The offset of the widget's cell from its group's content position:
    // the widths of the columns before it, the heights of the rows after it.
    // False outside a group's cell.
    static bool GetCellOffset(const gcUIWidget& widget, float out[2]);
};

class gcValUISize final : public gcUIComponentValue {
public:
    enum Component : int32_t {
        kWidth = 0,  // a control's
        kHeight = 1,
        kGroupWidth = 2,
        kGroupHeight = 3,
        kLaidOutWidth = 4,
        kLaidOutHeight = 5,
        kScale = 6,
    };

    explicit gcValUISize(cBase* owner = nullptr) : gcUIComponentValue(owner) {}
    BRZ_DECLARE_CLASS(gcValUISize);
    float Evaluate() override;                                                 // 13
    // Components 0 to 3 and 6.
    void Assign(float value) override;                                         // 27
};

class gcValUITexCoord final : public gcUIWidgetLValue {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr int32_t kCoordinateCount = 4;  // origin x, y; size width, height

    int32_t state = 0;       // the control's sprite slot: 0 enabled, 1 disabled, 2 focused
    int32_t coordinate = 0;
    gcUIBlend blend;

    explicit gcValUITexCoord(cBase* owner = nullptr) : gcUIWidgetLValue(owner) {}
    BRZ_DECLARE_CLASS(gcValUITexCoord);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    // In pixels; 0.0 when the state's sprite does not resolve.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
    // Changes the sprite itself, keeping the other value of the pair.
    void Assign(float value) override;                                         // 27

private:
    class eSprite* FindSprite();
};
