/*
 * Runs the frame for the listed entities and takes them through each stage of their lives, from
 * first start to deletion. A pass updates logic, moves, steps physics, animates and finally
 * prunes, and each stage finishes its walk of the list before the next begins, except that
 * entities not waiting for physics animate right after moving. Attached entities are driven by
 * their parent, which calls the same step on its children. The list, the Listed flag and the
 * NeedsPostSimulate flag tie the stages together, so the list and the flag must change together.
 */
#include "game/entity/gcEntityPass.h"

#include "cCore/cFloatConvert.h"
#include "cCore/cGroup.h"
#include "engine/audio_input/eSound.h"
#include "engine/geometry/eDynamicGeom.h"
#include "engine/physics/ePhysicsWorld.h"
#include "engine/world/eVolume.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityConfigs.h"
#include "game/entity/gcEntityController.h"
#include "game/entity/gcEntitySeams.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/entity/gcSubGeomController.h"
#include "game/flow/gcPlayer.h"
#include "game/script/gcScriptGlobals.h"

#include <cmath>

namespace {
gcActiveEntityList activeList;
bool passBusy = false;

// Gives null for an index past the end or an object of another class. The entity's geoms and
// sounds are matched to the template's configs by index, so callers test for null where the two
// arrays disagree.
template <class Config>
const Config* ConfigAt(const cObjectArray& configs, uint32_t index) {
    return index < configs.GetCount() ? Config::Cast(configs.GetElement(index)) : nullptr;
}
}  // namespace

gcActiveEntityList& ActiveEntities() {
    return activeList;
}

bool IsEntityPassBusy() {
    return passBusy;
}

// When the list is full the flag stays clear, so a later call can still list the entity.
void AppendActiveEntity(gcEntity* entity) {
    if ((entity->entityFlags & entityflags::Listed) != 0 || activeList.count >= kActiveEntityCapacity) return;
    entity->entityFlags |= entityflags::Listed;
    activeList.entities[activeList.count++] = entity;
}

void RemoveFromActiveList(gcEntity* entity) {
    if ((entity->entityFlags & entityflags::Listed) == 0) return;
    for (int32_t i = 0; i < activeList.count; ++i) {
        if (activeList.entities[i] != entity) continue;
        // The last entity fills the gap, which is quick but does not keep the order. With A, B, C,
        // removing A leaves C, B and a null in the third slot.
        activeList.entities[i] = activeList.entities[--activeList.count];
        activeList.entities[activeList.count] = nullptr;
        break;
    }
    entity->entityFlags &= ~entityflags::Listed;
}

// The index must be the entity's own slot, as it is not checked. The entity is off the list before
// LeaveWorld sends its trigger events. After the call the pointer may be dead, so callers must not
// use it again.
void RemoveEntity(gcEntity* entity, int32_t index) {
    if (entity->IsDestroyed()) entity->Detach(true, false);
    activeList.entities[index] = activeList.entities[--activeList.count];
    activeList.entities[activeList.count] = nullptr;
    entity->entityFlags &= ~entityflags::Listed;
    entity->LeaveWorld();
    // Both bits are needed for deletion: an entity that was not spawned, or is merely inactive,
    // leaves the list but stays in memory. So does one that is still attached to a parent.
    const uint32_t deletable = entityflags::Spawned | entityflags::Destroyed;
    if ((entity->entityFlags & deletable) != deletable || entity->parent != nullptr) return;
    const gcEntityNetworkCalls& network = EntitySeams().network;
    // The destroy message goes out before the deletion, while the entity can still be read. The
    // masked comparison asks for RoleReplicated set and LocalCinematic clear at once.
    if ((NetworkSessionFlags & 0x1) != 0 && (NetworkSessionFlags & 0x8) == 0 &&
        (entity->entityFlags & (entityflags::RoleReplicated | entityflags::LocalCinematic)) ==
            entityflags::RoleReplicated &&
        entity->IsLocallyControlled() && network.sendEntityDestroy != nullptr) {
        network.sendEntityDestroy(entity, 2);
    }
    DeleteInReleaseScope(entity);
}

