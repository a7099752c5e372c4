/*
 * Carries a map or region from loading through activation to removal, and replicates its changing
 * parts. Read fills the groups the derived class supplies through GetGroups; Activate and
 * Deactivate then find them by element class with FindGroupOf and put their members into the world
 * or take them out. The kActive bit keeps either from running twice in a row. Deactivate has the
 * map store the state before anything is destroyed, and Activate prefers that state to the
 * starting one. SyncState writes and reads its blocks in group order, so both sides need the same
 * members in the same order.
 */
#include "game/flow/gcRegionBase.h"

#include "cCore/cBitStream.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeom.h"
#include "engine/video/eScene.h"
#include "engine/world/ePortal.h"
#include "engine/world/eRoomSet.h"
#include "engine/world/eVolume.h"
#include "engine/world/nav/eNavMesh.h"
#include "game/data/gcTrigger.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcGroupSlots.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcRegionSet.h"
#include "game/flow/gcServices.h"
#include "game/flow/gcStaticInstance.h"
#include "game/script/gcTimer.h"

#include <vector>

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(gcRegionBase, cFactory, TypeId::gcRegionBase);

namespace {

constexpr int32_t kBlockInterval = 30;

// The geometry taken into the scene: the scene given when it differs (then
// re-placed with its transform refreshed), active and collidable.
void PutGeomIntoScene(eGeom* geom, eScene* scene) {
    // Geometry that already names this scene skips the placing and only gets its flags. With a
    // null scene it is marked active but placed nowhere.
    if (geom->scene != scene) {
        geom->scene = scene;
        geom->SetFlags(geomflags::TransformDirty, 0);
        geom->LinkPendingTransform();
        if (scene != nullptr) eScene::PlaceGeom(scene, geom);
    }
    // The first argument holds the bits to set, the second those to clear; Deactivate passes these
    // same two bits the other way round.
    geom->SetFlags(geomflags::Active | geomflags::Collidable, 0);
}

// Whether the allocator's own region holds the address; one without a region holds nothing.
bool PoolHolds(cMemPool* pool, const void* address) {
    return pool != nullptr && pool->allocator != nullptr && address != nullptr && pool->allocator->Contains(address);
}

}  // namespace

gcRegionBase::~gcRegionBase() {
    streamedCinematicConfigs.Clear();
}

void gcRegionBase::Write(cObjectStream& stream) const {
    gcRegionBase& self = const_cast<gcRegionBase&>(*this);  // the group list is reached through slot 20
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cFactory::Write(stream);
    // From here on the order is the one Read expects, so any change to it needs a new version and
    // a branch there.
    self.WriteGroups(stream);
    roomSet.Write(chunk);
    worldReference.Write(chunk);
    streamedCinematicConfigs.Write(chunk);
    chunk.End();
}

bool gcRegionBase::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    const uint32_t version = chunk.version;
    if (version < kOldestVersion || version > kVersion) return chunk.SkipUnknownVersion(GetType()->name);
    if (!cFactory::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    Call(FlowServices().cinematics.stopCinematicSlots, this);
    uint32_t count = 0;
    cGroup** groups = GetGroups(&count);
    // Shares its index with groups: each present group gives its class id, and a null group leaves
    // 0. A class without groups has count 0, so the null array is not touched.
    std::vector<uint32_t> types(count, 0);
    for (uint32_t i = 0; i < count; ++i) {
        if (groups[i] != nullptr) types[i] = groups[i]->GetType()->id;
    }
    bool ok = ReadGroupsByClass(types.data(), groups, count, stream, pool, GetType()->name);
    // Both are cleared first because older chunks do not set them all: version 3 sets neither,
    // version 4 only the room set.
    roomSet = {};
    worldReference = {};
    if (version == 3) {
        // Listed objects of an old form: read past.
        const uint32_t listed = chunk.ReadUInt32();
        // The objects must be passed one by one to reach the configurations behind them. IsOk ends
        // the loop when the count is larger than the data.
        for (uint32_t i = 0; i < listed && chunk.IsOk(); ++i) ok = chunk.SkipObject() && ok;
    } else {
        ok = roomSet.Read(chunk, pool) && ok;
        if (version >= 5) ok = worldReference.Read(chunk, pool) && ok;
    }
    const cType* groupKind = gcStreamedCinematicConfigGroup::GetStaticType();
    if (version >= 6) {
        ok = streamedCinematicConfigs.Read(chunk, groupKind) && ok;
    } else {
        // One array of configurations: read into one group named "Main".
        cBase* made = streamedCinematicConfigs.Resize(1) ? CreateInPool<gcStreamedCinematicConfigGroup>(pool, this)
                                                          : nullptr;
        // Null when the list could not grow or no group could be created; the stored array then
        // stays unread and the whole read fails.
        if (auto* main = static_cast<gcStreamedCinematicConfigGroup*>(made)) {
            streamedCinematicConfigs.SetElement(0, main);
            main->SetName("Main");
            ok = main->elements.Read(chunk, main->GetElementKind()) && ok;
        } else {
            ok = false;
        }
    }
    ok = chunk.End() && ok && !stream.IsFailed();
    if (ok) {
        // The reference is stored with the region but used by the room set, so it is handed over
        // once both have been read. After a failed read nothing is passed on.
        if (eRoomSet* set = GetRoomSet()) set->environment = worldReference;
    }
    return ok;
}

