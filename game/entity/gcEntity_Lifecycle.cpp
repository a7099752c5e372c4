// Spawning, activity, destruction, fades, placement, categories, sounds and
// network control of entities.
#include "game/entity/gcEntity.h"

#include "cCore/cGUID.h"
#include "cCore/cMemPool.h"
#include "cCore/cRandom.h"
#include "engine/audio_input/eSound.h"
#include "engine/audio_input/eSoundData.h"
#include "game/entity/gcEntityConfigs.h"
#include "game/entity/gcEntityController.h"
#include "game/entity/gcEntityLog.h"
#include "game/entity/gcEntityPass.h"
#include "game/entity/gcEntitySeams.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcViewport.h"
#include "game/script/gcScriptGlobals.h"

namespace {
constexpr uint32_t kSessionRuns = 0x1, kReplicationOff = 0x8;

// Without a network hook the local player counts as number 0.
int32_t LocalPlayerNumber() {
    const gcEntityNetworkCalls& network = EntitySeams().network;
    return network.localPlayerNumber != nullptr ? network.localPlayerNumber() : 0;
}

bool IsLocalCinematicMap() {
    const gcMap* map = GetCurrentMap();
    // Both bits must be set; a map with just one of them does not count.
    return map != nullptr && (map->mapFlags & (gcMap::kStreamedCinematicState | gcMap::kCinematicLocal)) ==
                                 (gcMap::kStreamedCinematicState | gcMap::kCinematicLocal);
}

// position x ticks / old length in 64 bits, so long fades cannot overflow;
// an old length of 0 or less gives position 0.
int32_t RescaleFade(int32_t position, int32_t ticks, int32_t oldLength) {
    if (oldLength <= 0) return 0;
    // Position 300 of 600 rescaled to 1200 ticks gives 300 x 1200 / 600 = 600, still halfway.
    const int64_t scaled = static_cast<int64_t>(position) * ticks / oldLength;
    return scaled > INT32_MAX ? INT32_MAX : (scaled < INT32_MIN ? INT32_MIN : static_cast<int32_t>(scaled));
}
}  // namespace

// ---- Spawning ----

gcEntity* gcEntityTemplate::Spawn(const cGUID& id, int32_t controllerIndex, int32_t owner) {
    // Builds an entity in a fixed order: memory, start values, handle, then the world. A full
    // entity list, missing memory or a full handle table gives null, so callers must check the
    // result.
    if (ActiveEntities().count >= kActiveEntityCapacity) return nullptr;
    gcGame* game = GetCurrentGame();
    cMemPool* pool = game != nullptr ? &game->dynamicInstancesPool : nullptr;
    gcEntity* entity = nullptr;
    {
        // instanceBlockId is used as a byte size here. The scope covers construction and
        // InitialiseSpawned and closes before the handle is registered; without a pool its size is
        // 0.
        cBlockAllocation scope(pool, pool != nullptr ? instanceBlockId : 0);
        void* memory = PoolAllocAligned(sizeof(gcEntity), alignof(gcEntity), pool);
        if (memory == nullptr) {
            EntityLog("entity template \"%s\": no room to spawn an entity", name.text);
            return nullptr;
        }
        entity = ::new (memory) gcEntity(pool != nullptr ? pool->ownerFactory : nullptr);
        entity->id = id;
        // A given id is kept. A null one is filled from NewUniqueWord for the local role and from
        // Random for the other roles.
        if (id.IsNull()) {
            const bool local = networkRole == kRoleLocal;
            entity->id.word0 = local ? NewUniqueWord() : Random();
            entity->id.word1 = local ? NewUniqueWord() : Random();
        }
        entity->entityTemplate = GetHandle();
        // Set before InitialiseSpawned so that the choice is in place during initialisation. The
        // index must fit a signed byte; a negative one leaves the member as constructed.
        if (controllerIndex >= 0) entity->wantedController = static_cast<int8_t>(controllerIndex);
        entity->InitialiseSpawned(pool, name.text, owner);
    }
    // Nothing refers to the entity through a handle yet and it is not in the world, so a failure
    // here can simply delete it.
    if (!entity->RegisterHandle()) {
        EntityLog("entity template \"%s\": the handle table is full, spawn dropped", name.text);
        DeleteInReleaseScope(entity);
        return nullptr;
    }
    gcMap* map = GetCurrentMap();
    entity->ApplyTemplateState(map != nullptr ? map->scene : nullptr, map != nullptr ? &map->sounds : nullptr);
    return entity;
}

