#pragma once
// Text controls with behaviour over time: the edit box lets the player type
// into its buffer at a blinking caret; the marquee scrolls a text that does
// not fit its box to the left, after a pause, wrapping around. Times are
// ticks of 1/600 second. Main thread only.
#include "game/ui/gcUITextControl.h"

#include <cstdint>

class gcUIEditBox final : public gcUITextControl {
public:
    static constexpr uint32_t kVersion = 4;
    static constexpr uint32_t kCaretShown = 0x80000000u;
    static constexpr uint32_t kInitialEditFlags = 0x80000001u;

    uint32_t editFlags = kInitialEditFlags;
    cObjectHandle caretSprite;
    int32_t blinkPeriod = 600;
    int32_t caret = 0;
    int32_t blinkTimer = 0;

    explicit gcUIEditBox(cBase* owner = nullptr) : gcUITextControl(owner) {}

    BRZ_DECLARE_CLASS(gcUIEditBox);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                            // 11
    void CopyFrom(const cBase* other) override;                               // 12
    // The focused tick, then (with the focus) the navigation direction and
    // the keys: Tab, Backspace, Delete, repeated arrows, Home, End, the
    // typed character; the first that applies ends the frame.
    void Update(int32_t ticks, const struct gcEventParams& params) override;
    // The widget's tick, then the caret blink.
    void Tick(int32_t ticks, const struct gcEventParams& params) override;
    // Editing (widget bit 4) follows the focus.
    void SetFocus(bool focus, bool notify) override;
    bool IsIdle(bool everyFrame, bool includeSelf) override;
    // The caret moves to the end of a new text.
    void OnTextChanged() override;
    // In the shown phase the caret and its sprite; else -1.
    int32_t GetCaret(cObjectHandle* sprite) const override;

    int32_t GetTextLength() const;
    // Clamped to 0..length; a change shows the caret and restarts the blink.
    void SetCaret(int32_t position);
    // At position, or the caret for -1; nothing for other negative
    // positions, an empty text or one that does not fit whole.
    void InsertText(const char16_t* inserted, int32_t position);
    // count characters at position (-1 the caret); nothing for other negative
    // positions, a count below 1 or a position at or past the end.
    void DeleteText(int32_t count, int32_t position);
    void Backspace();

private:
    // The key handling after the direction; true when a key applied.
    bool HandleKeys();
};

class gcUIMarqueeControl final : public gcUITextControl {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr float kSecondsPerTick = 0.0016666667f;

    uint32_t marqueeFlags = 0;
    int32_t startDelay = 600;
    int32_t delayTimer = 0;
    int32_t speed = 32;  // design units a second
    float scrollOffset = 0.0f;

    explicit gcUIMarqueeControl(cBase* owner = nullptr) : gcUITextControl(owner) {}

    BRZ_DECLARE_CLASS(gcUIMarqueeControl);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12
    // The widget's tick, then the scrolling.
    void Tick(int32_t ticks, const struct gcEventParams& params) override;
    bool IsIdle(bool everyFrame, bool includeSelf) override;
    // The text's measure with the width 0.0: the box never grows with the text.
    void GetContentSize(float out[2], uint32_t layoutFlags) override;
    // The text moved by the scroll offset under a scissor of the content's
    // screen rectangle, the previous scissor restored after.
    void DrawContent(eCamera* camera, const cTransform& parentTransform, const float contentPosition[2],
                     const float contentSize[2], float opacity, float scale, float angle,
                     uint32_t layoutFlags) override;
    // Back at the start: offset 0.0, delay 0.
    void OnTextChanged() override;

    void Scroll(int32_t ticks);
};
