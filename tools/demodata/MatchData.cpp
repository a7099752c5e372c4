#include "tools/demodata/MatchData.h"

#include "game/data/gcEnumeration.h"
#include "game/data/gcStateHandler.h"
#include "game/data/gcStateMachine.h"
#include "game/data/gcStateStatements.h"
#include "game/entity/gcBipedController.h"
#include "game/data/gcObjectValues.h"
#include "game/entity/gcDoEntityAttack.h"
#include "game/entity/gcDoEntityForEach.h"
#include "game/entity/gcDoEntityMoveToPoint.h"
#include "game/entity/gcDoEntitySendMessage.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAttack.h"
#include "game/entity/gcEntitySpaceValues.h"
#include "game/entity/gcEntityStateValues.h"
#include "game/entity/gcEntityTemplate.h"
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
#include "tools/demodata/ArenaData.h"
#include "tools/demodata/DemoWriters.h"

#include <initializer_list>

namespace demodata {

namespace {

// The binary operations' codes.
enum Operation : int32_t {
    kAnd = 0, kOr = 1, kLess = 2, kLessOrEqual = 3, kEqual = 4, kGreaterOrEqual = 5, kGreater = 6, kNotEqual = 7,
    kPlus = 8, kMinus = 9, kTimes = 10, kMinimum = 12,
};
// The internal entries of "Events" the machines answer.
constexpr int32_t kEntered = gcStateMachineInstance::kEnteredEntry;
constexpr int32_t kTick = gcStateMachineInstance::kTickEntry;
constexpr int32_t kTimerRanOut = gcStateMachineInstance::kTimerEntry;

enum State : uint32_t { kIdle, kApproach, kStrike, kHit, kDown, kStateCount };
constexpr const char* kStateNames[kStateCount] = {"idle", "approach", "strike", "hit", "down"};
constexpr uint32_t StateKey(uint32_t state) { return 0x00D00000u | state; }

gcExpression* Number(float value) {
    auto* number = new gcValNumber;
    number->value = value;
    return number;
}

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

// The initiator snapped length along the heading towards the iterated
// entity (back for a negative length), facing it.
gcAction* StepTowardsOther(gcExpression* length) {
    auto* heading = new gcValEntityDirection;
    heading->mode = gcValEntityDirection::kHeading;
    heading->towards = gcValEntityDirection::kSecondEntity;
    heading->second.objectSelector.kind = gcObjectSelector::kIterator;
    auto* step = new gcDoEntityMoveToPoint;
    step->target = gcDoEntityMoveToPoint::kToEntityNode;
    step->frameAngles[0].SetChild(heading);
    step->frameAngles[1].SetChild(Number(0.0f));
    step->frameAngles[2].SetChild(Number(0.0f));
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
    each->body.Append(If(Op(kEqual, same, Number(0.0f)), body));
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
};

gcEnumeration* Names(gcMap& map, Slot slot, const char* name, const char* entry) {
    auto* names = ListedObject<gcEnumeration>(map, slot, name);
    if (names == nullptr) return nullptr;
    auto* made = new gcEnumerationEntry(names);
    made->SetName(entry);
    names->AddEntry(made);
    return names;
}

// The handler of entry (of "Events" when internal) of kind in state; a
// timer of seconds when given, the script's statements when any.
gcStateHandlerBase* Handle(gcStateHandlerBase* handler, const cEntryRef& entry, int32_t kind, float seconds,
                           std::initializer_list<gcAction*> script) {
    handler->message = gcEnumerationEntryRef{entry};
    handler->kind = kind;
    if (seconds > 0.0f) handler->timer.Set(Number(seconds));
    if (script.size() > 0) {
        auto* body = new gcEvent(handler);
        AppendAll(body->list, script);
        handler->script.Set(body);
    }
    return handler;
}

void On(gcState& state, int32_t internal, float seconds, std::initializer_list<gcAction*> script) {
    auto* handler = new gcStateHandler(&state);
    Handle(handler, GetInternalEventRef(internal), script.size() > 0 ? gcStateHandlerBase::kRunScript
                                                                      : gcStateHandlerBase::kConsume,
           seconds, script);
    const uint32_t count = state.handlers.GetCount();
    (void)state.handlers.Resize(count + 1);
    state.handlers.SetElement(count, handler);
}

// Fighter f's machine: idle waits, then (while no one has won) approaches;
// in reach it strikes, and the strike's time over it idles again. "hit" in
// any state but down staggers it back; after the stagger it approaches
// again, or goes down without health.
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
    auto change = [&](uint32_t state) {
        auto* to = new gcDoChangeState;
        to->target = gcStateRef(self, StateKey(state));
        return to;
    };
    machine->startState = gcStateRef(self, StateKey(kIdle));

