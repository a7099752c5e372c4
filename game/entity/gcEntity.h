#pragma once
// The game's actor: a loadable object made from a gcEntityTemplate that owns
// an animated model, its extra geometry, its sounds, its controllers and its
// per-instance script state. Entities live in one global ring; active ones
// are listed for the entity pass (gcEntityPass.h). They hang on one another
// in a hierarchy whose children follow their root. Main thread only.
#include "cCore/cArray.h"
#include "cCore/cEntryRef.h"
#include "cCore/cGroup.h"
#include "cCore/cNameKey.h"
#include "cCore/cObject.h"
#include "cCore/cObjectArray.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cTransform.h"
#include "engine/geometry/eDynamicModel.h"
#include "engine/world/nav/eNavLocation.h"
#include "engine/world/path/ePathLocation.h"
#include "game/flow/gcSyncContext.h"

#include <cstdint>

class cBitStream;
class eScene;
class eSound;
class eVolume;
struct eSoundList;
class gcBipedController;
class gcFlyingController;
class gcEntityAnimationConfig;
class gcEntityController;
class gcEntityTemplate;
class gcPartialEntityController;
class gcStatementList;
struct gcEventContext;
struct gcEventParams;

namespace entityflags {
inline constexpr uint32_t Active = 0x1, Wanted = 0x2, Destroyed = 0x4, Listed = 0x8, SpawnEventPending = 0x10;
inline constexpr uint32_t Moved = 0x20, SwitchPending = 0x40, Spawned = 0x80, FiresTriggers = 0x100;
inline constexpr uint32_t Started = 0x200, FadingIn = 0x400, FadingOut = 0x800, SimulatedAnnounced = 0x1000;
inline constexpr uint32_t RoleReplicated = 0x2000, RoleSimulated = 0x4000, RoleAnnounced = 0x8000;
inline constexpr uint32_t RoleLocal = 0x10000, FullStateReceived = 0x20000, LocalCinematic = 0x40000;
inline constexpr uint32_t NeedsPostSimulate = 0x80000;
inline constexpr uint32_t Roles = 0x1E000;
inline constexpr uint32_t Fading = FadingIn | FadingOut;
}  // namespace entityflags

// The movement record of an entity with controllers. The entity touches the
// fields named here; the rest belong to the controllers.
struct alignas(16) gcMovementState {
    static constexpr uint32_t kFollowsPath = 0x1, kPathUsesGroundOffset = 0x2, kNavigates = 0x4, kMovedSinceNavigation = 0x8;
    static constexpr uint32_t kNavigationTargetLocated = 0x10;
    static constexpr uint32_t kMoveToTarget = 0x20, kFace = 0x40, kMoveToTransform = 0x100;
    static constexpr uint32_t kPathWithoutArrival = 0x200;
    static constexpr uint32_t kScriptFlag = 0x80;  // kept for scripts; nothing else reads it
    static constexpr uint32_t kMoveRequests = kMoveToTarget | kFace | kMoveToTransform;

    cVector3 velocity{0.0f, 0.0f, 0.0f, 0.0f};
    cVector3 networkTarget{0.0f, 0.0f, 0.0f, 0.0f};  // where a peer last placed the entity
    int8_t correctionSteps = 0;                      // 0 to 3
    uint32_t moveFlags = 0;
    int16_t pointIndex = -1;
    int8_t byteIndices[2] = {-1, -1};
    cObjectHandle target;
    cTransform targetTransform = TransformIdentity();
    uint32_t moveParameter = 0;
    gcStatementList* arrivalAction = nullptr;  // not owned here
    float blend = 0.5f;
    cVector3 targetAngles{0.0f, 0.0f, 0.0f, 0.0f};  // yaw, pitch, roll in degrees
    float facingFactors[3] = {0.85f, 0.85f, 0.85f};  // per angle: the share kept per smoothing call
    ePathLocation pathFollower;
    float pathSpeedFactor = 1.0f;  // scales the speed along the path
    eNavLocation navLocation;
    eNavLocation navDestination;
    float steeringYaw = 0.0f;    // degrees: where free root motion heads
    float steeringPitch = 0.0f;
    float speedScale = 1.0f;  // scales the horizontal root motion
    float timeScale = 1.0f;
    float timeScaleFollower = 1.0f;
    cObjectHandle attractor;       // the entity a projectile homes in on
    int16_t attractorPoint = -1;   // its model point; -1 the model's own transform

