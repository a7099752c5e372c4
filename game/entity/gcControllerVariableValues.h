#pragma once
// Values over the numbered variables of the controllers that move an entity:
// its movement state through its current controller, the biped, flying and
// rigid-body controllers, and the partial-body and look-at controllers. A
// variable number compares unsigned; one outside a class's table, and
// anything missing on the way, reads 0.0 and takes no write.
#include "cCore/cNameKey.h"
#include "game/data/gcDesiredEnumerationEntry.h"
#include "game/entity/gcEntityValue.h"

#include <cstdint>
#include <string>

class cChunkWriter;
class gcNodeChunk;

// An entity l-value with one variable number after its target (and, in the
// partial forms, an entry naming the partial controller before it).
class gcControllerVariable : public gcEntityLValue {
public:
    uint32_t variable;

    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12

protected:
    gcControllerVariable(cBase* owner, uint32_t version, uint32_t oldestVersion, uint32_t defaultVariable,
                         gcDesiredEnumerationEntry* entry = nullptr)
        : gcEntityLValue(owner),
          variable(defaultVariable),
          version(version),
          oldestVersion(oldestVersion),
          entry(entry) {}

    // What follows the variable number in the chunk.
    virtual void WriteTail(cChunkWriter&) const {}
    virtual void ReadTail(gcNodeChunk&) {}
    // T, in the partial forms "[", the entry's text and "]", then prefix,
    // "???" (the word of every number) and suffix.
    void AppendVariableText(std::string& text, const char* prefix, const char* suffix) const;

private:
    const uint32_t version;
    const uint32_t oldestVersion;
    gcDesiredEnumerationEntry* const entry;  // a member of the derived class
};

class gcValEntityControllerVariable final : public gcControllerVariable {
public:
    static constexpr uint32_t kVersion = 2;

    explicit gcValEntityControllerVariable(cBase* owner = nullptr) : gcControllerVariable(owner, kVersion, kVersion, 0) {}
    BRZ_DECLARE_CLASS(gcValEntityControllerVariable);
    float Evaluate() override;                               // 13
    void ToScriptText(std::string& text) const override;     // 24
    void Assign(float value) override;                       // 27
};

class gcValBipedControllerVariable final : public gcControllerVariable {
public:
    static constexpr uint32_t kVersion = 1;

    explicit gcValBipedControllerVariable(cBase* owner = nullptr) : gcControllerVariable(owner, kVersion, kVersion, 6) {}
    BRZ_DECLARE_CLASS(gcValBipedControllerVariable);
    float Evaluate() override;
    void ToScriptText(std::string& text) const override;
    void Assign(float value) override;
};

// Read only where this machine controls the entity; never written.
class gcValFlyingControllerVariable final : public gcControllerVariable {
public:
    static constexpr uint32_t kVersion = 1;

    explicit gcValFlyingControllerVariable(cBase* owner = nullptr) : gcControllerVariable(owner, kVersion, kVersion, 0) {}
    BRZ_DECLARE_CLASS(gcValFlyingControllerVariable);
    float Evaluate() override;
    void ToScriptText(std::string& text) const override;
    void Assign(float) override {}
};

class gcValRigidBodyControllerVariable final : public gcControllerVariable {
public:
    static constexpr uint32_t kVersion = 2;  // version 1 has no part name

    cNameKey part;  // the part, or for variable 6 the named list's entry

    explicit gcValRigidBodyControllerVariable(cBase* owner = nullptr) : gcControllerVariable(owner, kVersion, 1, 3) {}
    BRZ_DECLARE_CLASS(gcValRigidBodyControllerVariable);
    void CopyFrom(const cBase* other) override;
    float Evaluate() override;
    void ToScriptText(std::string& text) const override;
    void Assign(float value) override;

private:
    void WriteTail(cChunkWriter& chunk) const override;
    void ReadTail(gcNodeChunk& chunk) override;
};

class gcValEntityPartialControllerVariable final : public gcControllerVariable {
public:
    static constexpr uint32_t kVersion = 1;

    gcDesiredEnumerationEntry controller{this};  // the partial-body controller's name

    explicit gcValEntityPartialControllerVariable(cBase* owner = nullptr)
        : gcControllerVariable(owner, kVersion, kVersion, 0, &controller) {}
    BRZ_DECLARE_CLASS(gcValEntityPartialControllerVariable);
    float Evaluate() override;
    void ToScriptText(std::string& text) const override;
    void Assign(float value) override;
};

// Variables 0 and 1: the look-at record's heading and pitch. The record must
// lie inside the model template's records, for reads and for writes.
class gcValLookAtControllerVariable final : public gcControllerVariable {
public:
    static constexpr uint32_t kVersion = 2;

    gcDesiredEnumerationEntry controller{this};  // the look-at controller's name

    explicit gcValLookAtControllerVariable(cBase* owner = nullptr)
        : gcControllerVariable(owner, kVersion, kVersion, 0, &controller) {}
    BRZ_DECLARE_CLASS(gcValLookAtControllerVariable);
    float Evaluate() override;
    void ToScriptText(std::string& text) const override;
    void Assign(float value) override;
};
