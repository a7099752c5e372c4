// The entity sound statement on the replication kit's two-channel entity:
// the random draws in their order, volume and pitch, the answered length,
// and what keeps a sound from playing.
#include "game/entity/gcDoEntityPlaySound.h"

#include "cCore/cRandom.h"
#include "engine/audio_input/eSound.h"
#include "engine/audio_input/eSoundData.h"
#include "game/data/gcDesiredObjectKinds.h"
#include "game/entity/gcEntityConfigs.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/game/entity/EffectStatementKit.h"
#include "tests/game/entity/EntityStatementKit.h"
#include "tests/kit/kitReplication.h"

#include <cmath>
#include <limits>

namespace {

using kit::SetNumber;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// An entity of the kit's template, started: channel 0 holds the looping
// sound, channel 1 the shot; only channel 0 is replicated, so local-only.
class EntitySounds : public EntityStatementTest {
protected:
    // The sound flags and the shot's length are changed on the template before Active makes the
    // entity from it. 1200 ticks is 2 seconds at 600 a second, the length most checks below
    // expect.
    void SetUp() override {
        EntityStatementTest::SetUp();
        made = kit::MakeReplicationTemplate(world);
        gcEntitySoundConfig::Cast(made.entityTemplate->soundConfigs.GetElement(1))->soundFlags = 0;
        made.shot->length = 1200;
        entity = Active(made.entityTemplate, "speaker");
        entity->entityFlags |= entityflags::Started;
        statement.entity.objectSelector.kind = gcObjectSelector::kExplicit;
        statement.entity.objectSelector.object = entity->GetHandle();
        SetNumber(statement.channel, 1.0f);
        Sounds({made.shot});
    }
    void TearDown() override {
        NetworkSessionFlags = 0;
        EntityStatementTest::TearDown();
    }
    // The candidates: each an explicit reference, null for an empty element.
    void Sounds(std::initializer_list<const cObject*> objects) {
        // Emptied before the resize so that no reference from an earlier list stays in a slot that
        // is meant to be null.
        statement.sounds.Clear();
        ASSERT_TRUE(statement.sounds.Resize(uint32_t(objects.size())));
        uint32_t i = 0;
        for (const cObject* object : objects) {
            if (object != nullptr) {
                auto* reference = new gcDesiredSoundData;
                reference->selector.object = object->GetHandle();
                statement.sounds.SetElement(i, reference);
            }
            // Advances for a null object as well. The slot stays empty but still counts as a
            // candidate.
            ++i;
        }
    }
    eSound* Channel(uint32_t index) const { return eSound::Cast(entity->sounds.GetElement(index)); }
    // Reads the channel's active flag, which is also how the tests see that a refused sound never
    // started.
    bool Playing(uint32_t index) const { return (Channel(index)->flags & eSound::kActive) != 0; }