    void ClearMoveTarget() {
        moveFlags &= ~kMoveRequests;
        pointIndex = -1;
        target = cObjectHandle{};
        moveParameter = 0;
    }
};

class alignas(16) gcEntity : public cObject {
public:
    static constexpr uint32_t kVersion = 15;
    static constexpr int32_t kSyncRecordCount = 8;
    // Internal events the entity sends.
    static constexpr int32_t kPutIntoWorldEntry = 6, kDestroyedEntry = 7, kAttachedEntry = 8, kDetachedEntry = 9;
    static constexpr int32_t kSpawnEntry = 12;

    cObjectHandle entityTemplate;
    cEntryRef savedStates[2];
    cObjectHandle skin;
    uint32_t entityFlags = 0;
    int8_t wantedController = -1;  // -1: the template's default
    uint8_t skinIndex = 0;
    uint8_t skinVariant = 0;
    uint8_t partSet = 0;
    int8_t previousController = -1;
    int8_t currentController = -1;
    int8_t pendingController = -1;
    int8_t player = -1;
    int8_t networkOwner = 0;  // player id of the machine that simulates it (0 the host)
    int16_t bone = -1;        // bone of the parent's model it hangs on
    uint32_t spawnValue = 0;
    int32_t age = 0;
    int32_t fade = 0;
    int32_t fadeLength = 0;
    eDynamicModel model{this};
    cObjectArray geoms{this};
    cObjectArray sounds{this};
    cObjectArray controllers{this};
    cObjectArray partialControllers{this};
    cObjectArray subGeomControllers{this};
    gcMovementState* movementState = nullptr;  // owned
    cArray<cArray<float>> variables;
    cArray<cArray<uint32_t>> timeSince;
    cObjectHandle sourceEntity;
    cArray<cArray<cObjectHandle>> relations;
    cArray<cObjectHandle> relatedObjects;
    cObjectArray messageHandlers{this};
    cArray<float> soundFrequencies;  // per sound: absolute frequency (0x4) and ratio (0x8)
    cArray<float> soundRatios;
    cArray<float> soundVolumeOffsets;     // per sound
    cArray<uint8_t> soundVolumeOffsetOn;  // per sound: the offset is in the volume
    gcEntity* parent = nullptr;
    gcEntity* firstChild = nullptr;
    gcEntity* siblingPrev = nullptr;
    gcEntity* siblingNext = nullptr;
    gcEntity* ringNext = nullptr;
    gcEntity* ringPrev = nullptr;
    gcSyncRecord syncRecords[kSyncRecordCount];

    // A new entity; its owner is the local player id while session flag 8 is set.
    explicit gcEntity(cBase* owner = nullptr);

    BRZ_DECLARE_CLASS(gcEntity);
    void Write(cObjectStream& stream) const override;                          // 4
    // Versions 13 to 15; then the model reads itself and Initialise (pool, 0).
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // Builds the entity's parts from its template.
    void Initialise(cMemPool* pool, uint32_t flag) override;                   // 6
    // Leaves the ring and the active list, deletes every part.
    ~gcEntity() override;                                                      // 9
    void ClearReferences(cMemPool* pool, uint32_t mask) override;              // 10
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // Reads or writes the entity's replicated state through the context, in
    // its nine blocks (gcEntityReplication.cpp); in reset mode its records
    // and its controllers' forget the walk's slot. A network walk skips an
    // entity out of the world; scripts stay off for the walk.
    virtual int32_t SyncState(gcSyncContext& context);                         // 19

    gcEntityTemplate* GetTemplate() const;
    bool IsActive() const { return (entityFlags & entityflags::Active) != 0; }
    bool IsDestroyed() const { return (entityFlags & entityflags::Destroyed) != 0; }
    bool HasStarted() const { return (entityFlags & entityflags::Started) != 0; }

