#pragma once
// The cast statement: casts a ray or sweeps a sphere through the current
// map's collision world from an entity (or one of its nodes), from a camera,
// from a point on the screen, or from an entity or camera straight towards a
// target, and reports the first hit. On a hit it may run the hit surface's
// "OnTouchedCastRay" event, runs its own "OnCollide" event and yields that
// event's result, or the hit distance when the event is empty; 0.0 when
// nothing was hit.
#include "cCore/cArray.h"
#include "cCore/cEntryRef.h"
#include "cCore/cOwnedPtr.h"
#include "cCore/cTransform.h"
#include "game/data/gcDesiredCamera.h"
#include "game/data/gcDesiredEntity.h"
#include "game/data/gcDesiredEnumerationEntry.h"
#include "game/script/gcAction.h"
#include "game/script/gcEvent.h"
#include "game/script/gcNodeRef.h"

#include <cstdint>
#include <string>

class eRoom;
class gcEntity;

class gcDoEntityCastRay final : public gcAction {
public:
    static constexpr uint32_t kVersion = 19;
    static constexpr uint32_t kOldestVersion = 16;
    static constexpr uint32_t kEventStringSize = 256;
    enum Origin : uint32_t {
        kFromEntity = 1,
        kFromCamera = 2,
        kEntityTowards = 3,
        kCameraTowards = 4,
        kScreenPoint = 5,
    };

    gcNodeRef casterNode{this};
    gcNodeRef towardsNode{this};
    gcEvent onCollide{this, "OnCollide"};
    gcDesiredEntity casterEntity{this};  // "<Initiator>"
    gcDesiredCamera casterCamera{this};  // mode 0 on "<Initiator>"
    uint32_t origin = kFromEntity;
    gcOperand maxDistance{this};
    gcOperand headingOffset{this};
    gcOperand pitchOffset{this};
    cOwnedPtr towards{this};      // any gcDesiredObject
    cOwnedPtr eventParams{this};  // gcDesiredEventParams
    // Each element an object selector: kind, first relation, second relation, object.
    cArray<cFlaggedRef> exclusions;
    gcOperand offsetX{this};  // with offsetY the screen position for kScreenPoint
    gcOperand offsetY{this};
    gcOperand offsetZ{this};
    gcOperand targetOffsetX{this};
    gcOperand targetOffsetY{this};
    gcOperand targetOffsetZ{this};
    uint32_t collisionMask = 0xFFFFFFFFu;
    bool notifySurface = false;
    bool stopAtFirstHit = false;
    bool includeFlaggedSurfaces = false;
    gcDesiredEnumerationEntry surfaceEntry{this};
    gcOperand sphereRadius{this};  // above 0: a sphere sweep
    gcOperand slides{this};
    bool contactPoint = false;

    explicit gcDoEntityCastRay(cBase* owner = nullptr);

    BRZ_DECLARE_CLASS(gcDoEntityCastRay);
    // Version 19; 16 and 17 read without the sphere operands, 18 without
    // IncludeFlaggedSurfaces.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24

    // The cast's start, unit direction and length (negative: no limit), the
    // room hint and the caster entity of the origin; false when a caster,
    // camera or target does not resolve or the origin is unknown.
    struct CastSetUp {
        cVector3 start;
        cVector3 direction;
        float length = 0.0f;
        eRoom* room = nullptr;
        gcEntity* caster = nullptr;
    };
    bool SetUpCast(CastSetUp& cast);

private:
    bool FindTargetPoint(cVector3& out);
    bool IsSphere() const;
};
