// The animation and attack statements: the offset and the answers of
// PlayAnimation, the partial-body forms, and what each attack Op does to
// the controller's attack record; texts and chunks.
#include "game/entity/gcDoEntityAttack.h"
#include "game/entity/gcDoEntityPlayAnimation.h"

#include "cCore/cMemoryStream.h"
#include "engine/geometry/eAnimation.h"
#include "game/entity/gcEntityAnimationSets.h"
#include "game/entity/gcEntityAttack.h"
#include "game/entity/gcEntityAttackState.h"
#include "game/entity/gcPartialBodyController.h"
#include "game/script/gcValNumber.h"
#include "tests/game/entity/PartialControllerKit.h"
#include "tests/kit/kitAnimations.h"
#include "tests/kit/kitScript.h"

#include <cmath>
#include <limits>
#include <memory>

namespace {

using kit::EntityLog;
using Lines = std::vector<std::string>;
// One tick is 1/600 of a second, so the 600-tick swing lasts 1 second.
constexpr float kTick = 0.0016666667f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

void SetNumber(gcOperand& operand, float value) {
    auto* number = new gcValNumber;
    number->value = value;
    gcExpression* old = operand.Get();
    operand.SetChild(number);
    delete old;
}

void Select(gcDesiredObject& reference, const cObject* object) {
    reference.selector.kind = gcDesiredObjectHelper::kExplicit;
    reference.selector.object = object != nullptr ? object->GetHandle() : cObjectHandle{};
}

// "b": its controller's sets hold, for the entries of "Moves", the 600-tick
// "swing" (no lead time) and the looping "idle", and the attack "strike"
// playing swing; its partial-body controller "arm" (of "Parts") holds the
// same. Custom animations and attacks: one playing swing, one whose
// animation is gone.
class AttackStatements : public PartialControllers {
protected:
    // The template is filled before b is placed from it, and the arm's controller in b has the
    // same index as its template in the list. Making b the initiator is what lets the tests leave
    // the statements' entity reference at its default. The ASSERTs on the attack states matter
    // because the accessors below cast them unchecked.
    void SetUp() override {
        PartialControllers::SetUp();
        swing = kit::MakeTimedAnimation("swing", 600, false);
        idle = kit::MakeTimedAnimation("idle", 40, true);
        moves = world.MakeObject<gcEnumeration>("Moves");
        swingEntry = AddEntry(moves, "swing");
        idleEntry = AddEntry(moves, "idle");
        auto* controller = gcEntityControllerTemplate::Cast(entityTemplate->controllerTemplates.GetElement(0));
        FillSets(controller->animationSets, controller->attackSets, &strike);
        armEntry = AddEntry(parts, "arm");
        auto* arm = new gcPartialBodyControllerTemplate;
        arm->name = armEntry;
        arm->stateMachine = world.MakeMachine("arm", {1}, 1, 0.0f)->GetHandle();
        FillSets(arm->animationSets, arm->attackSets, &armStrike);
        // The list grows by one and only the new last element is set, so the controllers of the
        // base fixture keep their places.
        cObjectArray& list = entityTemplate->partialControllerTemplates;
        ASSERT_TRUE(list.Resize(list.GetCount() + 1));
        list.SetElement(list.GetCount() - 1, arm);
        b = world.Place(entityTemplate, "b");
        context.initiator = b;
        body = gcPartialBodyController::Cast(b->partialControllers.GetElement(list.GetCount() - 1));
        ASSERT_NE(body, nullptr);
        ASSERT_NE(b->GetCurrentController(), nullptr);
        ASSERT_NE(b->GetCurrentController()->attackState, nullptr);
        ASSERT_NE(body->attackState, nullptr);

        customSwing = world.MakeObject<gcEntityCustomAnimation>("custom swing");
        Play(*customSwing->GetConfig(), *swing);
        customGone = world.MakeObject<gcEntityCustomAnimation>("custom gone");
        gone = kit::MakeTimedAnimation("gone", 600, false);
        Play(*customGone->GetConfig(), *gone);
        // The config keeps only a handle, so destroying the animation leaves a custom animation
        // whose config exists but whose animation can't be found.
        gone.reset();
        customAttack = world.MakeObject<gcEntityCustomAttack>("custom strike");
        Play(customAttack->GetAttack()->config, *swing);
        // Drops the lines written while the fixture was built, so the tests compare only what
        // their own statements cause.
        EntityLog().clear();
    }

