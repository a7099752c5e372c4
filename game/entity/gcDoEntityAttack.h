#pragma once
// Begins, chains and ends attacks on an entity's current controller or on
// one of its partial-body controllers: an attack the controller's attack
// sets hold for an entry, or a custom attack named directly. Chaining and
// ending address branch 0 or 1 of the controller's attack record. Begins
// answer the seconds the attack's animation takes.
#include "game/data/gcDesiredEntity.h"
#include "game/data/gcDesiredEnumerationEntry.h"
#include "game/data/gcDesiredObjectKinds.h"
#include "game/script/gcAction.h"

#include <cstdint>
#include <string>

class gcEntityAttack;
class gcPartialEntityController;

// The operands both share, in their stored order up to Op.
class gcEntityAttackStatement : public gcAction {
public:
    static constexpr uint32_t kVersion = 4;
    static constexpr uint32_t kOldestVersion = 3;  // without Custom and CustomAttack
    enum Op : int32_t { kBegin = 0, kChain = 1, kEndChain = 2, kForceBegin = 3 };

    gcDesiredEntity entity{this};  // "<Initiator>"
    int32_t custom = 0;            // 0: Attack through the sets; else CustomAttack
    gcDesiredEnumerationEntry attack{this};
    gcDesiredCustomAttack customAttack{this};
    gcOperand branch{this};  // 0 or 1; 0 when empty
    int32_t op = kBegin;     // others begin like 0

    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11

protected:
    explicit gcEntityAttackStatement(cBase* owner) : gcAction(owner) {}
    void CopyAttackFrom(const gcEntityAttackStatement& source);
    // The branch, or -1 for one that is neither 0 nor 1.
    int32_t EvaluateBranch() const;
    // The stored form: the base chunk, Entity, Branch in a sub-chunk, Attack,
    // Op, the partial form's Controller, then (version 4) Custom and CustomAttack.
    void WriteAttack(cObjectStream& stream, const gcDesiredEnumerationEntry* controller) const;
    bool ReadAttack(cObjectStream& stream, cMemPool* pool, gcDesiredEnumerationEntry* controller);
    // The Op on a controller's record (state null: none): fromSets is the
    // attack its sets hold for Attack (used for Custom 0); a begin first
    // activates activate when given, then plays the attack's animation
    // through play, which answers its ticks. The answer in seconds.
    template <class Play>
    float Apply(void* state, int32_t branchIndex, gcEntityAttack* fromSets, gcPartialEntityController* activate,
                Play play);
    // The Op's label with the attack and branch texts; nothing for other Ops.
    void AppendOpText(std::string& text, bool partialBody) const;
};

class gcDoEntityAttack final : public gcEntityAttackStatement {
public:
    explicit gcDoEntityAttack(cBase* owner = nullptr) : gcEntityAttackStatement(owner) {}

    BRZ_DECLARE_CLASS(gcDoEntityAttack);
    // Version 4: the base chunk, Entity, Branch in a sub-chunk, Attack, Op, Custom, CustomAttack.
    void Write(cObjectStream& stream) const override;                          // 4
    // Versions 3 (no Custom, no CustomAttack) and 4.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    // On the current controller of an entity this machine controls; 0.0
    // without one, for a branch outside 0 and 1 or without an attack.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcDoEntityPartialBodyAttack final : public gcEntityAttackStatement {
public:
    gcDesiredEnumerationEntry controller{this};  // names the partial-body controller; not shown

    explicit gcDoEntityPartialBodyAttack(cBase* owner = nullptr) : gcEntityAttackStatement(owner) {}

    BRZ_DECLARE_CLASS(gcDoEntityPartialBodyAttack);
    // Version 4: as the full-body form with Controller after Op.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // As the full-body form on the first matching partial-body controller,
    // which a begin activates first.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};
