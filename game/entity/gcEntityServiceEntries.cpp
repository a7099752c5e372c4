/*
 * Lets the game flow, the camera and the game data work on entities through tables of plain
 * functions that take base-class pointers. Each adapter casts its object to the entity, template
 * or trigger it needs and forwards to a method; most answer a failed cast with a neutral value
 * such as null, 0 or -1, or do nothing. InstallEntityServiceEntries fills the two tables and hands
 * them over, and has to run before those callers can reach entities. The adapters keep no state of
 * their own; the entity list they use is the shared one from ActiveEntities.
 */
#include "game/entity/gcEntityServiceEntries.h"

#include "engine/world/eVolume.h"
#include "game/data/gcDataServices.h"
#include "game/data/gcEnumeration.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityMessages.h"
#include "game/data/gcTrigger.h"
#include "game/entity/gcEntityPass.h"
#include "game/entity/gcEntityReplication.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcServices.h"
#include "game/flow/gcSyncContext.h"
#include "game/script/gcScriptFrame.h"

namespace {

// ---- The game flow's entries ----

void SetPlayer(cObject* object, int32_t player) {
    // The number is narrowed to eight signed bits, so it must lie between -128 and 127; -1 means
    // that no player steers the entity.
    if (gcEntity* entity = gcEntity::Cast(object)) entity->player = static_cast<int8_t>(player);
}

// An object that is no entity reads as having every flag clear, so a caller testing for a set flag
// needs no cast of its own.
uint32_t Flags(cObject* object) {
    const gcEntity* entity = gcEntity::Cast(object);
    return entity != nullptr ? entity->entityFlags : 0u;
}

cObjectHandle Template(cObject* object) {
    const gcEntity* entity = gcEntity::Cast(object);
    return entity != nullptr ? entity->entityTemplate : cObjectHandle{};
}

int32_t Owner(cObject* object) {
    const gcEntity* entity = gcEntity::Cast(object);
    return entity != nullptr ? entity->networkOwner : 0;
}

void AssignControl(cObject* object, int32_t owner) {
    if (gcEntity* entity = gcEntity::Cast(object)) entity->AssignControl(owner, 0);
}

// Without a current map the template state is still applied, with a null sound argument.
void ApplyTemplateState(cObject* object, eScene* scene) {
    gcEntity* entity = gcEntity::Cast(object);
    gcMap* map = GetCurrentMap();
    if (entity != nullptr) entity->ApplyTemplateState(scene, map != nullptr ? &map->sounds : nullptr);
}

void DestroyEntity(cObject* object) {
    if (gcEntity* entity = gcEntity::Cast(object)) entity->Destroy(0);
}

// Destroyed entities that are no longer active leave the list (and, when
// spawned, the world).
void RemoveDestroyedEntities() {
    gcActiveEntityList& list = ActiveEntities();
    // The index moves on only when nothing was removed. With A, B, C listed and A removed, C
    // stands at 0 and is tested next; moving on would skip it. The count is read again on each
    // turn because a removal shortens the list.
    for (int32_t i = 0; i < list.count;) {
        gcEntity* entity = list.entities[i];
        // Both conditions are needed: a destroyed entity that is still active stays listed until a
        // later call finds it inactive.
        if (entity->IsDestroyed() && !entity->IsActive()) {
            RemoveEntity(entity, i);  // the last entity now stands at i
        } else {
            ++i;
        }
    }
}

int32_t ListActiveEntities(cObject** out, int32_t capacity) {
    const gcActiveEntityList& list = ActiveEntities();
    // The smaller of the two counts, never below 0: five entities with room for three give 3, and
    // a capacity of -1 gives 0. The result does not tell the caller that the list was cut. The
    // pointers are borrowed and go stale once an entity is removed and deleted.
    const int32_t count = list.count < capacity ? list.count : (capacity > 0 ? capacity : 0);
    for (int32_t i = 0; i < count; ++i) out[i] = list.entities[i];
    return count;
}

void ClearReferences(cObject* object, cMemPool* pool, uint32_t mask) {
    if (gcEntity* entity = gcEntity::Cast(object)) entity->ClearReferences(pool, mask);
}

int32_t SyncState(cObject* object, gcSyncContext& context) {
    return ForwardToSlot19(context, gcEntity::Cast(object));
}

// Every entity's reset walk for the player's slot (-1: every slot).
void ResetSyncRecords(int32_t player) {
    // Any negative number takes the path for every slot, not -1 alone.
    if (player >= 0) {
        ResetEntitySyncRecords(player);
        return;
    }
    for (int32_t slot = 0; slot < kSyncSlotCount; ++slot) ResetEntitySyncRecords(slot);
}

// The object here is the template to spawn from, not an entity; anything else gives null.
cObject* Spawn(cObject* object, const cGUID& id) {
    gcEntityTemplate* source = gcEntityTemplate::Cast(object);
    return source != nullptr ? source->Spawn(id, -1, -1) : nullptr;
}

void SendInternalEvent(cObject* object, int32_t entry, cObject* participant, float argument,
                       uint8_t eventHandled) {
    gcEntity* entity = gcEntity::Cast(object);
    if (entity == nullptr) return;
    // The participant and the handled mark travel in the context, the argument as the first of
    // four parameters. The mode is 2 here, where SendMessage passes 0 to reach state machine 0
    // alone.
    gcEventContext context;
    context.participant1 = participant;
    context.eventHandled = eventHandled;
    gcEventParams params(argument, 0.0f, 0.0f, 0.0f);
    entity->SendInternalEvent(true, 2, entry, context, params);
}

uint32_t TemplateFlags(cObject* object) {
    const gcEntityTemplate* source = gcEntityTemplate::Cast(object);
    return source != nullptr ? source->templateFlags : 0u;
}

void SetWanted(cObject* object, bool wanted) {
    if (gcEntity* entity = gcEntity::Cast(object)) entity->SetActive(wanted);
}

// False for an object that is no entity, whereas IsLocallyControlled below answers true for one.
// The two entries are not interchangeable.
bool IsLocalPlayers(cObject* object) {
    const gcEntity* entity = gcEntity::Cast(object);
    return entity != nullptr && entity->IsLocallyControlled();
}

// The trigger's volume was placed (arriving) or removed (leaving).
void RelinkToRegion(cObject* object) {
    // The trigger's active state is read at the time of the call, so it must already be the new
    // one when the flow calls this.
    if (gcTrigger* trigger = gcTrigger::Cast(object)) RelinkEntitiesToRegion(&trigger->volume, trigger->IsActive());
}

// ---- The camera's entries ----

cObject* CastEntity(cObject* object) { return gcEntity::Cast(object); }

// The model is a member of the entity, so the pointer lasts no longer than the entity does.
cBase* Model(cObject* object) {
    gcEntity* entity = gcEntity::Cast(object);
    return entity != nullptr ? &entity->model : nullptr;
}

// Node -1 (or one the model lacks) is the entity's own transform.
bool NodeMatrix(cObject* object, int32_t node, cTransform* out) {
    // GetTransform is called for its effect, not its value, and has to stay ahead of the bone
    // read. When the cast fails, out is left untouched.
    gcEntity* entity = gcEntity::Cast(object);
    if (entity == nullptr) return false;
    (void)entity->GetTransform();
    entity->model.GetBoneMatrix(node, *out);
    return true;
}

int32_t NodeCount(cObject* object) {
    const gcEntity* entity = gcEntity::Cast(object);
    return entity != nullptr ? entity->model.bones.GetCount() : 0;
}

cObject* AttachmentParent(cObject* object) {
    const gcEntity* entity = gcEntity::Cast(object);
    return entity != nullptr ? entity->parent : nullptr;
}

// The fallback is -1 rather than 0, because 0 is a valid player number.
int32_t Player(cObject* object) {
    const gcEntity* entity = gcEntity::Cast(object);
    return entity != nullptr ? entity->player : -1;
}

// A placement from outside the entity's own movement: it stops there.
void SetTransform(cObject* object, const cTransform& transform) {
    if (gcEntity* entity = gcEntity::Cast(object)) entity->SetTransform(transform, true);
}

// The camera's messages go to state machine 0 alone.
void SendMessage(cObject* object, int32_t entry, float param1) {
    gcEntity* entity = gcEntity::Cast(object);
    if (entity == nullptr) return;
    gcEventContext context;
    gcEventParams params(param1, 0.0f, 0.0f, 0.0f);
    entity->SendInternalEvent(true, 0, entry, context, params);
}

// ---- The game data's entries ----

constexpr uint32_t kRelationParent = 1, kRelationOriginator = 2;

// An object that is no entity comes back unchanged, and so does an entity under an unknown
// relation: 1 gives the parent, 2 the originator, 3 the entity itself. The parent is null for an
// unattached entity, so callers must expect null.
cBase* ResolveRelation(uint32_t relation, cBase* object) {
    gcEntity* entity = gcEntity::Cast(object);
    if (entity == nullptr) return object;
    if (relation == kRelationParent) return entity->parent;
    if (relation == kRelationOriginator) return entity->sourceEntity.Get();
    return entity;
}

cBase* GetRelationship(cBase* object, const cEntryRef& entry) {
    const gcEntity* entity = gcEntity::Cast(object);
    return entity != nullptr ? entity->GetRelationship(entry) : nullptr;
}

// True for anything that is not an entity: objects without an owner count as controlled by this
// machine.
bool IsLocallyControlled(cBase* object) {
    const gcEntity* entity = gcEntity::Cast(object);
    return entity == nullptr || entity->IsLocallyControlled();
}

cBase* GetTemplate(cBase* object) {
    const gcEntity* entity = gcEntity::Cast(object);
    return entity != nullptr ? entity->GetTemplate() : nullptr;
}

// This entry and the next two expect a template; an entity passed here fails the cast and gets the
// fallback.
int32_t FindRelationIndex(cBase* object, const cObjectHandle& enumeration) {
    const gcEntityTemplate* source = gcEntityTemplate::Cast(object);
    return source != nullptr ? source->FindRelationIndex(enumeration) : -1;
}

bool HasCategory(cBase* object, const cEntryRef& entry) {
    const gcEntityTemplate* source = gcEntityTemplate::Cast(object);
    return source != nullptr && source->HasCategory(entry);
}

cBase* GetTemplateRelationship(cBase* object, int32_t relation, int32_t entry) {
    const gcEntityTemplate* source = gcEntityTemplate::Cast(object);
    return source != nullptr ? source->GetRelationship(relation, entry) : nullptr;
}

int32_t GetRelatedHandles(cBase* object, int32_t relation, const cObjectHandle** handles) {
    // The handles are cleared before the checks, so every early return leaves null with the count
    // 0. With three relations, 0 to 2 are valid, and -1 or 3 returns 0. On success the pointer
    // leads into the entity's own array and must not be kept across changes to it.
    const gcEntity* entity = gcEntity::Cast(object);
    *handles = nullptr;
    if (entity == nullptr || relation < 0 || relation >= entity->relations.GetCount()) return 0;
    *handles = entity->relations[relation].data;
    return entity->relations[relation].GetCount();
}

// A cinematic's voice-over line through the entity's sound slot: the data's own mode, every player.
void PlaySound(cObject* object, int32_t slot, cObjectHandle sound, float volume, float pitch) {
    if (gcEntity* entity = gcEntity::Cast(object)) entity->PlaySound(slot, sound, volume, pitch, 0, false, -1);
}

void StopSound(cObject* object, int32_t slot) {
    if (gcEntity* entity = gcEntity::Cast(object)) entity->StopSound(slot);
}

// The speaker relation of a cinematic event: the related object when it is an entity.
cObject* RelatedEntity(cObject* object, const cEntryRef& relation) {
    // The second cast turns a related object that is no entity into null, so the caller gets an
    // entity or nothing.
    const gcEntity* entity = gcEntity::Cast(object);
    return entity != nullptr ? gcEntity::Cast(entity->GetRelationship(relation)) : nullptr;
}

}  // namespace