    // Controllers. The controller the index names, when it is a
    // gcEntityController; null for a negative or too large index, a null
    // element or another class.
    gcEntityController* GetCurrentController() const;
    gcEntityController* GetControllerAt(int32_t index) const;
    // At the wanted index, else the template's default when that is -1.
    gcEntityController* GetWantedController() const;
    // The current controller when it is a biped controller, else null.
    gcBipedController* GetBipedController() const;
    // The same for a flying controller.
    gcFlyingController* GetFlyingController() const;
    // While a switch is pending (0x40) to a controller that exists: the
    // current one is deselected, the pending one becomes current and is
    // selected.
    void ApplyControllerSwitch();
    // Makes index the pending controller; the current one again only
    // cancels a pending switch. With applyNow the switch happens at once
    // unless a machine of the current controller is running statements or
    // the entity pass runs; else at the next switch point.
    void SetWantedController(int32_t index, bool applyNow);
    // The first partial controller after after (from the start for null)
    // of the class (gcPartialEntityController for null) whose template's
    // name matches: key 0 matches every entry of its enumeration, (0, 0)
    // nothing.
    gcPartialEntityController* FindPartialController(const cEntryRef& name, const gcPartialEntityController* after,
                                                     const cType* type) const;

    // Lifecycle.
    void InitialiseSpawned(cMemPool* pool, const char* name, int32_t owner);
    // Puts the entity into the world: the ring, the scene and the sound list
    // (nothing when the model has a scene already), the start controller and
    // entry 6.
    void ApplyTemplateState(eScene* scene, eSoundList* soundList);
    void SetActive(bool wanted);
    void UpdateActiveState();
    void Destroy(int32_t fadeTicks);
    void Reinitialise(bool wanted);
    // Out of the world as the pass takes a removed entity out: model and
    // sounds switched off, the model off its parent's, the triggers left.
    void LeaveWorld();
    // An entity made a moment ago and not wanted after all (a spawn whose
    // placement failed): destroyed, detached with its children, out of the
    // world, then deleted in its pool's release scope.
    void Discard();
    void SetFadeOut(int32_t ticks, bool withChildren);
    void SetFadeIn(int32_t ticks, bool withChildren);
    // The opacity the fade gives: 1, or fade / fade length while fading.
    float GetOpacity() const;

    // Placement.
    const cTransform& GetTransform();
    void SetTransform(const cTransform& transform, bool stop);
    void SetMoveTarget(cObject* object, int16_t pointIndex, uint32_t parameter, bool face);
    void SetMoveTransform(const cTransform& transform, uint32_t parameter, bool face);
    // One timed step of the move set by SetMoveTarget or SetMoveTransform
    // (their parameter is the ticks the move takes): the translation goes
    // ticks / remaining of the way and, unless the move keeps the rotation,
    // the yaw likewise while the target angles become the target's. The last
    // step lands on the target; it, or a target gone, ends the move. Ticks
    // of 0 or less change nothing.
    void StepMoveTo(int32_t ticks, cTransform& transform);
    // Stops following a path; a navigating entity keeps navigating from a
    // navigation location found afresh.
    void StopPath();

    // Categories of the template.
    bool HasAnyCategory(int32_t count, const cEntryRef* ids) const;
    bool HasAllCategories(int32_t count, const cEntryRef* ids) const;

    // Sounds. The sound's rate is its frequency over the data's sample rate
    // while 0x4 is set, its ratio while 0x8 is set.
    void PlaySound(int32_t index, cObjectHandle data, float volume, float pitch, int32_t mode, bool perPlayer,
                   int32_t playerIndex);
    void StopSound(int32_t index);
    bool IsSoundReplicated(int32_t index) const;
    // A replicated channel reaches the other machines through the entity's
    // state: only the machine that controls the entity plays it itself.
    bool IsChannelLocalOnly(int32_t index) const { return IsSoundReplicated(index); }
    void SetSoundFrequency(int32_t index, float frequency, bool enable);
    void SetSoundFrequencyRatio(int32_t index, float ratio, bool enable);
    // The sound of an active entity at the index, or null.
    eSound* GetRateSound(int32_t index) { return SoundForRate(index); }
    // A volume offset per sound, added to the sound's volume while its own
    // set flag is on: when the sound plays and when the offset changes.
    void SetSoundVolumeOffset(int32_t index, float offset, bool enable);
    // The stored offset (0 for none), and the part of it the volume holds.
    float GetSoundVolumeOffset(int32_t index) const;
    float AppliedSoundVolumeOffset(int32_t index) const;

