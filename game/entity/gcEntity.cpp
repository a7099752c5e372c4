/*
 * Builds a game entity from its template and keeps it in step with it: model, geometries, sounds,
 * variables, counters, relations and controllers. Loading and copying first set the stored fields,
 * then call Initialise, which creates or reuses the parts, and finally place the model. Relations
 * hold per-entity overrides, with 0 meaning that the template's object applies, and the look-ups
 * merge the two. Controller changes are queued as a pending index and applied by
 * ApplyControllerSwitch. Entities can also be linked in one shared circular list, which the
 * destructor leaves before the parts are freed.
 */
#include "game/entity/gcEntity.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cTypeTable.h"
#include "engine/audio_input/eSound.h"
#include "engine/geometry/eDynamicGeom.h"
#include "engine/geometry/eGeomTemplate.h"
#include "game/data/gcEnumeration.h"
#include "game/entity/gcEntityConfigs.h"
#include "game/entity/gcEntityController.h"
#include "game/entity/gcEntityPass.h"
#include "game/entity/gcEntityReplication.h"
#include "game/entity/gcEntitySeams.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/entity/gcSubGeomController.h"
#include "game/entity/gcEntityValueRecord.h"
#include "game/flow/gcPlayer.h"
#include "game/script/gcScriptGlobals.h"

#include <new>

BRZ_IMPLEMENT_CLASS(gcEntity, cObject, TypeId::gcEntity);
BRZ_IMPLEMENT_CLASS(gcEntityGroup, cGroup, TypeId::gcEntityGroup);

namespace {
// Head of the circular list of linked entities, null when the list is empty. LinkIntoRing and
// UnlinkFromRing are what change it.
gcEntity* ringHead = nullptr;

int32_t LocalPlayerNumber() {
    const gcEntityNetworkCalls& network = EntitySeams().network;
    // The network layer is reached through an optional function pointer; while that is unset, the
    // local player counts as number 0.
    return network.localPlayerNumber != nullptr ? network.localPlayerNumber() : 0;
}

// Makes the controller in slot fit its template: kept when made from it,
// else replaced by one of the template's class; then initialised.
template <class Controller, class Template>
void FitController(cObjectArray& array, uint32_t index, Template* source, cMemPool* pool, cBase* entity) {
    Controller* controller = Controller::Cast(array.GetElement(index));
    // A template slot without a template empties the controller slot, so a controller from an
    // earlier template does not linger there.
    if (source == nullptr) {
        array.SetElement(index, nullptr);
        return;
    }
    if (controller == nullptr || controller->controllerTemplate != source) {
        const cType* type = source->GetControllerType();
        cBase* made = type != nullptr && type->factory != nullptr ? type->factory(pool, entity) : nullptr;
        controller = Controller::Cast(made);
        // When the factory made an object of an unexpected class, the cast gives null and nothing
        // else would own the object, so it is deleted here. If the factory gave nothing, made is
        // null and the delete has no effect.
        if (controller == nullptr) delete made;
        array.SetElement(index, controller);
        if (controller == nullptr) return;
        controller->controllerTemplate = source;
    }
    // Reached by kept and new controllers alike, so a reused one is also initialised again.
    controller->Initialise(pool, 1);
}

// The controller of the configuration's class for a controllable geometry
// (the one in slot kept when of that class), else none.
void FitSubGeomController(cObjectArray& array, uint32_t index, const gcEntityGeomConfig* config,
                          eDynamicGeom* geometry, cMemPool* pool, cBase* entity) {
    const cType* type = config != nullptr && config->controllable != 0 ? config->GetControllerType() : nullptr;
    if (type == nullptr || type->factory == nullptr || geometry == nullptr) {
        array.SetElement(index, nullptr);
        return;
    }
    gcSubGeomController* controller = gcSubGeomController::Cast(array.GetElement(index));
    // The type must match exactly: a controller of a derived class is replaced too.
    if (controller == nullptr || controller->GetType() != type) {
        cBase* made = type->factory(pool, entity);
        controller = gcSubGeomController::Cast(made);
        if (controller == nullptr) delete made;
        array.SetElement(index, controller);
        if (controller == nullptr) return;
    }
    // Set on a kept controller as well, because the configuration and the geometry may have been
    // replaced since the last call.
    controller->configuration = config;
    controller->geometry = geometry;
}
}  // namespace

