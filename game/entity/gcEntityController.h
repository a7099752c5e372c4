#pragma once
// Entity controllers: what drives an entity each frame, and their shared
// templates. The base runs the entity's two script state machines; concrete
// controllers move the entity. Partial controllers run beside the current
// controller, each with a state machine of its own. Main thread only.
#include "cCore/cBase.h"
#include "cCore/cEntryRef.h"
#include "cCore/cNamed.h"
#include "cCore/cObjectArray.h"
#include "cCore/cObjectHandle.h"
#include "game/data/gcStateMachineInstance.h"
#include "game/flow/gcSyncContext.h"

#include <cstdint>

class cBitStream;
class eDynamicModelTemplate;
class ePath;
class gcEntity;
class gcEntityAnimationConfig;
class gcEntityAnimationConfigSet;
class gcEntityAttack;
struct eAnimationLayer;
class gcStatementList;
struct cTransform;

// The shared description of a controller; owned by the entity template.
class gcEntityControllerTemplate : public cBase {
public:
    static constexpr uint32_t kVersion = 6;
    static constexpr uint32_t kSweepsTriggers = 0x1;  // the entity fires triggers when it moves

    cObjectArray animationSets{this};  // gcEntityAnimationConfigSet
    cObjectHandle stateMachines[2];
    uint32_t templateFlags = 0;  // not stored
    cObjectArray attackSets{this};
    float facingFactors[3] = {0.85f, 0.85f, 0.85f};  // yaw, pitch, roll
    float steeringFactors[2] = {0.85f, 0.85f};       // yaw, pitch
    float speedSmoothing = 0.0f;

    explicit gcEntityControllerTemplate(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(gcEntityControllerTemplate);
    // The sets, both machines, the attack sets and the factors.
    void Write(cObjectStream& stream) const override;                          // 4
    // Version 6 only.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // Every animation set and attack set.
    void Initialise(cMemPool* pool, uint32_t flag) override;                   // 6
    // The name of machine 1 when that handle is set, else of machine 0.
    void GetDisplayName(char* buffer) const override;                          // 7
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override = 0;  // 12
    // The type record of the controller class the template makes.
    virtual cType* GetControllerType() const = 0;    // 13

    // The index of the set whose enumeration is this one, or -1.
    int32_t FindAnimationSetIndex(const cObjectHandle& enumeration) const;
    int32_t FindAttackSetIndex(const cObjectHandle& enumeration) const;
    gcEntityAnimationConfigSet* GetAnimationSet(int32_t index) const;
    // The configuration at the entry's index in the set of its enumeration,
    // when the enumeration holds the entry; null otherwise.
    gcEntityAnimationConfig* FindAnimationConfig(const cEntryRef& entry) const;
    // The same for the attack sets.
    gcEntityAttack* FindAttack(const cEntryRef& entry) const;

protected:
    // The fields this base holds, for the kinds' CopyFrom.
    void CopyTemplateFrom(const gcEntityControllerTemplate& source);
    // A kind's chunk: version 1 around this base's chunk.
    void WriteKindChunk(cObjectStream& stream) const;
    bool ReadKindChunk(cObjectStream& stream, cMemPool* pool, const char* className);
};

// The element at the entry's index (its low 16 bits) in the set of sets
// (animation or attack sets) keyed by the entry's enumeration, when that
// enumeration holds the entry; null otherwise.
cBase* FindSetElement(const cObjectArray& sets, const cEntryRef& entry);

// An animation time as 16 bits, compact, with the stream's checksum suspended around it.
void WriteTimeOutsideChecksum(cBitStream& stream, int32_t time);

class gcEntityController : public cNamed {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint8_t kAfterPhysics = 0x1;  // PostPhysics runs after the physics step

    gcEntityControllerTemplate* controllerTemplate = nullptr;  // shared, not owned
    uint8_t controllerFlags = 0;
    uint8_t animationStartCount = 0;  // non-looping starts on a local entity; low 3 bits replicated
    gcStateMachineInstance stateMachines[2];
    gcEntityAnimationConfig* currentConfig = nullptr;
    gcEntityAnimationConfig* pendingConfig = nullptr;
    int32_t pendingStartOffset = 0;  // ticks
    void* attackState = nullptr;     // owned; made and run through the attack-state calls
    gcSyncRecord replicationRecord;
    float speedScale = 1.0f;       // smoothed copy of the movement state's
    uint32_t navigationTicks = 0;  // since the navigation location was last resolved afresh
    bool movementClampLogged = false;  // not stored: the clamp's one line was written

