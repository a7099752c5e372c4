#pragma once
// "Lerp"/"Snap" moves: puts an entity at a point, a node of another entity,
// the event's location or a camera, in a frame built from the target's or
// the entity's own angles with offsets along it, optionally over a time, and
// forwards the move to the machine that controls the entity when asked.
#include "cCore/cTransform.h"
#include "game/data/gcDesiredCamera.h"
#include "game/data/gcDesiredEntity.h"
#include "game/data/gcDesiredObjectKinds.h"
#include "game/script/gcAction.h"
#include "game/script/gcNodeRef.h"

#include <cstdint>
#include <string>

class gcEntity;

class gcDoEntityMoveToPoint final : public gcAction {
public:
    static constexpr uint32_t kVersion = 7;
    static constexpr uint32_t kOldestVersion = 5;
    enum Target : uint32_t { kToPoint = 0, kToEntityNode = 1, kToEventLocation = 2, kToCamera = 3 };
    // Values beyond these take the target's angles.
    enum Orientation : uint32_t { kCurrent = 0, kTargetAngles = 1, kFrame = 2 };
    enum Flags : uint32_t { kLerp = 0x1, kLiftZ = 0x2, kKeepOrientation = 0x4, kFixedTarget = 0x8, kLiftAlongUp = 0x10 };

    gcDesiredEntity movedEntity{this};   // "<Initiator>"
    gcDesiredPoint targetPoint{this};
    gcDesiredEntity targetEntity{this};  // "<Initiator>"
    gcDesiredCamera targetCamera{this};
    gcOperand duration{this};
    gcOperand frameAngles[3] = {gcOperand{this}, gcOperand{this}, gcOperand{this}};  // heading, pitch, roll
    gcOperand frameOffset[3] = {gcOperand{this}, gcOperand{this}, gcOperand{this}};  // along rows 0, 1, 2
    gcOperand finalAngles[3] = {gcOperand{this}, gcOperand{this}, gcOperand{this}};
    uint32_t target = kToPoint;
    uint32_t frameOrientation = kTargetAngles;
    uint32_t finalOrientation = kFrame;
    uint32_t moveFlags = 0;
    gcNodeRef targetNode{this};
    bool net = false;

    explicit gcDoEntityMoveToPoint(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoEntityMoveToPoint);
    // Version 7; 6 without the camera, 5 also without the frame roll, the
    // orientations and the final angles.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0 when the entity is missing or attached or the target does not
    // resolve; else 1.0, also when the move is only forwarded or dropped.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24

private:
    // The transform the move ends at, built from the target x.
    void BuildTransform(gcEntity& entity, const cVector3& current, cTransform& x) const;
};