gcEntity* GetEntityRingHead() {
    // Gives null for an empty ring. A walk along ringNext has to stop when it is back at this
    // entity, since the links do not end in null.
    return ringHead;
}

bool ReadHandleArrays(cChunkReader& reader, cArray<cArray<cObjectHandle>>& arrays) {
    return arrays.Read(reader);
}

gcEntity::gcEntity(cBase* owner) : cObject(owner) {
    // The player number is narrowed to eight bits, so it has to fit the range -128 to 127.
    if ((NetworkSessionFlags & 0x8) != 0) networkOwner = static_cast<int8_t>(LocalPlayerNumber());
}

gcEntity::~gcEntity() {
    // The entity leaves the active list and the ring first, while its parts still exist, so
    // nothing walking those lists meets a half-destroyed entity.
    RemoveFromActiveList(this);
    UnlinkFromRing();
    gcEntity* children[kActiveEntityCapacity];
    // The children are collected into an array before the loop, because the loop clears the
    // sibling links that connect them.
    const int32_t count = GatherChildren(children);
    for (int32_t i = 0; i < count; ++i) {
        // Children outlive their parent: they are detached, with no bone, and not deleted.
        children[i]->parent = nullptr;
        children[i]->siblingPrev = children[i]->siblingNext = nullptr;
        children[i]->bone = -1;
    }
    LeaveParentRing();
    controllers.Clear();
    if (movementState != nullptr) {
        // The state was built by placement new in pool memory, so its destructor is called by hand
        // and the memory goes back through MemFree; a plain delete would not match.
        movementState->~gcMovementState();
        MemFree(movementState);
        movementState = nullptr;
    }
    partialControllers.Clear();
    messageHandlers.Clear();
    sounds.Clear();
    geoms.Clear();
    subGeomControllers.Clear();
}

gcEntityTemplate* gcEntity::GetTemplate() const {
    // Null when the handle resolves to nothing or to another class. Callers test for this, since
    // an entity may exist without a template.
    return gcEntityTemplate::Cast(entityTemplate.Get());
}

// ---- Stored form ----

void gcEntity::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    entityTemplate.Write(chunk);
    chunk.WriteInt8(wantedController);
    skin.Write(chunk);
    chunk.WriteUInt8(skinIndex);
    chunk.WriteUInt8(skinVariant);
    chunk.WriteUInt8(partSet);
    chunk.WriteUInt32(spawnValue);
    // GetTransform is not const, hence the cast. The transform is stored ahead of the model, and
    // Read holds it back until the model has been built.
    const_cast<gcEntity*>(this)->GetTransform().Write(chunk);
    messageHandlers.Write(chunk);
    for (const cEntryRef& state : savedStates) state.Write(chunk);
    chunk.WriteInt32(relations.GetCount());
    chunk.WriteHandleArrays(relations);
    model.Write(stream);
    chunk.End();
}

