/*
 * Builds a world for entity tests and turns what happens in it into lines of one shared log. Test
 * controllers, script statements, network calls and fake attack states all append to EntityLog(),
 * so the log also shows the order in which they ran. EntityWorld makes templates, machines,
 * triggers and entities, and it resets the global state they use both when it starts and when it
 * ends. The network lambdas capture nothing and find their world through currentWorld, so only one
 * EntityWorld may be live at a time.
 */
#include "tests/kit/kitEntity.h"

#include "game/entity/gcEntityReplication.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cVector3.h"
#include "game/data/gcEnumeration.h"
#include "game/data/gcGameGlobals.h"
#include "game/data/gcStateHandler.h"
#include "game/data/gcStateMachineInstance.h"
#include "game/entity/gcEntityAttackState.h"
#include "game/entity/gcEntityMessages.h"
#include "game/entity/gcEntityPass.h"
#include "game/entity/gcEntityReplication.h"
#include "game/entity/gcEntitySeams.h"
#include "game/entity/gcRegisterEntityClasses.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcScriptGlobals.h"
#include "game/flow/gcGame.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitFlow.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kit {

KIT_IMPLEMENT_CLASS(TestController, gcEntityController, nullptr, nullptr, 0);
KIT_IMPLEMENT_CLASS(TestControllerTemplate, gcEntityControllerTemplate, nullptr, nullptr, 0);
KIT_IMPLEMENT_CLASS(FakeScriptObject, cObject, nullptr, nullptr, 0);
KIT_IMPLEMENT_CLASS(ScriptLogStatement, gcAction, nullptr, nullptr, 0);

// onRun is static and shared by all statements, so a copy has nothing to take over for it.
void ScriptLogStatement::CopyFrom(const cBase* other) {
    if (const ScriptLogStatement* source = Cast(other)) {
        CopyActionFlags(*source);
        label = source->label;
        entry = source->entry;
        showParticipant = source->showParticipant;
        takes = source->takes;
        result = source->result;
    }
}

// Logs one line, then reports back through the context, the parameters and the return value. Label
// "handler door" with entry 3 and an initiator named hero gives "handler door 3 by hero";
// showParticipant adds " with " and the first participant's name.
float ScriptLogStatement::Evaluate() {
    gcEventContext* context = gcScriptFrame::GetContext();
    gcEventParams* params = gcScriptFrame::GetParams();
    // A negative entry takes the index from the message being dispatched, so one kind of statement
    // can serve any event.
    const int32_t index = entry >= 0 ? entry : EntityWorld::EventIndex(DispatchMessage);
    EntityLog().push_back(label + " " + std::to_string(index) + " by " +
                          NameOf(context != nullptr ? context->initiator : nullptr) +
                          (showParticipant && context != nullptr ? " with " + NameOf(context->participant1) : ""));
    // Set before onRun, so the hook can overrule it. The result below is written after the hook
    // and replaces whatever the hook put there.
    if (context != nullptr) context->eventHandled = takes ? 1 : 0;
    if (onRun && context != nullptr && params != nullptr) onRun(*context, *params);
    if (params != nullptr) {
        params->result = result;
        // Or-ed in, so flags already set in the block are kept.
        params->flags |= gcEventParams::kReturnFlag;
    }
    return result;
}

// Created on first use and cleared by the EntityWorld constructor, not its destructor, so lines
// logged during teardown can still be read afterwards.
std::vector<std::string>& EntityLog() {
    static std::vector<std::string> log;
    return log;
}

// Anything that does not cast to cNamed is written as "?", so a log line can be built without an
// initiator or owner.
std::string NameOf(const cBase* object) {
    const cNamed* named = cNamed::Cast(object);
    return named != nullptr ? std::string(named->name.text) : std::string("?");
}

namespace {
// Writes the call, the owner's name and a number, as in "update hero 16". Turning recording off
// silences these lines only; onUpdate still runs.
void RecordCall(const std::string& what, const gcEntityController& controller, int32_t ticks) {
    if (!TestController::recording) return;
    EntityLog().push_back(what + " " + NameOf(controller.owner) + " " + std::to_string(ticks));
}

// The world the network lambdas answer for, set and cleared by EntityWorld.
EntityWorld* currentWorld = nullptr;
}  // namespace

// Shared by every TestController. The EntityWorld destructor restores both defaults, so a hook or
// a muted log does not carry over into the next test.
std::function<void(TestController&)> TestController::onUpdate;
bool TestController::recording = true;

