#pragma once
// "AttractTo" and "CancelAttract": records in an entity's move record the
// entity (and node) its movement is drawn to; and the pushes of an entity's
// active physics controller: an impulse or a force along a heading and pitch
// at the event location or a model node, or a linear and angular one.
#include "cCore/cNameKey.h"
#include "game/data/gcDesiredEntity.h"
#include "game/script/gcAction.h"
#include "game/script/gcNodeRef.h"

#include <cstdint>
#include <string>

class gcDoEntitySetAttractor final : public gcAction {
public:
    static constexpr uint32_t kVersion = 1;
    enum Mode : uint32_t { kAttract = 0, kCancel = 1 };

    uint32_t attractMode = kAttract;
    gcDesiredEntity attractedEntity{this};
    gcDesiredEntity attractor{this};
    gcNodeRef attractorNode{this};

    explicit gcDoEntitySetAttractor(cBase* owner = nullptr);

    BRZ_DECLARE_CLASS(gcDoEntitySetAttractor);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0 without an attracted entity this machine controls, else 1.0.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcDoEntityApplyRigidBodyImpulse final : public gcAction {
public:
    static constexpr uint32_t kVersion = 5;
    static constexpr uint32_t kOldestVersion = 4;
    enum Kind : uint32_t { kImpulse = 0 };  // any other value: a force
    enum At : uint32_t { kAtEventLocation = 0, kAtHelper = 1, kLinearAngular = 2 };

    uint32_t applyKind = kImpulse;
    uint32_t applyAt = kAtHelper;
    cNameKey applyNode;
    gcDesiredEntity impulseEntity{this};
    gcOperand heading{this};
    gcOperand pitch{this};
    gcOperand magnitude{this};
    gcOperand angularHeading{this};
    gcOperand angularPitch{this};
    gcOperand angularRate{this};
    gcOperand linearX{this};
    gcOperand linearY{this};
    gcOperand linearZ{this};

    explicit gcDoEntityApplyRigidBodyImpulse(cBase* owner = nullptr);

    BRZ_DECLARE_CLASS(gcDoEntityApplyRigidBodyImpulse);
    void Write(cObjectStream& stream) const override;                          // 4
    // Version 4 leaves the angular and linear operands empty.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0 without a local entity, its current controller, its model's active
    // physics controller or (at the event location) the location; else 1.0.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};