bool gcEntity::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    // Versions below 13 or above the current one are skipped as a whole, before any field has been
    // changed.
    if (chunk.version < 13 || chunk.version > kVersion) return chunk.SkipUnknownVersion("gcEntity");
    bool ok = cObject::Read(stream, pool);
    entityTemplate = cObjectHandle{};
    ok = entityTemplate.Read(chunk, pool) && ok;
    wantedController = chunk.ReadInt8();
    skin = cObjectHandle{};
    ok = skin.Read(chunk, pool) && ok;
    skinIndex = chunk.ReadUInt8();
    skinVariant = chunk.ReadUInt8();
    partSet = chunk.ReadUInt8();
    spawnValue = chunk.ReadUInt32();
    // Older versions carry extra words that are read and thrown away: two in version 13, one in
    // version 14, none in version 15. The subtraction is unsigned, so it relies on no version
    // above 15 being accepted.
    for (uint32_t dropped = 15 - chunk.version; dropped > 0; --dropped) chunk.ReadUInt32();
    cTransform placement;
    placement.Read(chunk);
    // From here on the && stands before each read, so the first failure stops further reading of
    // these variable-length parts.
    ok = ok && messageHandlers.Read(chunk);
    ok = ok && cEntryRef::ReadArray(chunk, 2, savedStates);
    ok = ok && ReadHandleArrays(chunk, relations);
    if (ok) {
        const gcEntityTemplate* source = GetTemplate();
        // The model needs its geometry template before its own stored data is read, and that
        // template comes from the entity template read above.
        model.SetTemplate(source != nullptr ? source->geometryTemplate : cObjectHandle{}, false);
        ok = model.Read(stream, pool);
    }
    ok = chunk.End() && ok;
    if (!ok) return false;
    // Parts are built only after a complete read. The placement follows, so that it is applied to
    // the finished model and then passed down its transform tree.
    Initialise(pool, 0);
    model.SetTransform(placement);
    model.UpdateTransformTree();
    return true;
}

// ---- Building from the template ----

void gcEntity::ClearParts() {
    // Empties what Initialise builds from a template. The relations, message handlers and movement
    // state are left as they are.
    model.SetTemplate(cObjectHandle{}, true);
    geoms.Clear();
    subGeomControllers.Clear();
    sounds.Clear();
    controllers.Clear();
    partialControllers.Clear();
    variables.Clear();
}

// Flattens the relation rows into one array, which VisitReferences reports. The first pass counts
// and the second fills: rows (A, 0) and (0, B, C) give a count of 3 and the array A, B, C. The raw
// handle value is tested, so a handle that does not resolve at the moment is kept too.
void gcEntity::RebuildRelatedObjects() {
    int32_t count = 0;
    for (int32_t i = 0; i < relations.GetCount(); ++i) {
        for (int32_t j = 0; j < relations[i].GetCount(); ++j) count += relations[i][j].value != 0 ? 1 : 0;
    }
    if (!relatedObjects.Resize(count)) return;
    int32_t next = 0;
    for (int32_t i = 0; i < relations.GetCount(); ++i) {
        for (int32_t j = 0; j < relations[i].GetCount(); ++j) {
            if (relations[i][j].value != 0) relatedObjects[next++] = relations[i][j];
        }
    }
}

