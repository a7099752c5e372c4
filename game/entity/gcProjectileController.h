#pragma once
// The controller that flies its entity along its velocity: gravity scaled
// per template, a ray or sphere swept along each frame's path, and on a hit
// the surface's "OnTouchedProjectile" and entry 13; it then passes through,
// or bounces with the template's restitution and rests at the contact for
// that frame.
#include "game/entity/gcEntityController.h"

class gcProjectileControllerTemplate;

class gcProjectileController final : public gcEntityController {
public:
    explicit gcProjectileController(cBase* owner = nullptr) : gcEntityController(owner) {}
    BRZ_DECLARE_CLASS(gcProjectileController);
    // Two empty chunks of version 1 around the name.
    void Write(cObjectStream& stream) const override { WriteKindChunk(stream); }
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override {
        return ReadKindChunk(stream, pool, "gcProjectileController");
    }
    void CopyFrom(const cBase* other) override;
    // The movement step; then, without a parent and faster than 0.005, one
    // frame of flight with at most one hit answered, and the pull toward
    // the attractor.
    void Move(int32_t ticks) override;

private:
    void Home(const gcProjectileControllerTemplate& shared, const cVector3& at, float dt, cVector3& u, float& s) const;
};

class gcProjectileControllerTemplate final : public gcEntityControllerTemplate {
public:
    static constexpr uint32_t kVersion = 12;
    static constexpr uint32_t kFacesTravel = 0x1, kIgnoresHits = 0x2, kReaimsAlongFacing = 0x4, kSweepsSphere = 0x1000;

    uint32_t projectileFlags = 0;
    float gravityScale = 0.0f;
    float restitution = 1.0f;
    float homingAcceleration = 0.0f;
    float homingStrength = 0.0f;
    float sphereRadius = 0.0f;
    uint32_t collisionMask = 0xFFFFFFFFu;
    uint8_t queryFlag = 0;  // 0: the query skips sensors

    explicit gcProjectileControllerTemplate(cBase* owner = nullptr) : gcEntityControllerTemplate(owner) {
        templateFlags |= kSweepsTriggers;
    }
    BRZ_DECLARE_CLASS(gcProjectileControllerTemplate);
    // Version 12: the base chunk, the mask, the flags, the five floats, the
    // query flag. Versions 10 (no query flag) and 11 are read. A float that
    // is not finite keeps its default, with one line.
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    cType* GetControllerType() const override { return gcProjectileController::GetStaticType(); }
};
