#pragma once
// Entity controllers: what drives an entity each frame, and their shared
// templates. The base runs the entity's two script state machines; concrete
// controllers move the entity. Partial controllers run beside the current
// controller, each with a state machine of its own. Main thread only.
#include "cCore/cBase.h"
#include "cCore/cEntryRef.h"
#include "cCore/cNamed.h"
#include "cCore/cObjectHandle.h"
#include "game/data/gcStateMachineInstance.h"
#include "game/flow/gcSyncContext.h"

#include <cstdint>

class cBitStream;
class ePath;
class gcEntity;
class gcStatementList;
struct cTransform;

// The shared description of a controller; owned by the entity template.
class gcEntityControllerTemplate : public cBase {
public:
    static constexpr uint32_t kSweepsTriggers = 0x1;  // the entity fires triggers when it moves

    cObjectHandle stateMachines[2];
    uint32_t templateFlags = 0;  // not stored

    explicit gcEntityControllerTemplate(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(gcEntityControllerTemplate);
    void CopyFrom(const cBase* other) override = 0;  // 12
    // The type record of the controller class the template makes.
    virtual cType* GetControllerType() const = 0;    // 13
};

class gcEntityController : public cNamed {
public:
    static constexpr uint8_t kAfterPhysics = 0x1;  // PostPhysics runs after the physics step

    gcEntityControllerTemplate* controllerTemplate = nullptr;  // shared, not owned
    uint8_t controllerFlags = 0;
    gcStateMachineInstance stateMachines[2];
    gcSyncRecord replicationRecord;
    uint32_t navigationTicks = 0;  // since the navigation location was last resolved afresh
    bool movementClampLogged = false;  // not stored: the clamp's one line was written

    // The owner is the entity.
    explicit gcEntityController(cBase* owner = nullptr) : cNamed(owner) {}

    BRZ_DECLARE_CLASS(gcEntityController);
    // Sets both machines up with the template's, from the entity's saved
    // states when this is the entity's wanted controller.
    void Initialise(cMemPool* pool, uint32_t flag) override;  // 6
    void CopyFrom(const cBase* other) override = 0;           // 12
    // Ticks machine 1, then machine 0, with the entity as initiator; the
    // navigation ticks grow.
    virtual void Update(int32_t ticks);                       // 14
    virtual void Move(int32_t ticks) = 0;                     // 15
    virtual void PostPhysics(int32_t ticks);                  // 16: nothing
    virtual int32_t SyncState(gcSyncContext& context);        // 17
    // The entity's position (14.11 fixed point), its rotation's Euler angles
    // (9.2, compact) and its velocity (12.10, compact); every field clamped
    // to its range first, one line per entity when one had to be.
    // The base form always writes the current rotation.
    virtual void WriteMovement(cBitStream& stream, bool useCurrentRotation);  // 18
    // Reads the same fields, stores the velocity and places the entity
    // keeping it; nothing is applied when the stream runs short.
    virtual void ReadMovement(cBitStream& stream, bool teleport);            // 19
    virtual void OnActivated();                               // 20: entry 10
    virtual void OnDeactivated();                             // 21: entry 11
    virtual void OnSelected();                                // 22: entry 4
    virtual void OnDeselected();                              // 23: entry 5
    virtual void OnTransformSet(const cTransform& transform, bool teleport);  // 24: nothing here
    // Places the entity at transform after its move (a step towards a move
    // target first), derives its velocity over the ticks and keeps its
    // navigation location; nothing in a frame SetTransform moved it, or
    // without ticks.
    void TransformStep(int32_t ticks, cTransform& transform);
    // Brings the navigation location to the entity's position: re-located
    // from its triangle within 1200 navigation ticks, else resolved afresh.
    bool UpdateNavLocation();
    // Starts following path between two fractions of its length (from the
    // point nearest the entity with startAtNearest), facing along it; with
    // teleport the entity is put at the start, stopped. Otherwise a
    // navigating entity with locateNavigation takes the start as its
    // navigation destination. The arrival event is kept, not owned, when it
    // holds statements. Nothing for a path without nodes.
    void FollowPath(ePath* path, float startFraction, float endFraction, bool startAtNearest, bool teleport,
                    bool useGroundOffset, bool locateNavigation, bool noArrival, gcStatementList* arrivalEvent);
    // One step along the movement state's path at the entity's speed; on
    // arrival entry 16 goes to the entity and the arrival action runs once.
    // A navigation target within 1.0 (planar) is dropped on the way.
    virtual void PathStep(int32_t ticks);

    // This frame's facing: per angle the difference to the target, wrapped
    // once when beyond 180, kept by the movement state's facing factor; the
    // target itself within 1e-5 or when the entity has no current controller.
    // Once per call, whatever the ticks.
    void SmoothFacing(cVector3& angles, int32_t ticks) const;

    gcEntity* GetEntity() const;
    bool RunsAfterPhysics() const { return (controllerFlags & kAfterPhysics) != 0; }
};

// The shared description of a partial controller.
class gcPartialEntityControllerTemplate : public cBase {
public:
    cEntryRef name;  // the enumeration entry scripts address it by
    cObjectHandle stateMachine;

    explicit gcPartialEntityControllerTemplate(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(gcPartialEntityControllerTemplate);
    void CopyFrom(const cBase* other) override = 0;  // 12
    virtual cType* GetControllerType() const = 0;    // 13
};

class gcPartialEntityController : public cBase {
public:
    static constexpr uint16_t kInactive = 0x1;
    static constexpr uint16_t kNotStarted = 0x2;

    gcPartialEntityControllerTemplate* controllerTemplate = nullptr;
    gcStateMachineInstance stateMachine;
    uint16_t partialFlags = kInactive | kNotStarted;
    gcSyncRecord replicationRecord;

    explicit gcPartialEntityController(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(gcPartialEntityController);
    // Flags |= 3; the machine set up with the template's.
    void Initialise(cMemPool* pool, uint32_t flag) override;  // 6
    void CopyFrom(const cBase* other) override;               // 12
    virtual void Update(int32_t ticks);                       // 13: the machine ticks
    virtual void PostUpdate(int32_t ticks);                   // 14: nothing
    virtual int32_t SyncState(gcSyncContext& context);        // 15

    bool IsInactive() const { return (partialFlags & kInactive) != 0; }
};