// The base runs first because the assignment below replaces controllerFlags as a whole. Only a
// TestControllerTemplate with a nonzero afterPhysics turns kAfterPhysics on.
void TestController::Initialise(cMemPool* pool, uint32_t flag) {
    gcEntityController::Initialise(pool, flag);
    const TestControllerTemplate* source = TestControllerTemplate::Cast(controllerTemplate);
    controllerFlags = source != nullptr && source->afterPhysics != 0 ? kAfterPhysics : 0;
}

// Logs before the base update, so this line precedes any the base causes; the test's hook sees the
// controller after that update.
void TestController::Update(int32_t ticks) {
    RecordCall("update", *this, ticks);
    gcEntityController::Update(ticks);
    if (onUpdate) onUpdate(*this);
}

// Appears in the log as "post". Unlike Update, this and the callbacks below only log and do not
// call the base class.
void TestController::PathStep(int32_t ticks) {
    RecordCall("post", *this, ticks);
}

void TestController::Move(int32_t ticks) {
    RecordCall("move", *this, ticks);
}

void TestController::PostPhysics(int32_t ticks) {
    RecordCall("after-physics", *this, ticks);
}

// The 0 merely fills the number's place, as this callback has no ticks.
void TestController::OnActivated() {
    RecordCall("activated", *this, 0);
}

void TestController::OnDeactivated() {
    RecordCall("deactivated", *this, 0);
}

// The number's place holds the teleport flag: "transform-set hero 1" for a teleport, 0 otherwise.
// The transform itself is not logged.
void TestController::OnTransformSet(const cTransform&, bool teleport) {
    RecordCall("transform-set", *this, teleport ? 1 : 0);
}

// Read takes the fields in this same order, so a change to either has to be made in both, with a
// new kVersion.
void TestControllerTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    stateMachines[0].Write(chunk);
    stateMachines[1].Write(chunk);
    chunk.WriteUInt8(afterPhysics);
    chunk.End();
}

bool TestControllerTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "TestControllerTemplate")) return false;
    bool ok = stateMachines[0].Read(chunk, pool);
    // The read stands left of && so that the second machine is consumed even when the first
    // failed; otherwise afterPhysics would be read from the wrong place.
    ok = stateMachines[1].Read(chunk, pool) && ok;
    afterPhysics = chunk.ReadUInt8();
    return chunk.End() && ok;
}

void TestControllerTemplate::CopyFrom(const cBase* other) {
    if (const TestControllerTemplate* source = Cast(other)) {
        stateMachines[0] = source->stateMachines[0];
        stateMachines[1] = source->stateMachines[1];
        afterPhysics = source->afterPhysics;
        templateFlags = source->templateFlags;
    }
}

// Pairs this template with TestController, whose Initialise casts controllerTemplate back to this
// class.
cType* TestControllerTemplate::GetControllerType() const {
    return TestController::GetStaticType();
}

// The state is an untyped pointer to the caller, and each call here casts it back to
// FakeAttackState. Calls that act on a state are logged, apart from destroy; the plain queries are
// not. The EntityWorld constructor installs attack states of its own, so call this after making
// the world.
void InstallFakeAttackStates() {
    gcAttackStateCalls calls;
    // Ignores the pool and uses plain new, which matches the plain delete in destroy.
    calls.create = [](cMemPool*) -> void* {
        EntityLog().push_back("attack create");
        return new FakeAttackState;
    };
    calls.destroy = [](void* state) { delete static_cast<FakeAttackState*>(state); };
    // Assigns a fresh value in place, so the caller's pointer to the state stays good.
    calls.clear = [](void* state) {
        EntityLog().push_back("attack clear");
        *static_cast<FakeAttackState*>(state) = FakeAttackState{};
    };
    calls.hasCurrentAttack = [](const void* state) { return static_cast<const FakeAttackState*>(state)->hasCurrent; };
    // Hands the queued config out once: a second call returns null unless the test queues another.
    // It also drops hasCurrent but leaves current as it was.
    calls.takeNextQueued = [](void* state) {
        EntityLog().push_back("attack take-next");
        auto* fake = static_cast<FakeAttackState*>(state);
        gcEntityAnimationConfig* next = fake->queued;
        fake->queued = nullptr;
        fake->hasCurrent = false;
        return next;
    };
    calls.promotePending = [](void*) { EntityLog().push_back("attack promote"); };
    calls.placeHitPoints = [](void*, gcEntity& entity) { EntityLog().push_back("attack place " + NameOf(&entity)); };
    calls.currentConfig = [](const void* state) { return static_cast<const FakeAttackState*>(state)->current; };
    // Answers with the flag the test set, whatever pool is asked about.
    calls.refersToReleased = [](const void* state, cMemPool*, uint32_t) {
        return static_cast<const FakeAttackState*>(state)->released;
    };
    InstallAttackStateCalls(calls);
}