// Safe to run again on a built entity: fitting parts are reused and others replaced. The second
// parameter is ignored. The numbered steps depend on their order, as bones are looked up in the
// model from step 1 and the flags set in step 10 must survive step 12.
void gcEntity::Initialise(cMemPool* pool, uint32_t) {
    gcEntityTemplate* source = GetTemplate();
    if (source == nullptr) {
        ClearParts();
        RebuildRelatedObjects();
        return;
    }
    // 1. The model and the state.
    model.SetTemplate(source->geometryTemplate, true);
    // Only the Listed bit survives, because membership of the list does not change when the entity
    // is rebuilt.
    entityFlags &= entityflags::Listed;
    // An index of -1 means no controller; GetControllerAt answers null for it.
    previousController = currentController = pendingController = -1;
    age = fade = fadeLength = 0;
    // 2. The skin.
    if (model.geomTemplate != nullptr) {
        // An explicit skin handle takes precedence over skinIndex. Variant and part set apply in
        // both cases.
        if (skin.Get() != nullptr) {
            model.SetSkin(skin, skinVariant, partSet, 0);
        } else {
            model.SetSkinByIndex(skinIndex, skinVariant, partSet, 0);
        }
    }
    // 3. Model options.
    if ((source->templateFlags & gcEntityTemplate::kModelOptions) != 0) {
        model.SetDynamicFlags(0xC0, 0);
    } else {
        model.SetDynamicFlags(0, 0x40);
    }
    const bool thirdList = (source->templateFlags & gcEntityTemplate::kThirdList) != 0;
    // The bit goes into one argument and 0 into the other, so a rebuild from a different template
    // can switch the flag off as well as on.
    model.SetFlags(thirdList ? geomflags::ThirdList : 0, thirdList ? 0 : geomflags::ThirdList);
    // 4. Geometries, each controllable one with its controller.
    const uint32_t geomCount = source->geometryConfigs.GetCount();
    // Both arrays are sized together because they share the index: geometry i is driven by
    // controller i.
    if (geoms.Resize(geomCount) && subGeomControllers.Resize(geomCount)) {
        for (uint32_t i = 0; i < geomCount; ++i) {
            const gcEntityGeomConfig* config = gcEntityGeomConfig::Cast(source->geometryConfigs.GetElement(i));
            eGeom* geom = static_cast<eGeom*>(geoms.data[i]);
            eGeomTemplate* geomTemplate =
                config != nullptr ? eGeomTemplate::Cast(config->geometryTemplate.Get()) : nullptr;
            // The pointer is passed by address since the call may put another geometry in its
            // place; the result is stored back and is the one handed to the controller.
            UpdateGeomFromTemplate(pool, this, geomTemplate, &geom);
            geoms.data[i] = geom;
            FitSubGeomController(subGeomControllers, i, config, eDynamicGeom::Cast(geom), pool, this);
        }
    }
    // 5. Sounds.
    const uint32_t soundCount = source->soundConfigs.GetCount();
    if (sounds.Resize(soundCount)) {
        for (uint32_t i = 0; i < soundCount; ++i) {
            eSound* sound = eSound::Cast(sounds.GetElement(i));
            // A sound is created just for an empty slot; an existing one is stopped and reset
            // below. When creation fails, the slot stays empty and the loop goes on with the next.
            if (sound == nullptr) {
                sound = static_cast<eSound*>(CreateInPool<eSound>(pool, this));
                sounds.SetElement(i, sound);
                if (sound == nullptr) continue;
            }
            const gcEntitySoundConfig* config = gcEntitySoundConfig::Cast(source->soundConfigs.GetElement(i));
            sound->SetFlags(0, eSound::kActive);
            sound->Stop();
            sound->volume = 1.0f;
            sound->rate = 1.0f;
            sound->volumeScale = 1.0f;
            sound->flags |= eSound::kStartedThisFrame;
            sound->playPosition = 0;
            sound->position = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
            sound->soundData = config != nullptr ? config->soundData : cObjectHandle{};
            sound->channelIndex = -1;
            // The bone is stored as an index found by name in the current model, so it has to be
            // looked up again whenever the model changes. Without a configuration it is -1.
            sound->boneIndex =
                config != nullptr ? static_cast<int16_t>(model.FindBone(config->bone.text, 0)) : int16_t(-1);
        }
    }
    // 6. Variables: one array per template variable, a copy of its defaults.
    if (variables.Resize(static_cast<int32_t>(source->variables.GetCount()))) {
        for (int32_t i = 0; i < variables.GetCount(); ++i) {
            const gcEntityValueRecord* record =
                gcEntityValueRecord::Cast(source->variables.GetElement(static_cast<uint32_t>(i)));
            if (record != nullptr) {
                // The values are copied so that a change made by this entity leaves the template's
                // defaults alone.
                record->CopyValuesTo(variables[i]);
            } else {
                variables[i].Clear();
            }
        }
    }
    // 7. Time-since counters.
    if (timeSince.Resize(source->timeSinceEnumerations.GetCount())) {
        for (int32_t i = 0; i < timeSince.GetCount(); ++i) {
            const gcEnumeration* enumeration = gcEnumeration::Cast(source->timeSinceEnumerations[i].Get());
            // Emptied before resizing so that counters from an earlier initialisation are not
            // carried over and each one starts at 0.
            timeSince[i].Clear();
            if (enumeration != nullptr) (void)timeSince[i].Resize(enumeration->GetEntryCount(), 0u);
        }
    }
    // 8. Relations: 0 means as the template.
    if ((source->flags & kPlaceholder) == 0 && relations.Resize(source->relationEnumerations.GetCount())) {
        for (int32_t i = 0; i < relations.GetCount(); ++i) {
            const gcEnumeration* enumeration = gcEnumeration::Cast(source->relationEnumerations[i].Get());
            if (enumeration == nullptr || (enumeration->flags & kPlaceholder) != 0) continue;
            cArray<cObjectHandle>& row = relations[i];
            if (!row.Resize(enumeration->GetEntryCount())) continue;
            for (int32_t j = 0; j < row.GetCount(); ++j) {
                const cObject* own = row[j].Get();
                // An override that equals the template's object is reset to 0, so the entity
                // follows the template from then on. If the template holds A for an entry, a
                // stored A becomes 0, while a stored B remains.
                if (row[j].value != 0 && own == source->GetRelationship(i, j)) row[j] = cObjectHandle{};
            }
        }
    }
    // 9. Movement state.
    if (source->controllerTemplates.GetCount() > 0 && movementState == nullptr) {
        void* memory = PoolAllocAligned(sizeof(gcMovementState), alignof(gcMovementState), pool);
        if (memory != nullptr) movementState = ::new (memory) gcMovementState();
    } else if (source->controllerTemplates.GetCount() == 0 && movementState != nullptr) {
        movementState->~gcMovementState();
        MemFree(movementState);
        movementState = nullptr;
    }
    // 10, 11. Controllers and partial controllers.
    if (controllers.Resize(source->controllerTemplates.GetCount())) {
        for (uint32_t i = 0; i < controllers.GetCount(); ++i) {
            auto* place = gcEntityControllerTemplate::Cast(source->controllerTemplates.GetElement(i));
            FitController<gcEntityController>(controllers, i, place, pool, this);
            // The flag comes from the controller template, so it is set even when the controller
            // itself could not be made. One such template is enough.
            if (place != nullptr && (place->templateFlags & gcEntityControllerTemplate::kSweepsTriggers) != 0) {
                entityFlags |= entityflags::FiresTriggers;
            }
        }
    }
    if (partialControllers.Resize(source->partialControllerTemplates.GetCount())) {
        for (uint32_t i = 0; i < partialControllers.GetCount(); ++i) {
            auto* place = gcPartialEntityControllerTemplate::Cast(source->partialControllerTemplates.GetElement(i));
            FitController<gcPartialEntityController>(partialControllers, i, place, pool, this);
        }
    }
    // 12. Network role.
    entityFlags = (entityFlags & ~entityflags::Roles) | entityflags::SpawnEventPending;
    switch (source->networkRole) {
        case gcEntityTemplate::kRoleReplicated: entityFlags |= entityflags::RoleReplicated; break;
        case gcEntityTemplate::kRoleSimulated: entityFlags |= entityflags::RoleSimulated; break;
        case gcEntityTemplate::kRoleLocal: entityFlags |= entityflags::RoleLocal; break;
        // An announced entity carries the simulated bit too, so a test for simulated entities also
        // matches it.
        case gcEntityTemplate::kRoleAnnounced: entityFlags |= entityflags::RoleSimulated | entityflags::RoleAnnounced; break;
        default: break;
    }
    // 13.
    RebuildRelatedObjects();
}