    On(*states[kIdle], kEntered, kIdleSeconds[f], {});
    On(*states[kIdle], kTimerRanOut, 0.0f, {If(Op(kEqual, Value(*m.winner), Number(0.0f)), {change(kApproach)})});

    // A step of at most kStepLength, half the way to the stand-off; the strike once in reach.
    gcExpression* length = Op(kMinimum, Number(kStepLength),
                              Op(kTimes, Op(kMinus, DistanceToOther(), Number(kStandOff)), Number(0.5f)));
    On(*states[kApproach], kTick, 0.0f,
       {WithOther({If(Op(kGreater, DistanceToOther(), Number(kStrikeDistance)), {StepTowardsOther(length)}),
                   If(Op(kAnd, Op(kLessOrEqual, DistanceToOther(), Number(kStrikeDistance)),
                         Op(kEqual, Value(*m.winner), Number(0.0f))),
                      {change(kStrike)})})});

    auto* strike = new gcDoEntityAttack;
    strike->attack.entry = m.attacks->GetEntryRef(0);
    On(*states[kStrike], kEntered, kStrikeSeconds, {strike});
    On(*states[kStrike], kTimerRanOut, 0.0f, {change(kIdle)});

    On(*states[kHit], kEntered, kHitSeconds, {WithOther({StepTowardsOther(Number(-kKnockBack))})});
    On(*states[kHit], kTimerRanOut, 0.0f,
       {If(Op(kGreater, Value(*m.health[f]), Number(0.0f)), {change(kApproach)}),
        If(Op(kLessOrEqual, Value(*m.health[f]), Number(0.0f)), {change(kDown)})});

