#pragma once
// String tables: the game's texts as keyed entries (gcString), named by a
// string reference, the same pair of table handle and key as an enumeration
// entry reference. A key holds the string's slot in bits 0-15, bit 16 set
// and a unique number above; it is valid while that slot holds a string
// with exactly that key. Main thread only.
#include "cCore/cArray.h"
#include "cCore/cEntryRef.h"
#include "cCore/cGroup.h"
#include "cCore/cObject.h"
#include "cCore/cObjectArray.h"

#include <cstdint>
#include <string>

class gcStringTable;

class gcString final : public cBase {
public:
    static constexpr uint32_t kVersion = 5;
    static constexpr uint32_t kOldestVersion = 3;
    static constexpr uint32_t kDisplayLength = 79;

    cEntryRef reference1;       // stored and copied only
    cEntryRef reference2;       // stored and copied only
    cArray<char16_t> text;      // terminator included; empty for no text
    cArray<char16_t> secondText;  // stored and copied only
    uint32_t key = 0;

    explicit gcString(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(gcString);
    // Version 5: the text, key, both references, the second text.
    void Write(cObjectStream& stream) const override;                          // 4
    // Versions 3 (one byte per character) to 5. A length beyond the chunk
    // fails the read; a text without its terminator gets one.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // The text's low bytes, at most 79 characters (buffer of 80 or more).
    void GetDisplayName(char* buffer) const override;                          // 7
    void CopyFrom(const cBase* other) override;                                // 12

    void SetText(const char16_t* value);
    // The text, or u"" when there is none.
    const char16_t* GetText() const;
};

// A reference to one string: no field beyond the core's entry reference.
class gcStringRef : public cEntryRef {
public:
    gcStringRef() = default;
    gcStringRef(const cObjectHandle& table, uint32_t key) : cEntryRef{table, key} {}
    explicit gcStringRef(const cEntryRef& other) : cEntryRef(other) {}

    gcStringTable* GetTable() const;
    // The string offset places from the key's, or null.
    gcString* FindString(int32_t offset) const;
    // (0, 0) when the handle does not resolve.
    gcStringRef Offset(int32_t offset) const;
    // As the enumeration entry text, with the table and the string's text.
    void ToString(std::string& text, bool allowAny, bool withTableName) const;
    void AppendText(std::string& text, bool allowAny, bool withTableName) const;
};

class gcStringTable final : public cObject {
public:
    static constexpr uint32_t kVersion = 2;

    cObjectArray strings{this};  // owned gcString; slots may be null
    uint8_t tableFlag = 1;       // stored and copied only

    explicit gcStringTable(cBase* owner = nullptr) : cObject(owner) {}

    BRZ_DECLARE_CLASS(gcStringTable);
    void Write(cObjectStream& stream) const override;                          // 4
    // Versions 1 (no flag byte) and 2; another version is skipped.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12

    int32_t GetStringCount() const { return static_cast<int32_t>(strings.GetCount()); }
    gcString* GetString(int32_t index) const;
    // The string offset places from the key's slot, when that slot holds a
    // string with exactly the key; null otherwise.
    gcString* FindString(uint32_t key, int32_t offset) const;
    // (table, key of the string at index), key 0 for an empty or missing slot.
    gcStringRef GetStringRef(int32_t index) const;
    gcStringRef OffsetString(uint32_t key, int32_t offset) const;
    // A non-empty text goes into the slot's string, made with a fresh key
    // when missing (the array grows to reach the slot); an empty or null
    // text deletes it. The slot's key afterwards; 0 past slot 0xFFFF.
    uint32_t SetStringText(int32_t slot, const char16_t* value);
};

class gcStringTableGroup final : public cGroupOf<gcStringTable> {
public:
    explicit gcStringTableGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(gcStringTableGroup);
};

// The core's string look-ups over real tables.
cBase* FindTableString(cBase* container, uint32_t key, int32_t offset);
bool HasTableString(cBase* container, uint32_t key, int32_t offset);
