#pragma once
// The game's surface: an engine surface with five events, raised by the code
// that finds a touch of the surface (a biped's contact, a cast ray, an
// attack's sweep, a projectile, a rigid body). The surface itself does
// nothing at run time. Main thread, except reading on the loader thread.
#include "engine/world/eSurface.h"
#include "game/script/gcEvent.h"

#include <cstdint>

class gcSurface final : public eSurface {
public:
    static constexpr uint32_t kVersion = 5;
    static constexpr uint32_t kOldestVersion = 2;

    enum Event : uint32_t { OnTouched, OnTouchedCastRay, OnTouchedAttack, OnTouchedProjectile, OnTouchedRigidBody, EventCount };

    gcEvent events[EventCount] = {
        gcEvent{this, "OnTouched"},           gcEvent{this, "OnTouchedCastRay"},
        gcEvent{this, "OnTouchedAttack"},     gcEvent{this, "OnTouchedProjectile"},
        gcEvent{this, "OnTouchedRigidBody"},
    };

    explicit gcSurface(cBase* owner = nullptr) : eSurface(owner) {}
    ~gcSurface() override;                                                     // 9

    BRZ_DECLARE_CLASS(gcSurface);
    void Write(cObjectStream& stream) const override;                          // 4
    // Versions 2 to 5: "OnTouched" always, "OnTouchedCastRay" from 3, the
    // attack and projectile events from 4, "OnTouchedRigidBody" from 5.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    // The surface's fields, then each event's statements cloned.
    void CopyFrom(const cBase* other) override;                                // 12
};