    auto* struck = new gcStateDefaultHandler(machine);
    Handle(struck, m.messages->GetEntryRef(0), gcStateHandlerBase::kForceChangeState, 0.0f, {});
    struck->target = gcStateRef(self, StateKey(kHit));
    (void)struck->excludeStates.Resize(1);
    struck->excludeStates.data[0] = gcStateRef(self, StateKey(kDown));
    (void)machine->defaultHandlers.Resize(1);
    machine->defaultHandlers.SetElement(0, struck);
    return machine;
}

// Fighter f's strike landing while no one has won and the other has health:
// the first hit's tick, f's hits, "hit" to the struck (the event's first
// participant), the other's health lowered; at none f wins (the round's
// timer then starts the end).
void WriteHit(Match& m, int32_t f, gcEntityAttack& strike) {
    const int32_t o = 1 - f;
    auto live = [&] {
        return Op(kAnd, Op(kEqual, Value(*m.winner), Number(0.0f)), Op(kGreater, Value(*m.health[o]), Number(0.0f)));
    };
    auto* tell = new gcDoEntitySendMessage;
    tell->entity.objectSelector.kind = gcObjectSelector::kInitiator + 1;
    tell->message.entry = m.messages->GetEntryRef(0);
    tell->delivery = gcDoEntitySendMessage::kSend;
    strike.onHit.list.Clear();
    AppendAll(strike.onHit.list,
              {If(live(),
                  {If(Op(kEqual, Value(*m.firstHit), Number(0.0f)),
                      {Set(*m.firstHit, gcDoSetValue::kAssign, Value(*m.ticks))}),
                   Set(*m.hits[f], gcDoSetValue::kAdd, Number(1.0f)), tell,
                   Set(*m.health[o], gcDoSetValue::kSubtract, Number(kStrikeDamage))}),
               If(Op(kAnd, Op(kEqual, Value(*m.winner), Number(0.0f)), Op(kLessOrEqual, Value(*m.health[o]), Number(0.0f))),
                  {Set(*m.winner, gcDoSetValue::kAssign, Number(float(f + 1)))})});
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
    frame.Append(Set(*m.ticks, gcDoSetValue::kAssign, Op(kTimes, elapsed, Number(1.0f / kSecondsPerTick))));
    auto noWinner = [&] { return Op(kEqual, Value(*m.winner), Number(0.0f)); };
    for (int32_t f = 0; f < kFighterCount; ++f) {
        auto* controller = new gcValEntityPrimaryController;
        Select(controller->target, *m.fighters[f]);
        frame.Append(If(Op(kAnd, noWinner(), Op(kLess, controller, Number(0.0f))),
                        {Set(*m.winner, gcDoSetValue::kAssign, Number(float(2 - f)))}));
    }
    const gcVariable& red = *m.health[0];
    const gcVariable& blue = *m.health[1];
    frame.Append(If(Op(kAnd, noWinner(), Op(kGreaterOrEqual, Value(*m.ticks), Number(float(kMatchTicks)))),
                    {Set(*m.winner, gcDoSetValue::kAssign,
                         Op(kPlus, Op(kGreater, Value(red), Value(blue)),
                            Op(kTimes, Op(kGreater, Value(blue), Value(red)), Number(2.0f))))}));
    frame.Append(If(Op(kAnd, Op(kEqual, Value(*m.end), Number(0.0f)),
                       Op(kOr, Op(kNotEqual, Value(*m.winner), Number(0.0f)),
                          Op(kGreaterOrEqual, Value(*m.ticks), Number(float(kMatchTicks))))),
                    {Set(*m.end, gcDoSetValue::kAssign, Value(*m.ticks))}));
    auto* menu = new gcDoLoadMap;
    menu->operation = gcDoLoadMap::kLoadAndEnd;
    menu->mapId = IdOf(kMap);
    frame.Append(If(Op(kAnd, Op(kNotEqual, Value(*m.end), Number(0.0f)),
                       Op(kGreaterOrEqual, Op(kMinus, Value(*m.ticks), Value(*m.end)), Number(float(kEndTicks)))),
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

// Objects stored inside the map need no file of their own.
bool Save(cObject& object) {
    return !object.GetType()->IsStandalone() || object.SaveToFile();
}

}  // namespace

bool WriteMatch(gcMap& map, std::string* error) {
    Match m;
    m.map = &map;
    m.attacks = Names(map, kAttackNames, "demo_attacks", "strike");
    m.messages = Names(map, kMatchMessages, "demo_messages", "hit");
    cGroup* entities = map.FindGroup(gcEntity::GetStaticType());
    cGroup* variables = map.FindGroup(gcVariable::GetStaticType());
    for (int32_t f = 0; f < kFighterCount; ++f) {
        const cGUID entity = IdOf(FighterSlot(kFighter, f)), health = IdOf(Slot(kHealthVariable + f));
        m.fighters[f] = entities != nullptr ? gcEntity::Cast(entities->FindById(&entity)) : nullptr;
        m.health[f] = variables != nullptr ? gcVariable::Cast(variables->FindById(&health)) : nullptr;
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
                if (!Save(*machine) || !gcEntityTemplate::Cast(m.fighters[f]->entityTemplate.Get())->SaveToFile()) {
            *error = std::string("writing ") + kFighterNames[f] + "'s match failed";
            return false;
        }
    }
    if (!Save(*m.attacks) || !Save(*m.messages)) {
        *error = "writing the match's names failed";
        return false;
    }
    return true;
}

}  // namespace demodata