void PruneInactiveEntities() {
    for (int32_t i = 0; i < activeList.count;) {
        gcEntity* entity = activeList.entities[i];
        if (!entity->IsActive()) {
            RemoveEntity(entity, i);  // the last entity now stands at i
        } else {
            ++i;
        }
    }
}

// The count is read anew on each turn of the loops, so an entity appended during a walk is still
// reached by it. Attached entities are passed over here, since their parent's step calls theirs.
void UpdateEntityWorld(int32_t ticks) {
    if (ticks <= 0) return;
    passBusy = true;
    for (int32_t i = 0; i < activeList.count; ++i) {
        gcEntity* entity = activeList.entities[i];
        if (entity->IsActive() && entity->parent == nullptr) entity->Update(ticks);
    }
    for (int32_t i = 0; i < activeList.count; ++i) {
        gcEntity* entity = activeList.entities[i];
        // Started is set in Update, so an entity listed too late for the first loop waits for the
        // next pass before it moves or animates.
        if (!entity->HasStarted() || entity->parent != nullptr) continue;
        entity->PreSimulate(ticks);
        const gcEntityController* controller = entity->GetCurrentController();
        // A controller that runs after physics needs the result of the world step, so its
        // animation is left to the loop after that step.
        if (controller == nullptr || !controller->RunsAfterPhysics()) entity->PostSimulate(ticks);
    }
    if (ePhysicsWorld* world = GetPhysicsWorld()) world->Step(ticks);
    for (int32_t i = 0; i < activeList.count; ++i) {
        gcEntity* entity = activeList.entities[i];
        if (!entity->HasStarted() || entity->parent != nullptr) continue;
        gcEntityController* controller = entity->GetCurrentController();
        if (controller == nullptr || !controller->RunsAfterPhysics()) continue;
        controller->PostPhysics(ticks);
        entity->PostSimulate(ticks);
    }
    // Update sets NeedsPostSimulate and PostSimulate clears it, so this finds entities that ran
    // their logic but were missed above. Attached ones are not excluded here, for instance one
    // whose parent did not reach it.
    for (int32_t i = 0; i < activeList.count; ++i) {
        gcEntity* entity = activeList.entities[i];
        if (entity->HasStarted() && (entity->entityFlags & entityflags::NeedsPostSimulate) != 0) {
            entity->PostSimulate(ticks);
        }
    }
    if (activeList.count > 0) PruneInactiveEntities();
    passBusy = false;
}

void RelinkEntitiesToRegion(eVolume* region, bool loading) {
    if (region == nullptr) return;
    const int32_t mode = loading ? gcEntity::kTriggersArrive : gcEntity::kTriggersLeave;
    for (int32_t i = 0; i < activeList.count; ++i) {
        gcEntity* entity = activeList.entities[i];
        if (!entity->IsActive()) continue;
        const cVector3 at = entity->GetTransform().translation;
        // Start and end are the same point, so the test concerns the entity's place and not a
        // movement.
        entity->UpdateTriggers(at, at, mode, region);
        // A trigger event placed or removed the volume again: the rest no longer applies.
        if (((region->flags & eVolume::kActive) != 0) != loading) return;
    }
}

// ---- The per-entity steps ----

int32_t gcEntity::OwnTicks(int32_t ticks) const {
    if (movementState == nullptr) return ticks;
    const float scale = movementState->timeScale;
    // A scale that is not a number or negative runs nothing (a bare
    // conversion would give 0x80000000).
    if (!std::isfinite(scale) || scale < 0.0f) return 0;
    const double scaled = static_cast<double>(scale) * ticks;
    // Clamped because converting a double beyond the range of int32_t is undefined.
    return scaled >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(scaled);
}