void gcEntity::ClearReferences(cMemPool* pool, uint32_t mask) {
    // The arrival action is a plain pointer that does not keep its target alive, so it is dropped
    // when that target is about to be released. The controllers then get the chance to drop
    // theirs.
    if (movementState != nullptr && movementState->arrivalAction != nullptr &&
        IsReferenceReleased(reinterpret_cast<cBase*>(movementState->arrivalAction), pool, mask)) {
        movementState->arrivalAction = nullptr;
    }
    for (uint32_t i = 0; i < controllers.GetCount(); ++i) {
        if (cBase* controller = controllers.GetElement(i)) controller->ClearReferences(pool, mask);
    }
    for (uint32_t i = 0; i < partialControllers.GetCount(); ++i) {
        if (cBase* controller = partialControllers.GetElement(i)) controller->ClearReferences(pool, mask);
    }
}

void gcEntity::VisitReferences(uint32_t mask, cBase*, cVisitCallback callback, void* context, void* context2) {
    VisitHandle(entityTemplate, mask, this, callback, context, context2);
    for (const cEntryRef& state : savedStates) VisitHandle(state.container, mask, this, callback, context, context2);
    VisitHandle(skin, mask, this, callback, context, context2);
    // The flat array stands in for the relation rows here, so what is visited is the state at the
    // last RebuildRelatedObjects.
    VisitHandles(relatedObjects.data, relatedObjects.GetCount(), mask, this, callback, context, context2);
    for (uint32_t i = 0; i < messageHandlers.GetCount(); ++i) {
        if (cBase* handler = messageHandlers.GetElement(i)) handler->VisitReferences(mask, this, callback, context, context2);
    }
}