void InstallEntityServiceEntries() {
    // Functions whose signatures already fit, such as UpdateEntityWorld and
    // ResolveCinematicEntities, go in directly; the others need the adapters above.
    gcEntityFlowServices flow;
    flow.dispatchQueuedMessages = DispatchQueuedEntityMessages;
    flow.updateEntityWorld = UpdateEntityWorld;
    flow.pruneInactiveEntities = PruneInactiveEntities;
    flow.setPlayer = SetPlayer;
    flow.flags = Flags;
    flow.entityTemplate = Template;
    flow.owner = Owner;
    flow.assignControl = AssignControl;
    flow.applyTemplateState = ApplyTemplateState;
    flow.destroyEntity = DestroyEntity;
    flow.removeDestroyedEntities = RemoveDestroyedEntities;
    flow.activeEntities = ListActiveEntities;
    flow.clearReferences = ClearReferences;
    flow.syncState = SyncState;
    flow.resetSyncRecords = ResetSyncRecords;
    flow.spawn = Spawn;
    flow.sendInternalEvent = SendInternalEvent;
    flow.templateFlags = TemplateFlags;
    flow.isLocalPlayers = IsLocalPlayers;
    flow.relinkToRegion = RelinkToRegion;
    flow.cast = CastEntity;
    flow.model = Model;
    flow.nodeMatrix = NodeMatrix;
    flow.nodeCount = NodeCount;
    flow.attachmentParent = AttachmentParent;
    flow.player = Player;
    flow.setTransform = SetTransform;
    flow.sendMessage = SendMessage;
    flow.playSound = PlaySound;
    flow.stopSound = StopSound;
    flow.relatedEntity = RelatedEntity;
    flow.resolveCinematicEntities = ResolveCinematicEntities;
    flow.setWanted = SetWanted;
    InstallEntityFlowServices(flow);

    gcEntityServices data;
    data.resolveRelation = ResolveRelation;
    data.getRelationship = GetRelationship;
    data.isLocallyControlled = IsLocallyControlled;
    data.getTemplate = GetTemplate;
    data.findRelationIndex = FindRelationIndex;
    data.hasCategory = HasCategory;
    data.getTemplateRelationship = GetTemplateRelationship;
    data.getRelatedHandles = GetRelatedHandles;
    // Installed directly because this entry is given the volume itself; the flow's relinkToRegion
    // gets an object and has to find the trigger's volume first.
    data.retestTrigger = RelinkEntitiesToRegion;
    InstallEntityServices(data);
}
