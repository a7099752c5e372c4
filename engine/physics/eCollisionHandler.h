#pragma once
// Collision handlers: one sphere-like volume (a sphere or a row of up to four)
// moved along a segment (swept) or tested at one place (embedded) against the
// items a cull gathered. The items' shapes report what they touch into the
// handler's contact block; the handler reports the lists to its callback.
// Swept handlers either advance once to the nearest hit (detection) or slide
// along what blocks them. Each sphere-based shape kind owns one handler of
// each kind and reloads it per operation, so a handler is not re-entrant.
// Main thread only.
#include "cCore/cSphere.h"
#include "cCore/cTransform.h"
#include "engine/physics/eExclusion.h"
#include "engine/physics/eShape.h"

#include <cstdint>

struct eContactCollector;
class eSurface;

// One touch: normal from the geometry toward the volume, world point, the
// distance along the sweep (hits) or the depth (overlaps), who was touched
// and, for triangle contacts, the feature and the triangle.
struct alignas(16) eHandlerContact {
    cVector3 normal;
    cVector3 point;
    float value = 0.0f;
    cBase* owner = nullptr;  // the touched geom's owner
    const eSurface* surface = nullptr;
    cBase* geom = nullptr;
    int32_t partIndex = 0;
    uint32_t feature = 0;  // cTriangle feature code; 0 off triangles
    cVector3 triangle[3];
    float planeDistance = 0.0f;
    uint32_t triangleFlags = 0;
};

class eContactBlock;
// Swept handlers call it after each sweep with list 0 and their block, and
// at the end with the sensor list and null; embedded ones with list 1 and the
// block, then the sensor list and null.
using eHandlerContactCallback = void (*)(eContactBlock* block, void* context, eHandlerContact* contacts,
                                         int32_t count);

class eContactBlock {
public:
    static constexpr int32_t kCapacity = 32;
    enum : int32_t { kHits = 0, kOverlaps = 1, kSensors = 2, kKept = 3, kListCount = 4 };

    // The sweep of the current pass (swept handlers).
    cVector3 direction = {0.0f, 0.0f, 0.0f, 0.0f};
    float length = 0.0f;
    cTransform frame;  // the object under test
    eHandlerContact lists[kListCount][kCapacity];
    int32_t counts[kListCount] = {};
    eHandlerContactCallback callback = nullptr;
    void* context = nullptr;
    uint8_t result = 0;  // something blocked or touched the volume
    // How far the swept volume has moved in this run, and how far along it
    // each sensor contact lies, so that contacts of different sweeps compare.
    float travelled = 0.0f;
    float sensorReach[kCapacity] = {};

    eContactBlock() { frame.SetIdentity(); }

    // Takes a shape's contact into list (0 hits, 1 overlaps, 2 sensors,
    // 3 kept hits) by that list's rule; keepAll keeps every hit, not only
    // the nearest.
    void AddContact(int32_t list, const eHandlerContact& contact, bool keepAll);
    // For each blocking hit on a surface without the special flag whose
    // normal's pitch lies in [lowPitch, highPitch] degrees, a copy with the
    // same heading and newPitch; skipFeatures leaves out triangle edges and
    // corners.
    void AddSlopePlanes(float lowPitch, float highPitch, float newPitch, bool skipFeatures);
    void Report(int32_t list, bool withBlock);
};

// Drops from a list of hits the triangle features another contact covers: a
// corner inside another's face, edge or earlier corner, an edge inside
// another's face or an earlier edge, a face repeating an earlier face.
// Returns the new count.
int32_t ContactFeatureFilter(eHandlerContact* contacts, int32_t count);
// The two corners of the edge a feature code names (2, 4 or 8); false for
// other codes.
bool GetTriangleFeatureEdge(const eHandlerContact& contact, cVector3* outA, cVector3* outB);
// Projects v onto the motions the unit normals allow: for several normals a
// complementarity problem solved by pivoting. False, with v zeroed, when
// the solve fails.
bool SolveSlideConstraints(cVector3* v, const eHandlerContact* contacts, int32_t count);

// Exclusions in the room queries' layout: an object, a part (-1 all) and
// whether the object's attached geometry is matched too.
class eCollisionIgnore {
public:
    static constexpr int32_t kMaxExclusions = 4;
    eExclusion exclusions[kMaxExclusions];
    int32_t exclusionCount = 0;

    virtual ~eCollisionIgnore() = default;
    // A fifth is ignored.
    void AddExclusion(const cBase* object, int32_t part, uint8_t descendants);
    bool IsExcluded(const cBase* model, int32_t* outPart) const {
        return IsExcludedByList(exclusions, exclusionCount, model, outPart);
    }
};

class eCollisionHandler : public eCollisionIgnore {
public:
    static constexpr uint32_t kSkipStatic = 0x1, kSkipDynamic = 0x2, kSliding = 0x100;
    static constexpr int32_t kMaxSpheres = 4;

    uint32_t flags = 0;
    const eContactCollector* collector = nullptr;
    eContactBlock block;

    // Where the volume was loaded, the world spheres and their copies in the
    // frame of the object under test.
    cVector3 position = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t sphereCount = 0;
    cSphere spheres[kMaxSpheres];
    cSphere localSpheres[kMaxSpheres];