void RegisterEntityKitClasses() {
    RegisterEntityClasses();
    TestController::GetStaticType();
    TestControllerTemplate::GetStaticType();
    FakeScriptObject::GetStaticType();
    ScriptLogStatement::GetStaticType();
}

int32_t EntityWorld::EventIndex(const cEntryRef& entry) {
    return gcEnumerationEntryRef{entry}.GetIndex(0);
}


// With a game, MakeTemplate creates its templates inside that game; without one the world makes
// and owns them itself. The resets below clear what an earlier test may have left in global state.
EntityWorld::EntityWorld(bool withGame) {
    RegisterEntityKitClasses();
    if (withGame) {
        flow = std::make_unique<FlowWorld>();
        game = CreateGame();
        EXPECT_NE(game, nullptr);
    }
    // Existing globals are kept. MakeMachine needs them, as it reads the events enumeration from
    // there.
    if (GetGameGlobals() == nullptr) CreateGameGlobals();
    ScriptEnableCount = 1;
    NetworkSessionFlags = 0;
    EntityLog().clear();
    ActiveEntities() = gcActiveEntityList{};
    ResetEntityMessageQueue();
    ResetEntitySeams();
    ResetEntitySendCursors();
    // Has to be set before the lambdas below can be called, since they follow it unchecked.
    currentWorld = this;
    gcEntityNetworkCalls network;
    network.localPlayerNumber = [] { return currentWorld->localPlayer; };
    network.isLocalCinematicActive = [] { return currentWorld->localCinematic; };
    network.serverConnection = [] { return 77u; };
    // Player 2 becomes connection 102, so a log line tells which player was addressed, and no
    // player from 0 up shares the server's 77.
    network.connectionToPlayer = [](int32_t player) { return 100u + static_cast<uint32_t>(player); };
    // The bool is logged as 1 or 0, as in "state hero force 1 to 102 channel 3".
    network.sendUpdateEntityState = [](gcEntity* entity, bool force, uint32_t connection, int32_t channel) {
        EntityLog().push_back("state " + NameOf(entity) + " force " + std::to_string(force) + " to " +
                              std::to_string(connection) + " channel " + std::to_string(channel));
    };
    network.sendUpdateEntityStateSimulated = [](gcEntity* entity, bool, int32_t channel) {
        EntityLog().push_back("simulated " + NameOf(entity) + " channel " + std::to_string(channel));
    };
    network.sendEntityDestroy = [](gcEntity* entity, int32_t channel) {
        EntityLog().push_back("destroy " + NameOf(entity) + " channel " + std::to_string(channel));
    };
    network.sendAttachEntity = [](gcEntity* entity, gcEntity* parent, int32_t bone, bool activate) {
        EntityLog().push_back("attach " + NameOf(entity) + " to " + NameOf(parent) + " bone " + std::to_string(bone) +
                              " activate " + std::to_string(activate));
    };
    network.sendAckEntityState = [](gcEntity* entity, uint32_t connection, int32_t channel) {
        EntityLog().push_back("ack " + NameOf(entity) + " to " + std::to_string(connection) + " channel " +
                              std::to_string(channel));
    };
    network.sendEntitySpawn = [](gcEntity* entity, uint32_t connection, int32_t channel) {
        EntityLog().push_back("spawn " + NameOf(entity) + " to " + std::to_string(connection) + " channel " +
                              std::to_string(channel));
    };
    // Without a congested hook every connection counts as free.
    network.isCongested = [](uint32_t connection) {
        return currentWorld->congested ? currentWorld->congested(connection) : false;
    };
    InstallEntityNetworkCalls(network);
    InstallEntityAttackStates();
}