    // Trigger modes.
    static constexpr int32_t kTriggersArrive = 1, kTriggersLeave = 2;
    // Moves the entity's presence in the trigger volumes of its scene from
    // one position to another (only with 0x100, where this machine controls
    // it): the triggers left run "OnExit", those entered or stayed in, when
    // enabled, "OnEnter" and "OnInside", each only when its categories are
    // none or shared with the entity, and only while scripts run. With a
    // region, that volume alone is tested.
    void UpdateTriggers(const cVector3& from, const cVector3& to, int32_t mode, eVolume* region = nullptr);

    // Network control.
    bool IsLocallyControlled() const;
    void AssignControl(int32_t owner, uint32_t connection);
    // A message about the entity to the machine that simulates it, through
    // send (connection, channel 2): on the host to the owner's connection
    // (none for owner 0), a role 1/3 entity to every connection; on a
    // client to the server. Never to the excepted connection.
    void SendToOwner(void (*send)(gcEntity* entity, uint32_t connection, int32_t channel, void* context),
                     void* context, uint32_t exceptConnection);

    // Hierarchy.
    void AttachTo(gcEntity* newParent, int16_t atBone, bool activate);
    void Detach(bool withChildren, bool keepControl);
    void InheritFade();
    // At most 200 attached children, gathered before any is visited; the
    // caller checks each still hangs on this entity. Returns the count.
    int32_t GatherChildren(gcEntity** out) const;
    bool IsSelfOrAncestorOf(const gcEntity* other) const;
    // The movement state's velocity, all four components; zero without one.
    void GetVelocity(cVector3& out) const;
    // The world matrix of the named bone of the model. An empty name gives
    // the entity's world matrix and true. A bone the model lacks is looked
    // for, with searchChildren, in the active children hanging on this
    // entity (the first 200 of the ring, in ring order, each searching its
    // own); the first found ends the search. Not found: false and the
    // entity's own world matrix.
    bool FindBoneMatrix(const cNameKey& name, bool searchChildren, cTransform& out);
    // AttachTo at the parent's bone of that name; an empty name takes this
    // entity's template's default attach node; with that empty too, or a
    // bone the parent lacks, at the parent's model itself.
    void AttachToNode(gcEntity* newParent, const cNameKey& name, bool activate);

    // Messages.
    float SendMessage(bool handlersFirst, int32_t mode, const cEntryRef& entry, gcEventContext& context,
                      gcEventParams& params);
    float SendInternalEvent(bool handlersFirst, int32_t mode, int32_t entryIndex, gcEventContext& context,
                            gcEventParams& params);
    // SendInternalEvent with the entity as initiator and four 0 arguments.
    float SendInternalEvent(bool handlersFirst, int32_t mode, int32_t entryIndex);

    // Aiming. The attractor a projectile homes in on: the target (none
    // without one) at its model point of that name (-1, the model's own
    // transform, for an empty name or one the model lacks).
    void SetAttractor(gcEntity* target, const char* pointName);
    // The aim from this entity's point toward where the target's point and
    // a shot of speed meet, both entities' velocities counted; false (aim
    // at the target point) when they never meet.
    bool AimAtEntityPoint(const char* pointName, gcEntity* target, const char* targetPointName, float speed,
                          cVector3& outAim);
    void QueueMessage(bool handlersFirst, int32_t mode, const cEntryRef& entry, const gcEventContext& context,
                      const gcEventParams& params);

    // The per-frame steps (gcEntityPass.cpp).
    void Update(int32_t ticks);
    void PreSimulate(int32_t ticks);
    void PostSimulate(int32_t ticks);
    // Ticks scaled by the movement state's time scale, truncated; 0 for a
    // scale that is negative or not finite.
    int32_t OwnTicks(int32_t ticks) const;
    // The geom of the index placed as its configuration says and attached
    // to the model at the configuration's bone.
    void StartGeom(uint32_t index);

    // Runs the configuration's "OnUpdated", then every timed event the layer
    // passes in ticks: a tick T fires when t0 <= T < t0 + ticks, or, for a
    // looping animation, in the part of the window wrapped past its end.
    // Each fires at most once a call. Only "OnUpdated" without a layer.
    static void RunAnimationEvents(gcEntity& entity, const gcEntityAnimationConfig& config,
                                   const eAnimationLayer* layer, int32_t ticks);

