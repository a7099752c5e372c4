#include "tools/demodata/MatchData.h"

#include "engine/geometry/eDynamicModelTemplate.h"
#include "engine/geometry/eSkin.h"
#include "game/flow/gcSurface.h"
#include "engine/world/eSurfaceSet.h"
#include "game/data/gcEnumeration.h"
#include "game/data/gcDesiredEventParams.h"
#include "game/data/gcStateHandler.h"
#include "game/data/gcStateMachine.h"
#include "game/data/gcStateStatements.h"
#include "game/entity/gcBipedController.h"
#include "game/data/gcObjectValues.h"
#include "game/entity/gcDoEntityAttack.h"
#include "game/entity/gcDoEntityForEach.h"
#include "game/entity/gcDoEntityMoveToPoint.h"
#include "game/entity/gcDoEntitySendMessage.h"
#include "game/entity/gcDoEntitySetSkin.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAttack.h"
#include "game/entity/gcEntitySpaceValues.h"
#include "game/entity/gcEntityStateValues.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/entity/gcNavigationValues.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcMapLoadStatements.h"
#include "game/script/gcDoEvaluation.h"
#include "game/script/gcDoSetValue.h"
#include "game/script/gcTicks.h"
#include "game/script/gcTimer.h"
#include "game/script/gcValBinaryOp.h"
#include "game/script/gcValEventVar.h"
#include "game/script/gcValNumber.h"
#include "game/script/gcValVariable.h"
#include "network/script/gcNetworkStatements.h"
#include "tools/demodata/ArenaData.h"
#include "tools/demodata/DemoWriters.h"

#include <initializer_list>

