#pragma once
// The one physics world: created at start-up in "Physics Pool" (handed over
// by start-up), stepped once per frame with the frame's ticks in substeps
// of pair update, forces, warm start, solver, integration and sleeping, and
// destroyed at shutdown. It files the simulated controllers awake or
// asleep, holds the constraint ring, the broad phase and the biped pushes.
// GetPhysicsWorld is null outside that span and when creation failed;
// callers then skip the physics. Calls back into models go through
// ePhysicsModelCalls, which the geometry layer installs. Main thread only;
// a step allocates nothing.
#include "cCore/cObjectHandle.h"
#include "cCore/cTransform.h"
#include "cCore/cVector3.h"
#include "engine/physics/eContactCollector.h"
#include "engine/physics/eContactSolver.h"
#include "engine/physics/ePhysicsBroadPhase.h"

#include <cstdint>

struct cNameKey;
class cBase;
class cMemPool;
class cObject;
class eBipedController;
class eDynamicModel;
class eRoom;
class eScene;
class ePhysicsController;
class ePhysicsStepObject;
class eShape;
class eSimulatedController;
struct eCollisionBody;
template <class T>
class cArray;

// A contact a biped's sweep made with a simulated body.
struct alignas(16) ePushEvent {
    cVector3 point;
    cVector3 direction;
    eCollisionBody* pushing = nullptr;
    eCollisionBody* touched = nullptr;
};

// Limits met while the world ran; the step goes on past each.
struct ePhysicsCounters {
    uint32_t droppedPushes = 0;        // beyond the 64 of a step
    uint32_t pairTreeFull = 0;         // pairs not made for want of a record
    uint32_t droppedRows = 0;          // rows refused by a full row buffer
    uint32_t missingPoints = 0;        // contacts without a contact point
    uint32_t stackOverflows = 0;       // walks cut at their stack's capacity
    uint32_t gatherLimits = 0;         // gathers and lists that left the rest for later
    uint32_t islandLimits = 0;         // islands cut at their list's capacity
    uint32_t rejectedInputs = 0;       // non-finite values given to controllers
};
ePhysicsCounters& GetPhysicsCounters();

// The step stamp: one per program, never 0.
uint16_t GetStepStamp();
void SetStepStamp(uint16_t stamp);

class ePhysicsWorld;
// The bipeds' move at the start of a step, which may queue pushes; none
// until bipeds join the world.
using eBipedStepFunction = void (*)(ePhysicsWorld& world, int32_t ticks, float gravity);
void SetBipedStep(eBipedStepFunction step);

class ePhysicsWorld {
public:
    static constexpr int32_t kPushCapacity = 64;
    static constexpr int32_t kIslandCapacity = 8192;
    static constexpr float kPushTolerance = 0.00001f;

    int32_t substepCount = 2;
    int32_t passLimit = 10;
    int32_t reservedPassCount = 10;  // settable, read by nothing
    eSimulatedController* awakeRing = nullptr;
    eSimulatedController* sleepingRing = nullptr;
    ePhysicsStepObject* constraintRing = nullptr;
    eBipedController* bipedRing = nullptr;  // stepped before the substeps
    float gravity = 9.8f;
    ePhysicsBroadPhase broadPhase;
    uint8_t inStep = 0;
    eContactRowBuffer* rowBuffer = nullptr;  // the current substep's, inside a substep only
    int32_t pushCount = 0;
    ePushEvent pushes[kPushCapacity];
    // What a biped's step may touch; bipeds step one at a time, each clearing it first.
    eContactCollector bipedContacts;

    // Bytes "Physics Pool" is given for the counts: the world and its arrays
    // in this build's sizes, plus slack for alignment.
    static uint64_t ReserveBytes(int32_t nodeCount, int32_t pairCount, int32_t pointCount);
    // Reserves the pool and makes the world from the configuration's counts.
    // True even when no world could be made (one log line; the world is then null).
    static bool Create();
    static void Destroy();

    void Step(int32_t ticks);
    void Substep(float dt);
    void UpdateContactPairs(eContactRowBuffer* rows);
    void ApplyForces(float dt);
    void IntegrateBodies(float dt);
    void UpdateSleeping();
    void ReplaceMovedBodies();
    // One line when the pair tree, the contact-point pool or the row buffer
    // refused anything since the last report, naming each and its count.
    void ReportRefusals();

    void LinkController(eSimulatedController* controller);
    void UnlinkController(eSimulatedController* controller);
    void RefileController(eSimulatedController* controller);
    void LinkStepObject(ePhysicsStepObject* object);
    void LinkBiped(eBipedController* biped);
    void UnlinkBiped(eBipedController* biped);
    void UnlinkStepObject(ePhysicsStepObject* object);
    void QueueContactPush(eCollisionBody* pushing, eCollisionBody* touched, const cVector3& point,
                          const cVector3& direction);

