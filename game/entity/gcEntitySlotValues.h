#pragma once
// Values over an entity's script slots: its variables (assignable), its
// template's constants, its time-since counters (assignable, in seconds),
// whether the template declares a slot enumeration, and the volume, pitch
// and frequency offsets of its sounds (assignable). Reads resolve the entity
// anywhere; assignments only where this machine controls it.
#include "game/data/gcDesiredEnumerationEntry.h"
#include "game/entity/gcEntityStateValues.h"

#include <cstdint>
#include <string>

// An entity value whose one operand is an entry: the variable, the constant,
// the counter, or for HasTimeSince only the entry's enumeration.
template <class Base>
class gcEntityEntryValueOf : public gcEntityValueOf<Base> {
public:
    static constexpr uint32_t kVersion = 2;

    gcDesiredEnumerationEntry entry{this};

    explicit gcEntityEntryValueOf(cBase* owner) : gcEntityValueOf<Base>(owner) {}

    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11

protected:
    void CopyEntryFrom(const gcEntityEntryValueOf& other);
    // T, then the format with the entry's text.
    void AppendEntryText(std::string& text, const char* prefix, bool allowAny) const;
};

class gcValEntityVariable final : public gcEntityEntryValueOf<gcLValue> {
public:
    explicit gcValEntityVariable(cBase* owner = nullptr) : gcEntityEntryValueOf(owner) {}
    BRZ_DECLARE_CLASS(gcValEntityVariable);
    void CopyFrom(const cBase* other) override;  // 12
    float Evaluate() override;                   // 13
    void ToScriptText(std::string& text) const override;  // 24
    void Assign(float value) override;           // 27
};

class gcValEntityConstant final : public gcEntityEntryValueOf<gcValue> {
public:
    explicit gcValEntityConstant(cBase* owner = nullptr) : gcEntityEntryValueOf(owner) {}
    BRZ_DECLARE_CLASS(gcValEntityConstant);
    void CopyFrom(const cBase* other) override;
    float Evaluate() override;
    void ToScriptText(std::string& text) const override;
};

class gcValEntityTimeSince final : public gcEntityEntryValueOf<gcLValue> {
public:
    explicit gcValEntityTimeSince(cBase* owner = nullptr) : gcEntityEntryValueOf(owner) {}
    BRZ_DECLARE_CLASS(gcValEntityTimeSince);
    void CopyFrom(const cBase* other) override;
    // The counter's ticks in seconds; Assign stores the seconds as ticks,
    // truncated toward zero.
    float Evaluate() override;
    void ToScriptText(std::string& text) const override;
    void Assign(float value) override;
};

class gcValEntityHasTimeSince final : public gcEntityEntryValueOf<gcValue> {
public:
    explicit gcValEntityHasTimeSince(cBase* owner = nullptr) : gcEntityEntryValueOf(owner) {}
    BRZ_DECLARE_CLASS(gcValEntityHasTimeSince);
    void CopyFrom(const cBase* other) override;
    float Evaluate() override;
    void ToScriptText(std::string& text) const override;
};

// Whether the template declares an enumeration's variables (or constants).
class gcValEntityHasSlots : public gcEntityValue {
public:
    static constexpr uint32_t kVersion = 1;

    cObjectHandle enumeration;

    explicit gcValEntityHasSlots(cBase* owner) : gcEntityValue(owner) {}

    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11

protected:
    void CopySlotsFrom(const gcValEntityHasSlots& other);
    // T, the prefix, the enumeration's name ("<none>", "[???]" for a handle
    // that is gone or not an enumeration, "( Unnamed )"), "]".
    void AppendSlotsText(std::string& text, const char* prefix) const;
};

class gcValEntityHasVariables final : public gcValEntityHasSlots {
public:
    explicit gcValEntityHasVariables(cBase* owner = nullptr) : gcValEntityHasSlots(owner) {}
    BRZ_DECLARE_CLASS(gcValEntityHasVariables);
    void CopyFrom(const cBase* other) override;
    float Evaluate() override;
    void ToScriptText(std::string& text) const override;
};

class gcValEntityHasConstants final : public gcValEntityHasSlots {
public:
    explicit gcValEntityHasConstants(cBase* owner = nullptr) : gcValEntityHasSlots(owner) {}
    BRZ_DECLARE_CLASS(gcValEntityHasConstants);
    void CopyFrom(const cBase* other) override;
    float Evaluate() override;
    void ToScriptText(std::string& text) const override;
};

// A sound's volume offset, its pitch offset in semitones or its frequency
// multiplier. The sound is missing unless the entity is active (with its
// parents) and the index names one of its sounds: it then reads 0.0 (the
// semitone form -inf) and takes nothing.
class gcValEntitySoundFrequency final : public gcEntityLValue {
public:
    static constexpr uint32_t kVersion = 3;
    static constexpr uint32_t kOldestVersion = 1;

    gcOperand soundIndex{this};  // empty: 0
    bool volumeForm = false;
    bool semitoneForm = true;
    bool markAsSet = true;

    explicit gcValEntitySoundFrequency(cBase* owner = nullptr) : gcEntityLValue(owner) {}
    BRZ_DECLARE_CLASS(gcValEntitySoundFrequency);
    BRZ_ENTITY_VALUE_SLOTS;
    void Assign(float value) override;  // 27

private:
    // The entity and the sound index when the sound exists; null otherwise.
    gcEntity* FindSound(gcEntity* entity, int32_t& index);
};
