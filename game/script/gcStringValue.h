#pragma once
// Text-producing script nodes (not expressions): a value gives a wide text
// and possibly the string-table entry it came from; an assignable one also
// takes a text. Their base part is one empty chunk of version 1.
#include "cCore/cBase.h"
#include "cCore/cEntryRef.h"

#include <cstdint>
#include <string>

class cOwnedPtr;

class gcStringValue : public cBase {
public:
    static constexpr uint32_t kTextCapacity = 4096;  // wide characters taken from another value
    static constexpr uint32_t kDisplayNameSize = 256;  // GetDisplayName's buffer

    explicit gcStringValue(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(gcStringValue);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // The string-table entry the text comes from; (0, 0) by default.
    virtual void GetStringRef(cEntryRef& out) const;                           // 13
    // The text into buffer of size wide characters, always terminated.
    virtual void GetText(char16_t* buffer, uint32_t size) = 0;                 // 14

    // The text kept as its low bytes in buffer of size characters.
    void GetNarrowText(char* buffer, uint32_t size);

    // Where every GetText starts: false for a size of 0, where nothing may be
    // written (a nested value given the room left of a full buffer); else
    // the buffer holds the empty text.
    static bool BeginText(char16_t* buffer, uint32_t size) {
        if (buffer == nullptr || size == 0) return false;
        buffer[0] = u'\0';
        return true;
    }
    // The display name of an owned string value, or "<none>".
    static void AppendValueText(const cOwnedPtr& value, std::string& text);
    // Script text as a display name, cut to kDisplayNameSize.
    static void CopyDisplayName(const std::string& text, char* buffer);
};

class gcStringLValue : public gcStringValue {
public:
    explicit gcStringLValue(cBase* owner = nullptr) : gcStringValue(owner) {}

    BRZ_DECLARE_CLASS(gcStringLValue);
    // Takes other's text (at most 4095 characters) with SetText.
    virtual void AssignFrom(gcStringValue& other);                             // 15
    virtual void SetText(const char16_t* text) = 0;                            // 16
};
