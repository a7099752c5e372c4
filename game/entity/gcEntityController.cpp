/*
 * Holds what the kinds of entity controllers and their templates share: saving, looking up
 * animations and attacks by enumeration entry, and running state machines. A template owns the
 * sets and names the machines; Initialise sets a controller up from it and creates the attack
 * record if the template has attack sets. After that Update drives the machines, while selection,
 * activation and moves of the entity send internal events and refresh the movement state. Partial
 * controllers are a smaller form with one machine and their own active flag. Machines of both
 * forms are ticked just where the entity is locally controlled.
 */
#include "game/entity/gcEntityController.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eDynamicModelTemplate.h"
#include "game/data/gcEnumeration.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAnimationConfig.h"
#include "game/entity/gcEntityAnimationSets.h"
#include "game/entity/gcEntityAttack.h"
#include "game/entity/gcEntitySeams.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/script/gcScriptFrame.h"

#include <cmath>

#include <algorithm>

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(gcEntityControllerTemplate, cBase, TypeId::gcEntityControllerTemplate);
BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(gcEntityController, cNamed, TypeId::gcEntityController);
BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(gcPartialEntityControllerTemplate, cBase, TypeId::gcPartialEntityControllerTemplate);
BRZ_IMPLEMENT_CLASS(gcPartialEntityController, cBase, TypeId::gcPartialEntityController);

// ---- Templates ----

void gcEntityControllerTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    animationSets.Write(chunk);
    stateMachines[0].Write(chunk);
    stateMachines[1].Write(chunk);
    attackSets.Write(chunk);
    for (const float factor : facingFactors) chunk.WriteFloat(factor);
    for (const float factor : steeringFactors) chunk.WriteFloat(factor);
    chunk.WriteFloat(speedSmoothing);
    chunk.End();
}

bool gcEntityControllerTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcEntityControllerTemplate")) return false;
    // After a failed step the later handle and array reads are skipped, but the floats are still
    // read and End still closes the chunk. The order must match Write.
    bool ok = animationSets.Read(chunk, gcEntityAnimationConfigSet::GetStaticType());
    ok = ok && stateMachines[0].Read(chunk, pool);
    ok = ok && stateMachines[1].Read(chunk, pool);
    ok = ok && attackSets.Read(chunk);
    for (float& factor : facingFactors) factor = chunk.ReadFloat();
    for (float& factor : steeringFactors) factor = chunk.ReadFloat();
    speedSmoothing = chunk.ReadFloat();
    return chunk.End() && ok;
}

void gcEntityControllerTemplate::Initialise(cMemPool* pool, uint32_t) {
    animationSets.InitialiseAll(pool);
    attackSets.InitialiseAll(pool);
}

void gcEntityControllerTemplate::GetDisplayName(char* buffer) const {
    // The second machine names the template when its handle resolves; otherwise the first does,
    // even if it is unset.
    const cObjectHandle& shown = stateMachines[1].Get() != nullptr ? stateMachines[1] : stateMachines[0];
    StrCopyN(buffer, shown.GetName(), cNameKey::kTextSize);
}

void gcEntityControllerTemplate::VisitReferences(uint32_t mask, cBase*, cVisitCallback callback, void* context,
                                                 void* context2) {
    auto visitAll = [&](const cObjectArray& array) {
        for (uint32_t i = 0; i < array.GetCount(); ++i) {
            cBase* element = array.GetElement(i);
            if (element == nullptr) continue;
            const cObject* asObject = cObject::Cast(element);
            // An element that is an object carrying one of the asked reference marks is itself the
            // reference and goes to the callback. Anything else is held inline, so the walk goes
            // on into it with this template as the parent.
            if (asObject != nullptr && (asObject->flags & mask & cObject::kReferenceMarks) != 0) {
                if (callback != nullptr) callback(this, element, context);
            } else {
                element->VisitReferences(mask, this, callback, context, context2);
            }
        }
    };
    visitAll(animationSets);
    VisitHandles(stateMachines, 2, mask, this, callback, context, context2);
    visitAll(attackSets);
}

