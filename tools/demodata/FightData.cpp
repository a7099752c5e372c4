#include "tools/demodata/FightData.h"

#include "game/data/gcEnumeration.h"
#include "game/data/gcMessageHandler.h"
#include "game/entity/gcBipedController.h"
#include "game/entity/gcControllerVariableValues.h"
#include "game/entity/gcDoEntityAttack.h"
#include "game/entity/gcDoEntityMoveToPoint.h"
#include "game/entity/gcDoEntityPlayAnimation.h"
#include "game/entity/gcDoEntitySetPrimaryController.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAnimationSets.h"
#include "game/entity/gcEntityAttack.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/entity/gcValInputState.h"
#include "game/entity/gcValControllerState.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcMapLoadStatements.h"
#include "game/flow/gcPlayerStatements.h"
#include "game/script/gcDoSetValue.h"
#include "game/script/gcDoSwitch.h"
#include "game/script/gcEvent.h"
#include "game/script/gcTimer.h"
#include "game/script/gcValBinaryOp.h"
#include "game/script/gcValNumber.h"
#include "game/script/gcValVariable.h"
#include "game/ui/gcUIMessages.h"
#include "tools/demodata/ArenaData.h"
#include "tools/demodata/DemoWriters.h"

namespace demodata {

namespace {

// The movement state's variables the timer sets, and the control query of
// an analog value.
constexpr uint32_t kTargetYaw = 0, kSteeringYaw = 3, kSpeedScale = 10;
constexpr int32_t kPressed = 0, kAnalogValue = 1;
constexpr int32_t kWalk = 1, kStrike = 2;
// The timer's length: longer than any round, so it runs as long as the map.
constexpr int32_t kControlsTicks = 100 * kRoundTicks;
constexpr int32_t kWalkStartTicks = 60;

gcValVariable* ModeVariable(cBase* owner, gcGame& game) {
    const gcVariable* variable = ListedMember<gcVariable>(game, kFightModeVariable);
    if (variable == nullptr) return nullptr;
    auto* value = new gcValVariable(owner);
    value->resource = variable->GetHandle();
    return value;
}

gcDoSetValue* SetMode(cBase* owner, gcGame& game, float mode) {
    gcValVariable* target = ModeVariable(owner, game);
    if (target == nullptr) return nullptr;
    auto* set = new gcDoSetValue(owner);
    set->target.SetChild(target);
    set->value.SetChild(Number(set, mode));
    return set;
}

void PointAtRed(gcDesiredEntity& reference, gcMap& arena) {
    const gcEntity* red = ListedMember<gcEntity>(arena, FighterSlot(kFighter, 0));
    reference.objectSelector.kind = gcObjectSelector::kExplicit;
    reference.objectSelector.object = red != nullptr ? red->GetHandle() : cObjectHandle{};
}

// "switch (demo_fight) case 1:" around the statements body appends; the
// case's list to append to.
gcStatementList* InFightMode(gcStatementList& list, gcGame& game) {
    gcValVariable* mode = ModeVariable(list.owner, game);
    if (mode == nullptr) return nullptr;
    auto* branch = new gcDoSwitch(list.owner);
    mode->owner = branch;
    branch->value.SetChild(mode);
    auto* fight = new gcDoSwitchCase(branch);
    fight->SetChild(0, Number(fight, 1.0f));
    branch->cases.Append(fight);
    list.Append(branch);
    return &fight->body;
}

// Red's movement variable number := value.
void SetRedVariable(gcStatementList& list, gcMap& arena, uint32_t variable, gcExpression* value) {
    auto* set = new gcDoSetValue(list.owner);
    auto* target = new gcValEntityControllerVariable(set);
    PointAtRed(target->target, arena);
    target->variable = variable;
    set->target.SetChild(target);
    value->owner = set;
    set->value.SetChild(value);
    list.Append(set);
}

// Player 1's query of control; while player 1 has no controller of its
// own, the four pads' together.
gcValControllerState* PlayerControl(cBase* owner, int32_t query, int32_t control) {
    auto* state = new gcValControllerState(owner);
    state->source = gcValControllerState::kPlayer;
    state->number.SetChild(Number(state, float(kFightPlayer)));
    state->query = query;
    state->control = control;
    return state;
}

gcValKeyboardState* Key(cBase* owner, int32_t component, int32_t key) {
    auto* state = new gcValKeyboardState(owner);
    state->component = component;
    state->control = key;
    return state;
}

// The larger of two values.
gcValBinaryOp* Larger(gcExpression* a, gcExpression* b) {
    auto* larger = new gcValBinaryOp(nullptr);
    larger->operation = gcValBinaryOp::kMaximum;
    a->owner = b->owner = larger;
    larger->SetChild(0, a);
    larger->SetChild(1, b);
    return larger;
}

bool Save(cObject& object) {
    return !object.GetType()->IsStandalone() || object.SaveToFile();
}

// The sets of red's player controller (its template's first) named by the
// two enumerations, the template saved again; false when red has none.
bool NameRedSets(gcMap& arena, gcEnumeration** moves, gcEnumeration** attacks) {
    gcEntity* red = ListedMember<gcEntity>(arena, FighterSlot(kFighter, 0));
    gcEntityTemplate* shared = red != nullptr ? gcEntityTemplate::Cast(red->entityTemplate.Get()) : nullptr;
    auto* player = shared != nullptr ? gcPCBipedControllerTemplate::Cast(shared->controllerTemplates.GetElement(0))
                                     : nullptr;
    auto* moveSet = player != nullptr ? gcEntityAnimationConfigSet::Cast(player->animationSets.GetElement(0)) : nullptr;
    auto* attackSet = player != nullptr ? gcEntityAttackSet::Cast(player->attackSets.GetElement(0)) : nullptr;
    *moves = Names(arena, kFightMoveNames, "demo_fight_moves",
                   {kAnimationNames[0], kAnimationNames[1], kAnimationNames[2], kAnimationNames[3]});
    *attacks = Names(arena, kFightAttackNames, "demo_fight_attacks", {kAnimationNames[kStrike]});
    if (moveSet == nullptr || attackSet == nullptr || *moves == nullptr || *attacks == nullptr) return false;
    moveSet->enumeration = (*moves)->GetHandle();
    attackSet->enumeration = (*attacks)->GetHandle();
    return Save(**moves) && Save(**attacks) && shared->SaveToFile();
}

}  // namespace

// What a press of "Fight" (mode 1) or "Watch" (mode 0) runs: "demo_fight" := mode, then the arena loads.
bool AppendModeStart(gcStatementList& list, gcGame& game, float mode) {
    gcDoSetValue* set = SetMode(list.owner, game, mode);
    if (set == nullptr) return false;
    list.Append(set);
    auto* load = new gcDoLoadMap(list.owner);
    load->operation = gcDoLoadMap::kLoadAndEnd;
    load->mapId = IdOf(kArenaMap);
    list.Append(load);
    return true;
}

bool WriteFightMode(gcGame& game, gcMap& arena) {
    gcEnumeration* moves = nullptr;
    gcEnumeration* attacks = nullptr;
    if (!NameRedSets(arena, &moves, &attacks)) return false;
    // On the map's start: red stands where it is (a move already begun for
    // "Watch" ends), takes its first controller, the player's, and player 1
    // takes red; then its walk plays on, still while its speed is 0.
    gcStatementList* start = InFightMode(arena.events[gcMap::OnMapStarted].list, game);
    if (start == nullptr) return false;
    auto* stand = new gcDoEntityMoveToPoint(start->owner);
    PointAtRed(stand->movedEntity, arena);
    PointAtRed(stand->targetEntity, arena);
    stand->target = gcDoEntityMoveToPoint::kToEntityNode;
    stand->moveFlags = 0;
    start->Append(stand);
    auto* seat = new gcDoEntitySetPrimaryController(start->owner);
    PointAtRed(seat->entity, arena);
    seat->index.SetChild(Number(seat, 0.0f));
    start->Append(seat);
    auto* player = new gcDoPlayerSetEntity(start->owner);
    player->player.SetChild(Number(player, float(kFightPlayer)));
    PointAtRed(player->entity, arena);
    start->Append(player);
    // The controller changes with red's next update; the walk starts on the
    // player's controller a moment later, from a timer of its own.
    auto* walking = ListedObject<gcTimer>(arena, kFightWalkTimer, "demo_fight_walk");
    if (walking == nullptr) return false;
    walking->timerFlags = gcTimer::kStartsWithRegion;
    walking->duration = kWalkStartTicks;
    gcStatementList* walkList = InFightMode(walking->onCompleted.list, game);
    if (walkList == nullptr) return false;
    auto* walk = new gcDoEntityPlayAnimation(walkList->owner);
    PointAtRed(walk->entity, arena);
    walk->animation.entry = moves->GetEntryRef(kWalk);
    walkList->Append(walk);

    // Every frame: red turns to blue and heads for it at the reach of player
    // 1's forward controls (the most of the stick, the pad's up and the Up
    // key), and the strike button, just pressed, starts its strike.
    auto* controls = ListedObject<gcTimer>(arena, kFightControlsTimer, "demo_fight_controls");
    if (controls == nullptr) return false;
    controls->timerFlags = gcTimer::kStartsWithRegion;
    controls->duration = kControlsTicks;
    gcStatementList* frame = InFightMode(controls->onUpdated.list, game);
    if (frame == nullptr) return false;
    SetRedVariable(*frame, arena, kTargetYaw, Number(nullptr, kTowardsBlueYaw));
    SetRedVariable(*frame, arena, kSteeringYaw, Number(nullptr, kTowardsBlueYaw));
    SetRedVariable(*frame, arena, kSpeedScale,
                   Larger(Larger(PlayerControl(nullptr, kAnalogValue, kForwardStickControl),
                                 PlayerControl(nullptr, kAnalogValue, kForwardPadControl)),
                          Key(nullptr, kAnalogValue, kForwardKey)));
    auto* strike = new gcDoSwitch(frame->owner);
    strike->value.SetChild(Larger(PlayerControl(nullptr, kPressed, kStrikePadControl), Key(nullptr, kPressed, kStrikeKey)));
    strike->value.Get()->owner = strike;
    auto* pressed = new gcDoSwitchCase(strike);
    pressed->SetChild(0, Number(pressed, 1.0f));
    auto* attack = new gcDoEntityAttack(pressed);
    PointAtRed(attack->entity, arena);
    attack->attack.entry = attacks->GetEntryRef(0);
    pressed->body.Append(attack);
    strike->cases.Append(pressed);
    frame->Append(strike);
    return Save(*controls) && Save(*walking);
}

}  // namespace demodata
