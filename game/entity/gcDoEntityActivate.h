#pragma once
// The statement that switches entities on and off: one of six operations
// (activate with a fade-in, deactivate with a fade-out, destroy,
// re-initialise, wake or put to sleep the physics) on one entity, or on every
// entity of the map's groups whose group mask shares a bit with the
// statement's mask. Only entities this machine controls are touched.
#include "game/data/gcDesiredEntity.h"
#include "game/script/gcAction.h"

#include <cstdint>
#include <string>

class gcEntity;

class gcDoEntityActivate final : public gcAction {
public:
    static constexpr uint32_t kVersion = 3;
    enum Target : int32_t { kTargetEntity = 0, kTargetMask = 1 };
    enum Op : int32_t { kActivate = 0, kDeactivate, kDestroy, kReinitialise, kWakePhysics, kSleepPhysics };

    gcDesiredEntity entity{this};  // Target 0; "<Initiator>" by default
    uint32_t mask = 0;             // Target 1: group bits; bit n shows as n + 1
    int32_t target = kTargetMask;
    int32_t op = kActivate;
    gcOperand time{this};          // seconds; 0 when empty

    explicit gcDoEntityActivate(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoEntityActivate);
    // Version 3: the base chunk, Entity, Mask, Op, Time in a sub-chunk, Target.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // Target 1: the map's entity group, then its region slots' (0.0 without a
    // map); other targets: the Entity (0.0 without one). 1.0 when it ran.
    float Evaluate() override;                                                 // 13
    // "Entity???( " and the mask's bit numbers, or the Entity's text and
    // ".???("; " over " the time " seconds" for Ops 0 to 2; " )".
    void ToScriptText(std::string& text) const override;                       // 24

    // The operation on one entity, when this machine controls it.
    void Apply(gcEntity& target) const;
};