void gcEntity::CopyFrom(const cBase* other) {
    const gcEntity* source = Cast(other);
    if (source == this) return;
    // Copying from null or from an object of another class resets this entity to the defaults, by
    // using one shared empty entity as the source.
    static const gcEntity empty;
    if (source == nullptr) source = &empty;
    cObject::CopyFrom(source);
    entityTemplate = source->entityTemplate;
    entityFlags = 0;
    wantedController = source->wantedController;
    skinIndex = source->skinIndex;
    skinVariant = source->skinVariant;
    partSet = source->partSet;
    skin = source->skin;
    spawnValue = source->spawnValue;
    messageHandlers.CopyFrom(source->messageHandlers);
    relations = source->relations;
    savedStates[0] = source->savedStates[0];
    savedStates[1] = source->savedStates[1];
    currentController = -1;
    // Has to follow the field copies: the parts are built anew from the copied template, skin and
    // relations, and are not copied from the source.
    Initialise(cMemPool::FindOwner(this), 1);
    const cTransform& placement = const_cast<gcEntity*>(source)->GetTransform();
    // The transform tree is updated only for a real difference, which saves the work when both
    // entities stand in the same place.
    if (TransformDiffers(placement, GetTransform())) {
        model.SetTransform(placement);
        model.UpdateTransformTree();
    }
    // The name is derived from the template's name, replacing the one taken over by
    // cObject::CopyFrom; without a template the copied name stays.
    if (const gcEntityTemplate* t = GetTemplate()) SetNumberedName(t->name.text);
}

int32_t ForwardToSlot19(gcSyncContext& context, gcEntity* entity) {
    return entity != nullptr ? entity->SyncState(context) : 0;
}

// ---- Controllers ----

gcEntityController* gcEntity::GetControllerAt(int32_t index) const {
    // Negative and too large indices give null, so callers can pass -1 or a stored index without
    // checking it first.
    if (index < 0 || index >= static_cast<int32_t>(controllers.GetCount())) return nullptr;
    return gcEntityController::Cast(controllers.GetElement(static_cast<uint32_t>(index)));
}

gcEntityController* gcEntity::GetCurrentController() const {
    return GetControllerAt(currentController);
}

gcEntityController* gcEntity::GetWantedController() const {
    // Zero or more names a controller directly, -1 stands for the template's default, and any
    // lower value means none: -2 gives null.
    if (wantedController >= 0) return GetControllerAt(wantedController);
    const gcEntityTemplate* source = GetTemplate();
    return wantedController == -1 && source != nullptr ? GetControllerAt(source->defaultController) : nullptr;
}

void gcEntity::ApplyControllerSwitch() {
    // A loop, because OnDeselected or OnSelected may request another switch. If the pending index
    // has no controller, the loop ends and the request stays pending.
    while ((entityFlags & entityflags::SwitchPending) != 0 && GetControllerAt(pendingController) != nullptr) {
        if (gcEntityController* old = GetCurrentController()) old->OnDeselected();
        currentController = pendingController;
        // The request is cleared before OnSelected is called; clearing it afterwards would wipe
        // out a new request made from there.
        pendingController = -1;
        entityFlags &= ~entityflags::SwitchPending;
        if (gcEntityController* next = GetCurrentController()) next->OnSelected();
    }
}

