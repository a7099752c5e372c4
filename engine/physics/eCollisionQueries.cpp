/*
 * Adapts the physics layer's query hooks to the room walks. Each adapter refuses input that is not
 * finite, builds a walk on the stack, gives it the caller's exclusions where there are some and
 * runs it, and the answer lands in the query's hit record or in a contact collector. Installing
 * fills five slots, with SearchFluids going in directly, and removal sets the same five to null.
 */
#include "engine/physics/eCollisionQueries.h"

#include "engine/geometry/eDynamicModel.h"
#include "engine/physics/eFluidSearch.h"
#include "engine/physics/ePhysicsBroadPhase.h"
#include "engine/physics/eRoomQuery.h"
#include "engine/physics/eSimulatedController.h"
#include "engine/physics/eSphereQuery.h"

#include <cmath>

namespace {

constexpr float kUnboundedLength = 1e6f;

bool IsFinite(const cVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A unit direction and a length the walk can use, else false.
bool CheckRay(const cVector3& start, const cVector3& direction, float* length) {
    if (!IsFinite(start) || !IsFinite(direction) || std::isnan(*length) || *length == INFINITY) return false;
    if (direction.LengthSquared() == 0.0f) return false;
    // A length of -1 becomes 1e6, while 0 stays 0 and is refused by the next line.
    if (*length < 0.0f) *length = kUnboundedLength;
    return *length > 0.0f;
}

bool CastRay(eCollisionQuery& query, eScene* scene, eRoom* startRoom, uint32_t flags) {
    float length = query.length;
    if (!CheckRay(query.start, query.direction, &length)) return false;
    // Only a copy is normalised: the walk gets a unit direction, so length is a true distance, and
    // the caller's query keeps its own.
    cVector3 direction = query.direction;
    direction.Normalise();
    eRayCastQuery walk;
    walk.Init(scene, startRoom, query.mask, flags, query.start, direction, length, &query.hit);
    walk.TakeExclusions(query);
    return walk.Run();
}

// The cast mode of sphere queries; slides run in eSphereQuery::Cast.
bool CastSphere(eSphereQuery& query, eScene* scene, eRoom* startRoom) {
    float length = query.length;
    // A radius of 0 is refused as well, not cast as a ray.
    if (!CheckRay(query.start, query.direction, &length) || !std::isfinite(query.radius) || query.radius <= 0.0f) {
        return false;
    }
    cVector3 direction = query.direction;
    direction.Normalise();
    eSphereCastQuery walk;
    walk.Init(scene, startRoom, query.mask, query.skipSensors != 0 ? roomqueryflags::SkipSensors : 0u, query.start,
              direction, length, query.radius, &query.hit);
    walk.TakeExclusions(query);
    return walk.Run();
}

void CullSphereWalk(eScene* scene, eRoom* startRoom, const cSphere& sphere, uint32_t mask, uint32_t flags,
                    const eQueryHead* exclusions, eContactCollector* out) {
    if (!std::isfinite(sphere.x) || !std::isfinite(sphere.y) || !std::isfinite(sphere.z) ||
        !std::isfinite(sphere.radius) || sphere.radius <= 0.0f) {
        return;
    }
    eSphereCullQuery walk;
    walk.Init(scene, startRoom, mask, flags, sphere, out);
    if (exclusions != nullptr) walk.TakeExclusions(*exclusions);
    walk.Run();
}

// The broad phase's search: the static geometry the box reaches.
int32_t CullStatic(eDynamicModel* model, uint32_t mask, const cBox& box, eShapePrimitiveRef* outItems,
                   int32_t capacity) {
    if (model == nullptr || model->scene == nullptr || !IsFinite(box.min) || !IsFinite(box.max)) return 0;
    eContactCollector collector;
    eBoxCullQuery walk;
    // SkipDynamic keeps moving bodies out of the walk, which is why only staticCount is read
    // afterwards.
    walk.Init(model->scene, model->room, mask, roomqueryflags::SkipDynamic, box, &collector);
    walk.Run();
    // The collector can hold more than the caller's array takes: with 40 found and a capacity of
    // 32, the first 32 are copied and 32 is returned.
    const int32_t count = collector.staticCount < capacity ? collector.staticCount : capacity;
    for (int32_t i = 0; i < count; ++i) outItems[i] = collector.items[i];
    return count;
}

}  // namespace

void InstallCollisionQueries() {
    SetRayCastHook(&CastRay);
    SetSphereCastHook(&CastSphere);
    SetSphereCullHook(&CullSphereWalk);
    SetStaticCull(&CullStatic);
    SetFluidSearch(&SearchFluids);
}

void RemoveCollisionQueries() {
    SetRayCastHook(nullptr);
    SetSphereCastHook(nullptr);
    SetSphereCullHook(nullptr);
    SetStaticCull(nullptr);
    SetFluidSearch(nullptr);
}
