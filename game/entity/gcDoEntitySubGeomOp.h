#pragma once
// Steering an entity's extra geometry and look-at controllers: an operation
// on the sub-geometry controller at an index (ramp its level, point a
// particle emitter at a point or a node, scale a model, orient it), and
// pointing every look-at controller an entry names at a node or a point, or
// along a node of its own model.
#include "cCore/cNameKey.h"
#include "cCore/cObjectHandle.h"
#include "game/data/gcDesiredEntity.h"
#include "game/data/gcDesiredEnumerationEntry.h"
#include "game/data/gcDesiredObjectKinds.h"
#include "game/script/gcAction.h"

#include <cstdint>
#include <string>

class gcEntity;
class gcSubGeomController;

class gcDoEntitySubGeomOp final : public gcAction {
public:
    static constexpr uint32_t kVersion = 2;
    enum Op : int32_t {
        kLevel = 0,
        kTargetPoint = 1,
        kTargetEntityNode = 2,
        kScaleAll = 3,
        kScaleX = 4,
        kScaleY = 5,
        kScaleZ = 6,
        kHeadingPitch = 7,
        kRoll = 8,
    };

    int32_t op = kLevel;
    gcDesiredEntity entity{this};        // "<Initiator>"
    gcOperand index{this};               // into the entity's sub-geometry controllers
    gcDesiredEntity targetEntity{this};  // "<Initiator>"
    gcDesiredPoint point{this};          // selector kind 7
    cNameKey node;
    gcOperand a{this};
    gcOperand b{this};

    explicit gcDoEntitySubGeomOp(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoEntitySubGeomOp);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0 without a local entity or a controller at the index, else 1.0
    // (also when the operation is not for the controller's class).
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcDoEntitySetGeomCurveTarget final : public gcAction {
public:
    static constexpr uint32_t kVersion = 3;
    enum Target : int32_t { kEntityNode = 0, kPoint = 1 };

    gcDesiredEntity entity{this};        // "<Initiator>"
    int32_t index = 0;                   // into the entity's sub-geometry controllers
    int32_t target = kEntityNode;
    gcDesiredPoint point{this};          // selector kind 7
    gcDesiredEntity targetEntity{this};  // "<Initiator>"
    cNameKey node;

    explicit gcDoEntitySetGeomCurveTarget(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoEntitySetGeomCurveTarget);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0 without a local entity or a curve controller (of exactly that
    // class) at the index, else 1.0.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcDoEntitySetLookAtTarget final : public gcAction {
public:
    static constexpr uint32_t kVersion = 2;
    enum Target : int32_t { kLookAtEntityNode = 0, kLookAtPoint = 1, kAlignToEntityNode = 2 };

    gcDesiredEntity entity{this};               // "<Initiator>"
    gcDesiredEnumerationEntry controller{this};  // names the look-at controllers
    int32_t target = kLookAtEntityNode;
    cObjectHandle point;                         // an ePoint
    gcDesiredEntity targetEntity{this};         // "<Initiator>"
    cNameKey node;

    explicit gcDoEntitySetLookAtTarget(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoEntitySetLookAtTarget);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0 without a local entity, else 1.0. The walk over the matching
    // controllers stops at one whose look slot the model template lacks.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

// The sub-geometry controller of the entity at index; null for an index
// outside the list or an empty slot.
gcSubGeomController* SubGeomControllerAt(const gcEntity& entity, int32_t index);