    static void Play(gcEntityAnimationConfig& config, const eAnimation& animation) {
        config.animation = animation.GetHandle();
        config.configFlags = gcEntityAnimationConfig::kNoLeadTime;
    }
    // Elements 0 and 1 follow the order in which swing and idle were added to the enumeration,
    // which is how an entry finds its config. The attack set has one element, for swing alone.
    // ASSERT needs a function that returns void, so the new attack is handed out through the
    // pointer, which is written only if the ASSERTs before it hold.
    void FillSets(cObjectArray& animationSets, cObjectArray& attackSets, gcEntityAttack** attack) {
        auto* set = new gcEntityAnimationConfigSet;
        ASSERT_TRUE(set->Resize(2));
        set->enumeration = moves->GetHandle();
        auto* swingConfig = new gcEntityAnimationConfig;
        Play(*swingConfig, *swing);
        auto* idleConfig = new gcEntityAnimationConfig;
        Play(*idleConfig, *idle);
        set->elements.SetElement(0, swingConfig);
        set->elements.SetElement(1, idleConfig);
        ASSERT_TRUE(animationSets.Resize(1));
        animationSets.SetElement(0, set);
        auto* attacks = new gcEntityAttackSet;
        ASSERT_TRUE(attacks->Resize(1));
        attacks->enumeration = moves->GetHandle();
        *attack = new gcEntityAttack;
        Play((*attack)->config, *swing);
        attacks->elements.SetElement(0, *attack);
        ASSERT_TRUE(attackSets.Resize(1));
        attackSets.SetElement(0, attacks);
    }
    // Gives the template's own config. Tests compare its address with pendingConfig, so they also
    // show that the controller plays this object and not a copy of it.
    gcEntityAnimationConfig* SetConfig(uint32_t index) const {
        const auto* controller = gcEntityControllerTemplate::Cast(entityTemplate->controllerTemplates.GetElement(0));
        return controller->GetAnimationSet(0)->GetConfig(int32_t(index));
    }
    // The controller keeps its record as an untyped pointer; this must not be called while that
    // pointer is null.
    gcAttackState& Record() const { return *static_cast<gcAttackState*>(b->GetCurrentController()->attackState); }
    gcAttackState& ArmRecord() const { return *static_cast<gcAttackState*>(body->attackState); }