    // The owner is the entity.
    explicit gcEntityController(cBase* owner = nullptr) : cNamed(owner) {}

    BRZ_DECLARE_CLASS(gcEntityController);
    // An empty chunk of version 1 around the name.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // Sets both machines up with the template's, from the entity's saved
    // states when this is the entity's wanted controller; takes the
    // entity's facing as its target angles and the template's facing
    // factors; keeps an attack state only while the template lists attack sets.
    void Initialise(cMemPool* pool, uint32_t flag) override;  // 6
    ~gcEntityController() override;                          // 9: frees the attack state
    // Drops a configuration among the objects released; clears the attack
    // state when it refers to one of them.
    void ClearReferences(cMemPool* pool, uint32_t mask) override;  // 10
    void CopyFrom(const cBase* other) override = 0;           // 12
    // Smooths the speed scale; ticks machine 1, then machine 0, with the
    // entity as initiator where it is controlled here; the navigation ticks grow.
    virtual void Update(int32_t ticks);                       // 14
    virtual void Move(int32_t ticks) = 0;                     // 15
    virtual void PostPhysics(int32_t ticks);                  // 16: nothing
    // The controller's block: in the full walks whether it is active, with
    // force its machines, the attack state, the current configuration with
    // its start count and time, with force the pending one, the time scale
    // and the facing factors that differ from the template's. Reset: the
    // record forgets the slot.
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
    // The target angles become the new facing, the attack's hit points are
    // placed anew, the navigation location is found again where the entity
    // navigates (reset, with entry 18, when that fails), and the network
    // target becomes the new position.
    virtual void OnTransformSet(const cTransform& transform, bool teleport);  // 24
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

    // Pulls the position's height 15 % of the way to the path's height at
    // the follower (with the model's ground offset when the path uses it),
    // while a path is followed.
    void FollowPathHeight(cVector3& position) const;
    // Root motion of this frame's scaled ticks, steered toward the movement
    // state's steering angles (in the model's axes with kModelAxes), scaled
    // by the speed scale, added to the entity's transform; the facing
    // smoothed, or turned by the root rotation with kRootRotation. Facing,
    // when given, takes the angles.
    void ApplyFreeRootMotion(int32_t ticks, cTransform& transform, cVector3* facing);

    // This frame's facing: per angle the difference to the target, wrapped
    // once when beyond 180, kept by the movement state's facing factor; the
    // target itself within 1e-5 or when the entity has no current controller.
    // Once per call, whatever the ticks.
    void SmoothFacing(cVector3& angles, int32_t ticks) const;
    // The same from the current angles given.
    void SmoothFacingFrom(const cVector3& current, cVector3& angles) const;

    // Makes config pending with the start offset (unless it is pending
    // already) after clearing the attack state when asked. The ticks left:
    // the animation's length less the lead time and the offset, at least 0;
    // -600 for a looping animation.
    int32_t PlayAnimationConfig(gcEntityAnimationConfig* config, int32_t startOffset, bool resetAttack);
    // The movement step: advances the configurations, pushes a new current
    // one on the model and runs its events.
    void MoveStep(int32_t ticks);
    // Ends, replaces and starts configurations for one layer (the top model
    // layer or a partial slot's): true when the current one stays.
    static bool StepAnimationConfig(gcEntity& entity, int32_t ticks, gcEntityAnimationConfig*& current,
                                    gcEntityAnimationConfig*& pending, const eAnimationLayer* layer,
                                    void* attackState, gcStateMachineInstance* instances, int32_t instanceCount);

    gcEntity* GetEntity() const;
    bool IsCurrent() const;
    bool RunsAfterPhysics() const { return (controllerFlags & kAfterPhysics) != 0; }