    // The script's physics operations: counts converted to integers, never below 1; gravity its magnitude.
    void SetSubstepCount(float operand);
    void SetSolverPassLimit(float operand);
    void SetReservedPassCount(float operand);
    void SetGravity(float operand);

    // What models ask of the world when they leave it: the bipeds standing
    // on the geometry lose their ground object and part.
    void ClearControllerEntries(const cBase* geometry);
    // The rows of the last substep run.
    const eContactRowBuffer& GetLastRows() const { return rows; }
    // Removes every pair whose static geometry is geometry, a gathering of
    // at most ePhysicsBroadPhase::kGatherCapacity at a time.
    void RemoveStaticModelPairs(const cBase* geometry);

private:
    ePhysicsWorld() = default;
    ~ePhysicsWorld() = default;
    bool GatherIsland(eCollisionBody* seed, int32_t* outCount);

    eContactRowBuffer rows;
    ePhysicsCounters reported;  // the counters at the last report
    eContactPair* sleepSeeds[ePhysicsBroadPhase::kGatherCapacity];
    eCollisionBody* islandBodies[kIslandCapacity];
    eCollisionBody* islandStack[kIslandCapacity];
};

ePhysicsWorld* GetPhysicsWorld();

// Start-up hands over the pool the world lives in (null when it is gone).
void SetPhysicsMemPool(cMemPool* pool);
cMemPool* GetPhysicsMemPool();

// What physics asks of the geometry that holds a body or a static item.
struct ePhysicsModelCalls {
    bool (*hasScene)(const eDynamicModel* model) = nullptr;
    eCollisionBody* (*findBody)(eDynamicModel* model, const cNameKey& name) = nullptr;
    cArray<eCollisionBody>* (*getBodies)(eDynamicModel* model) = nullptr;
    // In a room, its transform brought up to date first.
    bool (*isInRoom)(eDynamicModel* model) = nullptr;
    // Brings a transform that is due up to date.
    void (*updateTransform)(eDynamicModel* model) = nullptr;
    void (*getTransform)(eDynamicModel* model, cTransform* outTransform) = nullptr;
    // The body's driver and its flag bits (null controller: the default owner, bits cleared).
    void (*setBodyOwner)(eDynamicModel* model, eCollisionBody* body, ePhysicsController* controller,
                         uint16_t bits) = nullptr;
    ePhysicsController* (*getDefaultOwner)(eDynamicModel* model) = nullptr;
    // The object that owns the model (the touched object of contact reports).
    cBase* (*getOwningObject)(eDynamicModel* model) = nullptr;
    // Collidable: its bodies' fat boxes are emptied when released.
    bool (*isCollidable)(const eDynamicModel* model) = nullptr;
    // Static items: the geometry's world matrix, serial and surface of a key.
    void (*getGeomWorldMatrix)(cBase* geometry, cTransform* outTransform) = nullptr;
    uint32_t (*getGeomSerial)(const cBase* geometry) = nullptr;
    cObjectHandle (*getGeomSurface)(cBase* geometry, uint32_t key) = nullptr;
    // The same lookup on a dynamic model (a part-group body's cluster surfaces).
    cObjectHandle (*getModelSurface)(eDynamicModel* model, uint32_t key) = nullptr;
    // A mesh's collision shape of the name, or null.
    eShape* (*findMeshShape)(cObject* mesh, const cNameKey& name) = nullptr;
    // A collected dynamic item's body transform (geometry: its model).
    void (*getBodyMatrix)(cBase* geometry, int32_t part, cTransform* outTransform) = nullptr;
    // The geometry a geometry is attached to, or null.
    const cBase* (*getGeomParent)(const cBase* geometry) = nullptr;
    // Bipeds: a geometry as a dynamic model (null for other kinds) and back,
    // a geometry's current controller (null for other kinds), a model's scene and room.
    eDynamicModel* (*asDynamicModel)(cBase* geometry) = nullptr;
    cBase* (*modelAsGeometry)(eDynamicModel* model) = nullptr;
    ePhysicsController* (*getGeomController)(const cBase* geometry) = nullptr;
    void (*getModelPlace)(eDynamicModel* model, eScene** outScene, eRoom** outRoom) = nullptr;
};
void SetPhysicsModelCalls(const ePhysicsModelCalls& calls);
const ePhysicsModelCalls& GetPhysicsModelCalls();