void gcEntity::Update(int32_t ticks) {
    const gcEntityTemplate* source = GetTemplate();
    const int32_t own = OwnTicks(ticks);
    // The switch is applied before anything uses the controller, and it may leave the entity
    // inactive, hence the test that follows.
    ApplyControllerSwitch();
    if (!IsActive()) return;
    const gcEntityNetworkCalls& network = EntitySeams().network;
    if ((NetworkSessionFlags & 0x1) != 0 && (NetworkSessionFlags & 0x8) == 0 &&
        (entityFlags & entityflags::LocalCinematic) == 0 && IsLocallyControlled() &&
        networkOwner == (network.localPlayerNumber != nullptr ? network.localPlayerNumber() : 0)) {
        if (networkOwner > 0 && (entityFlags & entityflags::RoleReplicated) != 0 && player < 0 && parent == nullptr) {
            AssignControl(0, network.serverConnection != nullptr ? network.serverConnection() : 0);
        } else if ((entityFlags & entityflags::RoleSimulated) != 0 &&
                   (entityFlags & entityflags::SimulatedAnnounced) == 0) {
            // Marked before the call is looked up, so the announcement is tried once even when no
            // network function is installed.
            entityFlags |= entityflags::SimulatedAnnounced;
            if (network.sendUpdateEntityStateSimulated != nullptr) {
                network.sendUpdateEntityStateSimulated(this, true, (entityFlags & entityflags::RoleAnnounced) != 0 ? 2 : 0);
            }
        }
    }
    if ((entityFlags & entityflags::SpawnEventPending) != 0) {
        // Mode 2 offers the event to both state machines. What receives it may deactivate the
        // entity, in which case the rest of the update is skipped and Started stays clear.
        SendInternalEvent(true, 2, kSpawnEntry);
        entityFlags &= ~entityflags::SpawnEventPending;
        if (!IsActive()) return;
    }
    if (!HasStarted()) {
        entityFlags |= entityflags::Started;
        model.SetFlags(geomflags::Active | geomflags::Collidable, 0);
        // Sounds whose start already lies at or before the current age would be missed by the
        // window test below, which looks only at the ticks now being added.
        for (uint32_t i = 0; source != nullptr && i < sounds.GetCount(); ++i) {
            const gcEntitySoundConfig* config = ConfigAt<gcEntitySoundConfig>(source->soundConfigs, i);
            eSound* sound = eSound::Cast(sounds.GetElement(i));
            if (config != nullptr && sound != nullptr && config->start <= age) sound->SetFlags(eSound::kActive, 0);
        }
    }
    entityFlags |= entityflags::NeedsPostSimulate;
    const int32_t oldAge = age;
    age += ticks;
    for (int32_t i = 0; i < timeSince.GetCount(); ++i) {
        for (int32_t j = 0; j < timeSince[i].GetCount(); ++j) timeSince[i][j] += static_cast<uint32_t>(ticks);
    }
    for (uint32_t i = 0; source != nullptr && i < geoms.GetCount(); ++i) {
        const gcEntityGeomConfig* config = ConfigAt<gcEntityGeomConfig>(source->geometryConfigs, i);
        // The window includes the old age and excludes the new one, so no start falls in two
        // updates. Going from age 0 to 33 starts a config at 0 or 32; one at 33 waits for the next
        // update.
        if (config != nullptr && config->start >= oldAge && config->start < age) StartGeom(i);
    }
    for (uint32_t i = 0; source != nullptr && i < sounds.GetCount(); ++i) {
        const gcEntitySoundConfig* config = ConfigAt<gcEntitySoundConfig>(source->soundConfigs, i);
        eSound* sound = eSound::Cast(sounds.GetElement(i));
        if (config != nullptr && sound != nullptr && config->start >= oldAge && config->start < age) {
            sound->SetFlags(eSound::kActive, 0);
        }
    }
    // Controllers get the scaled ticks, while age, fades and the timeSince counters advance by the
    // plain ones.
    if (gcEntityController* controller = GetCurrentController()) controller->Update(own);
    for (uint32_t i = 0; i < partialControllers.GetCount(); ++i) {
        gcPartialEntityController* partial = gcPartialEntityController::Cast(partialControllers.GetElement(i));
        if (partial != nullptr && !partial->IsInactive()) partial->Update(own);
    }
    gcEntity* children[kActiveEntityCapacity];
    const int32_t count = GatherChildren(children);
    for (int32_t i = 0; i < count; ++i) {
        // Tested again for each child because an earlier child's update may have detached or
        // deactivated it. Children receive the unscaled ticks and apply their own time scale.
        if (children[i]->parent == this && children[i]->IsActive()) children[i]->Update(ticks);
    }
    if ((entityFlags & entityflags::FadingOut) != 0) {
        // With a fade of 40 and 33 ticks a step, 7 remains after the first and the second ends the
        // fade at 0. Wanted is cleared only then, so the entity stays wanted until it has faded
        // out.
        fade -= ticks;
        if (fade <= 0) {
            entityFlags &= ~entityflags::FadingOut;
            fade = 0;
            if ((entityFlags & entityflags::Wanted) != 0) {
                entityFlags &= ~entityflags::Wanted;
                UpdateActiveState();
            }
        }
    } else if ((entityFlags & entityflags::FadingIn) != 0) {
        fade += ticks;
        if (fade >= fadeLength) {
            entityFlags &= ~entityflags::FadingIn;
            fade = fadeLength;
        }
    }
}