// Needs entityTemplate set first, as GetTemplate supplies loadSize. A negative owner means the
// local player.
void gcEntity::InitialiseSpawned(cMemPool* pool, const char* baseName, int32_t owner) {
    Initialise(pool, 1);
    SetNumberedName(baseName);
    // Reinitialise refuses entities carrying this mark.
    entityFlags |= entityflags::Spawned;
    networkOwner = static_cast<int8_t>(owner < 0 ? LocalPlayerNumber() : owner);
    if (IsLocalCinematicMap()) entityFlags |= entityflags::LocalCinematic;
    flags |= kLoaded;
    if (const gcEntityTemplate* source = GetTemplate()) loadSize = source->instanceBlockId;
}

void gcEntity::ApplyTemplateState(eScene* scene, eSoundList* soundList) {
    // A model that already has a scene marks an entity already put into the world, so a repeated
    // call does not link it twice.
    if (model.scene != nullptr) return;
    LinkIntoRing();
    model.scene = scene;
    // The dirty bit is set before linking so that the world matrix is worked out again in the new
    // scene.
    model.flags |= geomflags::TransformDirty;
    model.LinkPendingTransform();
    model.OnAddedToScene();
    for (uint32_t i = 0; i < geoms.GetCount(); ++i) {
        eGeom* geom = static_cast<eGeom*>(geoms.GetElement(i));
        // Empty slots are skipped, and so are geometries already in this scene, which would
        // otherwise be added twice.
        if (geom == nullptr || geom->scene == scene) continue;
        geom->scene = scene;
        geom->flags |= geomflags::TransformDirty;
        geom->LinkPendingTransform();
        geom->OnAddedToScene();
    }
    for (uint32_t i = 0; i < sounds.GetCount(); ++i) {
        if (eSound* sound = eSound::Cast(sounds.GetElement(i))) sound->list = soundList;
    }
    // The controller is chosen once model, geometries and sounds are connected, and the event
    // comes last so that its handlers meet a complete entity.
    ChooseStartController();
    SendInternalEvent(true, 2, kPutIntoWorldEntry);
}

// ---- Activity ----

void gcEntity::SetActive(bool wanted) {
    if (wanted && (GetTemplate() == nullptr || IsDestroyed())) return;
    if (((entityFlags & entityflags::Wanted) != 0) == wanted) return;
    entityFlags = wanted ? entityFlags | entityflags::Wanted : entityFlags & ~entityflags::Wanted;
    UpdateActiveState();
}

void gcEntity::RefreshModel() {
    // Two passes at most, so a model that stays dirty cannot hold the loop forever.
    for (int32_t pass = 0; pass < 2 && model.IsDirty(); ++pass) model.UpdateTransform();
}

