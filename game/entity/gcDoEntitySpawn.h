#pragma once
// The "SpawnEntity" statement: makes an entity of a template and puts it at
// the event's location, at a point, on a node of another entity or launched
// from one; it may turn it towards an aim within limits (with a ballistic
// pitch and an intercept prediction), launch it with a random spread, fade
// it in, leave it active or not and keep it in a temporary object slot.
#include "cCore/cTransform.h"
#include "game/data/gcDesiredEntity.h"
#include "game/data/gcDesiredObjectKinds.h"
#include "game/script/gcAction.h"
#include "game/script/gcNodeRef.h"

#include <cstdint>
#include <string>

class gcEntity;

class gcDoEntitySpawn final : public gcAction {
public:
    static constexpr uint32_t kVersion = 17;
    static constexpr uint32_t kOldestVersion = 15;
    enum Placement : uint32_t { kEventLocation = 0, kPoint = 1, kOnEntity = 2, kFromEntityNode = 3 };
    enum Aim : uint32_t { kAimNone = 0, kAimEntity = 1, kAimPoint = 2, kAimEventLocation = 3 };

    gcDesiredEntityTemplate entityTemplate{this};
    uint32_t placement = kFromEntityNode;
    gcDesiredPoint placementPoint{this};
    gcDesiredEntity placementEntity{this};  // "<Initiator>"
    gcNodeRef placementNode{this};
    gcOperand launchSpeed{this};
    gcDesiredEntity aimEntity{this};  // selector kind 0: names nothing
    gcNodeRef aimNode{this};
    gcOperand maxHeadingChange{this};
    gcOperand maxPitchChange{this};
    bool failOutsideLimits = false;
    bool active = true;
    bool storeResult = false;
    uint32_t resultSlot = 0;  // 0 to 4: TempObject1 to 5; others store nothing
    gcOperand headingSpread{this};
    gcOperand pitchSpread{this};
    uint32_t predictIntercept = 0;
    gcOperand gravityScale{this};
    gcOperand headingOffset{this};
    gcOperand pitchOffset{this};
    gcOperand rollOffset{this};
    uint32_t aim = kAimNone;
    gcDesiredPoint aimPoint{this};
    bool highArc = false;
    bool elevationCorrection = false;
    gcOperand controllerSlot{this};
    gcOperand entityHeading{this};
    gcOperand entityPitch{this};
    gcOperand entityRoll{this};
    gcOperand launchHeading{this};
    gcOperand launchPitch{this};
    gcOperand fadeInSeconds{this};
    gcOperand forwardOffset{this};
    bool liftByBaseHeight = false;

    explicit gcDoEntitySpawn(cBase* owner = nullptr);

    BRZ_DECLARE_CLASS(gcDoEntitySpawn);
    // Version 17; 15 and 16 read without the entity roll and the launch
    // angles, 15 also without the lift.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 1.0 when an entity was made and placed; otherwise none is left behind.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24

    // Places the entity at base (moved along its forward axis), aimed, and
    // launches it; false when the aim does not resolve, a limit fails or the
    // result is not finite.
    bool PlaceAndLaunch(gcEntity* entity, const cTransform& base, const cVector3& sourceVelocity);

private:
    bool Place(gcEntity* entity);
    bool FindAimPoint(const cVector3& start, const cVector3& sourceVelocity, float speed, cVector3& out);
    void StoreInSlot(cBase* object) const;
};