// Works on the shared cinematic slots, not on this object: it picks those whose owner lies in the
// given pool. For each, the map first clears its references into the slot's own pool, which may be
// a different one, and then the owner's cinematics are stopped. The owner is copied beforehand
// because the calls may change the slot.
void gcRegionBase::ClearReferences(cMemPool* pool, uint32_t) {
    gcMap* map = GetCurrentMap();
    for (cObject* slot : CinematicSlots) {
        if (slot == nullptr || slot->owner == nullptr || cMemPool::FindOwner(slot->owner) != pool) continue;
        cBase* slotOwner = slot->owner;
        if (map != nullptr) map->ClearReferences(cMemPool::FindOwner(slot), 0);
        Call(FlowServices().cinematics.stopCinematicSlots, slotOwner);
    }
}

void gcRegionBase::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                   void* context2) {
    cFactory::VisitReferences(mask, parent, callback, context, context2);
    const uint32_t marks = mask & cObject::kReferenceMarks;
    for (uint32_t i = 0; i < streamedCinematicConfigs.GetCount(); ++i) {
        cBase* group = streamedCinematicConfigs.GetElement(i);
        if (group == nullptr) continue;
        const cObject* asObject = cObject::Cast(group);
        // A group with one of the requested marks is reported as a reference and not entered;
        // others are walked through. If the mask has no mark bits, marks is 0 and every group is
        // walked.
        if (asObject != nullptr && (asObject->flags & marks) != 0) {
            if (callback != nullptr) callback(this, group, context);
        } else {
            group->VisitReferences(mask, this, callback, context, context2);
        }
    }
    VisitHandle(roomSet, mask, this, callback, context, context2);
    VisitHandle(worldReference, mask, this, callback, context, context2);
}

// For a class without groups. The zero count keeps loops off the null array.
cGroup** gcRegionBase::GetGroups(uint32_t* count) {
    if (count != nullptr) *count = 0;
    return nullptr;
}

// Takes the class of the members, such as gcTrigger, not of the group, such as gcTriggerGroup. The
// match is exact, so a group of a derived class is not found. A null result is fine for
// ForEachMember, which treats it as empty.
cGroup* gcRegionBase::FindGroupOf(uint32_t typeId) {
    const cType* type = cType::Find(typeId);
    if (type == nullptr) return nullptr;
    uint32_t count = 0;
    cGroup** groups = GetGroups(&count);
    for (uint32_t i = 0; groups != nullptr && i < count; ++i) {
        if (groups[i] != nullptr && groups[i]->GetElementType() == type) return groups[i];
    }
    return nullptr;
}

eRoomSet* gcRegionBase::GetRoomSet() const {
    return eRoomSet::Cast(roomSet.Get());
}

bool gcRegionBase::Activate() {
    if (IsActive()) return false;
    // Set before the content goes in, so an Activate reached from a step below returns at once.
    state |= kActive;
    gcMap* map = GetCurrentMap();
    // Geometry and entities go into the current map's scene, with the object's own scene used only
    // when there is no map. The room set below always takes the object's own.
    eScene* mapScene = map != nullptr ? map->scene : scene;
    if (eRoomSet* set = GetRoomSet()) {
        if (scene != nullptr) set->AddToScene(scene);
    }
    ForEachMember(FindGroupOf(TypeId::gcStaticInstance), [&](cObject* member) {
        if (gcStaticInstance* instance = gcStaticInstance::Cast(member)) {
            if (instance->geometry != nullptr) PutGeomIntoScene(instance->geometry, mapScene);
        }
    });
    ForEachMember(FindGroupOf(TypeId::eNavMesh), [](cObject* member) {
        if (eNavMesh* mesh = eNavMesh::Cast(member)) mesh->SetRegistered(true);
    });
    // A restored state replaces the starting state, so the steps below must not run after it: a
    // trigger that starts active but was off when the region left would be switched on again.
    // Geometry and navigation meshes are put in before this point because both cases need them.
    if (map != nullptr && map->RestoreRegionState(this)) return true;
    const gcServiceTables& services = FlowServices();
    ForEachMember(FindGroupOf(TypeId::gcEntity), [&](cObject* entity) {
        Call(services.entities.applyTemplateState, entity, mapScene);
    });
    ForEachMember(FindGroupOf(TypeId::gcTrigger), [](cObject* member) {
        if (gcTrigger* trigger = gcTrigger::Cast(member)) trigger->SetActive(trigger->startsActive);
    });
    ForEachMember(FindGroupOf(TypeId::gcTimer), [](cObject* member) {
        gcTimer* timer = gcTimer::Cast(member);
        if (timer != nullptr && (timer->timerFlags & gcTimer::kStartsWithRegion) != 0) timer->Activate(true, true);
    });
    return true;
}