void gcEntity::UpdateActiveState() {
    // Being active takes both the entity's own wish and an active parent. The wish survives while
    // the parent is off, so the child comes back with it.
    const bool wanted = (entityFlags & entityflags::Wanted) != 0 && (parent == nullptr || parent->IsActive());
    if (wanted == IsActive()) return;
    if (wanted) {
        // The bit is set before the callback and trigger calls below, which therefore see an
        // active entity.
        entityFlags |= entityflags::Active;
        AppendActiveEntity(this);
        // An attached entity is placed on its bone before RefreshModel, so the triggers get its
        // position there and not an old one.
        if (parent != nullptr) {
            model.localMatrix.SetIdentity();
            parent->model.AttachGeom(&model, bone);
            model.SetFlags(0, geomflags::Active | geomflags::Collidable);
        }
        if (gcEntityController* controller = GetCurrentController()) controller->OnActivated();
        RefreshModel();
        const cVector3 at = model.worldMatrix.translation;
        UpdateTriggers(at, at, kTriggersArrive);
    } else {
        // Started goes together with Active, so an entity switched on again has to start anew.
        entityFlags &= ~(entityflags::Active | entityflags::Started);
        if (gcEntityController* controller = GetCurrentController()) controller->OnDeactivated();
    }
    gcEntity* children[kActiveEntityCapacity];
    const int32_t count = GatherChildren(children);
    for (int32_t i = 0; i < count; ++i) {
        // The children's state depends on this one, so the change runs down the tree and stops at
        // a child whose state stays the same.
        if (children[i]->parent == this) children[i]->UpdateActiveState();
    }
}

void gcEntity::Destroy(int32_t fadeTicks) {
    // A second call is let through while a fade still runs, so Destroy(0) can cut short an earlier
    // Destroy(600).
    if (IsDestroyed() && (entityFlags & entityflags::Fading) == 0) return;
    // Set first, since SetActive(true) and SetFadeIn refuse a destroyed entity and so cannot undo
    // what follows.
    entityFlags |= entityflags::Destroyed;
    // Children are left out here because the loop below destroys each of them with the same fade
    // length.
    SetFadeOut(fadeTicks, false);
    SendInternalEvent(true, 2, kDestroyedEntry);
    AppendActiveEntity(this);
    gcEntity* children[kActiveEntityCapacity];
    const int32_t count = GatherChildren(children);
    for (int32_t i = 0; i < count; ++i) {
        if (children[i]->parent == this) children[i]->Destroy(fadeTicks);
    }
    // Without a fade the entity is switched off at once. With one it keeps its wish and stays
    // active while it fades.
    if ((entityFlags & entityflags::Fading) == 0 && (entityFlags & entityflags::Wanted) != 0) {
        entityFlags &= ~entityflags::Wanted;
        UpdateActiveState();
    }
}

// Puts an entity that was not spawned at run time back to its start state. SetActive(true) at the
// end takes effect only if Initialise has cleared the destroyed mark that Destroy sets.
void gcEntity::Reinitialise(bool wanted) {
    if ((entityFlags & entityflags::Spawned) != 0) return;
    Destroy(0);
    Initialise(cMemPool::FindOwner(this), 1);
    ChooseStartController();
    SetActive(wanted);
}

void gcEntity::SetFadeOut(int32_t ticks, bool withChildren) {
    // The position stands for visibility and a fade-out starts at its full length. Interrupting a
    // fade at 300 of 600 with 1200 ticks continues at 600 of 1200, so opacity does not jump from
    // 0.5.
    fade = (entityFlags & entityflags::Fading) != 0 ? RescaleFade(fade, ticks, fadeLength) : ticks;
    fadeLength = ticks;
    // Clears both directions, so fading in and out can never be set together. With 0 ticks neither
    // is set again and GetOpacity returns 1.
    entityFlags &= ~entityflags::Fading;
    if (ticks >= 1) entityFlags |= entityflags::FadingOut;
    if (!withChildren) return;
    gcEntity* children[kActiveEntityCapacity];
    const int32_t count = GatherChildren(children);
    for (int32_t i = 0; i < count; ++i) {
        if (children[i]->parent == this) children[i]->SetFadeOut(ticks, true);
    }
}