    // Script look-ups.
    bool HasTimeSince(const cObjectHandle& enumeration) const;
    // Script slots (gcEntity_Values.cpp). An entry addresses the slot list of
    // its enumeration (the template's first record of it) at its index; an
    // index past the array that list holds names nothing: reads give 0 and
    // writes do nothing.
    bool HasVariables(const cObjectHandle& enumeration) const;
    bool HasConstants(const cObjectHandle& enumeration) const;
    float GetVariable(const cEntryRef& entry) const;
    void SetVariable(const cEntryRef& entry, float value);
    float GetConstant(const cEntryRef& entry) const;
    int32_t GetTimeSince(const cEntryRef& entry) const;
    void SetTimeSince(const cEntryRef& entry, int32_t ticks);
    // From the point of the bone (the entity's position for an empty name
    // or one the model lacks) to a point, or to another entity's bone point.
    cVector3 GetVectorToPoint(const cNameKey& bone, const cVector3& point);
    cVector3 GetVectorToEntity(const cNameKey& bone, gcEntity& other, const cNameKey& otherBone);
    // The bone's world matrix, the entity's own for a bone not found.
    cTransform GetBoneFrame(const cNameKey& bone);
    bool HasRelation(const cObjectHandle& enumeration) const;
    // The entity's own related object of the entry, else the template's.
    cObject* GetRelationship(int32_t relation, int32_t entry) const;
    // The same for an entry reference: the relation is the template's index
    // of the entry's enumeration; null when the relation or entry is unknown.
    cObject* GetRelationship(const cEntryRef& entry) const;
    // Stores object's handle (0 for null) as the entity's own related object
    // of the entry, leaving the related-objects list as it is. The entry's
    // index, or -1 without a template, a known relation or a valid entry.
    int32_t SetRelationship(const cEntryRef& entry, const cObject* object);
    // The template's related objects of the relation, each replaced by the
    // entity's own where that resolves; 0 when the template has no such relation.
    int32_t GetRelatedObjects(const cObjectHandle& relation, int32_t max, cObject** out) const;
    // The controller of the player that owns the entity or its nearest parent
    // with a player; -1 when none has one.
    int32_t GetControllerIndex() const;

private:
    // The main state and transform blocks of SyncState (gcEntityReplication.cpp).
    void WriteMainState(cBitStream& stream, bool force, bool network);
    bool ReadMainState(cBitStream& stream, bool force, bool network);
    void WriteTransformState(cBitStream& stream, bool force);
    bool ReadTransformState(cBitStream& stream, bool force, bool network);
    // The parent's child ring: joined at its end, left with the first child moving on.
    void JoinParentRing(gcEntity* newParent);
    void LeaveParentRing();
    // The sound at the index of an active entity, its two rate values sized; null otherwise.
    eSound* SoundForRate(int32_t index);
    void LinkIntoRing();
    void UnlinkFromRing();
    void ChooseStartController();
    void RebuildRelatedObjects();
    void ClearParts();
    void RefreshModel();
};

// The entity's SyncState with the context; 0 for no entity.
int32_t ForwardToSlot19(gcSyncContext& context, gcEntity* entity);

// The first entity of the global ring, or null.
gcEntity* GetEntityRingHead();

// Every entity's SyncState in reset mode for the connection slot (0 to 7):
// the next delta write sends that peer everything. Nothing for another slot.
void ResetEntitySyncRecords(int32_t slot);

// Reads an i32 count of handle arrays and the arrays (the entity's and the
// template's relation tables), the inverse of the count and
// cChunkWriter::WriteHandleArrays. A count beyond the chunk fails before
// anything is allocated.
bool ReadHandleArrays(cChunkReader& reader, cArray<cArray<cObjectHandle>>& arrays);

// The group of entities.
class gcEntityGroup final : public cGroupOf<gcEntity> {
public:
    explicit gcEntityGroup(cBase* owner = nullptr) : cGroupOf<gcEntity>(owner) {}
    BRZ_DECLARE_CLASS(gcEntityGroup);
};
