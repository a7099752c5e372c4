#pragma once
// Geometry wakes: the track a moving geometry leaves on the surface below
// it. Each update a short ray probes down from the origin; hits become the
// points of the current wake line, lifted off the surface, older points
// widen as the geometry moves on, and lines no longer extended shrink by one
// point per update. Each line draws as one strip in world space. Main thread only.
#include "cCore/cArray.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cVector3.h"
#include "engine/geometry/eDynamicGeom.h"
#include "engine/geometry/eEffectGeomTemplate.h"

#include <cstdint>

class eMaterial;
class eCollisionQuery;

struct eGeomWakeParameters {
    int32_t lines = 10;          // L
    cObjectHandle material;      // a geometry material of the dynamic buffer
    int32_t pointsPerLine = 20;  // M; M + 1 point slots
    int32_t pointsPerMove = 2;   // k, the points one moving update lays
    float width = 0.25f;
    float fadeFraction = 0.5f;  // part of a line from its new end at full alpha
    float textureLength = 0.5f;
    float spreadRate = 12.0f;  // widening per second and unit moved
    float probeHeight = 0.1f;
    float probeLength = 0.2f;
    uint32_t collisionMask = 0xFFFFFFFFu;
};

class eGeomWakeTemplate : public eEffectGeomTemplate<eGeomWakeParameters> {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr int32_t kMaxStoredCount = 65536;  // lines, points per line

    explicit eGeomWakeTemplate(cBase* owner = nullptr) : eEffectGeomTemplate(owner, 1000.0f) {}

    BRZ_DECLARE_CLASS(eGeomWakeTemplate);
    void Write(cObjectStream& stream) const override;                         // 4
    // Versions 1 and 2; version 1 keeps the spread rate as it is. A failed
    // read keeps the parameters as they were.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    cType* GetInstanceType() const override;                                  // 19

    eMaterial* GetMaterial() const;
    // M at least 1 and k within 1..M at use; the stored values are kept.
    int32_t PointsInUse() const { return pointsPerLine > 1 ? pointsPerLine : 1; }
    int32_t PointsPerMoveInUse() const;
};

struct alignas(16) eGeomWakePoint {
    cVector3 across;  // normal x along
    cVector3 along;   // unit(normal x the geometry's right row)
    cVector3 normal;
    cVector3 position;  // the hit lifted 0.02 along the normal
    float v;
    float width;
};

struct eGeomWakeLine {
    int32_t count = 0;  // points drawn, 0 the newest
    cArray<eGeomWakePoint> points;  // M + 1
};

class eGeomWake : public eDynamicGeom {
public:
    static constexpr float kLift = 0.02f;
    static constexpr float kLineStartV = -4.0f;
    static constexpr float kLongestStep = 4.0f;
    static constexpr int32_t kMaxPoints = 1 << 20;  // lines x point slots one wake may hold

    int32_t activeLine = -1;
    cArray<eGeomWakeLine> lines;
    cVector3 lastPosition{0.0f, 0.0f, 0.0f, 0.0f};
    bool firstUpdate = true;

    explicit eGeomWake(cBase* owner = nullptr) : eDynamicGeom(owner) {}

    BRZ_DECLARE_CLASS(eGeomWake);
    void Initialise(cMemPool* pool, uint32_t flag) override;  // 6
    void CopyFrom(const cBase* other) override;               // 12
    void Submit(const eSubmitArgs& args) override;            // 18
    void Draw(const void* item) override;                     // 19
    void Update(int32_t ticks) override;                      // 25

    eGeomWakeTemplate* GetTemplate() const;

private:
    // The probe from start + (0, 0, probe height) down the up row.
    bool Probe(const eGeomWakeTemplate& t, const cVector3& start, eCollisionQuery& query);
};

void RegisterWakeClasses();