    kit::ReplicationTemplate made;
    gcEntity* entity = nullptr;
    gcDoEntityPlaySound statement;
};

// Seeds the generator, evaluates, then seeds it again the same way and makes the draws by hand.
// The results agree only if the statement draws the same number of times and in the same order.
TEST_F(EntitySounds, TheDrawsComeAsIndexVolumePitchAndNothingElseDraws) {
    Sounds({made.other, made.shot, made.loop});
    SetNumber(statement.volume, 0.5f);
    // The maximum lies below the first bound on purpose: the range still runs from 0.2 to 0.5.
    SetNumber(statement.volumeMax, 0.2f);  // bounds in either order
    SetNumber(statement.pitch, -2.0f);
    SetNumber(statement.pitchMax, 2.0f);
    SeedRandom(0x1234u, 0);
    const float answer = statement.Evaluate();
    // The next number out of the generator tells how far the statement moved it on. A fourth draw
    // inside the statement would make this differ from the replay.
    const uint32_t after = Random();

    SeedRandom(0x1234u, 0);
    // Both ends are included, so 0 to 2 covers the three candidates.
    const int32_t index = IntInRangeFromUnit(RandomUnit(), 0, 2);
    // Written with the same float operations the statement is expected to use, since the result is
    // compared exactly further down.
    const float volume = 0.2f + RandomUnit() * (0.5f - 0.2f);
    const float pitch = -2.0f + RandomUnit() * 4.0f;
    EXPECT_EQ(after, Random()) << "three draws and no more";
    const eSoundData* chosen = index == 0 ? made.other : index == 1 ? made.shot : made.loop;
    // One semitone is the twelfth root of 2. The power is taken in double and rounded to float
    // once, again because the rate is compared exactly.
    const float factor = float(std::pow(1.0594631433486938, double(pitch)));
    eSound* sound = Channel(1);
    EXPECT_EQ(sound->soundData, chosen->GetHandle());
    EXPECT_EQ(sound->volumeScale, volume);
    EXPECT_EQ(sound->rate, factor);
    // No controller was asked for, so the sound belongs to no pad.
    EXPECT_EQ(sound->playerIndex, -1);
    EXPECT_TRUE(Playing(1));
    // 0.0016666667 turns ticks into seconds at 600 a second. A higher rate plays the sound faster
    // and so shortens the answer.
    EXPECT_FLOAT_EQ(answer, float(chosen->length) * 0.0016666667f / factor);
}

// A value is drawn only if both its bounds are set. One bound alone is taken as it is if it is the
// first and ignored if it is the second. Volume is clamped to 0 to 1 after the draw, so bounds of
// 2 and 4 use up a draw and still give 1.
TEST_F(EntitySounds, VolumeAndPitchAreFixedOrDrawnOnlyBetweenTwoBounds) {
    const struct {
        bool volumeSet;
        float volume;
        bool volumeMaxSet;
        float volumeMax;
        bool pitchSet;
        float pitch;
        bool pitchMaxSet;
        float pitchMax;
        float wantVolume, wantRate;  // NaN: drawn, checked to lie within the bounds
        int draws;                   // after the index
    } cases[] = {
        {false, 0, false, 0, false, 0, false, 0, 1.0f, 1.0f, 0},
        {true, 3.0f, false, 0, false, 0, false, 0, 1.0f, 1.0f, 0},  // clamped
        {true, -1.0f, false, 0, false, 0, false, 0, 0.0f, 1.0f, 0},
        {true, kNaN, false, 0, false, 0, false, 0, 0.0f, 1.0f, 0},    // NaN after the clamp: silent
        {false, 0, true, 0.3f, false, 0, true, 5.0f, 1.0f, 1.0f, 0},  // a second bound alone is ignored
        {true, 2.0f, true, 4.0f, false, 0, false, 0, 1.0f, 1.0f, 1},  // drawn, then clamped
        {false, 0, false, 0, true, 12.0f, false, 0, 1.0f, 2.0f, 0},   // an octave doubles
        {false, 0, false, 0, true, -12.0f, false, 0, 1.0f, 0.5f, 0},
    };
    for (const auto& c : cases) {
        // An operand that isn't set must be empty and not 0, as a volume of 0 would silence the
        // sound instead of leaving it at 1.
        statement.volume.Clear();
        statement.volumeMax.Clear();
        statement.pitch.Clear();
        statement.pitchMax.Clear();
        if (c.volumeSet) SetNumber(statement.volume, c.volume);
        if (c.volumeMaxSet) SetNumber(statement.volumeMax, c.volumeMax);
        if (c.pitchSet) SetNumber(statement.pitch, c.pitch);
        if (c.pitchMaxSet) SetNumber(statement.pitchMax, c.pitchMax);
        entity->StopSound(1);
        SeedRandom(77u, 0);
        const float answer = statement.Evaluate();
        const uint32_t after = Random();
        SeedRandom(77u, 0);
        // Runs one time more than the count of draws, because the index is drawn even with a
        // single candidate.
        for (int i = 0; i <= c.draws; ++i) Random();
        EXPECT_EQ(after, Random()) << c.volume << " " << c.pitch;
        EXPECT_EQ(Channel(1)->volumeScale, c.wantVolume) << c.volume;
        // The semitone is the float nearest the twelfth root of 2: an octave is 2 within 1e-6.
        EXPECT_NEAR(Channel(1)->rate / c.wantRate, 1.0f, 1e-6f) << c.pitch;
        // The shot lasts 2 seconds at rate 1, so an octave up answers 1 and an octave down answers
        // 4.
        EXPECT_NEAR(answer, 2.0f / c.wantRate, 1e-5f) << "1200 ticks at the rate";
    }
}

// The answer and the playing are separate. Without sound data the answer is 0, but once sound data
// is found its length is answered even if the channel or pad then keeps it from starting.
TEST_F(EntitySounds, NothingResolvingAnswersZeroButAChannelOrPadOutOfRangeAnswersTheLength) {
    Sounds({});
    EXPECT_EQ(statement.Evaluate(), 0.0f) << "empty list";
    Sounds({nullptr});
    EXPECT_EQ(statement.Evaluate(), 0.0f) << "empty element";
    Sounds({world.MakeScriptObject("not a sound")});
    EXPECT_EQ(statement.Evaluate(), 0.0f) << "resolves to no sound data";
    EXPECT_FALSE(Playing(1));

    Sounds({made.shot});
    // The controller number is cut to a whole number and then to 16 bits before the range check.
    // 65538 is 65536 + 2 and so becomes pad 2, and 3.9 becomes pad 3, while 4 and -1 are refused.
    const struct {
        float channel;
        bool useController;
        float controller;
        bool plays;
        int16_t pad;
    } cases[] = {
        {2.0f, false, 0, false, -1},                                      // no third channel
        {-1.0f, false, 0, false, -1},   {1.0f, true, 4.0f, false, -1},    // pads are 0 to 3
        {1.0f, true, -1.0f, false, -1}, {1.0f, true, 65538.0f, true, 2},  // the low 16 bits
        {1.0f, true, 3.9f, true, 3},
    };
    for (const auto& c : cases) {
        // Stopped first, so that an active channel afterwards can only come from this case.
        entity->StopSound(1);
        SetNumber(statement.channel, c.channel);
        statement.useController = c.useController ? 1 : 0;
        SetNumber(statement.controller, c.controller);
        EXPECT_NEAR(statement.Evaluate(), 2.0f, 1e-6f) << c.channel << " " << c.controller;
        EXPECT_EQ(Playing(1), c.plays) << c.channel << " " << c.controller;
        if (c.plays) {
            EXPECT_EQ(Channel(1)->playerIndex, c.pad);
        }
    }

    // A pitch that is not finite gives a factor the sound layer refuses; the
    // answer is the length over it.
    statement.useController = 0;
    SetNumber(statement.channel, 1.0f);
    // An infinite pitch makes the factor infinite as well, and 1200 ticks divided by it gives 0.
    SetNumber(statement.pitch, kInf);
    EXPECT_EQ(statement.Evaluate(), 0.0f);
}

TEST_F(EntitySounds, ALoopAlreadyPlayingGoesOnAndStopEndsTheChannel) {
    SetNumber(statement.channel, 0.0f);
    Sounds({made.loop});
    statement.Evaluate();
    ASSERT_TRUE(Playing(0));
    // A made-up position serves as a marker, since starting the loop again would move it.
    Channel(0)->playPosition = 300;
    SetNumber(statement.volume, 0.25f);
    statement.Evaluate();
    EXPECT_EQ(Channel(0)->playPosition, 300) << "not restarted";
    // The second evaluation asked for 0.25. The running loop keeps the volume of 1 it started
    // with, so the request is dropped whole and not applied in part.
    EXPECT_EQ(Channel(0)->volumeScale, 1.0f);

    // A separate statement with its channel left unset, which ends channel 0. Stopping answers 0
    // and also clears the channel's sound data.
    gcDoEntityPlaySound stop;
    stop.stop = 1;
    stop.entity.objectSelector.kind = gcObjectSelector::kExplicit;
    stop.entity.objectSelector.object = entity->GetHandle();
    EXPECT_EQ(stop.Evaluate(), 0.0f);
    EXPECT_FALSE(Playing(0));
    EXPECT_EQ(Channel(0)->soundData, cObjectHandle{});

    statement.entity.objectSelector.object = cObjectHandle{};
    EXPECT_EQ(statement.Evaluate(), 0.0f) << "no entity";
}

// Channel 1 had its sound flags cleared in SetUp, so it is not local-only and plays on an entity
// that is controlled elsewhere.
TEST_F(EntitySounds, OnAnotherMachinesEntityOnlyTheChannelsThatAreNotLocalOnlyPlay) {
    NetworkSessionFlags = NetworkSessionRunning | NetworkSessionHost;
    entity->networkOwner = 1;
    ASSERT_FALSE(entity->IsLocallyControlled());
    EXPECT_TRUE(entity->IsChannelLocalOnly(0));
    EXPECT_FALSE(entity->IsChannelLocalOnly(1));
    // An index without a channel counts as not local-only, so it isn't turned away by this rule.
    EXPECT_FALSE(entity->IsChannelLocalOnly(-1));

    SetNumber(statement.channel, 0.0f);
    // Refused as local-only, the statement answers 0. This differs from a channel out of range,
    // which still answers the length.
    EXPECT_EQ(statement.Evaluate(), 0.0f);
    EXPECT_FALSE(Playing(0));
    SetNumber(statement.channel, 1.0f);
    EXPECT_NEAR(statement.Evaluate(), 2.0f, 1e-6f);
    EXPECT_TRUE(Playing(1));

    // Where it is controlled, the local-only channel plays.
    entity->networkOwner = 0;
    SetNumber(statement.channel, 0.0f);
    Sounds({made.loop});
    // The loop lasts 10 seconds at rate 1, which is 6000 ticks.
    EXPECT_NEAR(statement.Evaluate(), 10.0f, 1e-5f);
    EXPECT_TRUE(Playing(0));
}

}  // namespace