EntityWorld::~EntityWorld() {
    // Cleared first, so that scripts run by the deletions below do not call into a test that has
    // ended.
    ScriptLogStatement::onRun = nullptr;
    // Spawned entities left in the ring go first, then what the world made.
    for (gcEntity* entity = GetEntityRingHead(); entity != nullptr;) {
        // The successor is read before the entity is freed. The ring is circular, so the walk ends
        // when the successor is the head again.
        gcEntity* next = entity->ringNext != GetEntityRingHead() ? entity->ringNext : nullptr;
        // Entities from Place are owned by objects and are skipped here; deleting them now would
        // free them twice.
        if ((entity->entityFlags & entityflags::Spawned) != 0) delete entity;
        entity = next;
    }
    // Entities go before the other objects, newest first, so the templates, machines and triggers
    // they refer to are still there while they are torn down. clear() then frees the rest.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        if (gcEntity::Cast(it->get()) != nullptr) it->reset();
    }
    objects.clear();
    flow.reset();
    TestController::onUpdate = nullptr;
    TestController::recording = true;
    ActiveEntities() = gcActiveEntityList{};
    ResetEntityMessageQueue();
    ResetEntitySeams();
    NetworkSessionFlags = 0;
    // Cleared last, because deleting entities above may still reach the network lambdas.
    currentWorld = nullptr;
}

// Appends without looking for a record of the same enumeration, so a second call adds a second
// record. Values {1, 2.5} land in values[0] and values[1].
gcEntityValueRecord* AddValueRecord(cObjectArray& list, const cObjectHandle& enumeration,
                                    std::initializer_list<float> values) {
    auto* record = new gcEntityValueRecord;
    record->enumeration = enumeration;
    EXPECT_TRUE(record->values.Resize(static_cast<int32_t>(values.size())));
    int32_t i = 0;
    for (float value : values) record->values[i++] = value;
    const uint32_t at = list.GetCount();
    EXPECT_TRUE(list.Resize(at + 1));
    list.SetElement(at, record);
    return record;
}

gcEntityTemplate* EntityWorld::MakeTemplate(const char* name) {
    if (game != nullptr) {
        // A counter of its own and a different first number keep these ids apart from those of
        // templates made without a game.
        const cGUID id{0x7E01u, ++madeInGame};
        cGroup* group = game->FindGroup(gcEntityTemplate::GetStaticType());
        EXPECT_NE(group, nullptr);
        // Created in the game's group and pool and not added to objects, so the world never
        // deletes it itself. The result is null when the game has no such group.
        cObject* item = group != nullptr ? group->CreateItem(gcEntityTemplate::GetStaticType(), &id, GetGamePool(), false, true)
                                         : nullptr;
        if (item != nullptr) item->SetName(name);
        return gcEntityTemplate::Cast(item);
    }
    auto made = std::make_unique<gcEntityTemplate>();
    made->SetName(name);
    made->id = cGUID{0x7E00u, static_cast<uint32_t>(objects.size() + 1)};
    EXPECT_TRUE(made->RegisterHandle());
    // The raw pointer is taken before the move, which leaves made empty.
    gcEntityTemplate* result = made.get();
    objects.push_back(std::move(made));
    return result;
}

// Builds a machine with one state per key and a default handler for each entry of the events
// enumeration. Each handler runs a script that logs "machine" and the name and returns result, so
// the log shows which machine answered.
gcStateMachine* EntityWorld::MakeMachine(const char* name, std::initializer_list<uint32_t> stateKeys, uint32_t startKey,
                                         float result, gcStateMachine* base) {
    auto made = std::make_unique<gcStateMachine>();
    gcStateMachine* machine = made.get();
    machine->SetName(name);
    // The number comes from the size of objects: with four kept, the next is 5. Machines, triggers
    // and script objects can share 0x5C00 because they share this count and objects only grows
    // until teardown.
    machine->id = cGUID{0x5C00u, static_cast<uint32_t>(objects.size() + 1)};
    machine->flags |= cObject::kLoaded;
    EXPECT_TRUE(machine->RegisterHandle());
    if (base != nullptr) machine->base = base->GetHandle();
    for (uint32_t key : stateKeys) {
        auto* state = new gcState(machine);
        state->key = key;
        machine->SetState(state);
    }
    // Uses the machine's handle, so it comes after RegisterHandle. A startKey of 0 leaves the
    // start state unset.
    if (startKey != 0) machine->startState = gcStateRef{machine->GetHandle(), startKey};
    const gcEnumeration* events = gcEnumeration::Cast(GetGameGlobals()->eventsEnumeration.Get());
    // Without an events enumeration the count is 0 and the machine gets no default handlers.
    const int32_t count = events != nullptr ? events->GetEntryCount() : 0;
    EXPECT_TRUE(machine->defaultHandlers.Resize(static_cast<uint32_t>(count)));
    for (int32_t i = 0; i < count; ++i) {
        auto* handler = new gcStateDefaultHandler(machine);
        handler->message = events->GetEntryRef(i);
        handler->kind = gcStateHandlerBase::kRunScript;
        auto* script = new gcEvent(handler);
        auto* log = new ScriptLogStatement;
        log->label = std::string("machine ") + name;
        log->result = result;
        script->list.Append(log);
        handler->script.Set(script);
        machine->defaultHandlers.SetElement(static_cast<uint32_t>(i), handler);
    }
    // Runs once the states, start state and handlers are all in place.
    machine->BuildStateTable();
    objects.push_back(std::move(made));
    return machine;
}