void gcEntity::SetFadeIn(int32_t ticks, bool withChildren) {
    if (IsDestroyed()) return;
    // A new fade-in starts invisible at 0, while one that interrupts a running fade carries on
    // from the same share of its length.
    fade = (entityFlags & entityflags::Fading) != 0 ? RescaleFade(fade, ticks, fadeLength) : 0;
    fadeLength = ticks;
    entityFlags &= ~entityflags::Fading;
    if (ticks >= 1) entityFlags |= entityflags::FadingIn;
    if (!withChildren) return;
    gcEntity* children[kActiveEntityCapacity];
    const int32_t count = GatherChildren(children);
    for (int32_t i = 0; i < count; ++i) {
        if (children[i]->parent == this) children[i]->SetFadeIn(ticks, true);
    }
}

float gcEntity::GetOpacity() const {
    // Also keeps a length of 0 out of the division below.
    if ((entityFlags & entityflags::Fading) == 0 || fadeLength <= 0) return 1.0f;
    const float seconds = 1.0f / 600.0f;
    // Ticks are 1/600 second, so 150 of 600 is 0.25 s of 1 s and gives 0.25. The result is not
    // clamped.
    return (static_cast<float>(fade) * seconds) / (static_cast<float>(fadeLength) * seconds);
}

// ---- Placement ----

const cTransform& gcEntity::GetTransform() {
    // The matrix is brought up to date first. The reference is to the model's own matrix, so it
    // changes when the entity moves.
    if (model.IsDirty()) model.UpdateTransform();
    return model.worldMatrix;
}

// Places the entity at once. Triggers are told of leaving at the old position before the matrix
// changes and of arriving at the new one after it, so this order must stay.
void gcEntity::SetTransform(const cTransform& transform, bool stop) {
    entityFlags |= entityflags::Moved;
    // A pending move would otherwise pull the entity away from its new place.
    if (movementState != nullptr) movementState->ClearMoveTarget();
    if (IsActive()) {
        RefreshModel();
        const cVector3 at = model.worldMatrix.translation;
        UpdateTriggers(at, at, kTriggersLeave);
    }
    // A dirty model's world matrix is out of date and says nothing about a difference, so it is
    // set regardless.
    if (model.IsDirty() || TransformDiffers(model.worldMatrix, transform)) model.SetTransform(transform);
    model.UpdateTransformTree();
    if (stop && movementState != nullptr) movementState->velocity = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
    if (IsActive()) {
        RefreshModel();
        const cVector3 at = model.worldMatrix.translation;
        UpdateTriggers(at, at, kTriggersArrive);
    }
    // The controller and the camera come last, when the new transform and the trigger updates are
    // done.
    if (gcEntityController* controller = GetCurrentController()) controller->OnTransformSet(transform, stop);
    ReseatFollowingCamera(this);
}

void gcEntity::SetMoveTarget(cObject* object, int16_t pointIndex, uint32_t parameter, bool face) {
    if (movementState == nullptr) return;
    // Clearing first keeps flags of an earlier move from mixing with the new ones, which are added
    // with OR. Entities without a movement state ignore the call.
    movementState->ClearMoveTarget();
    // The goal is held as a handle, not a pointer, so the movement state does not depend on the
    // object staying alive.
    movementState->target = cObjectHandle::FromObject(object);
    movementState->pointIndex = pointIndex;
    movementState->moveParameter = parameter;
    movementState->moveFlags |= face ? gcMovementState::kMoveToTarget | gcMovementState::kFace
                                     : gcMovementState::kMoveToTarget;
}

void gcEntity::SetMoveTransform(const cTransform& transform, uint32_t parameter, bool face) {
    if (movementState == nullptr) return;
    movementState->ClearMoveTarget();
    movementState->targetTransform = transform;
    movementState->moveParameter = parameter;
    // Marks the goal as a fixed transform, where SetMoveTarget follows an object handle.
    movementState->moveFlags |= gcMovementState::kMoveToTransform | (face ? gcMovementState::kFace : 0u);
}

// ---- Categories ----

