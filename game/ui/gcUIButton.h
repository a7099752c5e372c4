#pragma once
// Text controls with extra state sprites: the button looks pressed while a
// pointer holds it down over it; the check box keeps a checked state, shows a
// second set of sprites while checked and announces each change with
// message 30. Both draw as every control does.
#include "game/ui/gcUITextControl.h"

#include <cstdint>

class gcUIButton : public gcUITextControl {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr int32_t kSpriteCount = 2;
    static constexpr uint32_t kPressed = 0x80000000u;

    uint32_t buttonState = 0;
    cObjectHandle pressedSprite;
    cObjectHandle pressedHighlightedSprite;

    explicit gcUIButton(cBase* owner = nullptr) : gcUITextControl(owner) {}

    BRZ_DECLARE_CLASS(gcUIButton);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                            // 11
    void CopyFrom(const cBase* other) override;                               // 12
    // The widget's tick, then the pressed state: the mouse's first button, then
    // each active virtual cursor's accept control, the last one deciding.
    void Tick(int32_t ticks, const struct gcEventParams& params) override;
    // A button that can take focus keeps ticking.
    bool IsIdle(bool everyFrame, bool includeSelf) override;
    const eSprite* GetStateSprite(uint32_t layoutFlags) const override;
    const eSprite* GetHighlightSprite() const override;

    bool IsPressed() const { return (buttonState & kPressed) != 0; }
};

class gcUICheckBox final : public gcUITextControl {
public:
    static constexpr uint32_t kVersion = 3;
    static constexpr uint32_t kChecked = 0x1;

    uint32_t checkState = 0;
    cObjectHandle checkedSprites[kSpriteCount];

    explicit gcUICheckBox(cBase* owner = nullptr) : gcUITextControl(owner) {}

    BRZ_DECLARE_CLASS(gcUICheckBox);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                            // 11
    void CopyFrom(const cBase* other) override;                               // 12
    const eSprite* GetStateSprite(uint32_t layoutFlags) const override;
    const eSprite* GetHighlightSprite() const override;

    bool IsChecked() const { return (checkState & kChecked) != 0; }
    // A change marks the layout dirty and sends message 30, Param1 1.0 when
    // now checked, else 0.0.
    void SetChecked(bool checked);
};
