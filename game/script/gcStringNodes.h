#pragma once
// The string nodes of the language itself: the running event's string, the
// statement that assigns one string value from another, and the comparison
// of two string values' texts.
#include "game/script/gcAction.h"
#include "game/script/gcStringValue.h"
#include "game/script/gcValue.h"

#include <cstdint>
#include <string>

// The event string of the running frame's context; empty outside a run.
class gcEventString final : public gcStringValue {
public:
    static constexpr uint32_t kVersion = 1;

    explicit gcEventString(cBase* owner = nullptr) : gcStringValue(owner) {}

    BRZ_DECLARE_CLASS(gcEventString);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void GetDisplayName(char* buffer) const override;                          // 7: "EventString"
    void CopyFrom(const cBase*) override {}                                    // 12: no fields
    void GetText(char16_t* buffer, uint32_t size) override;                    // 14
};

// Target = source: the target's AssignFrom, or the empty text without a
// source. 0.0 without a target, else 1.0.
class gcDoSetStringValue final : public gcAction {
public:
    static constexpr uint32_t kVersion = 1;

    cOwnedPtr target{this};  // an assignable string value
    cOwnedPtr source{this};  // a string value

    explicit gcDoSetStringValue(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoSetStringValue);
    // Version 1: the statement base, the target and the source as owned objects.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    // "target = source", "<none>" for either missing.
    void ToScriptText(std::string& text) const override;                       // 24
};

// The two texts narrowed to at most 255 characters (their low bytes) and
// compared: with ignore case the difference of the first differing
// characters after folding A-Z, else -1, 0 or 1; in the equality form 1.0
// when they compare equal, else 0.0.
class gcValStringCompare final : public gcValue {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr uint32_t kNarrowSize = 256;

    cOwnedPtr first{this};
    cOwnedPtr second{this};
    uint8_t ignoreCase = 1;
    uint8_t equalityForm = 1;

    explicit gcValStringCompare(cBase* owner = nullptr) : gcValue(owner) {}

    BRZ_DECLARE_CLASS(gcValStringCompare);
    // Version 2: the value base, both operands as owned objects, ignore case,
    // the equality form.
    void Write(cObjectStream& stream) const override;                          // 4
    // Version 1 has no equality form: it stays 1.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    // "a == b" in the equality form, else "StringCompare( a, b )".
    void ToScriptText(std::string& text) const override;                       // 24
};