void gcEntityControllerTemplate::CopyTemplateFrom(const gcEntityControllerTemplate& source) {
    if (&source == this) return;
    animationSets.CopyFrom(source.animationSets);
    stateMachines[0] = source.stateMachines[0];
    stateMachines[1] = source.stateMachines[1];
    // The flags are copied although Write does not store them, so a copy keeps them while a saved
    // and reloaded template does not.
    templateFlags = source.templateFlags;
    attackSets.CopyFrom(source.attackSets);
    for (int32_t i = 0; i < 3; ++i) facingFactors[i] = source.facingFactors[i];
    for (int32_t i = 0; i < 2; ++i) steeringFactors[i] = source.steeringFactors[i];
    speedSmoothing = source.speedSmoothing;
}

void gcEntityControllerTemplate::WriteKindChunk(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, 1);
    // The qualified name calls this class's Write directly. An unqualified call would be virtual
    // and reach the derived class. The result is a chunk of its own inside the version 1 chunk
    // opened above.
    gcEntityControllerTemplate::Write(stream);
    chunk.End();
}

// Counterpart of WriteKindChunk. The class name is passed in so that BeginVersion is given the
// name of the kind being read instead of this base.
bool gcEntityControllerTemplate::ReadKindChunk(cObjectStream& stream, cMemPool* pool, const char* className) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, 1, className)) return false;
    const bool ok = gcEntityControllerTemplate::Read(stream, pool);
    return chunk.End() && ok;
}

namespace {
int32_t FindSetIndex(const cObjectArray& sets, const cObjectHandle& enumeration) {
    // A handle that resolves to nothing would otherwise equal the unset enumeration of some set
    // and find it. When several sets share an enumeration, the first one wins.
    if (enumeration.Get() == nullptr) return -1;
    for (uint32_t i = 0; i < sets.GetCount(); ++i) {
        const gcNamedSet* set = gcNamedSet::Cast(sets.GetElement(i));
        if (set != nullptr && set->enumeration == enumeration) return int32_t(i);
    }
    return -1;
}
}  // namespace

int32_t gcEntityControllerTemplate::FindAnimationSetIndex(const cObjectHandle& enumeration) const {
    return FindSetIndex(animationSets, enumeration);
}

int32_t gcEntityControllerTemplate::FindAttackSetIndex(const cObjectHandle& enumeration) const {
    return FindSetIndex(attackSets, enumeration);
}

gcEntityAnimationConfigSet* gcEntityControllerTemplate::GetAnimationSet(int32_t index) const {
    // Negative indices are accepted and give null, so the -1 of a failed FindAnimationSetIndex can
    // be passed straight in.
    if (index < 0 || uint32_t(index) >= animationSets.GetCount()) return nullptr;
    return gcEntityAnimationConfigSet::Cast(animationSets.GetElement(uint32_t(index)));
}

// Resolves an entry in two steps: its container selects the set and the low 16 bits of its key
// select the element, so a key of 0x00050002 means element 2. HasEntry comes first, so a key the
// enumeration no longer holds gives null instead of whatever lies at that index. It serves
// animation and attack sets alike, hence the common base as the result.
cBase* FindSetElement(const cObjectArray& sets, const cEntryRef& entry) {
    const gcEnumeration* enumeration = gcEnumeration::Cast(entry.container.Get());
    if (enumeration == nullptr || !enumeration->HasEntry(entry.key, 0)) return nullptr;
    const int32_t index = FindSetIndex(sets, entry.container);
    if (index < 0) return nullptr;
    const cBase* set = sets.GetElement(uint32_t(index));
    const uint32_t element = entry.key & 0xFFFF;
    if (const gcEntityAnimationConfigSet* configs = gcEntityAnimationConfigSet::Cast(set)) {
        return configs->GetConfig(int32_t(element));
    }
    const gcEntityAttackSet* attacks = gcEntityAttackSet::Cast(set);
    return attacks != nullptr ? attacks->GetAttack(int32_t(element)) : nullptr;
}