bool gcEntity::HasAnyCategory(int32_t count, const cEntryRef* ids) const {
    const gcEntityTemplate* source = GetTemplate();
    // An empty list matches nothing, here and in HasAllCategories.
    if (count <= 0 || source == nullptr) return false;
    for (int32_t i = 0; i < source->categories.GetCount(); ++i) {
        for (int32_t j = 0; j < count; ++j) {
            if (source->categories[i].container == ids[j].container && source->categories[i].key == ids[j].key) {
                return true;
            }
        }
    }
    return false;
}

// Counts the template's categories found in the list and succeeds once the count equals its
// length. For the list A, B and a template with B, C, A the count goes 1, 1, 2.
bool gcEntity::HasAllCategories(int32_t count, const cEntryRef* ids) const {
    const gcEntityTemplate* source = GetTemplate();
    if (count <= 0 || source == nullptr) return false;
    int32_t matched = 0;
    for (int32_t i = 0; i < source->categories.GetCount(); ++i) {
        for (int32_t j = 0; j < count; ++j) {
            if (source->categories[i].container == ids[j].container && source->categories[i].key == ids[j].key) {
                if (++matched == count) return true;
                // Each template category counts once at most. The list must therefore hold no
                // duplicates: A, A against a template with a single A stops at 1 and fails.
                break;
            }
        }
    }
    return false;
}

// ---- Sounds ----

namespace {
eSound* SoundAt(const cObjectArray& sounds, int32_t index) {
    // The sign is tested before the index is turned into an unsigned one.
    if (index < 0 || index >= static_cast<int32_t>(sounds.GetCount())) return nullptr;
    return eSound::Cast(sounds.GetElement(static_cast<uint32_t>(index)));
}

// The sound's rate from the stored frequency or ratio its flags ask for.
void ApplySoundRate(eSound& sound, float frequency, float ratio) {
    // Going by use, kSmoothPitch selects the stored ratio and kSmoothVolume the stored frequency.
    // The ratio wins when both are set, and with neither the rate stays as it is.
    if ((sound.flags & eSound::kSmoothPitch) != 0) {
        sound.rate = ratio;
    } else if ((sound.flags & eSound::kSmoothVolume) != 0) {
        const eSoundData* data = eSoundData::Cast(sound.soundData.Get());
        // A frequency of 22050 on data sampled at 44100 gives rate 0.5. Missing data or a sample
        // rate of 0 leaves the rate alone.
        if (data != nullptr && data->sampleRate > 0) sound.rate = frequency / static_cast<float>(data->sampleRate);
    }
}
}  // namespace

void gcEntity::PlaySound(int32_t index, cObjectHandle data, float volume, float pitch, int32_t mode, bool perPlayer,
                         int32_t playerIndex) {
    eSound* sound = SoundAt(sounds, index);
    // A per-player sound needs a player index from 0 to 3; otherwise the index is ignored and -1
    // is passed on.
    if (sound == nullptr || (perPlayer && (playerIndex < 0 || playerIndex > 3))) return;
    const eSoundData* held = eSoundData::Cast(sound->soundData.Get());
    // Asking again for the loop the slot already holds does not prepare it anew, so the loop is
    // not restarted and the volume and pitch given are ignored.
    const bool sameLooping = sound->soundData == data && held != nullptr && held->looping;
    if (!sameLooping) {
        sound->Prepare(data, volume, pitch, mode, static_cast<int16_t>(perPlayer ? playerIndex : -1));
        // Added right after Prepare and only with it, so repeated requests for the same loop do
        // not pile the offset up.
        sound->volumeScale += AppliedSoundVolumeOffset(index);
    }
    // Before the entity has started, the sound is prepared but not set playing.
    if (HasStarted()) sound->SetFlags(eSound::kActive, 0);
}

void gcEntity::StopSound(int32_t index) {
    eSound* sound = SoundAt(sounds, index);
    if (sound == nullptr || !IsActive()) return;
    sound->SetFlags(0, eSound::kActive);
    // Preparing with an empty handle takes the old data out of the slot, so a later PlaySound of
    // the same loop is not mistaken for one still running.
    sound->Prepare(cObjectHandle{}, 1.0f, 1.0f, 0, -1);
}

