#pragma once
// The configuration of a curve an entity carries: the base geometry
// configuration, and how the curve collides with the world, what it ignores
// and the event it runs when it hits something. Main thread only.
#include "cCore/cArray.h"
#include "cCore/cEntryRef.h"
#include "cCore/cOwnedPtr.h"
#include "game/entity/gcEntityConfigs.h"
#include "game/script/gcEvent.h"

#include <cstdint>

class gcGeomCurveConfig final : public gcEntityGeomConfig {
public:
    static constexpr uint32_t kVersion = 4;

    uint8_t collide = 0;
    uint32_t collisionMask = 1;
    gcEvent onCollide{this, "OnCollide"};
    cOwnedPtr eventValues{this};  // gcDesiredEventParams, or empty
    int32_t collisionLimit = -1;  // the curve's rays per segment
    uint8_t notifyTouched = 0;    // a hit also runs the touched surface's "OnTouched"
    cEntryRef eventEntry;         // the enumeration entry of the "OnCollide" block
    // Object selectors (kind, first hop, second hop, object) whose entities'
    // top geometries the curve ignores; a new one names the initiator.
    cArray<cFlaggedRef> exclusions;

    explicit gcGeomCurveConfig(cBase* owner = nullptr) : gcEntityGeomConfig(owner) {}

    BRZ_DECLARE_CLASS(gcGeomCurveConfig);
    void Write(cObjectStream& stream) const override;                         // 4
    // Version 4 only. More exclusions than the curve keeps logs one line.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                            // 11
    void CopyFrom(const cBase* other) override;                               // 12
    cType* GetControllerType() const override;                                // 13
};
