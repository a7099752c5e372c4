#pragma once
// The swept-sphere query callers fill on their stack: the head it shares with
// the ray query (mask, up to four excluded objects, skip-sensors flag, the
// hit record), the mode (0 cast, otherwise slide), and the sweep from start
// to end with its radius. The room walk that answers a cast is installed as
// a hook by the collision-query layer; without it no cast hits anything. A
// slide gathers what lies around the sweep through the sphere cull hook and
// slides a swept sphere handler through it. Main thread only.
#include "engine/physics/eCollisionQuery.h"

#include <cstdint>

struct cSphere;
struct eContactCollector;
class eContactBlock;
struct eHandlerContact;

class eSphereQuery : public eQueryHead {
public:
    static constexpr uint32_t kModeCast = 0;
    static constexpr uint32_t kModeSlide = 3;  // the mode the cameras slide with

    uint32_t mode = kModeCast;
    cVector3 start = {0, 0, 0, 0};
    cVector3 end = {0, 0, 0, 0};
    float radius = 0.0f;
    cVector3 startSphere = {0, 0, 0, 0};  // centre, radius in w
    cVector3 direction = {0, 0, 0, 0};    // unit
    float length = 0.0f;

    // False at once for a radius or a length of 0. A cast: the installed
    // walk's answer from the start room, false without one; on a hit the
    // record holds it. A slide: true when anything blocked the sphere; the
    // record holds the last contact reported and, as its point, where the
    // sphere ended.
    [[nodiscard]] bool Cast(eScene* scene, eRoom* startRoom);
    // The slide's contact callback: the first contact of a batch fills the record.
    static void OnContacts(eContactBlock* block, void* context, eHandlerContact* contacts, int32_t count);
};

// Initialises the query for a sweep: the head for the mask (skip-sensors
// set, no exclusions, no hit), the mode, the sweep and its direction and
// length.
void eSphereCast(eSphereQuery& query, const cVector3& start, const cVector3& end, float radius, uint32_t mask,
                 uint32_t mode);

using eSphereCastHook = bool (*)(eSphereQuery& query, eScene* scene, eRoom* startRoom);
void SetSphereCastHook(eSphereCastHook hook);  // null: casts hit nothing

// The sphere cull physics code gathers nearby geometry with: every
// primitive the sphere reaches from the start room hint, under the mask and
// roomqueryflags, the head's exclusions (if any) skipped, into out.
using eSphereCullHook = void (*)(eScene* scene, eRoom* startRoom, const cSphere& sphere, uint32_t mask,
                                 uint32_t flags, const eQueryHead* exclusions, eContactCollector* out);
void SetSphereCullHook(eSphereCullHook hook);  // null: culls gather nothing
// Runs the installed cull; out stays as it is without one.
void CullSphere(eScene* scene, eRoom* startRoom, const cSphere& sphere, uint32_t mask, uint32_t flags,
                const eQueryHead* exclusions, eContactCollector* out);
