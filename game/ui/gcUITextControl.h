#pragma once
// A control with text: a localised string or a buffer of fixed capacity,
// laid out in a font with markup parameters (numbers, strings, sprites), in
// a colour by state. The text itself is never stored: a read control comes
// back with every text empty at its stored capacities. Main thread only.
#include "cCore/cArray.h"
#include "cCore/cEntryRef.h"
#include "game/ui/gcUIControl.h"

#include <cstdint>

class gcStringValue;
struct eTextParams;

class gcUITextControl : public gcUIControl {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr uint32_t kOldestVersion = 1;
    // Capacities and counts a stored control may ask for.
    static constexpr int32_t kMaxCapacity = 4096;
    static constexpr int32_t kMaxCount = 65535;
    // Text flag bits.
    static constexpr uint16_t kWordWrap = 0x8;
    static constexpr uint16_t kDropShadow = 0x10;
    static constexpr uint16_t kEllipsis = 0x20;
    static constexpr uint16_t kMasked = 0x40;
    static constexpr uint16_t kHasMarkup = 0x8000;
    // The drawn shadow's offset; a measure takes the format's default of 1.0
    // and its anchor 7.
    static constexpr float kShadowOffset = 2.0f;
    static constexpr float kDefaultShadowOffset = 1.0f;
    static constexpr uint32_t kDefaultTextAnchor = 7;

    cEntryRef stringRef;
    cArray<char16_t> text;               // its count is the capacity, terminator included
    cArray<float> numbers;
    cArray<cArray<char16_t>> strings;    // each at its own capacity
    cArray<const char16_t*> stringTexts; // the strings' buffers, for the layout
    cArray<cObjectHandle> markupSprites;
    int32_t alignment = 4;
    uint32_t normalColour = 0xFFFFFFFF;
    uint32_t highlightedColour = 0xFFFFFF00;
    uint32_t disabledColour = 0xFF808080;
    uint32_t shadowColour = 0xFF000000;
    cObjectHandle font;
    int16_t wrapWidth = 320;
    uint16_t textFlags = 0;
    float textSize[2] = {};
    uint16_t layoutResults[4] = {};

    explicit gcUITextControl(cBase* owner = nullptr);

    BRZ_DECLARE_CLASS(gcUITextControl);
    void Write(cObjectStream& stream) const override;                         // 4
    // Capacities beyond 4096, counts beyond 65535, negative values or parts
    // beyond the chunk fail it with the control as it was.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                            // 11
    void CopyFrom(const cBase* other) override;                               // 12

    // The measured text, with layout flag 4 when dirty or forced; else the stored size.
    void GetContentSize(float out[2], uint32_t layoutFlags) override;
    void DrawContent(eCamera* camera, const cTransform& parentTransform, const float contentPosition[2],
                     const float contentSize[2], float opacity, float scale, float angle,
                     uint32_t layoutFlags) override;
    // The markup bit from the current text, and the layout dirty.
    virtual void OnTextChanged();
    // The caret shown in the text (-1 none) and its sprite.
    virtual int32_t GetCaret(cObjectHandle* sprite) const;

    // The string reference's entry text when its table resolves ("" without
    // text, "???" for a missing entry); else the buffer when it has capacity; null.
    const char16_t* GetText() const;
    // The main text (index below 0) or string parameter index, cut to its
    // capacity; null empties. Nothing without storage or for the same text.
    void SetText(const char16_t* value, int32_t index);
    void SetTextFromStringRef(const cEntryRef& reference, int32_t offset, int32_t index);
    void AssignFromString(gcStringValue* value, int32_t index);
    // The string reference when its entry exists, else (0, 0).
    cEntryRef GetValidStringRef() const;
    // Parameter index's buffer and capacity; null outside 0..count or without storage.
    char16_t* GetParameter(int32_t index, int32_t* capacity);
    // The format flags of the text flags.
    uint32_t GetFormatFlags() const;
    // Disabled, else highlighted, else normal.
    uint32_t GetTextColour(uint32_t layoutFlags) const;

private:
    // Each string parameter at its capacity, empty; false when none can be had.
    bool ResizeStrings(const cArray<int32_t>& capacities);
    // The format record with the text, the parameters and the font's scale.
    void FillParams(eTextParams& params, const class eFont& font, const char16_t* shown) const;
};
