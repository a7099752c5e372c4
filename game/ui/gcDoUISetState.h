#pragma once
// The statements that change a widget's placement and state: several states
// at once by a mask (position, a control's size, opacity, visibility,
// enabled state, a control's state sprite), one state sprite, the anchor
// code of the widget or its dialog, and the focus.
#include "cCore/cObjectHandle.h"
#include "cCore/cOwnedPtr.h"
#include "game/data/gcDesiredObjectKinds.h"
#include "game/ui/gcUIWidgetAction.h"

#include <cstdint>
#include <string>

class gcUIControl;

// A control's state sprite slot 0 to 2 takes the handle; a change lays it
// out again. False for another slot (negative ones among them).
bool SetControlSprite(gcUIControl& control, int32_t slot, cObjectHandle handle);

class gcDoUISetState final : public gcUIWidgetAction {
public:
    static constexpr uint32_t kVersion = 1;
    enum Bit : uint32_t {
        kX = 0x1,
        kY = 0x2,
        kWidth = 0x4,
        kHeight = 0x8,
        kOpacity = 0x10,
        kVisible = 0x20,
        kEnabled = 0x40,
        kSprite = 0x80,
    };
    static constexpr uint32_t kControlBits = kWidth | kHeight | kSprite;
    static constexpr int32_t kValueCount = 7;  // x, y, width, height, opacity, visible, enabled

    uint32_t mask = 0;
    cOwnedPtr values[kValueCount] = {cOwnedPtr{this}, cOwnedPtr{this}, cOwnedPtr{this}, cOwnedPtr{this},
                                     cOwnedPtr{this}, cOwnedPtr{this}, cOwnedPtr{this}};
    int32_t spriteSlot = 0;
    gcDesiredSprite sprite{this};

    explicit gcDoUISetState(cBase* owner = nullptr) : gcUIWidgetAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoUISetState);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // The bits in order; 0.0 and nothing set when a bit needs a control
    // and the widget is none.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcDoUISetSprite final : public gcUIWidgetAction {
public:
    static constexpr uint32_t kVersion = 1;

    int32_t slot = 0;  // 0 enabled, 1 disabled, 2 focused
    gcDesiredSprite sprite{this};

    explicit gcDoUISetSprite(cBase* owner = nullptr) : gcUIWidgetAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoUISetSprite);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcDoUISetOrigin final : public gcUIWidgetAction {
public:
    static constexpr uint32_t kVersion = 1;

    int32_t origin = 5;       // the keypad anchor code
    uint8_t dialogFlag = 0;   // 1: the dialog's alignment instead

    explicit gcDoUISetOrigin(cBase* owner = nullptr) : gcUIWidgetAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoUISetOrigin);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    // 1.0 also when nothing resolves; the layout is not marked.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcDoUISetFocus final : public gcUIWidgetAction {
public:
    static constexpr uint32_t kVersion = 3;
    static constexpr uint32_t kOldestVersion = 2;

    uint8_t raise = 0;  // 1: the dialog moves to the top of its interface first

    explicit gcDoUISetFocus(cBase* owner = nullptr) : gcUIWidgetAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoUISetFocus);
    // Version 3; 2 has no raise flag.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0 for a widget without a dialog.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};