bool gcRegionBase::Deactivate() {
    if (!IsActive()) return false;
    // Must come before the entities are destroyed and the triggers switched off, or the stored
    // state would show the emptied region. The result is dropped: a state that cannot be stored
    // does not keep the content in the world.
    if (gcMap* map = GetCurrentMap()) static_cast<void>(map->StoreRegionState(this));
    state &= ~kActive;
    cMemPool* pool = cMemPool::FindOwner(this);
    DestroyEntities(pool);
    StopTimersInPool(pool);
    ForEachMember(FindGroupOf(TypeId::eNavMesh), [](cObject* member) {
        if (eNavMesh* mesh = eNavMesh::Cast(member)) mesh->SetRegistered(false);
    });
    ForEachMember(FindGroupOf(TypeId::gcTrigger), [](cObject* member) {
        gcTrigger* trigger = gcTrigger::Cast(member);
        // Inactive triggers are passed over, so only those switched off here are relinked.
        if (trigger == nullptr || !trigger->IsActive()) return;
        trigger->volume.SetFlags(0, eVolume::kActive);
        Call(FlowServices().entities.relinkToRegion, trigger);
    });
    ForEachMember(FindGroupOf(TypeId::gcStaticInstance), [](cObject* member) {
        gcStaticInstance* instance = gcStaticInstance::Cast(member);
        eGeom* geom = instance != nullptr ? instance->geometry : nullptr;
        if (geom == nullptr) return;
        geom->SetFlags(0, geomflags::Active | geomflags::Collidable);
        // Unlinking needs the scene pointer, so that is cleared last. It has to be cleared: if it
        // still named the scene, PutGeomIntoScene would see no difference at the next Activate and
        // would set the flags without placing the geometry.
        if (geom->scene != nullptr) eScene::UnlinkGeom(geom->scene, geom);
        geom->RemoveFromRooms();
        geom->scene = nullptr;
    });
    if (eRoomSet* set = GetRoomSet()) {
        // This has to be the scene Activate added the rooms to, so the member may not change while
        // the content is active.
        if (scene != nullptr) set->RemoveFromScene(scene);
    }
    return true;
}

void gcRegionBase::DestroyEntities(cMemPool* pool) {
    const gcEntityFlowServices& entities = FlowServices().entities;
    cFactory* poolOwner = GetOwnerFactory(pool);
    // A pool owned by something other than a map or region skips this pass and goes on to the
    // templates.
    if (gcRegionBase* holder = Cast(poolOwner)) {
        ForEachMember(holder->FindGroupOf(TypeId::gcEntity), [&](cObject* entity) {
            Call(entities.destroyEntity, entity);
        });
    }
    // The active entities are copied into a local list of at most 200 before any is destroyed, so
    // the loop does not walk a list that changes under it.
    cObject* active[200];
    const int32_t count = Call(entities.activeEntities, 0, active, 200);
    for (int32_t i = 0; i < count; ++i) {
        const cObject* entityTemplate = Call(entities.entityTemplate, cObjectHandle{}, active[i]).Get();
        // An entity may lie outside the pool and still be built from a template inside it, so the
        // template's address decides, not the entity's.
        if (PoolHolds(pool, entityTemplate)) Call(entities.destroyEntity, active[i]);
    }
    // Left until the loops are done, because the local list still points at the entities.
    Call(entities.removeDestroyedEntities);
}