gcEntityAnimationConfig* gcEntityControllerTemplate::FindAnimationConfig(const cEntryRef& entry) const {
    // The cast turns an element of the other kind into null, so a set of the wrong class in the
    // array can't hand out a mistyped pointer.
    return gcEntityAnimationConfig::Cast(FindSetElement(animationSets, entry));
}

gcEntityAttack* gcEntityControllerTemplate::FindAttack(const cEntryRef& entry) const {
    return gcEntityAttack::Cast(FindSetElement(attackSets, entry));
}

// ---- Controllers ----

gcEntity* gcEntityController::GetEntity() const {
    return gcEntity::Cast(owner);
}

bool gcEntityController::IsCurrent() const {
    const gcEntity* entity = GetEntity();
    return entity != nullptr && entity->GetCurrentController() == this;
}

void gcEntityController::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    // The name part is all that is saved. The template, the configurations and the machine states
    // are not in this chunk.
    cNamed::Write(stream);
    chunk.End();
}

bool gcEntityController::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcEntityController")) return false;
    const bool ok = cNamed::Read(stream, pool);
    return chunk.End() && ok;
}

void gcEntityController::WriteKindChunk(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, 1);
    gcEntityController::Write(stream);
    chunk.End();
}

bool gcEntityController::ReadKindChunk(cObjectStream& stream, cMemPool* pool, const char* className) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, 1, className)) return false;
    const bool ok = gcEntityController::Read(stream, pool);
    return chunk.End() && ok;
}

void gcEntityController::Initialise(cMemPool* pool, uint32_t) {
    gcEntity* entity = GetEntity();
    // Saved machine states belong to the entity, not to one controller, so they are offered just
    // to the controller the entity wants; others set their machines up without them.
    const bool wanted = entity != nullptr && entity->GetWantedController() == this;
    for (int32_t i = 0; i < 2; ++i) {
        const cObjectHandle machine = controllerTemplate != nullptr ? controllerTemplate->stateMachines[i] : cObjectHandle{};
        stateMachines[i].SetUp(machine, wanted ? &entity->savedStates[i] : nullptr);
    }
    if (entity != nullptr && entity->movementState != nullptr) {
        gcMovementState& state = *entity->movementState;
        // The target angles start at the entity's present rotation, so it has nothing to turn
        // towards until something sets a new target.
        entity->GetTransform().rotation.GetEulerVector(state.targetAngles);
        state.targetAngles.w = 0.0f;
        if (controllerTemplate != nullptr) {
            for (int32_t i = 0; i < 3; ++i) state.facingFactors[i] = controllerTemplate->facingFactors[i];
        }
    }
    const gcAttackStateCalls& calls = EntitySeams().attackState;
    // May run more than once: an existing record is kept while the template has attack sets and is
    // destroyed when it has none. The calls are tested for null because the table may not have
    // been installed.
    if (controllerTemplate == nullptr || controllerTemplate->attackSets.GetCount() == 0) {
        if (attackState != nullptr && calls.destroy != nullptr) calls.destroy(attackState);
        attackState = nullptr;
    } else if (attackState == nullptr && calls.create != nullptr) {
        attackState = calls.create(pool);
    }
}

gcEntityController::~gcEntityController() {
    const gcAttackStateCalls& calls = EntitySeams().attackState;
    // The controller owns its attack record, and the record must go back through the same table
    // that created it, since its type is unknown here.
    if (attackState != nullptr && calls.destroy != nullptr) calls.destroy(attackState);
}

void gcEntityController::ClearReferences(cMemPool* pool, uint32_t mask) {
    // The configurations belong to others, so a pointer to one that is being released is dropped
    // before it can dangle.
    if (currentConfig != nullptr && IsReferenceReleased(currentConfig, pool, mask)) currentConfig = nullptr;
    if (pendingConfig != nullptr && IsReferenceReleased(pendingConfig, pool, mask)) pendingConfig = nullptr;
    const gcAttackStateCalls& calls = EntitySeams().attackState;
    // One released attack among those the record refers to clears the whole record, which also
    // ends attacks that are still valid.
    if (attackState != nullptr && calls.refersToReleased != nullptr && calls.refersToReleased(attackState, pool, mask) &&
        calls.clear != nullptr) {
        calls.clear(attackState);
    }
}