    // These own the animations, while the configs hold only handles, so they have to stay alive as
    // long as a test plays them.
    std::unique_ptr<eAnimation> swing, idle, gone;
    gcEnumeration* moves = nullptr;
    cEntryRef swingEntry, idleEntry, armEntry;
    gcEntityAttack* strike = nullptr;
    gcEntityAttack* armStrike = nullptr;
    gcEntity* b = nullptr;
    gcPartialBodyController* body = nullptr;
    gcEntityCustomAnimation* customSwing = nullptr;
    gcEntityCustomAnimation* customGone = nullptr;
    gcEntityCustomAttack* customAttack = nullptr;
};

TEST_F(AttackStatements, PlayAnimationStartsAtTheOffsetAndAnswersTheSecondsLeft) {
    // The offset is a fraction of the animation's length, and the answer is the time left. With
    // 0.5 the start is tick 300 of 600, which leaves 300 ticks or 0.5 seconds. An offset of 2
    // stops at tick 600 and leaves 0; -1 starts 600 ticks early and leaves 1200 ticks, 2 seconds.
    // NaN comes out like -1. A looping animation has no end and answers -1.
    struct Case {
        const char* name;
        cEntryRef entry;
        bool withOffset;
        float offset;
        int32_t startTicks;
        float answer;
    } cases[] = {
        {"no offset", swingEntry, false, 0.0f, 0, 600 * kTick},
        {"half", swingEntry, true, 0.5f, 300, 300 * kTick},
        {"clamped", swingEntry, true, 2.0f, 600, 0.0f},
        {"negative", swingEntry, true, -1.0f, -600, 1200 * kTick},
        {"not a number", swingEntry, true, kNaN, -600, 1200 * kTick},
        {"looping", idleEntry, false, 0.0f, 0, -1.0f},
    };
    for (const Case& c : cases) {
        gcDoEntityPlayAnimation play;
        play.animation.entry = gcEnumerationEntryRef{c.entry};
        if (c.withOffset) SetNumber(play.offset, c.offset);
        gcEntityController* controller = b->GetCurrentController();
        // Without this reset a config left by the case before could pass the check, as most cases
        // play the same swing.
        controller->pendingConfig = nullptr;
        EXPECT_FLOAT_EQ(play.Evaluate(), c.answer) << c.name;
        EXPECT_EQ(controller->pendingConfig, SetConfig(c.entry.key == swingEntry.key ? 0 : 1)) << c.name;
        EXPECT_EQ(controller->pendingStartOffset, c.startTicks) << c.name;
    }
}

TEST_F(AttackStatements, WithoutAnAnimationToPlayTheAnswerIsOneTick) {
    gcDoEntityPlayAnimation play;
    play.animation.entry = gcEnumerationEntryRef{eyesEntry};  // valid, but in no set
    EXPECT_EQ(play.Evaluate(), kTick);
    play.animation.entry = gcEnumerationEntryRef{cEntryRef{moves->GetHandle(), 0x10009u}};
    EXPECT_EQ(play.Evaluate(), kTick) << "not an entry";
    // From here on the entry is ignored and the custom animation is used, so the failing entry
    // above no longer decides the answer.
    play.custom = 1;
    Select(play.customAnimation, customGone);
    EXPECT_EQ(play.Evaluate(), kTick) << "its animation is gone";
    Select(play.customAnimation, customSwing);
    EXPECT_FLOAT_EQ(play.Evaluate(), 1.0f);
    EXPECT_EQ(b->GetCurrentController()->pendingConfig, customSwing->GetConfig());
    b->currentController = -1;
    EXPECT_EQ(play.Evaluate(), kTick) << "no controller";
    context.initiator = nullptr;
    EXPECT_EQ(play.Evaluate(), 0.0f) << "no entity";
    context.initiator = b;
    // The current controller is still -1 here. An answer of 0 instead of one tick thus shows that
    // the owner is checked before the controller.
    MakeRemote();
    b->networkOwner = 1;
    EXPECT_EQ(play.Evaluate(), 0.0f) << "another machine's";
}

TEST_F(AttackStatements, ThePartialBodyAnimationPlaysOnAnyMachinesEntityWithoutActivating) {
    gcDoEntityPlayPartialBodyAnimation play;
    play.controller.entry = gcEnumerationEntryRef{armEntry};
    play.animation.entry = gcEnumerationEntryRef{swingEntry};
    // The entity now belongs to another machine, which would make the full-body form answer 0. The
    // partial form plays all the same, but it only sets the pending config: the controller stays
    // inactive and its machine logs nothing.
    MakeRemote();
    b->networkOwner = 1;
    EXPECT_FLOAT_EQ(play.Evaluate(), 1.0f);
    EXPECT_NE(body->pendingConfig, nullptr);
    EXPECT_TRUE(body->IsInactive());
    EXPECT_TRUE(EntityLog().empty());
    play.animation.entry = gcEnumerationEntryRef{idleEntry};
    EXPECT_FLOAT_EQ(play.Evaluate(), -1.0f);
    play.custom = 1;
    Select(play.customAnimation, customGone);
    // A config that is found but has lost its animation answers 0 here, where the full-body form
    // answers one tick. One tick is left for the cases with no config or no fitting controller, as
    // the next checks show.
    EXPECT_EQ(play.Evaluate(), 0.0f) << "as the controller plays it: nothing left";
    Select(play.customAnimation, nullptr);
    EXPECT_EQ(play.Evaluate(), kTick);
    play.controller.entry = gcEnumerationEntryRef{upperEntry};  // not a partial-body controller
    Select(play.customAnimation, customSwing);
    EXPECT_EQ(play.Evaluate(), kTick);
    context.initiator = nullptr;
    EXPECT_EQ(play.Evaluate(), 0.0f);
}

// Ops 0 and 3 begin an attack, 1 chains one and 2 ends a chain; others act like 0. The branch
// picks one of two queue places, and bit (1 << branch) of takenMask marks that branch as used.
// Each case writes a whole record, runs one op and compares every field, so a change to a field
// the op should leave alone also fails.
TEST_F(AttackStatements, EachOpOnTheRecord) {
    gcDoEntityAttack attack;
    attack.attack.entry = gcEnumerationEntryRef{swingEntry};
    gcEntityController* controller = b->GetCurrentController();
    // Only its address matters: it stands for some attack other than strike in the records below.
    gcEntityAttack other;
    struct Case {
        const char* name;
        int32_t op;
        float branch;
        gcAttackState before;
        float answer;
        gcAttackState after;
        // Whether the op sets the controller's pending config to that of strike; a chain only
        // notes the attack in the record.
        bool plays;
    };
    auto state = [](gcEntityAttack* current, gcEntityAttack* pending, gcEntityAttack* q0, gcEntityAttack* q1,
                    uint8_t taken) {
        gcAttackState made;
        made.current = current;
        made.pending = pending;
        made.queued[0] = q0;
        made.queued[1] = q1;
        made.takenMask = taken;
        return made;
    };
    // With mask 1 only branch 0 is used, so a chain into branch 1 puts strike in queued[1]; with
    // mask 2 branch 1 is used, and the chain is dropped but still answers 1. Ending branch 0
    // empties queued[0] and turns mask 0 into 1. With nothing current or pending, a chain makes
    // strike pending at once. A plain begin is refused with one tick while an attack is current; a
    // forced one wipes the record first. A branch other than 0 or 1 answers 0 and changes nothing,
    // whichever of the four ops is used.
    const Case cases[] = {
        {"chain when idle requests", 1, 1.0f, state(nullptr, nullptr, &other, nullptr, 1), 1.0f,
         state(nullptr, strike, nullptr, nullptr, 0), false},
        {"chain queues", 1, 1.0f, state(&other, nullptr, nullptr, nullptr, 1), 1.0f,
         state(&other, nullptr, nullptr, strike, 1), false},
        {"chain into a taken branch", 1, 1.0f, state(&other, nullptr, nullptr, nullptr, 2), 1.0f,
         state(&other, nullptr, nullptr, nullptr, 2), false},
        {"end chain", 2, 0.0f, state(&other, nullptr, strike, strike, 0), 1.0f,
         state(&other, nullptr, nullptr, strike, 1), false},
        {"begin while current", 0, 0.0f, state(&other, nullptr, strike, nullptr, 2), kTick,
         state(&other, nullptr, strike, nullptr, 2), false},
        {"force begin", 3, 0.0f, state(&other, &other, strike, strike, 3), 1.0f,
         state(nullptr, strike, nullptr, nullptr, 0), true},
        {"begin when idle", 0, 1.0f, state(nullptr, nullptr, &other, nullptr, 1), 1.0f,
         state(nullptr, strike, nullptr, nullptr, 0), true},
        {"other ops begin", 9, 0.0f, state(nullptr, nullptr, nullptr, nullptr, 0), 1.0f,
         state(nullptr, strike, nullptr, nullptr, 0), true},
        {"branch 2", 1, 2.0f, state(nullptr, nullptr, nullptr, nullptr, 0), 0.0f,
         state(nullptr, nullptr, nullptr, nullptr, 0), false},
        {"branch -1", 2, -1.0f, state(nullptr, nullptr, strike, nullptr, 0), 0.0f,
         state(nullptr, nullptr, strike, nullptr, 0), false},
        {"branch NaN", 3, kNaN, state(&other, nullptr, nullptr, nullptr, 0), 0.0f,
         state(&other, nullptr, nullptr, nullptr, 0), false},
        {"branch infinite", 0, std::numeric_limits<float>::infinity(), state(nullptr, nullptr, nullptr, nullptr, 0),
         0.0f, state(nullptr, nullptr, nullptr, nullptr, 0), false},
    };
    for (const Case& c : cases) {
        attack.op = c.op;
        SetNumber(attack.branch, c.branch);
        gcAttackState& record = Record();
        record.current = c.before.current;
        record.pending = c.before.pending;
        record.queued[0] = c.before.queued[0];
        record.queued[1] = c.before.queued[1];
        record.takenMask = c.before.takenMask;
        controller->pendingConfig = nullptr;
        // A begin answers the length of swing, 600 ticks or 1 second. Ending a chain answers 1
        // too, although it plays nothing.
        EXPECT_FLOAT_EQ(attack.Evaluate(), c.answer) << c.name;
        EXPECT_EQ(record.current, c.after.current) << c.name;
        EXPECT_EQ(record.pending, c.after.pending) << c.name;
        EXPECT_EQ(record.queued[0], c.after.queued[0]) << c.name;
        EXPECT_EQ(record.queued[1], c.after.queued[1]) << c.name;
        EXPECT_EQ(record.takenMask, c.after.takenMask) << c.name;
        EXPECT_EQ(controller->pendingConfig, c.plays ? &strike->config : nullptr) << c.name;
    }
    // The record outlives the local attack, so no pointer to that attack may stay in it.
    Record().Clear();
}

TEST_F(AttackStatements, AttacksThatCannotBeHad) {
    gcDoEntityAttack attack;
    attack.attack.entry = gcEnumerationEntryRef{eyesEntry};
    // Op 2 is not in the list: ending a chain names no attack, as its text shows.
    for (int32_t op : {0, 1, 3}) {
        attack.op = op;
        EXPECT_EQ(attack.Evaluate(), 0.0f) << "no attack for the entry";
    }
    attack.custom = 1;
    Select(attack.customAttack, customAttack);
    attack.op = 0;
    EXPECT_FLOAT_EQ(attack.Evaluate(), 1.0f);
    EXPECT_EQ(Record().pending, customAttack->GetAttack());
    Record().Clear();
    gcEntityController* controller = b->GetCurrentController();
    // Without a record a begin answers one tick, but a chain still answers 1. The pointer is kept
    // aside and put back, so the controller ends the test with the record it started with.
    void* kept = controller->attackState;
    controller->attackState = nullptr;
    EXPECT_EQ(attack.Evaluate(), kTick) << "without a record";
    attack.op = 1;
    EXPECT_EQ(attack.Evaluate(), 1.0f);
    controller->attackState = kept;
    // An attack without a controller answers 0, whereas playing an animation without one answers a
    // single tick.
    b->currentController = -1;
    EXPECT_EQ(attack.Evaluate(), 0.0f) << "no controller";
}

TEST_F(AttackStatements, APartialBodyBeginActivatesTheControllerFirst) {
    gcDoEntityPartialBodyAttack attack;
    attack.controller.entry = gcEnumerationEntryRef{armEntry};
    attack.attack.entry = gcEnumerationEntryRef{swingEntry};
    // The chain finds nothing current and makes armStrike pending without waking the controller.
    // The begin after it still succeeds, so a pending attack does not block it, only a current one
    // does. It is the begin that activates the controller, which the two machine lines show in
    // their order.
    attack.op = 1;
    EXPECT_EQ(attack.Evaluate(), 1.0f);
    EXPECT_TRUE(body->IsInactive()) << "a chain does not activate";
    EXPECT_EQ(ArmRecord().pending, armStrike);
    attack.op = 0;
    EXPECT_FLOAT_EQ(attack.Evaluate(), 1.0f);
    EXPECT_FALSE(body->IsInactive());
    EXPECT_EQ(EntityLog(), (Lines{"machine arm 4 by b", "machine arm 10 by b"}));
    EXPECT_EQ(body->pendingConfig, &armStrike->config);
    EXPECT_EQ(ArmRecord().pending, armStrike);
    EntityLog().clear();
    // The log was just emptied, so any new line would mean that the refused begin had activated
    // the controller a second time.
    gcEntityAttack other;
    ArmRecord().current = &other;
    EXPECT_EQ(attack.Evaluate(), kTick) << "one is current";
    EXPECT_TRUE(EntityLog().empty()) << "already active";
    // Drops the pointer to the local attack and gives the next op an empty record. The branch
    // operand is unset and counts as 0, so ending the chain sets bit 0 and the mask becomes 1.
    ArmRecord().Clear();
    attack.op = 2;
    EXPECT_EQ(attack.Evaluate(), 1.0f);
    EXPECT_EQ(ArmRecord().takenMask, 1);
    // This entry names a controller of another kind. An attack answers 0 for it, while the
    // partial-body animation answers one tick.
    attack.controller.entry = gcEnumerationEntryRef{upperEntry};
    EXPECT_EQ(attack.Evaluate(), 0.0f) << "not a partial-body controller";
    ArmRecord().Clear();
}

TEST_F(AttackStatements, Texts) {
    // The target and entry texts come from the statement's own parts, so the table fixes only the
    // words around them. The @ marks where the entry text goes in; rows without an @ are left as
    // they are. An unknown op still writes the target, with nothing after it.
    std::string target, entry;
    gcDoEntityAttack attack;
    attack.entity.AppendTargetText(target);
    attack.attack.AppendText(entry, false);
    struct Case {
        int32_t op;
        const char* full;
        const char* partial;
    } cases[] = {
        {0, ".BeginAttack( @ )", ".BeginPartialBodyAttack( @ )"},
        {1, ".ChainAttack( @ ) in branch [0]", ".ChainPartialBodyAttack( @ ) in branch [0]"},
        {2, ".EndAttackChain in branch [0]", ".EndPartialBodyAttackChain in branch [0]"},
        {3, ".ForceBeginAttack( @ )", ".ForceBeginPartialBodyAttack( @ )"},
        {4, "", ""},
    };
    gcDoEntityPartialBodyAttack partial;
    for (const Case& c : cases) {
        attack.op = partial.op = c.op;
        std::string full = c.full, onPartial = c.partial;
        for (std::string* text : {&full, &onPartial}) {
            const size_t at = text->find('@');
            if (at != std::string::npos) text->replace(at, 1, entry);
        }
        EXPECT_EQ(kit::Text(attack), target + full);
        EXPECT_EQ(kit::Text(partial), target + onPartial);
    }
    attack.op = 1;
    attack.custom = 1;
    SetNumber(attack.branch, 1.0f);
    Select(attack.customAttack, customAttack);
    std::string custom, branch;
    attack.customAttack.AppendDisplayName(custom);
    attack.branch.Get()->AppendText(branch);
    EXPECT_EQ(kit::Text(attack), target + ".ChainAttack( " + custom + " ) in branch [" + branch + "]");

    gcDoEntityPlayAnimation play;
    SetNumber(play.offset, 0.5f);
    std::string offset, animation;
    play.offset.Get()->AppendText(offset);
    play.animation.AppendText(animation, false);
    EXPECT_EQ(kit::Text(play), target + ".PlayAnimation( " + animation + ", offset[" + offset + "] )");
    play.custom = 1;
    Select(play.customAnimation, customSwing);
    // The text is appended, so the name of the custom attack has to be cleared out first.
    custom.clear();
    play.customAnimation.AppendDisplayName(custom);
    EXPECT_EQ(kit::Text(play), target + ".PlayCustomAnimation( " + custom + ", offset[" + offset + "] )");
    gcDoEntityPlayPartialBodyAnimation partialPlay;
    // Controller and animation are both still at their default entry, so the same text is expected
    // twice.
    EXPECT_EQ(kit::Text(partialPlay), target + ".PlayPartialBodyAnimation( " + animation + ", " + animation + " )");
}

TEST_F(AttackStatements, ChunksRoundTripAndVersionThreeReadsWithoutTheCustomAttack) {
    // The enumeration handle is empty, so the key has to survive the chunk with nothing to look it
    // up in.
    const gcEnumerationEntryRef stored{cObjectHandle{}, 0x10002u};
    gcDoEntityPlayAnimation play;
    play.custom = 1;
    play.animation.entry = stored;
    SetNumber(play.offset, 0.25f);
    gcDoEntityPlayPartialBodyAnimation partialPlay;
    // Neither 0 nor 1, so the round trip shows that the number itself is stored and not just a yes
    // or no.
    partialPlay.custom = 2;
    partialPlay.controller.entry = stored;
    gcDoEntityAttack attack;
    attack.op = 3;
    attack.custom = 1;
    SetNumber(attack.branch, 1.0f);
    gcDoEntityPartialBodyAttack partialAttack;
    partialAttack.op = 2;
    partialAttack.controller.entry = stored;
    for (gcAction* node : {static_cast<gcAction*>(&play), static_cast<gcAction*>(&partialPlay),
                           static_cast<gcAction*>(&attack), static_cast<gcAction*>(&partialAttack)}) {
        EXPECT_TRUE(kit::RoundTrip(*node)) << node->GetType()->name;
        EXPECT_TRUE(kit::ReadsAndCopiesEqual(*node)) << node->GetType()->name;
        std::vector<uint8_t> bytes = kit::Written(*node);
        // Only the low byte of the version changes. Read has to fail and yet leave the stream at
        // the chunk's end.
        bytes[8] += 1;  // a later version
        cMemoryStream stream(bytes);
        std::unique_ptr<cBase> read(node->GetType()->factory(nullptr, nullptr));
        EXPECT_FALSE(read->Read(stream, nullptr)) << node->GetType()->name;
        EXPECT_EQ(stream.GetPosition(), bytes.size());
    }
    // Version 3 ends after Op (after Controller for the partial form).
    for (gcEntityAttackStatement* node : {static_cast<gcEntityAttackStatement*>(&attack),
                                          static_cast<gcEntityAttackStatement*>(&partialAttack)}) {
        // Writing the statement with custom 0 and then 1 gives two chunks that first differ at the
        // custom word, which finds its place without a fixed offset. The sizes must match, or the
        // comparison could run past the shorter one.
        node->custom = 0;
        std::vector<uint8_t> v4 = kit::Written(*node);
        node->custom = 1;
        std::vector<uint8_t> custom = kit::Written(*node);
        ASSERT_EQ(v4.size(), custom.size());
        // The custom word is the one that differs; version 3 stops before it.
        size_t at = 0;
        while (at < v4.size() && v4[at] == custom[at]) ++at;
        std::vector<uint8_t> v3(v4.begin(), v4.begin() + std::ptrdiff_t(at));
        // The shortened chunk needs its end marker back, and bytes 4 to 7 must hold the marker's
        // position, low byte first. If the custom word began at byte 60, the new chunk would have
        // 64 bytes and the stored number would be 60. Byte 8 then names version 3.
        v3.insert(v3.end(), v4.end() - 4, v4.end());  // the end marker
        const uint32_t end = uint32_t(v3.size() - 4);
        for (int i = 0; i < 4; ++i) v3[size_t(4 + i)] = uint8_t(end >> (8 * i));
        v3[8] = 3;
        std::unique_ptr<cBase> read(node->GetType()->factory(nullptr, nullptr));
        cMemoryStream stream(v3);
        ASSERT_TRUE(read->Read(stream, nullptr)) << node->GetType()->name;
        EXPECT_EQ(stream.GetPosition(), v3.size());
        const auto* back = static_cast<const gcEntityAttackStatement*>(read.get());
        // The statement written had custom set to 1 by now, so 0 is the value a version 3 chunk
        // leaves. The op was stored ahead of the cut and must come back unchanged.
        EXPECT_EQ(back->custom, 0);
        EXPECT_EQ(back->op, node->op);
    }
}

}  // namespace