// Queues a switch and leaves the wantedController field alone. Asking for the controller that is
// already current cancels a pending switch: with 1 current and 2 pending, a call with 1 keeps 1.
void gcEntity::SetWantedController(int32_t index, bool applyNow) {
    if (index == currentController) {
        entityFlags &= ~entityflags::SwitchPending;
        pendingController = -1;
        return;
    }
    entityFlags |= entityflags::SwitchPending;
    // The index is narrowed to eight bits, so it must lie within -128 to 127.
    pendingController = static_cast<int8_t>(index);
    previousController = currentController;
    // The request stays queued when the caller does not want it now or an entity pass is busy; a
    // later ApplyControllerSwitch carries it out.
    if (!applyNow || IsEntityPassBusy()) return;
    if (const gcEntityController* current = GetCurrentController()) {
        // A non-zero run depth means that one of the current controller's state machines is
        // executing, so deselecting it now would change the controller underneath its own running
        // code.
        if (current->stateMachines[0].runDepth != 0 || current->stateMachines[1].runDepth != 0) return;
    }
    ApplyControllerSwitch();
}

void gcEntity::ChooseStartController() {
    const gcEntityTemplate* source = GetTemplate();
    if (source == nullptr || controllers.GetCount() == 0) return;
    // Any negative wantedController takes the template's default here. The switch is then applied
    // directly, without the busy and run-depth checks of SetWantedController.
    const int8_t start = wantedController >= 0 ? wantedController : static_cast<int8_t>(source->defaultController);
    if (start == currentController) {
        entityFlags &= ~entityflags::SwitchPending;
        pendingController = -1;
    } else {
        entityFlags |= entityflags::SwitchPending;
        pendingController = start;
        previousController = currentController;
    }
    ApplyControllerSwitch();
}

// Finds the next partial controller with the given name, in array order. Passing the previous
// result as after walks through several matches, and a null type accepts every partial controller.
// A name with a key but no container matches on the key alone; with both, both must agree.
gcPartialEntityController* gcEntity::FindPartialController(const cEntryRef& name, const gcPartialEntityController* after,
                                                           const cType* type) const {
    if (name.container.value == 0 && name.key == 0) return nullptr;
    if (type == nullptr) type = gcPartialEntityController::GetStaticType();
    uint32_t i = 0;
    if (after != nullptr) {
        while (i < partialControllers.GetCount() && partialControllers.GetElement(i) != after) ++i;
        // Steps past the given controller. If it was not found, the index is already at the end
        // and the search gives null, so a stale pointer does not restart it.
        ++i;
    }
    for (; i < partialControllers.GetCount(); ++i) {
        gcPartialEntityController* controller = gcPartialEntityController::Cast(partialControllers.GetElement(i));
        if (controller == nullptr || controller->controllerTemplate == nullptr || !controller->IsKindOf(type)) continue;
        const cEntryRef& own = controller->controllerTemplate->name;
        // Key 0 names the whole enumeration: every controller named by one of its entries.
        const bool match = name.key == 0                 ? own.container == name.container
                           : name.container.value == 0 ? (own.key & 0xFFFFu) == (name.key & 0xFFFFu) && own.key == name.key
                                                        : own.container == name.container && own.key == name.key;
        if (match) return controller;
    }
    return nullptr;
}

// ---- Script look-ups ----

bool gcEntity::HasTimeSince(const cObjectHandle& enumeration) const {
    // The template decides, so the answer is about what the entity's kind declares and does not
    // depend on the timeSince array.
    const gcEntityTemplate* source = GetTemplate();
    return source != nullptr && source->FindTimeSince(enumeration) >= 0;
}

bool gcEntity::HasRelation(const cObjectHandle& enumeration) const {
    const gcEntityTemplate* source = GetTemplate();
    return source != nullptr && source->FindRelationIndex(enumeration) >= 0;
}

cObject* gcEntity::GetRelationship(int32_t relation, int32_t entry) const {
    // The entity's own object wins. An entry that is 0, out of range or no longer resolves falls
    // through to the template's object.
    if (relation >= 0 && relation < relations.GetCount() && entry >= 0 && entry < relations[relation].GetCount()) {
        if (cObject* own = relations[relation][entry].Get()) return own;
    }
    const gcEntityTemplate* source = GetTemplate();
    return source != nullptr ? source->GetRelationship(relation, entry) : nullptr;
}