void gcEntityController::CopyControllerFrom(const gcEntityController& source) {
    if (&source == this) return;
    // The attack record is left out. Copying its pointer would give two owners and destroy it
    // twice, so this controller keeps its own or none.
    cNamed::CopyFrom(&source);
    controllerTemplate = source.controllerTemplate;
    controllerFlags = source.controllerFlags;
    animationStartCount = source.animationStartCount;
    stateMachines[0] = source.stateMachines[0];
    stateMachines[1] = source.stateMachines[1];
    currentConfig = source.currentConfig;
    pendingConfig = source.pendingConfig;
    pendingStartOffset = source.pendingStartOffset;
    replicationRecord = source.replicationRecord;
    speedScale = source.speedScale;
    navigationTicks = source.navigationTicks;
}

void gcEntityController::Update(int32_t ticks) {
    gcEntity* entity = GetEntity();
    if (entity != nullptr && entity->movementState != nullptr) {
        const float k = controllerTemplate != nullptr ? controllerTemplate->speedSmoothing : 0.0f;
        const float target = entity->movementState->speedScale;
        // Moves a share of the way to the target at each call. With a smoothing of 0.9, a scale of
        // 1 and a target of 0, the results are 0.9, then 0.81. The share is per call and does not
        // depend on ticks. Without a template k is 0 and the target is taken at once.
        speedScale = k * speedScale + (1.0f - k) * target;
        // The smoothing alone would approach the target without reaching it, so a remainder of up
        // to 0.001 is closed here.
        if (std::fabs(speedScale - target) <= 0.001f) speedScale = target;
    }
    if (entity != nullptr && entity->IsLocallyControlled()) {
        // The second machine ticks before the first, so what its handlers change is already in
        // place when the first one runs.
        for (int32_t i = 1; i >= 0; --i) {
            gcStateMachineInstance& machine = stateMachines[i];
            if (machine.definition == nullptr) continue;
            // A suspended machine is still ticked while its timer is above 0; once the timer has
            // run out it rests.
            if ((machine.flags & gcStateMachineInstance::kSuspended) != 0 && machine.timer <= 0) continue;
            gcEventContext context;
            context.initiator = entity;
            gcEventParams params(0.0f, 0.0f, 0.0f, 0.0f);
            machine.Tick(ticks, params, context);
        }
    }
    // Counted on entities controlled elsewhere too, as it stands outside the test above. The clamp
    // matters because a negative value would become a huge unsigned one.
    navigationTicks += uint32_t(std::max(ticks, 0));
}

void gcEntityController::PostPhysics(int32_t) {}

namespace {
// Sends one of the entity's internal events with an empty context and zero arguments. A controller
// without an entity sends nothing.
void SendControllerEvent(gcEntityController& controller, int32_t entry, bool handlersFirst, int32_t mode) {
    gcEntity* entity = controller.GetEntity();
    if (entity == nullptr) return;
    gcEventContext context;
    gcEventParams params;
    params.InitWithArguments(0.0f, 0.0f, 0.0f, 0.0f);
    entity->SendInternalEvent(handlersFirst, mode, entry, context, params);
}
}  // namespace

void gcEntityController::OnActivated() {
    SendControllerEvent(*this, 10, true, 2);
}

void gcEntityController::OnDeactivated() {
    SendControllerEvent(*this, 11, true, 3);
    gcEntity* entity = GetEntity();
    if (entity != nullptr && entity->movementState != nullptr) {
        // Cleared after the event, so handlers still see the flag as it was before deactivation.
        entity->movementState->moveFlags &= ~gcMovementState::kMovedSinceNavigation;
    }
}