// Moved is cleared before the controller runs, so after this step it tells of movement since the
// start of this step alone.
void gcEntity::PreSimulate(int32_t ticks) {
    entityFlags &= ~entityflags::Moved;
    if (gcEntityController* controller = GetCurrentController()) controller->Move(ticks);
    gcEntity* children[kActiveEntityCapacity];
    const int32_t count = GatherChildren(children);
    for (int32_t i = 0; i < count; ++i) {
        if (children[i]->parent == this && children[i]->IsActive()) children[i]->PreSimulate(ticks);
    }
}

// Poses the model first, then updates what depends on it. Without a template or before the start
// it returns early and leaves NeedsPostSimulate as it was.
void gcEntity::PostSimulate(int32_t ticks) {
    const gcEntityTemplate* source = GetTemplate();
    if (source == nullptr || !HasStarted()) return;
    entityFlags &= ~entityflags::NeedsPostSimulate;
    gcEntityController* controller = GetCurrentController();
    // The pass calls PostPhysics only for unattached entities, so an attached one hands its
    // transform to the controller here instead.
    if (parent != nullptr && controller != nullptr && controller->RunsAfterPhysics()) {
        controller->OnTransformSet(GetTransform(), true);
    }
    const int32_t own = OwnTicks(ticks);
    const float opacity = GetOpacity();
    model.lodScale = opacity;
    model.Update(own);
    for (uint32_t i = 0; i < geoms.GetCount(); ++i) {
        const gcEntityGeomConfig* config = ConfigAt<gcEntityGeomConfig>(source->geometryConfigs, i);
        eDynamicGeom* geom = eDynamicGeom::Cast(geoms.GetElement(i));
        // The same limit as in Update: a geom whose start equals the age has not been started yet
        // and is left alone.
        if (config == nullptr || geom == nullptr || config->start >= age) continue;
        geom->lodScale = opacity;
        // A sub-geometry controller at the same index takes over the geom's update, so the geom is
        // not advanced twice from here.
        if (gcSubGeomController* driver = gcSubGeomController::Cast(subGeomControllers.GetElement(i))) {
            driver->Update(own);
        } else {
            geom->Update(own);
        }
    }
    for (uint32_t i = 0; i < sounds.GetCount(); ++i) {
        eSound* sound = eSound::Cast(sounds.GetElement(i));
        if (sound == nullptr) continue;
        cTransform matrix;
        // Read after model.Update, so the sound sits at the bone's place in this step's pose.
        model.GetBoneMatrix(sound->boneIndex, matrix);
        sound->position = matrix.translation;
        sound->Update(ticks);
    }
    for (uint32_t i = 0; i < source->rumbleConfigs.GetCount(); ++i) {
        const gcEntityRumbleConfig* config = ConfigAt<gcEntityRumbleConfig>(source->rumbleConfigs, i);
        if (config == nullptr || config->start > age) continue;
        for (int32_t p = 0; p < kPlayerCount; ++p) {
            if (GetPlayer(p).isLocal != 0) gcEntityRumbleConfig::Apply(*this, *config, p);
        }
    }
    if (movementState != nullptr && (movementState->moveFlags & gcMovementState::kFollowsPath) != 0 &&
        controller != nullptr) {
        controller->PathStep(ticks);
    }
    gcEntity* children[kActiveEntityCapacity];
    const int32_t count = GatherChildren(children);
    for (int32_t i = 0; i < count; ++i) {
        if (children[i]->parent == this && children[i]->IsActive()) children[i]->PostSimulate(ticks);
    }
    if (controller != nullptr && controller->attackState != nullptr && EntitySeams().attackState.testHits != nullptr) {
        const eAnimationLayer* top = model.GetAnimationLayers();
        // The shift pair drops the top bit and repeats bit 30 in its place, so 0x7FFFFFFF becomes
        // -1 while small times are unchanged.
        const int32_t time = top != nullptr ? int32_t(top->time << 1) >> 1 : 0;
        EntitySeams().attackState.testHits(controller->attackState, *this, time, own);
    }
    for (uint32_t i = 0; i < partialControllers.GetCount(); ++i) {
        gcPartialEntityController* partial = gcPartialEntityController::Cast(partialControllers.GetElement(i));
        if (partial != nullptr && !partial->IsInactive()) partial->PostUpdate(ticks);
    }
}