    // How a configuration travels: a custom animation's object, a place in
    // the template's animation sets (at most 32 sets of 64), the current
    // attack's, or none (three 0 bits), which is also how one that cannot
    // be named travels. Reading gives null for a place out of range.
    void WriteAnimationRef(cBitStream& stream, const gcEntityAnimationConfig* config) const;
    gcEntityAnimationConfig* ReadAnimationRef(cBitStream& stream, bool* ok) const;
    // The same over any animation sets (null: none) and attack state; owner names the line.
    static void WriteAnimationRef(cBitStream& stream, const cObjectArray* animationSets, const void* attackState,
                                  const gcEntityAnimationConfig* config, const char* owner);
    static gcEntityAnimationConfig* ReadAnimationRef(cBitStream& stream, const cObjectArray* animationSets,
                                                     const void* attackState, bool* ok);

protected:
    // The base fields a kind's CopyFrom takes, in order; not the attack state.
    void CopyControllerFrom(const gcEntityController& source);
    // A kind's chunk: version 1 around this base's chunk.
    void WriteKindChunk(cObjectStream& stream) const;
    bool ReadKindChunk(cObjectStream& stream, cMemPool* pool, const char* className);

private:
    void WriteStateBlock(gcSyncContext& context);
    void ReadStateBlock(gcSyncContext& context);
};

// (ax - bx)^2 + (ay - by)^2: the planar distance the navigation tests use.
float DistanceSquared2D(const cVector3& a, const cVector3& b);

// The shared description of a partial controller.
class gcPartialEntityControllerTemplate : public cBase {
public:
    static constexpr uint32_t kVersion = 2;

    cEntryRef name;  // the enumeration entry scripts address it by
    cObjectHandle stateMachine;

    explicit gcPartialEntityControllerTemplate(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(gcPartialEntityControllerTemplate);
    // The entry (its container, then the key) and the machine.
    void Write(cObjectStream& stream) const override;                          // 4
    // Version 2 only; the key is marked as stored keys are.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override = 0;  // 12
    virtual cType* GetControllerType() const = 0;    // 13

protected:
    void CopyPartialFrom(const gcPartialEntityControllerTemplate& source);
};

class gcPartialEntityController : public cBase {
public:
    static constexpr uint16_t kInactive = 0x1;
    static constexpr uint16_t kNotStarted = 0x2;
    // The machine's internal entries of activation.
    static constexpr int32_t kFirstActivationEntry = 4, kActivatedEntry = 10, kDeactivatedEntry = 11;

    gcPartialEntityControllerTemplate* controllerTemplate = nullptr;
    gcStateMachineInstance stateMachine;
    uint16_t partialFlags = kInactive | kNotStarted;
    gcSyncRecord replicationRecord;

    explicit gcPartialEntityController(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(gcPartialEntityController);
    // An empty chunk of version 1.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // Flags |= 3; the machine set up with the template's.
    void Initialise(cMemPool* pool, uint32_t flag) override;  // 6
    void CopyFrom(const cBase* other) override;               // 12
    // The machine ticks where the entity is controlled here.
    virtual void Update(int32_t ticks);                       // 13
    virtual void PostUpdate(int32_t ticks);                   // 14: nothing
    virtual int32_t SyncState(gcSyncContext& context);        // 15
    virtual void OnActivated() {}                             // 16
    virtual void OnDeactivated() {}                           // 17

    bool IsInactive() const { return (partialFlags & kInactive) != 0; }
    gcEntity* GetEntity() const;
    // The model template the entity's template names, or null.
    const eDynamicModelTemplate* GetModelTemplate() const;
    // Activation: the first one sends the machine entry 4, every one entry
    // 10, then slot 16. Deactivation: slot 17, then entry 11. Nothing when
    // the state does not change. Each message has a fresh context and block.
    void SetActive(bool active);
    // The machine's answer with the entity as the context's initiator; 0.0,
    // and nothing delivered, where another machine controls the entity.
    float SendMessage(const cEntryRef& entry, gcEventContext& context, gcEventParams& params);

protected:
    // A kind's chunk: version 1 around this base's chunk.
    void WriteKindChunk(cObjectStream& stream) const;
    bool ReadKindChunk(cObjectStream& stream, cMemPool* pool, const char* className);
};