    virtual uint8_t Run() = 0;                                     // 0
    virtual void CollideItem(const eShapePrimitiveRef& item) = 0;  // 1
    virtual void BeginObject(const cTransform& transform);         // 2

    // What every operation sets before Run: exclusions cleared.
    void Prepare(uint32_t handlerFlags, const eContactCollector* items, eHandlerContactCallback callback,
                 void* context);
    // Asserts the handler is not running (a callback asking for its own kind's handler).
    void CheckIdle() const;

protected:
    // Every static item (new objects begun in their world frame), then every
    // dynamic one not excluded (begun in its body's frame).
    void CollideAll();
    // One sphere at, or the vertical row from at - h Z to at + h Z.
    void LoadSphere(const cVector3& at, float radius);
    void LoadRow(const cVector3& at, float radius, float halfLength);
    bool running = false;
};

class eSweptVolumeCollisionHandler : public eCollisionHandler {
public:
    static constexpr int32_t kMaxSweeps = 9;
    static constexpr int32_t kMaxBlocked = 4;
    static constexpr float kMinFree = 0.001f;

    cVector3 start = {0.0f, 0.0f, 0.0f, 0.0f};
    cVector3 end = {0.0f, 0.0f, 0.0f, 0.0f};
    cVector3 direction = {0.0f, 0.0f, 0.0f, 0.0f};
    float length = 0.0f;
    cVector3 initialDirection = {0.0f, 0.0f, 0.0f, 0.0f};
    eSweepRecord localSweeps[kMaxSpheres];

    uint8_t Run() override;
    void CollideItem(const eShapePrimitiveRef& item) override;
    void BeginObject(const cTransform& transform) override;
    virtual void Translate(const cVector3& delta);  // 3

    // The segment the volume moves along: the volume is moved from where it
    // was loaded to from.
    void SetSegment(const cVector3& from, const cVector3& to);
    float GetFreeDistance() const;
    // Moves by the free distance, or, blocked and sliding, turns the rest of
    // the motion along the blocking contacts; true on progress.
    bool Advance(bool sliding);
    // Blocked twice in a row: the initial motion against both contact sets.
    void KeepPreviousContacts();
    // With a blocking contact at the end, only the sensors no farther along
    // the path than it stay.
    void FilterTouched();
};

class eSweptSphereCollisionHandler : public eSweptVolumeCollisionHandler {
public:
    void Load(const cVector3& at, float radius) { LoadSphere(at, radius); }
};

class eSweptMultiSphereCollisionHandler : public eSweptVolumeCollisionHandler {
public:
    void Load(const cVector3& at, float radius, float halfLength) { LoadRow(at, radius, halfLength); }
};

class eEmbedVolumeCollisionHandler : public eCollisionHandler {
public:
    uint8_t Run() override;
    void CollideItem(const eShapePrimitiveRef& item) override;
    // The sum of normal x depth over the overlaps.
    cVector3 GetPush() const;
};

class eEmbedSphereCollisionHandler : public eEmbedVolumeCollisionHandler {
public:
    void Load(const cVector3& at, float radius) { LoadSphere(at, radius); }
};

class eEmbedMultiSphereCollisionHandler : public eEmbedVolumeCollisionHandler {
public:
    void Load(const cVector3& at, float radius, float halfLength) { LoadRow(at, radius, halfLength); }
};

// A sphere-list hit of a shape other than a mesh or heightmap, in the
// shape's frame: mapped into the world by the handler's frame and taken as
// a hit (kind 0), an overlap (1) or, on a sensor surface, a sensor contact.
void ReportShapeContact(eCollisionHandler* handler, int32_t kind, const cVector3& localPoint,
                        const cVector3& localNormal, float distance, cBase* geom, int32_t partIndex,
                        cBase* owner, const eSurface* surface, bool keepAll);
// The same for a triangle contact; a face hit takes the triangle's normal.
void ReportTriangleContact(eCollisionHandler* handler, int32_t kind, const cVector3& point,
                           const cVector3& normal, float value, cBase* geom, int32_t partIndex, cBase* owner,
                           const eSurface* surface, uint32_t feature, const cTriangle& triangle,
                           bool keepAll);
// The surface the reference's geom gives its surface key, when it resolves.
const eSurface* ResolveReferenceSurface(const eShapePrimitiveRef& reference);

// What a shape's sphere-list slot reports its hits through: the reference's
// surface resolved at the first hit, each hit a ReportShapeContact of the
// kind with the reference's geom, part and the geom's owner.
class eSphereListReport {
public:
    eSphereListReport(eCollisionHandler* handler, const eShapePrimitiveRef& reference, int32_t kind)
        : handler(handler), reference(reference), kind(kind) {}
    void Hit(const cVector3& point, const cVector3& normal, float value);
    bool Any() const { return any; }

private:
    eCollisionHandler* handler;
    const eShapePrimitiveRef& reference;
    int32_t kind;
    const eSurface* surface = nullptr;
    bool any = false;
};

inline cSweep SweepOf(const eSweepRecord& record) {
    return cSweep{record.start, record.end, record.direction, record.length};
}