// Places a geom by its config's offset and angles and hangs it on the named bone. An index without
// a matching config or geom does nothing.
void gcEntity::StartGeom(uint32_t index) {
    const gcEntityTemplate* source = GetTemplate();
    const gcEntityGeomConfig* config =
        source != nullptr ? ConfigAt<gcEntityGeomConfig>(source->geometryConfigs, index) : nullptr;
    eDynamicGeom* geom = eDynamicGeom::Cast(geoms.GetElement(index));
    if (config == nullptr || geom == nullptr) return;
    const cVector3 angles{config->angles[0], config->angles[1], config->angles[2], 0.0f};
    const cVector3 scale{1.0f, 1.0f, 1.0f, 0.0f};
    const cVector3 offset{config->offset[0], config->offset[1], config->offset[2], 0.0f};
    geom->localMatrix.SetFromEulerScaleTranslation(angles, scale, offset);
    if (eDynamicModel* geomModel = eDynamicModel::Cast(geom)) geomModel->SetSkinByIndex(0, 0, 0, 0);
    const bool thirdList = (source->templateFlags & gcEntityTemplate::kThirdList) != 0;
    // The first argument sets bits and the second clears them, so the flag follows the template
    // whichever way it stood before.
    geom->SetFlags(thirdList ? geomflags::ThirdList : 0, thirdList ? 0 : geomflags::ThirdList);
    model.AttachGeom(geom, model.FindBone(config->bone.text, 0));
}

// Hides the model, silences the sounds and reports the entity as leaving its triggers. It neither
// changes the active list nor deletes anything; callers do that.
void gcEntity::LeaveWorld() {
    model.SetFlags(0, geomflags::Active | geomflags::Collidable);
    if (parent != nullptr) model.Detach();
    for (uint32_t i = 0; i < sounds.GetCount(); ++i) {
        if (eSound* sound = eSound::Cast(sounds.GetElement(i))) sound->SetFlags(0, eSound::kActive);
    }
    // Detaching can leave the transform out of date, and the trigger test below needs the present
    // position.
    if (model.IsDirty()) model.UpdateTransform();
    const cVector3 at = model.worldMatrix.translation;
    UpdateTriggers(at, at, kTriggersLeave);
}

// Deletes the entity at once instead of waiting for the prune. The flags change before
// UpdateActiveState so that it sees the entity as destroyed and unwanted, and the triggers are
// left while the entity still exists. Callers must treat the pointer as gone on return.
void gcEntity::Discard() {
    entityFlags |= entityflags::Destroyed;
    entityFlags &= ~entityflags::Wanted;
    UpdateActiveState();
    Detach(true, false);
    LeaveWorld();
    DeleteInReleaseScope(this);
}
