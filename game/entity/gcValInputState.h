#pragma once
// "Keyboard.???.???" and "Mouse.???.???": one key or mouse button's state
// (edges, value, held time) or a device-wide state of the keyboard or the
// mouse (idle time, presence, cursor, movement, selection rectangle,
// capture). Both share one stored form: component and control.
#include "game/script/gcValue.h"

#include <cstdint>
#include <string>

class gcValInputState : public gcValue {
public:
    static constexpr uint32_t kVersion = 1;

    int32_t component = 0;
    int32_t control = 0;

    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12

protected:
    gcValInputState(cBase* owner, int32_t defaultControl) : gcValue(owner), control(defaultControl) {}
    // "Keyboard." or "Mouse.", "???", and ".???" unless device-wide.
    void AppendStateText(const char* device, bool deviceWide, std::string& text) const;
};

class gcValKeyboardState final : public gcValInputState {
public:
    static constexpr int32_t kSpace = 72;

    explicit gcValKeyboardState(cBase* owner = nullptr) : gcValInputState(owner, kSpace) {}

    BRZ_DECLARE_CLASS(gcValKeyboardState);
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcValMouseState final : public gcValInputState {
public:
    static constexpr int32_t kFirstButton = 1;

    explicit gcValMouseState(cBase* owner = nullptr) : gcValInputState(owner, kFirstButton) {}

    BRZ_DECLARE_CLASS(gcValMouseState);
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};
