#pragma once
// Geometry trails: a band that follows a moving geometry, made of the last N
// places it was in and laid as one triangle strip along a uniform cubic
// B-spline through them, fading towards the old end. Points are in world
// space, newest first. Main thread only.
#include "cCore/cArray.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cVector3.h"
#include "engine/geometry/eDynamicGeom.h"
#include "engine/geometry/eEffectGeomTemplate.h"

#include <cstdint>

class eMaterial;

struct alignas(16) eGeomTrailPoint {
    cVector3 edgeA;
    cVector3 edgeB;
};
static_assert(sizeof(eGeomTrailPoint) == 32);

struct eGeomTrailParameters {
    cObjectHandle material;    // the trail material
    int32_t mode = 0;          // 0 camera-facing band, 1 ribbon along the system's up axis
    int32_t maxPoints = 8;     // N
    int32_t subdivisions = 3;  // S, strip samples per spline segment
    float width = 0.25f;
    float fadeFraction = 0.8f;  // s, the old part of the trail over which alpha falls
    uint8_t texturePerSegment = 1;
    int32_t growTime = 0;  // ticks over which alpha rises after the start; 0 none
};

class eGeomTrailTemplate : public eEffectGeomTemplate<eGeomTrailParameters> {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr int32_t kMaxStoredPoints = 65536;
    static constexpr int32_t kMaxStoredSubdivisions = 1024;

    explicit eGeomTrailTemplate(cBase* owner = nullptr) : eEffectGeomTemplate(owner, 1000.0f) {}

    BRZ_DECLARE_CLASS(eGeomTrailTemplate);
    void Write(cObjectStream& stream) const override;                         // 4
    // Versions 1 and 2; a failed read keeps the parameters as they were.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    cType* GetInstanceType() const override;                                  // 19

    eMaterial* GetMaterial() const;
    // N and S at least 1, s within 0..1: the stored values are kept.
    int32_t PointsInUse() const { return maxPoints > 1 ? maxPoints : 1; }
    int32_t SubdivisionsInUse() const { return subdivisions > 1 ? subdivisions : 1; }
    float FadeFractionInUse() const;
};

class eGeomTrail : public eDynamicGeom {
public:
    static constexpr uint16_t kItemFlags = 0x80;
    static constexpr float kStillTolerance = 1e-5f;

    int32_t count = 0;    // live points, newest first
    int32_t updates = 0;  // since Initialise
    cArray<eGeomTrailPoint> points;  // N + 1 entries
    int32_t time = 0;     // ticks since Initialise

    explicit eGeomTrail(cBase* owner = nullptr) : eDynamicGeom(owner) {}

    BRZ_DECLARE_CLASS(eGeomTrail);
    void Initialise(cMemPool* pool, uint32_t flag) override;  // 6
    void CopyFrom(const cBase* other) override;               // 12
    void Submit(const eSubmitArgs& args) override;            // 18
    void Draw(const void* item) override;                     // 19
    void Update(int32_t ticks) override;                      // 25

    eGeomTrailTemplate* GetTemplate() const;
};

// Submission the dynamic-buffer geometry shares: the visit stamp, no
// overrides, a material that resolves, the LOD fade; then one item of flag
// 0x80 at the camera distance with the fade.
void SubmitDynamicBufferGeom(eDynamicGeom& geom, eMaterial* material, const eSubmitArgs& args);

void RegisterTrailClasses();