void gcEntityController::OnSelected() {
    gcEntity* entity = GetEntity();
    if (entity != nullptr) {
        // Restarts the animation of a configuration kept from before, so the model matches the
        // controller that is now selected. This and the angles are done before the event, so its
        // handlers find both in place.
        if (currentConfig != nullptr && currentConfig->GetAnimation() != nullptr) {
            int32_t length = 0;
            entity->model.PlayAnimation(&length, currentConfig->animation, 0);
        }
        if (entity->movementState != nullptr) {
            entity->GetTransform().rotation.GetEulerVector(entity->movementState->targetAngles);
            entity->movementState->targetAngles.w = 0.0f;
        }
    }
    SendControllerEvent(*this, 4, false, 2);
}

void gcEntityController::OnDeselected() {
    SendControllerEvent(*this, 5, false, 2);
}

void gcEntityController::OnTransformSet(const cTransform& transform, bool) {
    gcEntity* entity = GetEntity();
    gcMovementState* state = entity != nullptr ? entity->movementState : nullptr;
    if (state == nullptr) return;
    // The angles are taken from the entity, not from the argument, so the entity's transform must
    // already be set when this is called. Otherwise the entity would turn back towards its old
    // facing.
    entity->GetTransform().rotation.GetEulerVector(state->targetAngles);
    state->targetAngles.w = 0.0f;
    const gcAttackStateCalls& calls = EntitySeams().attackState;
    if (attackState != nullptr && calls.hasCurrentAttack != nullptr && calls.hasCurrentAttack(attackState) &&
        calls.placeHitPoints != nullptr) {
        // The stored hit positions date from before the move. Taking them anew keeps the next
        // sweep from running across the distance the entity was moved.
        calls.placeHitPoints(attackState, *entity);
    }
    state->moveFlags &= ~gcMovementState::kMovedSinceNavigation;
    // The old mesh says nothing about the new place, so the location is dropped before
    // UpdateNavLocation looks for another.
    state->navLocation.mesh = cObjectHandle{};
    const uint32_t pathFlags = gcMovementState::kFollowsPath | gcMovementState::kNavigationTargetLocated;
    // The lookup is left out for an entity that does not navigate, and for one that follows a path
    // whose target is not yet located. When it runs and fails, navigation ends here, and the event
    // is sent after the flags are cleared so that handlers see it ended.
    if ((state->moveFlags & gcMovementState::kNavigates) != 0 &&
        (state->moveFlags & pathFlags) != gcMovementState::kFollowsPath && !UpdateNavLocation()) {
        state->navLocation.triangle = 255;
        state->moveFlags &= ~(gcMovementState::kNavigates | gcMovementState::kMovedSinceNavigation);
        entity->SendInternalEvent(true, 1, 18);
    }
    // The network target moves along with the entity, so no difference to the old target is left
    // to be made up.
    state->networkTarget = transform.translation;
}

void gcPartialEntityControllerTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    name.Write(chunk);
    stateMachine.Write(chunk);
    chunk.End();
}

bool gcPartialEntityControllerTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcPartialEntityControllerTemplate")) return false;
    bool ok = name.ReadAndMark(chunk);
    ok = ok && stateMachine.Read(chunk, pool);
    return chunk.End() && ok;
}

void gcPartialEntityControllerTemplate::VisitReferences(uint32_t mask, cBase*, cVisitCallback callback, void* context,
                                                        void* context2) {
    VisitHandles(&name.container, 1, mask, this, callback, context, context2);
    VisitHandles(&stateMachine, 1, mask, this, callback, context, context2);
}

void gcPartialEntityControllerTemplate::CopyPartialFrom(const gcPartialEntityControllerTemplate& source) {
    name = source.name;
    stateMachine = source.stateMachine;
}

void gcPartialEntityController::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    // An empty chunk still carries a version, so fields can be added later without confusing the
    // reader of old data.
    chunk.Begin(stream, 1);
    chunk.End();
}

bool gcPartialEntityController::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    // The name is that of the object's actual class, so a derived partial controller is reported
    // under its own.
    if (!chunk.BeginVersion(stream, 1, GetType()->name)) return false;
    return chunk.End();
}

