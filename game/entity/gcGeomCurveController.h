#pragma once
// The controller of a curve an entity carries: points the curve at its
// target before advancing it, sets up its collision from the configuration
// and runs "OnCollide" (and the touched surface's "OnTouched") when the
// curve reports a hit. Main thread only.
#include "game/entity/gcSubGeomController.h"

class eGeomCurve;
class gcGeomCurveConfig;

class gcGeomCurveController final : public gcTargetedSubGeomController {
public:
    explicit gcGeomCurveController(cBase* owner = nullptr) : gcTargetedSubGeomController(owner) {}

    BRZ_DECLARE_CLASS(gcGeomCurveController);
    void CopyFrom(const cBase* other) override;  // 12
    // Target, collision set-up, the hit's events, then the base update.
    void Update(int32_t ticks) override;         // 14

    // Mode 0 at the named point of the entity's model, as for every targeted
    // controller (SetPointTarget aims at a point), and the curve is not drawn
    // again until an update has given it the new target.
    void SetTarget(const cObjectHandle& entity, const char* pointName);

    eGeomCurve* GetCurve() const;
    const gcGeomCurveConfig* GetCurveConfig() const;

private:
    void SetUpCollision(eGeomCurve& curve, const gcGeomCurveConfig& config);
    void RunHitEvents(const eGeomCurve& curve, const gcGeomCurveConfig& config);
};
