#pragma once
// Geometry curves: a camera-facing band from the geometry to a target along
// a uniform cubic B-spline through four control points (origin, two handles,
// end), with wobbling handles, per-draw jitter, a taper, and an optional
// ray-cast trace that ends the band where it hits something. Main thread only.
#include "cCore/cObjectHandle.h"
#include "cCore/cTransform.h"
#include "cCore/cVector3.h"
#include "engine/geometry/eDynamicGeom.h"
#include "engine/geometry/eEffectGeomTemplate.h"

#include <cstdint>

class eMaterial;

struct eGeomCurveParameters {
    cObjectHandle material;
    int32_t samples = 10;  // S, strip samples per spline segment (five segments)
    float width = 0.25f;
    uint8_t textureByLength = 1;  // the texture repeats every texture length units; else that many times
    float textureLength = 1.0f;
    float startHandle = 1.0f;
    float endHandle = 1.0f;
    float jitter = 0.0f;  // per-axis random offset of each drawn sample
    float wobble = 0.0f;  // per-axis random offset of the handles
    int32_t wobblePeriod = 0;  // ticks; 0 no wobble
    uint8_t taper = 0;
    float taperPercent = 0.0f;  // the narrow end's width in percent
    uint32_t taperAtEnd = 1;    // 0: narrow at the origin
};

class eGeomCurveTemplate : public eEffectGeomTemplate<eGeomCurveParameters> {
public:
    static constexpr uint32_t kVersion = 3;
    static constexpr int32_t kMaxStoredSamples = 1024;

    explicit eGeomCurveTemplate(cBase* owner = nullptr) : eEffectGeomTemplate(owner, 1000.0f) {}

    BRZ_DECLARE_CLASS(eGeomCurveTemplate);
    void Write(cObjectStream& stream) const override;                         // 4
    // Versions 1 to 3; a failed read keeps the parameters as they were.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    cType* GetInstanceType() const override;                                  // 19

    eMaterial* GetMaterial() const;
    int32_t SamplesInUse() const { return samples > 1 ? samples : 1; }
};

class eGeomCurve : public eDynamicGeom {
public:
    static constexpr int32_t kSegments = 5;
    static constexpr int32_t kMaxExclusions = 4;
    // Rays per segment beyond this are not cast.
    static constexpr int32_t kMaxCollisionSteps = 1024;

    cTransform target;
    cVector3 controlPoints[4];
    int32_t wobbleTimer = 0;
    cVector3 startWobble, endWobble;
    cVector3 startWobbleStep, endWobbleStep;
    uint8_t collision = 0;
    int32_t collisionSteps = 1;  // rays per spline segment
    uint8_t hit = 0;
    cTransform hitTransform;  // translation the hit point, forward row the hit normal
    cObjectHandle hitObject;       // the object owning what the last trace hit
    cObjectHandle touchedSurface;  // the surface it hit
    uint8_t active = 0;
    uint8_t ready = 0;
    uint32_t collisionMask = 0;
    int32_t exclusionCount = 0;
    cBase* exclusions[kMaxExclusions] = {};

    explicit eGeomCurve(cBase* owner = nullptr);

    BRZ_DECLARE_CLASS(eGeomCurve);
    void Initialise(cMemPool* pool, uint32_t flag) override;  // 6
    void CopyFrom(const cBase* other) override;               // 12
    void Submit(const eSubmitArgs& args) override;            // 18
    void Draw(const void* item) override;                     // 19
    void Update(int32_t ticks) override;                      // 25

    eGeomCurveTemplate* GetTemplate() const;
    void SetTarget(const cTransform& transform);
    // Not active and not ready again: the curve is not drawn until a new
    // target has been given and it has been updated.
    void ResetTarget();
    // At most four objects are kept; a negative count keeps none. The steps
    // are held to 0 .. kMaxCollisionSteps.
    void SetCollision(bool enabled, int32_t steps, int32_t count, cBase* const* objects, uint32_t mask);
    void TraceCollision();
};

void RegisterCurveClasses();
