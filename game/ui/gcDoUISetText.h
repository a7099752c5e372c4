#pragma once
// The statements that change a text control: its text (a string-table
// entry, a string value's text or a table's entry by position, as the main
// text or a text parameter), its font, one of its four colours and one of
// the sprites its text can show. Each gives 0.0 when its control does not
// resolve, else 1.0 (the text by position also 0.0 outside the table).
#include "cCore/cEntryRef.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cOwnedPtr.h"
#include "game/data/gcDesiredObjectKinds.h"
#include "game/ui/gcUIWidgetAction.h"

#include <cstdint>
#include <string>

class gcDoUISetText final : public gcUIWidgetAction {
public:
    static constexpr uint32_t kVersion = 6;
    enum Source : int32_t { kEntry = 0, kStringValue = 1, kTablePosition = 2 };
    static constexpr int32_t kParameterTarget = 1;

    int32_t source = kEntry;
    int32_t target = 0;             // 1: text parameter parameterIndex, else the main text
    cEntryRef entry;                // a string-table entry
    cOwnedPtr stringValue{this};    // a gcStringValue
    cOwnedPtr number{this};         // the entry's offset, or the position in the table
    cOwnedPtr stringTable{this};    // a gcDesiredStringTable
    int32_t parameterIndex = 0;

    explicit gcDoUISetText(cBase* owner = nullptr) : gcUIWidgetAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoUISetText);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcDoUISetFont final : public gcUIWidgetAction {
public:
    static constexpr uint32_t kVersion = 1;

    cObjectHandle font;  // an eFont

    explicit gcDoUISetFont(cBase* owner = nullptr) : gcUIWidgetAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoUISetFont);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // A different font is set and the control laid out again.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcDoUISetTextColor final : public gcUIWidgetAction {
public:
    static constexpr uint32_t kVersion = 1;
    // Slots 0 to 3: the normal, highlighted, disabled and shadow colours.
    static constexpr uint32_t kSlotCount = 4;

    int32_t slot = 0;
    uint32_t colour = 0xFFFFFFFF;  // ARGB

    explicit gcDoUISetTextColor(cBase* owner = nullptr) : gcUIWidgetAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoUISetTextColor);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    // Another slot (a negative one among them) sets nothing.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcDoUISetTextSprite final : public gcUIWidgetAction {
public:
    static constexpr uint32_t kVersion = 1;

    cOwnedPtr index{this};          // the entry of the control's markup sprites
    gcDesiredSprite sprite{this};

    explicit gcDoUISetTextSprite(cBase* owner = nullptr) : gcUIWidgetAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoUISetTextSprite);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // The entry inside the table takes the sprite's handle (none when it
    // does not resolve); a change lays the control out again.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

// The handle of the sprite the reference names, or none.
cObjectHandle ResolveSpriteHandle(gcDesiredSprite& sprite);