bool gcEntity::IsSoundReplicated(int32_t index) const {
    const gcEntityTemplate* source = GetTemplate();
    if (source == nullptr || index < 0 || index >= static_cast<int32_t>(source->soundConfigs.GetCount())) return false;
    // The sound's index doubles as the index of its configuration, so both arrays must keep the
    // same order.
    const gcEntitySoundConfig* config = gcEntitySoundConfig::Cast(source->soundConfigs.GetElement(index));
    return config != nullptr && (config->soundFlags & gcEntitySoundConfig::kReplicated) != 0;
}

// Sizes both rate arrays to the sound count before handing out the sound, so its callers can index
// them. New slots hold frequency 0 and ratio 1. An inactive entity or a failed resize gives null.
eSound* gcEntity::SoundForRate(int32_t index) {
    eSound* sound = SoundAt(sounds, index);
    if (sound == nullptr || !IsActive() || !soundFrequencies.Resize(sounds.GetCount(), 0.0f) ||
        !soundRatios.Resize(sounds.GetCount(), 1.0f)) {
        return nullptr;
    }
    return sound;
}

void gcEntity::SetSoundFrequency(int32_t index, float frequency, bool enable) {
    eSound* sound = SoundForRate(index);
    if (sound == nullptr) return;
    // The value is stored even when enable is false. Switching off clears just the frequency's
    // flag, and a ratio that is still enabled goes on setting the rate.
    soundFrequencies[index] = frequency;
    sound->flags = enable ? sound->flags | eSound::kSmoothVolume : sound->flags & ~eSound::kSmoothVolume;
    ApplySoundRate(*sound, soundFrequencies[index], soundRatios[index]);
}

void gcEntity::SetSoundFrequencyRatio(int32_t index, float ratio, bool enable) {
    eSound* sound = SoundForRate(index);
    if (sound == nullptr) return;
    soundRatios[index] = ratio;
    sound->flags = enable ? sound->flags | eSound::kSmoothPitch : sound->flags & ~eSound::kSmoothPitch;
    // Disabling the ratio lets a frequency that is still enabled take over in this call.
    ApplySoundRate(*sound, soundFrequencies[index], soundRatios[index]);
}

// ---- Network control ----

bool gcEntity::IsLocallyControlled() const {
    if ((NetworkSessionFlags & kSessionRuns) == 0) return true;
    if ((entityFlags & (entityflags::RoleLocal | entityflags::RoleSimulated)) != 0) return true;
    const gcEntityNetworkCalls& network = EntitySeams().network;
    // Owner 0 also counts as local while a local cinematic is active, whatever number the local
    // player has.
    if (networkOwner == 0 && network.isLocalCinematicActive != nullptr && network.isLocalCinematicActive()) return true;
    return networkOwner == LocalPlayerNumber();
}

// Hands the entity and the whole tree below it to one owner, so attached entities do not end up
// controlled by different machines. The owner must fit a signed byte.
void gcEntity::AssignControl(int32_t owner, uint32_t connection) {
    networkOwner = static_cast<int8_t>(owner);
    const gcEntityNetworkCalls& network = EntitySeams().network;
    // The state goes out after the owner is set, so it is sent with the new owner in place. With
    // replication off or no hook the change stays on this machine.
    if ((NetworkSessionFlags & kReplicationOff) == 0 && network.sendUpdateEntityState != nullptr) {
        network.sendUpdateEntityState(this, true, connection, 2);
    }
    gcEntity* children[kActiveEntityCapacity];
    const int32_t count = GatherChildren(children);
    for (int32_t i = 0; i < count; ++i) {
        if (children[i]->parent == this) children[i]->AssignControl(owner, connection);
    }
}
