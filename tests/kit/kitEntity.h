#pragma once
// Entity fixtures: a controller that records its calls, its template, state
// machines, message handlers and triggers whose scripts record what runs
// them, a stand-in object, and a world with the game's "Events", a cleared
// active list and recording network calls. Every recorded call goes to one
// log in order.
#include "cCore/cEntryRef.h"
#include "cCore/cObject.h"
#include "game/data/gcMessageHandler.h"
#include "game/data/gcStateMachine.h"
#include "game/data/gcTrigger.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAnimationConfig.h"
#include "game/entity/gcEntityController.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/entity/gcEntityValueRecord.h"
#include "game/script/gcAction.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class eVolume;
class gcGame;
class gcGameGlobals;

namespace kit {

class FlowWorld;

// The one log of the entity fixtures.
std::vector<std::string>& EntityLog();
// The name an entity shows in the log: its cObject name.
std::string NameOf(const cBase* object);

class TestController final : public gcEntityController {
public:
    // Runs in every Update after it was recorded (spawns, switches ...).
    static std::function<void(TestController&)> onUpdate;
    // Whether the calls go to the log (off where a test counts allocations).
    static bool recording;

    explicit TestController(cBase* owner = nullptr) : gcEntityController(owner) {}
    BRZ_DECLARE_CLASS(TestController);
    // The base's, then runs after the physics when its template says so.
    void Initialise(cMemPool* pool, uint32_t flag) override;
    void CopyFrom(const cBase*) override {}
    void Update(int32_t ticks) override;
    void PathStep(int32_t ticks) override;
    void Move(int32_t ticks) override;
    void PostPhysics(int32_t ticks) override;
    void OnActivated() override;
    void OnDeactivated() override;
    void OnTransformSet(const cTransform& transform, bool teleport) override;
};

class TestControllerTemplate final : public gcEntityControllerTemplate {
public:
    static constexpr uint32_t kVersion = 1;
    uint8_t afterPhysics = 0;  // the controller made runs after the physics

    explicit TestControllerTemplate(cBase* owner = nullptr) : gcEntityControllerTemplate(owner) {}
    BRZ_DECLARE_CLASS(TestControllerTemplate);
    // Version 1: the two state machines and the flag.
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    cType* GetControllerType() const override;
};

// The statement of the kit's machines and handlers: records "LABEL ENTRY by
// INITIATOR" (ENTRY the index in "Events": the handler's own, or that of
// the message being dispatched), sets EventHandled to takes and returns
// result. onRun, when set, then sees its context and parameters.
class ScriptLogStatement final : public gcAction {
public:
    static inline std::function<void(gcEventContext&, const gcEventParams&)> onRun;
    std::string label;      // "machine NAME" or "handler NAME"
    int32_t entry = -1;     // -1: the dispatched message's
    bool takes = true;
    bool showParticipant = false;  // " with PARTICIPANT1" after the line
    float result = 0.0f;

    explicit ScriptLogStatement(cBase* owner = nullptr) : gcAction(owner) {}
    BRZ_DECLARE_CLASS(ScriptLogStatement);
    void CopyFrom(const cBase* other) override;
    float Evaluate() override;
};

// An object that only names: a category enumeration, an impostor.
class FakeScriptObject final : public cObject {
public:
    explicit FakeScriptObject(cBase* owner = nullptr) : cObject(owner) {}
    BRZ_DECLARE_CLASS(FakeScriptObject);
    void CopyFrom(const cBase*) override {}
};

// Registers the fixtures' classes and the entity classes.
void RegisterEntityKitClasses();

// Appends a constant or variable record keyed by enumeration, holding values, to a template's list.
gcEntityValueRecord* AddValueRecord(cObjectArray& list, const cObjectHandle& enumeration,
                                    std::initializer_list<float> values);

// The attack state the recording calls make: what it holds is set by the
// test; every call is logged as "attack CALL".
struct FakeAttackState {
    bool hasCurrent = false;                     // holds a current attack
    gcEntityAnimationConfig* queued = nullptr;   // what the next take gives, once
    gcEntityAnimationConfig* current = nullptr;  // the current attack's configuration
    bool released = false;                       // refers to an object being released
};
// Installs the recording attack-state calls (until the next EntityWorld).
void InstallFakeAttackStates();

class EntityWorld {
public:
    int32_t localPlayer = 0;
    bool localCinematic = false;
    // What the recording isCongested answers; false when unset.
    std::function<bool(uint32_t connection)> congested;

    // Game globals, scripts enabled, the log, the active list and the ring
    // emptied, and recording network calls.
    // With a game, templates live in its template group and spawned entities
    // in its "Dynamic Instances" pool.
    explicit EntityWorld(bool withGame = false);
    ~EntityWorld();
    EntityWorld(const EntityWorld&) = delete;
    EntityWorld& operator=(const EntityWorld&) = delete;

    gcGame* Game() const { return game; }
    // A registered template of that name with no geometry.
    gcEntityTemplate* MakeTemplate(const char* name);
    // A registered stand-in object.
    FakeScriptObject* MakeScriptObject(const char* name);
    // A registered, loaded object of the class, named, kept by the world.
    template <class T>
    T* MakeObject(const char* name) {
        auto made = std::make_unique<T>();
        T* result = made.get();
        Keep(std::move(made), name);
        return result;
    }
    // A registered trigger whose events run ScriptLogStatements ("trigger
    // NAME EVENT by INITIATOR with PARTICIPANT1", EVENT 0 exit, 1 enter, 2 inside).
    gcTrigger* MakeTrigger(const char* name);
    // A registered, loaded machine over base with a state for each key
    // (slot in the key's low bits), the start state, and a default handler
    // for every entry of "Events" running a ScriptLogStatement.
    gcStateMachine* MakeMachine(const char* name, std::initializer_list<uint32_t> stateKeys, uint32_t startKey,
                                float result = 0.0f, gcStateMachine* base = nullptr);
    // A message handler of entry of "Events" running a ScriptLogStatement
    // ("handler NAME"), appended to the entity's handlers.
    gcMessageHandler* AddHandler(gcEntity* entity, const char* name, int32_t entry, bool takes, float result = 0.0f);
    // A placed entity of the template, put into the world (no scene), named.
    gcEntity* Place(gcEntityTemplate* entityTemplate, const char* name);
    // The index in "Events" of an entry reference, or -1.
    static int32_t EventIndex(const cEntryRef& entry);

private:
    void Keep(std::unique_ptr<cObject> object, const char* name);
    std::unique_ptr<FlowWorld> flow;
    gcGame* game = nullptr;
    uint32_t madeInGame = 0;
    std::vector<std::unique_ptr<cObject>> objects;
};

}  // namespace kit