cObject* gcEntity::GetRelationship(const cEntryRef& entry) const {
    const gcEntityTemplate* source = GetTemplate();
    if (source == nullptr) return nullptr;
    // The entry's container selects the row and its position within the enumeration selects the
    // column; if either is unknown the result is null.
    const int32_t relation = source->FindRelationIndex(entry.container);
    const int32_t index = gcEnumerationEntryRef{entry}.GetIndex(0);
    return relation >= 0 && index >= 0 ? GetRelationship(relation, index) : nullptr;
}

int32_t gcEntity::SetRelationship(const cEntryRef& entry, const cObject* object) {
    const gcEntityTemplate* source = GetTemplate();
    if (source == nullptr) return -1;
    const int32_t relation = source->FindRelationIndex(entry.container);
    const int32_t index = gcEnumerationEntryRef{entry}.GetIndex(0);
    // Rows are not grown here: they must have been sized by Initialise, or the call returns -1 and
    // stores nothing. On success the entry's index is returned.
    if (relation < 0 || relation >= relations.GetCount() || index < 0 || index >= relations[relation].GetCount()) {
        return -1;
    }
    relations[relation][index] = cObjectHandle::FromObject(object);
    return index;
}

int32_t gcEntity::GetRelatedObjects(const cObjectHandle& relation, int32_t max, cObject** out) const {
    const gcEntityTemplate* source = GetTemplate();
    if (source == nullptr) return 0;
    // The template fills the output and sets the count, then the entity's own objects replace
    // single entries. Template objects (A, B) with own entries (0, C) give (A, C) and a count of
    // 2.
    const int32_t count = source->GetRelatedObjects(relation, max, out);
    const int32_t index = source->FindRelationIndex(relation);
    for (int32_t i = 0; index >= 0 && index < relations.GetCount() && i < count && i < relations[index].GetCount(); ++i) {
        if (cObject* own = relations[index][i].Get()) out[i] = own;
    }
    return count;
}

// ---- The ring ----

void gcEntity::LinkIntoRing() {
    // A non-null ringNext marks an entity as linked, even a lone one, which points to itself. A
    // second call therefore changes nothing.
    if (ringNext != nullptr) return;
    if (ringHead == nullptr) {
        ringHead = ringNext = ringPrev = this;
        return;
    }
    // The new entity goes in just before the head, which is the end of the ring: adding C to A, B
    // gives A, B, C. The old last entity is reached through the head's ringPrev, so that link is
    // overwritten last.
    ringNext = ringHead;
    ringPrev = ringHead->ringPrev;
    ringHead->ringPrev->ringNext = this;
    ringHead->ringPrev = this;
}

void gcEntity::UnlinkFromRing() {
    if (ringNext == nullptr) return;
    // Send cursors standing on this entity are moved on while its links are still intact, as they
    // need a neighbour to go to.
    MoveEntitySendCursorsPast(this);
    if (ringNext == this) {
        ringHead = nullptr;
    } else {
        // The head moves to the next entity, so a ring that still has members keeps a valid head.
        if (ringHead == this) ringHead = ringNext;
        ringPrev->ringNext = ringNext;
        ringNext->ringPrev = ringPrev;
    }
    // Null links mark the entity as unlinked, which makes a repeated call harmless and allows it
    // to be linked again.
    ringNext = ringPrev = nullptr;
}

int32_t gcEntity::GetControllerIndex() const {
    // The parent chain is bounded, so a damaged ring cannot hold the walk.
    constexpr int32_t kMaxDepth = 64;
    const gcEntity* entity = this;
    for (int32_t depth = 0; entity != nullptr && depth < kMaxDepth; ++depth, entity = entity->parent) {
        // The nearest entity with a valid player number decides, starting with this one. An entity
        // without a player, attached to a player's entity, thus reports that player's controller;
        // after 64 entities without one the answer is -1.
        if (entity->player >= 0 && entity->player < kPlayerCount) return GetPlayer(entity->player).controller;
    }
    return -1;
}
