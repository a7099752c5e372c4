#pragma once
// The script string value that reads and writes a text control's text or one
// of its string parameters; the control is a desired widget resolved as a
// text control, and nothing happens when it does not resolve.
#include "game/data/gcDesiredUIWidget.h"
#include "game/script/gcStringValue.h"

#include <cstdint>
#include <string>

class gcUITextControl;

class gcUIControlString final : public gcStringLValue {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr uint32_t kWidgetVersion = 1;
    static constexpr int32_t kParameterText = 1;

    gcDesiredUIWidget target{this};
    int32_t textKind = 0;  // 1: string parameter index; else the main text
    int32_t index = 0;

    explicit gcUIControlString(cBase* owner = nullptr) : gcStringLValue(owner) {}

    BRZ_DECLARE_CLASS(gcUIControlString);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    // "%s.Text", then "[%i]" for a parameter.
    void GetDisplayName(char* buffer) const override;                         // 7
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                            // 11
    void CopyFrom(const cBase* other) override;                               // 12
    void GetStringRef(cEntryRef& out) const override;                         // 13
    void GetText(char16_t* buffer, uint32_t size) override;                   // 14
    void AssignFrom(gcStringValue& other) override;                           // 15
    void SetText(const char16_t* text) override;                              // 16

    void ToScriptText(std::string& text) const;
    gcUITextControl* FindControl() const;

private:
    int32_t TextIndex() const { return textKind == kParameterText ? index : -1; }
};