void gcPartialEntityController::WriteKindChunk(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, 1);
    gcPartialEntityController::Write(stream);
    chunk.End();
}

bool gcPartialEntityController::ReadKindChunk(cObjectStream& stream, cMemPool* pool, const char* className) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, 1, className)) return false;
    const bool ok = gcPartialEntityController::Read(stream, pool);
    return chunk.End() && ok;
}

gcEntity* gcPartialEntityController::GetEntity() const {
    return gcEntity::Cast(owner);
}

const eDynamicModelTemplate* gcPartialEntityController::GetModelTemplate() const {
    const gcEntity* entity = GetEntity();
    const gcEntityTemplate* source = entity != nullptr ? entity->GetTemplate() : nullptr;
    // Null at any step, such as no entity, no template or geometry of another class, gives null;
    // callers have to expect it.
    return source != nullptr ? eDynamicModelTemplate::Cast(source->geometryTemplate.Get()) : nullptr;
}

void gcPartialEntityController::SetActive(bool active) {
    // Asking for the state it is already in sends nothing, so the two events alternate.
    if (active == !IsInactive()) return;
    auto send = [this](int32_t entry) {
        gcEventContext context;
        context.initiator = owner;
        gcEventParams params(0.0f, 0.0f, 0.0f, 0.0f);
        static_cast<void>(SendMessage(GetInternalEventRef(entry), context, params));
    };
    if (active) {
        // The flag is cleared before the events, so handlers already find the controller active.
        // The first-activation event precedes the ordinary one and is sent once after Initialise,
        // since its flag is cleared before sending.
        partialFlags &= uint16_t(~kInactive);
        if ((partialFlags & kNotStarted) != 0) {
            partialFlags &= uint16_t(~kNotStarted);
            send(kFirstActivationEntry);
        }
        send(kActivatedEntry);
        OnActivated();
    } else {
        // Mirrors activation: the virtual hook runs before the event here and after it there, and
        // the flag is set last, so both still see an active controller.
        OnDeactivated();
        send(kDeactivatedEntry);
        partialFlags |= kInactive;
    }
}

float gcPartialEntityController::SendMessage(const cEntryRef& entry, gcEventContext& context, gcEventParams& params) {
    gcEntity* entity = GetEntity();
    // Machines run where the entity is controlled, so elsewhere the message is dropped and the
    // result is 0. Without an entity it is still delivered, with a null initiator.
    if (entity != nullptr && !entity->IsLocallyControlled()) return 0.0f;
    // Replaces whatever initiator the caller put into the context, so the caller's object is
    // changed too.
    context.initiator = entity;
    return stateMachine.HandleMessage(entry, params, context);
}

void gcPartialEntityController::Initialise(cMemPool*, uint32_t) {
    // Both flags are set so that the first SetActive(true) is a real change and sends the
    // first-activation event. No saved state is offered to the machine, unlike in the full
    // controller.
    partialFlags |= kInactive | kNotStarted;
    stateMachine.SetUp(controllerTemplate != nullptr ? controllerTemplate->stateMachine : cObjectHandle{}, nullptr);
}

void gcPartialEntityController::CopyFrom(const cBase* other) {
    const gcPartialEntityController* source = Cast(other);
    if (source == nullptr || source == this) return;
    controllerTemplate = source->controllerTemplate;
    stateMachine = source->stateMachine;
    // The flags come along as they are and no events are sent, so a copy of a started controller
    // will not send its first-activation event again.
    partialFlags = source->partialFlags;
}

void gcPartialEntityController::Update(int32_t ticks) {
    const gcEntity* entity = GetEntity();
    // The active flag is not looked at here, so an inactive controller's machine ticks as well
    // whenever this is called.
    if (stateMachine.definition == nullptr || (entity != nullptr && !entity->IsLocallyControlled())) return;
    gcEventContext context;
    context.initiator = owner;
    gcEventParams params(0.0f, 0.0f, 0.0f, 0.0f);
    stateMachine.Tick(ticks, params, context);
}

void gcPartialEntityController::PostUpdate(int32_t) {}