int32_t gcRegionBase::SyncState(gcSyncContext& context) {
    const gcServiceTables& services = FlowServices();
    // Entities are synced here only outside the network modes; in those modes this method handles
    // just triggers, portals and timers.
    if ((context.mode & gcSyncContext::kNetworkModes) == 0) {
        ForEachMember(FindGroupOf(TypeId::gcEntity), [&](cObject* entity) {
            static_cast<void>(Call(services.entities.syncState, 0, entity, context));
        });
    }
    cGroup* triggers = FindGroupOf(TypeId::gcTrigger);
    cGroup* timers = FindGroupOf(TypeId::gcTimer);
    eRoomSet* set = GetRoomSet();
    const int32_t portalCount = set != nullptr ? set->portals.GetCount() : 0;
    if (context.IsWriting()) {
        // Records 0, 1 and 2 belong to triggers, portals and timers on both the writing and the
        // reading side. A null stream means the block is left out this time, and then
        // EndWriteBlock is not called either.
        if (cBitStream* out = context.BeginWriteBlock(syncRecords[0], kBlockInterval)) {
            ForEachMember(triggers, [&](cObject* member) {
                const gcTrigger* trigger = gcTrigger::Cast(member);
                // A bit is written even for a member that fails the cast, so bit n always belongs
                // to member n. Three triggers that are on, off and on give 1, 0, 1.
                out->WriteBit(trigger != nullptr && trigger->IsActive());
            });
            context.EndWriteBlock();
        }
        if (cBitStream* out = context.BeginWriteBlock(syncRecords[1], kBlockInterval)) {
            // Portals carry their count, unlike triggers and timers, so a reader whose room set is
            // missing or differs can still consume the bits written.
            out->WriteInt(portalCount, 8, true);
            for (int32_t i = 0; i < portalCount; ++i) {
                const ePortal* portal = ePortal::Cast(set->portals[i].Get());
                out->WriteBit(portal != nullptr && portal->active != 0);
            }
            context.EndWriteBlock();
        }
        if (cBitStream* out = context.BeginWriteBlock(syncRecords[2], kBlockInterval)) {
            ForEachMember(timers, [&](cObject* member) {
                const gcTimer* timer = gcTimer::Cast(member);
                const int32_t duration = timer != nullptr ? timer->duration : 0;
                const int32_t elapsed = timer != nullptr ? timer->elapsed : 0;
                out->WriteBit(timer != nullptr && timer->IsRunning());
                WriteCompactUInt32(*out, static_cast<uint32_t>(duration));
                // The elapsed ticks alone never count as a change of the block.
                const uint8_t tracking = out->crcEnabled;
                // Brings the checksum up to the running bit and the duration. Without this, moving
                // crcPosition below would leave them out along with the ticks.
                if (tracking != 0) static_cast<void>(out->GetCrc());
                out->crcEnabled = 0;
                WriteCompactUInt32(*out, static_cast<uint32_t>(elapsed));
                // The saved value is put back, not a fixed 1, so a stream that was not tracking
                // stays that way.
                out->crcEnabled = tracking;
                // Checksumming resumes behind the ticks: if they took bits 40 to 47, it goes on at
                // 48.
                if (tracking != 0) out->crcPosition = out->position;
            });
            context.EndWriteBlock();
        }
    } else if (context.IsReading()) {
        if (cBitStream* in = context.BeginReadBlock(syncRecords[0])) {
            ForEachMember(triggers, [&](cObject* member) {
                uint8_t bit = 0;
                // The bit is taken before the cast, so a member that is no trigger still uses up
                // its place. When the read fails the trigger keeps its state.
                if (!in->ReadBit(&bit)) return;
                if (gcTrigger* trigger = gcTrigger::Cast(member)) trigger->SetActive(bit != 0);
            });
            // Reading closes its block by clearing the record, where writing calls EndWriteBlock.
            context.record = nullptr;
        }
        if (cBitStream* in = context.BeginReadBlock(syncRecords[1])) {
            int32_t stored = 0;
            if (in->ReadInt(&stored, 8, true)) {
                for (int32_t i = 0; i < stored; ++i) {
                    uint8_t bit = 0;
                    if (!in->ReadBit(&bit)) break;
                    // The stored count drives the loop. With 5 stored and 3 here, bits 3 and 4 are
                    // read and dropped; with 3 stored and 5 here, the last two portals keep their
                    // state.
                    ePortal* portal = i < portalCount ? ePortal::Cast(set->portals[i].Get()) : nullptr;
                    if (portal != nullptr) portal->SetActive(bit);
                }
            }
            context.record = nullptr;
        }
        if (cBitStream* in = context.BeginReadBlock(syncRecords[2])) {
            ForEachMember(timers, [&](cObject* member) {
                uint8_t running = 0;
                uint32_t duration = 0, elapsed = 0;
                // All three values are read before the timer is touched, so a short stream cannot
                // leave it with a new duration and an old elapsed count.
                if (!in->ReadBit(&running) || !ReadCompactUInt32(*in, &duration) || !ReadCompactUInt32(*in, &elapsed)) {
                    return;
                }
                gcTimer* timer = gcTimer::Cast(member);
                if (timer == nullptr) return;
                timer->duration = static_cast<int32_t>(duration);
                timer->elapsed = static_cast<int32_t>(elapsed);
                // Comes after both counts are set, and is also called with false, so a timer
                // running here stops when the stored one was stopped.
                timer->Activate(running != 0, false);
            });
            context.record = nullptr;
        }
    }
    return 0;
}

int32_t gcRegionBase::SyncStateForStore(gcSyncContext& context) {
    return SyncState(context);
}