// Appends a handler to the entity, after those it already has. The entry serves twice: it selects
// the event the handler listens for and is the number its log line shows. takes ends up in the
// context's eventHandled, as 1 or 0.
gcMessageHandler* EntityWorld::AddHandler(gcEntity* entity, const char* name, int32_t entry, bool takes, float result) {
    auto* handler = new gcMessageHandler;
    handler->message = gcEnumerationEntryRef{GetInternalEventRef(entry)};
    auto* script = new gcEvent(handler);
    auto* log = new ScriptLogStatement;
    log->label = std::string("handler ") + name;
    log->entry = entry;
    log->takes = takes;
    log->result = result;
    script->list.Append(log);
    handler->script.Set(script);
    const uint32_t at = entity->messageHandlers.GetCount();
    EXPECT_TRUE(entity->messageHandlers.Resize(at + 1));
    entity->messageHandlers.SetElement(at, handler);
    return handler;
}

// Gives each of the trigger's events 0 to 2 a log statement that also names the participant, as in
// "trigger gate 0 by hero with crate".
gcTrigger* EntityWorld::MakeTrigger(const char* name) {
    auto made = std::make_unique<gcTrigger>();
    gcTrigger* trigger = made.get();
    trigger->SetName(name);
    trigger->id = cGUID{0x5C00u, static_cast<uint32_t>(objects.size() + 1)};
    trigger->flags |= cObject::kLoaded;
    EXPECT_TRUE(trigger->RegisterHandle());
    for (int32_t event = 0; event < 3; ++event) {
        auto* log = new ScriptLogStatement;
        log->label = std::string("trigger ") + name;
        log->entry = event;
        log->showParticipant = true;
        trigger->GetEvent(event)->list.Append(log);
    }
    objects.push_back(std::move(made));
    return trigger;
}

// Takes over an object the test made, names and registers it, and holds it until the world ends.
// Its ids start with 0x5D00, apart from those of the Make functions.
void EntityWorld::Keep(std::unique_ptr<cObject> object, const char* name) {
    object->SetName(name);
    object->id = cGUID{0x5D00u, static_cast<uint32_t>(objects.size() + 1)};
    object->flags |= cObject::kLoaded;
    EXPECT_TRUE(object->RegisterHandle());
    objects.push_back(std::move(object));
}

FakeScriptObject* EntityWorld::MakeScriptObject(const char* name) {
    auto made = std::make_unique<FakeScriptObject>();
    made->SetName(name);
    made->id = cGUID{0x5C00u, static_cast<uint32_t>(objects.size() + 1)};
    made->flags |= cObject::kLoaded;
    EXPECT_TRUE(made->RegisterHandle());
    FakeScriptObject* result = made.get();
    objects.push_back(std::move(made));
    return result;
}

// Neither Initialise nor ApplyTemplateState is passed the template, so its handle must be set
// before both; a null template leaves it empty. The name is set between the two calls, so lines
// logged while the template state is applied already carry it.
gcEntity* EntityWorld::Place(gcEntityTemplate* entityTemplate, const char* name) {
    auto made = std::make_unique<gcEntity>();
    made->id = cGUID{0xE000u, static_cast<uint32_t>(objects.size() + 1)};
    made->flags |= cObject::kLoaded;
    EXPECT_TRUE(made->RegisterHandle());
    made->entityTemplate = entityTemplate != nullptr ? entityTemplate->GetHandle() : cObjectHandle{};
    made->Initialise(nullptr, 0);
    made->SetName(name);
    made->ApplyTemplateState(nullptr, nullptr);
    gcEntity* result = made.get();
    objects.push_back(std::move(made));
    return result;
}

}  // namespace kit