namespace demodata {

namespace {

using enum gcValBinaryOp::Operation;
// The entries of the match's messages: the struck fighter's, and the
// round's to each fighter every frame (the machines answer no entry of the
// game's "Events": a map's data cannot name that built-in enumeration).
enum Message : int32_t { kHitMessage, kUpdateMessage };

enum State : uint32_t { kIdle, kApproach, kStrike, kHit, kDown, kStateCount };
constexpr const char* kStateNames[kStateCount] = {"idle", "approach", "strike", "hit", "down"};
constexpr uint32_t StateKey(uint32_t state) { return 0x00D00000u | state; }

gcExpression* Value(const gcVariable& variable) {
    auto* read = new gcValVariable;
    read->resource = variable.GetHandle();
    return read;
}

gcExpression* Op(int32_t operation, gcExpression* a, gcExpression* b) {
    auto* op = new gcValBinaryOp;
    op->operation = operation;
    op->SetChild(0, a);
    op->SetChild(1, b);
    return op;
}

gcAction* Set(const gcVariable& variable, int32_t operation, gcExpression* value) {
    auto* set = new gcDoSetValue;
    set->operation = operation;
    set->target.SetChild(Value(variable));
    set->value.SetChild(value);
    return set;
}

void AppendAll(gcStatementList& list, std::initializer_list<gcAction*> statements) {
    for (gcAction* statement : statements) list.Append(statement);
}

gcAction* If(gcExpression* condition, std::initializer_list<gcAction*> then) {
    auto* test = new gcDoEvaluation;
    test->condition.SetChild(condition);
    AppendAll(test->thenBody, then);
    return test;
}

// 1 where the match is decided: a machine alone or a network game's host.
gcExpression* Authority() {
    auto* authority = new gcValNetworkState;
    authority->query = gcValNetworkState::kAuthority;
    return authority;
}

void Select(gcDesiredEntity& reference, const gcEntity& entity) {
    reference.objectSelector.kind = gcObjectSelector::kExplicit;
    reference.objectSelector.object = entity.GetHandle();
}

// The planar distance from the initiator to the iterated entity.
gcExpression* DistanceToOther() {
    auto* distance = new gcValEntityDistance;
    distance->second.objectSelector.kind = gcObjectSelector::kIterator;
    distance->axis = gcValEntityDistance::kHorizontalLength;
    return distance;
}

// The heading from the initiator straight to the iterated entity.
gcExpression* HeadingToOther() {
    auto* heading = new gcValEntityDirection;
    heading->mode = gcValEntityDirection::kHeading;
    heading->towards = gcValEntityDirection::kSecondEntity;
    heading->second.objectSelector.kind = gcObjectSelector::kIterator;
    return heading;
}

// The heading over the navigation meshes that leads the initiator to the
// iterated entity (its facing heading when no way is found).
gcExpression* NavHeadingToOther() {
    auto* heading = new gcValNavMeshDirection;
    auto* other = new gcDesiredEntity;
    other->objectSelector.kind = gcObjectSelector::kIterator;
    heading->destination.Set(other);
    return heading;
}

// 1 when the initiator and the iterated entity stand on the same navigation mesh.
gcExpression* OnTheOthersMesh() {
    auto* query = new gcDoQueryNavMesh;
    query->query = gcDoQueryNavMesh::kSameMesh;
    query->source.Set(new gcDesiredEntity);
    auto* other = new gcDesiredEntity;
    other->objectSelector.kind = gcObjectSelector::kIterator;
    query->target.Set(other);
    return query;
}

// The initiator snapped length along the heading (towards the iterated
// entity unless given; back for a negative length), facing that way.
gcAction* StepTowardsOther(gcExpression* length, gcExpression* heading = HeadingToOther()) {
    auto* step = new gcDoEntityMoveToPoint;
    step->target = gcDoEntityMoveToPoint::kToEntityNode;
    step->frameAngles[0].SetChild(heading);
    step->frameAngles[1].SetChild(Number(nullptr, 0.0f));
    step->frameAngles[2].SetChild(Number(nullptr, 0.0f));
    step->frameOffset[1].SetChild(length);
    return step;
}

// The statements run with the other fighter as the iterator: a machine's
// data loads with its fighter's template, before the map's entities, so it
// names the other as every active entity but the initiator.
gcAction* WithOther(std::initializer_list<gcAction*> body) {
    auto* self = new gcDesiredEntity;
    auto* iterated = new gcDesiredEntity;
    iterated->objectSelector.kind = gcObjectSelector::kIterator;
    auto* same = new gcValObjectCompare;
    same->left.Set(self);
    same->right.Set(iterated);
    auto* each = new gcDoEntityForEach;
    each->body.Append(If(Op(kEqual, same, Number(nullptr, 0.0f)), body));
    return each;
}

struct Match {
    gcMap* map = nullptr;
    gcEnumeration* attacks = nullptr;
    gcEnumeration* messages = nullptr;
    gcEntity* fighters[kFighterCount] = {};
    const gcVariable* health[kFighterCount] = {};
    const gcVariable* hits[kFighterCount] = {};
    const gcVariable* winner = nullptr;
    const gcVariable* firstHit = nullptr;
    const gcVariable* ticks = nullptr;
    const gcVariable* end = nullptr;  // the round's end tick, 0 while it runs
    const MatchHooks* hooks = nullptr;
};

// A handler of the match's message running the statements.
gcStateHandlerBase* Handle(gcStateHandlerBase* handler, const Match& m, int32_t message,
                           std::initializer_list<gcAction*> script) {
    handler->message = m.messages->GetEntryRef(message);
    handler->kind = gcStateHandlerBase::kRunScript;
    auto* body = new gcEvent(handler);
    AppendAll(body->list, script);
    handler->script.Set(body);
    return handler;
}

void OnUpdate(gcState& state, const Match& m, std::initializer_list<gcAction*> script) {
    auto* handler = new gcStateHandler(&state);
    Handle(handler, m, kUpdateMessage, script);
    (void)state.handlers.Resize(1);
    state.handlers.SetElement(0, handler);
}

// The state's timer has run out (or none was set).
gcExpression* TimeUp() {
    return Op(kLessOrEqual, new gcValStateTimer, Number(nullptr, 0.0f));
}

// Fighter f's machine, answering the round's "update" each frame: idle waits
// out its timer, then (while no one has won) approaches; in reach it strikes,
// and once the strike's time is over it idles again. "hit" in any state but
// down pushes it back and staggers it; after the stagger it approaches again,
// or goes down without health. What a state does on entry is done where the
// change is asked for.
gcStateMachine* WriteMachine(Match& m, int32_t f) {
    auto* machine = ListedObject<gcStateMachine>(*m.map, Slot(kFighterMachine + f),
                                                 f == 0 ? "demo_match_red" : "demo_match_blue");
    if (machine == nullptr) return nullptr;
    gcState* states[kStateCount] = {};
    for (uint32_t s = 0; s < kStateCount; ++s) {
        states[s] = new gcState(machine);
        states[s]->SetName(kStateNames[s]);
        states[s]->key = StateKey(s);
        machine->SetState(states[s]);
    }
    const cObjectHandle self = machine->GetHandle();
    auto change = [&](uint32_t state, float seconds = 0.0f, bool force = false) {
        auto* to = new gcDoChangeState;
        to->target = gcStateRef(self, StateKey(state));
        if (seconds > 0.0f) to->nextTimer.Set(Number(nullptr, seconds));
        to->force = force;
        return to;
    };
    machine->startState = gcStateRef(self, StateKey(kIdle));
    auto noWinner = [&] { return Op(kEqual, Value(*m.winner), Number(nullptr, 0.0f)); };

    // Every frame a standing fighter is placed where it stands, facing the
    // other: its physics body (which scripts do not steer) is put back with it.
    auto stand = [] { return WithOther({StepTowardsOther(Number(nullptr, 0.0f))}); };
    OnUpdate(*states[kIdle], m, {stand(), If(Op(kAnd, TimeUp(), noWinner()), {change(kApproach)})});

    // A step of at most kStepLength, half the way to the stand-off; the strike
    // once in reach. Blue steps along the navigation meshes' heading, and only
    // while it stands on the other's mesh (without one it waits where it is).
    gcExpression* length = Op(kMinimum, Number(nullptr, kStepLength[f]),
                              Op(kMultiply, Op(kSubtract, DistanceToOther(), Number(nullptr, kStandOff)), Number(nullptr, 0.5f)));
    gcAction* approach = f == 0 ? StepTowardsOther(length)
                                : If(OnTheOthersMesh(), {StepTowardsOther(length, NavHeadingToOther())});
    auto* strike = new gcDoEntityAttack;
    strike->attack.entry = m.attacks->GetEntryRef(0);
    OnUpdate(*states[kApproach], m,
             {WithOther({If(Op(kGreater, DistanceToOther(), Number(nullptr, kStrikeDistance[f])), {approach}),
                         If(Op(kAnd, Op(kLessOrEqual, DistanceToOther(), Number(nullptr, kStrikeDistance[f])), noWinner()),
                            {StepTowardsOther(Number(nullptr, 0.0f)), strike, change(kStrike, kStrikeSeconds)})})});
    OnUpdate(*states[kStrike], m, {stand(), If(TimeUp(), {change(kIdle, kIdleSeconds[f])})});
    OnUpdate(*states[kHit], m,
             {stand(), If(Op(kAnd, TimeUp(), Op(kGreater, Value(*m.health[f]), Number(nullptr, 0.0f))), {change(kApproach)}),
              If(Op(kAnd, TimeUp(), Op(kLessOrEqual, Value(*m.health[f]), Number(nullptr, 0.0f))), {change(kDown)})});

    auto* struck = new gcStateDefaultHandler(machine);
    Handle(struck, m, kHitMessage, {WithOther({StepTowardsOther(Number(nullptr, -kKnockBack))}), change(kHit, kHitSeconds, true)});
    (void)struck->excludeStates.Resize(1);
    struck->excludeStates.data[0] = gcStateRef(self, StateKey(kDown));
    (void)machine->defaultHandlers.Resize(1);
    machine->defaultHandlers.SetElement(0, struck);
    return machine;
}

// The message to fighter, it its initiator.
gcAction* Tell(gcDesiredEntity* fighter, gcDesiredEntity* initiator, const Match& m, int32_t message) {
    auto* tell = new gcDoEntitySendMessage;
    tell->entity.objectSelector = fighter->objectSelector;
    delete fighter;
    tell->message.entry = m.messages->GetEntryRef(message);
    tell->delivery = gcDoEntitySendMessage::kSend;
    auto* params = new gcDesiredEventParams;
    params->objects.SetElement(0, initiator);
    tell->eventParams.Set(params);
    return tell;
}

gcDesiredEntity* Named(uint8_t kind, const gcEntity* entity = nullptr) {
    auto* named = new gcDesiredEntity;
    named->objectSelector.kind = kind;
    if (entity != nullptr) named->objectSelector.object = entity->GetHandle();
    return named;
}

// Fighter f's strike landing while no one has won and the other has health:
// the first hit's tick, f's hits, "hit" to the struck (the event's first
// participant), the other's health lowered; at none f wins (the round's
// timer then starts the end).
void WriteHit(Match& m, int32_t f, gcEntityAttack& strike) {
    const int32_t o = 1 - f;
    // Hits count where the match is decided (alone or on the host); a client's
    // copies follow the host's states, pushed back there.
    auto live = [&] {
        return Op(kAnd, Authority(),
                  Op(kAnd, Op(kEqual, Value(*m.winner), Number(nullptr, 0.0f)), Op(kGreater, Value(*m.health[o]), Number(nullptr, 0.0f))));
    };
    constexpr uint8_t kStruck = gcObjectSelector::kInitiator + 1;  // the event's first participant
    gcAction* tell = Tell(Named(kStruck), Named(kStruck), m, kHitMessage);
    strike.onHit.list.Clear();
    auto* landed = static_cast<gcDoEvaluation*>(
        If(live(), {If(Op(kEqual, Value(*m.firstHit), Number(nullptr, 0.0f)), {Set(*m.firstHit, gcDoSetValue::kAssign, Value(*m.ticks))}),
                    Set(*m.hits[f], gcDoSetValue::kAdd, Number(nullptr, 1.0f)), tell,
                    Set(*m.health[o], gcDoSetValue::kSubtract, Number(nullptr, kStrikeDamage))}));
    if (m.hooks->landedHit) m.hooks->landedHit(landed->thenBody, f);
    AppendAll(strike.onHit.list,
              {landed, If(Op(kAnd, Op(kEqual, Value(*m.winner), Number(nullptr, 0.0f)), Op(kLessOrEqual, Value(*m.health[o]), Number(nullptr, 0.0f))),
                          {Set(*m.winner, gcDoSetValue::kAssign, Number(nullptr, float(f + 1)))})});
}

// The round timer's frames: the ticks since the round began; a fighter
// without a controller (its template missing) losing by walkover; the
// round's end (someone has won, or the time is up: more health wins, equal
// none) noted at its tick, where the end's statements run; kEndTicks later
// the menu.
void WriteRound(Match& m, gcTimer& round) {
    auto* elapsed = new gcValEventVar;
    elapsed->kind = gcValEventVar::kParam;
    elapsed->index = 0;
    gcStatementList& frame = round.onUpdated.list;
    frame.Append(Set(*m.ticks, gcDoSetValue::kAssign, Op(kMultiply, elapsed, Number(nullptr, 1.0f / kSecondsPerTick))));
    // The fighters' machines run where the match is decided: alone or on
    // the host; a network client's copies follow the host's states.
    auto* drive = static_cast<gcDoEvaluation*>(If(Authority(), {}));
    for (const gcEntity* fighter : m.fighters) {
        drive->thenBody.Append(Tell(Named(gcObjectSelector::kExplicit, fighter), Named(gcObjectSelector::kExplicit, fighter), m, kUpdateMessage));
    }
    frame.Append(drive);
    auto noWinner = [&] { return Op(kEqual, Value(*m.winner), Number(nullptr, 0.0f)); };
    for (int32_t f = 0; f < kFighterCount; ++f) {
        auto* controller = new gcValEntityPrimaryController;
        Select(controller->target, *m.fighters[f]);
        frame.Append(If(Op(kAnd, noWinner(), Op(kLess, controller, Number(nullptr, 0.0f))),
                        {Set(*m.winner, gcDoSetValue::kAssign, Number(nullptr, float(2 - f)))}));
    }
    const gcVariable& red = *m.health[0];
    const gcVariable& blue = *m.health[1];
    frame.Append(If(Op(kAnd, noWinner(), Op(kGreaterOrEqual, Value(*m.ticks), Number(nullptr, float(kMatchTicks)))),
                    {Set(*m.winner, gcDoSetValue::kAssign,
                         Op(kAdd, Op(kGreater, Value(red), Value(blue)),
                            Op(kMultiply, Op(kGreater, Value(blue), Value(red)), Number(nullptr, 2.0f))))}));
    auto* ended = static_cast<gcDoEvaluation*>(
        If(Op(kAnd, Op(kEqual, Value(*m.end), Number(nullptr, 0.0f)),
              Op(kOr, Op(kNotEqual, Value(*m.winner), Number(nullptr, 0.0f)),
                 Op(kGreaterOrEqual, Value(*m.ticks), Number(nullptr, float(kMatchTicks))))),
           {Set(*m.end, gcDoSetValue::kAssign, Value(*m.ticks))}));
    if (m.hooks->roundEnd) m.hooks->roundEnd(ended->thenBody);
    frame.Append(ended);
    auto* menu = new gcDoLoadMap;
    menu->operation = gcDoLoadMap::kLoadAndEnd;
    menu->mapId = IdOf(kMap);
    frame.Append(If(Op(kAnd, Op(kNotEqual, Value(*m.end), Number(nullptr, 0.0f)),
                       Op(kGreaterOrEqual, Op(kSubtract, Value(*m.ticks), Value(*m.end)), Number(nullptr, float(kEndTicks)))),
                    {menu}));
}

// The computer controller the arena's entity of fighter f runs.
gcBipedControllerTemplate* ComputerController(const gcEntity& fighter) {
    auto* entityTemplate = gcEntityTemplate::Cast(fighter.entityTemplate.Get());
    if (entityTemplate == nullptr || fighter.wantedController < 0 ||
        uint32_t(fighter.wantedController) >= entityTemplate->controllerTemplates.GetCount()) {
        return nullptr;
    }
    return gcNPCBipedControllerTemplate::Cast(
        entityTemplate->controllerTemplates.GetElement(uint32_t(fighter.wantedController)));
}

// The strike of red's player controller (its template's first), which
// player 1 plays in "Fight"; null when red has none.
gcEntityAttack* PlayerStrike(const gcEntity& fighter) {
    auto* entityTemplate = gcEntityTemplate::Cast(fighter.entityTemplate.Get());
    auto* player = entityTemplate != nullptr && entityTemplate->controllerTemplates.GetCount() > 1
                       ? gcPCBipedControllerTemplate::Cast(entityTemplate->controllerTemplates.GetElement(0))
                       : nullptr;
    auto* attacks = player != nullptr ? gcEntityAttackSet::Cast(player->attackSets.GetElement(0)) : nullptr;
    return attacks != nullptr ? attacks->GetAttack(0) : nullptr;
}

}  // namespace

bool WriteMatch(gcMap& map, std::string* error, const MatchHooks& hooks) {
    Match m;
    m.map = &map;
    m.hooks = &hooks;
    m.attacks = Names(map, kAttackNames, "demo_attacks", {"strike"});
    m.messages = Names(map, kMatchMessages, "demo_messages", {"hit", "update"});
    for (int32_t f = 0; f < kFighterCount; ++f) {
        m.fighters[f] = ListedMember<gcEntity>(map, FighterSlot(kFighter, f));
        m.health[f] = ListedMember<gcVariable>(map, Slot(kHealthVariable + f));
        m.hits[f] = ListedVariable(map, Slot(kHitsVariable + f), kHitsNames[f], 0.0f);
    }
    m.winner = ListedVariable(map, kWinnerVariable, kWinnerName, 0.0f);
    m.firstHit = ListedVariable(map, kFirstHitVariable, kFirstHitName, 0.0f);
    m.ticks = ListedVariable(map, kMatchTicksVariable, kMatchTicksName, 0.0f);
    m.end = ListedVariable(map, kEndTickVariable, kEndTickName, 0.0f);
    gcTimer* round = ListedObject<gcTimer>(map, kRoundTimer, "demo_round");
    if (m.attacks == nullptr || m.messages == nullptr || m.winner == nullptr || m.firstHit == nullptr ||
        m.ticks == nullptr || m.end == nullptr || round == nullptr || m.hits[1] == nullptr || m.fighters[0] == nullptr ||
        m.fighters[1] == nullptr || m.health[0] == nullptr || m.health[1] == nullptr) {
        *error = "the arena has no room for its match";
        return false;
    }
    round->timerFlags = gcTimer::kStartsWithRegion;
    round->duration = kRoundTicks;  // past the match and its end: the menu comes first
    WriteRound(m, *round);

    // The fighters' bodies are struck through their capsule's surface: a
    // shape without a surface meets no query. The map lists the surface and
    // its set, and once the map's objects are read its start gives each
    // fighter a skin of its own whose part set is that set. Loaded any
    // earlier (through a listed skin or the fighter's own reference) the set
    // and its surface would be read too deep for the file table: the pack,
    // the map, the skin, the set, the surface.
    auto* body = ListedObject<gcSurface>(map, kBodySurface, "demo_fighter_body");
    auto* bodies = ListedObject<eSurfaceSet>(map, kBodySurfaces, "demo_fighter_bodies");
    cGroup* skins = map.FindGroup(eSkin::GetStaticType());
    if (body == nullptr || bodies == nullptr || skins == nullptr || !bodies->surfaces.Resize(1)) {
        *error = "the arena has no room for the fighters' surfaces";
        return false;
    }
    bodies->surfaces[0] = body->GetHandle();
    if (!body->SaveToFile() || !bodies->SaveToFile()) {
        *error = "writing the fighters' surfaces failed";
        return false;
    }
    for (int32_t f = 0; f < kFighterCount; ++f) {
        auto* entityTemplate = gcEntityTemplate::Cast(m.fighters[f]->entityTemplate.Get());
        auto* model = entityTemplate != nullptr ? eDynamicModelTemplate::Cast(entityTemplate->geometryTemplate.Get()) : nullptr;
        auto* worn = model != nullptr && model->skins.GetCount() == 1 ? eSkin::Cast(model->skins[0].Get()) : nullptr;
        const cGUID id = IdOf(Slot(kStruckSkin + f));
        auto* skin = eSkin::Cast(skins->CreateItem(eSkin::GetStaticType(), &id, cMemPool::FindOwner(skins), false, false));
        if (worn == nullptr || skin == nullptr || !skin->variants.Resize(worn->variants.GetCount()) ||
            !skin->partSets.Resize(1)) {
            *error = std::string("the arena's fighter ") + kFighterNames[f] + " has no skin";
            return false;
        }
        skin->SetName(kStruckSkinNames[f]);
        for (int32_t v = 0; v < worn->variants.GetCount(); ++v) skin->variants[v] = worn->variants[v];
        skin->partSets[0] = bodies->GetHandle();
        if (!skin->SaveToFile()) {
            *error = std::string("writing ") + kStruckSkinNames[f] + " failed";
            return false;
        }
        auto* wear = new gcDoEntitySetSkin;
        Select(wear->entity, *m.fighters[f]);
        wear->skinSource = gcDoEntitySetSkin::kNamed;
        wear->skin.selector.kind = gcDesiredObjectHelper::kExplicit;
        wear->skin.selector.object = skin->GetHandle();
        wear->variant.SetChild(Number(nullptr, 0.0f));
        wear->partSet.SetChild(Number(nullptr, 0.0f));
        map.events[gcMap::OnMapStarted].list.Append(wear);
    }
    for (int32_t f = 0; f < kFighterCount; ++f) {
        gcBipedControllerTemplate* controller = ComputerController(*m.fighters[f]);
        auto* attacks = controller != nullptr ? gcEntityAttackSet::Cast(controller->attackSets.GetElement(0)) : nullptr;
        gcEntityAttack* strike = attacks != nullptr ? attacks->GetAttack(0) : nullptr;
        gcStateMachine* machine = strike != nullptr ? WriteMachine(m, f) : nullptr;
        if (machine == nullptr) {
            *error = std::string("the arena's fighter ") + kFighterNames[f] + " has no computer controller to steer";
            return false;
        }
        attacks->enumeration = m.attacks->GetHandle();
        controller->stateMachines[0] = machine->GetHandle();
        WriteHit(m, f, *strike);
        // Red's strike under player 1 lands as the computer's does.
        if (gcEntityAttack* played = PlayerStrike(*m.fighters[f])) WriteHit(m, f, *played);
                if (!machine->SaveToFile() || !gcEntityTemplate::Cast(m.fighters[f]->entityTemplate.Get())->SaveToFile()) {
            *error = std::string("writing ") + kFighterNames[f] + "'s match failed";
            return false;
        }
    }
    if (!m.attacks->SaveToFile() || !m.messages->SaveToFile()) {
        *error = "writing the match's names failed";
        return false;
    }
    return true;
}

bool DescribeMatch(gcMap& map, std::string* details, std::string* error) {
    for (int32_t f = 0; f < kFighterCount; ++f) {
        auto* fighter = ListedMember<gcEntity>(map, FighterSlot(kFighter, f));
        gcBipedControllerTemplate* controller = fighter != nullptr ? ComputerController(*fighter) : nullptr;
        cObject* machine = controller != nullptr ? controller->stateMachines[0].Get() : nullptr;
        auto* loaded = machine != nullptr && (machine->flags & cObject::kPlaceholder) == 0 ? gcStateMachine::Cast(machine)
                                                                                          : nullptr;
        auto* attacks = controller != nullptr ? gcEntityAttackSet::Cast(controller->attackSets.GetElement(0)) : nullptr;
        auto* names = attacks != nullptr ? gcEnumeration::Cast(attacks->enumeration.Get()) : nullptr;
        if (loaded == nullptr || names == nullptr || (names->flags & cObject::kPlaceholder) != 0) {
            *error = std::string("the arena's fighter ") + kFighterNames[f] + " has no match machine or named strike";
            return false;
        }
        *details += Describe("; %s runs %s (%u states), strikes by %s", kFighterNames[f], loaded->name.text,
                             loaded->states.GetCount(), names->name.text);
    }
    return true;
}

}  // namespace demodata
