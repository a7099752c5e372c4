// The two-dimensional sound statement on the memory mixer: the answered
// running time by pitch, fades in ticks, stopping a sound and a category.
#include "game/data/gcDoPlay2dSound.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "engine/audio_input/eSoundSystem.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcValNumber.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitScript.h"
#include "tests/kit/kitSound.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// In the pitch table NaN means that no operand is set. In the fade table it is a real operand
// value, which must count as no fade.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void Set(gcOperand& operand, float value) {
    auto* number = new gcValNumber;
    number->value = value;
    // The old child is fetched before SetChild, since afterwards Get would return the new one. It
    // is deleted last, so the operand never points at a freed expression. On a first call it is
    // null, and deleting null does nothing.
    gcExpression* old = operand.Get();  // given back by SetChild
    operand.SetChild(number);
    delete old;
}

// Holds the script frame in which the statements are evaluated. The frame is pushed with the
// addresses of context and params, so they are members and live until TearDown pops it.
class TwoDimensionalSound : public kit::SoundFixture {
protected:
    void SetUp() override {
        kit::SoundFixture::SetUp();
        kit::RegisterScriptKitClasses();
        gcDoPlay2dSound::GetStaticType();
        eSoundDataMap::GetStaticType();  // the reference's target class
        // Lengths are in ticks, 600 to the second: 1800 ticks are the 3 seconds the tests expect
        // as the answer.
        threeSeconds = MakeSound({.length = 1800});
        gcScriptFrame::Push(frame, &context, &params, nullptr);
    }
    void TearDown() override { gcScriptFrame::Pop(frame); }

    // The statement on the 3-second sound.
    static void Aim(gcDoPlay2dSound& node, const eSoundData* data) {
        // Null data stores an empty handle, which gives a statement without a sound.
        node.sound.selector.object = data != nullptr ? data->GetHandle() : cObjectHandle{};
    }
    // The busy channels of a category.
    std::vector<int32_t> Busy(int32_t category) {
        std::vector<int32_t> busy;
        const eSoundCategory& record = GetSoundCategories()[category];
        // The last channel belongs to the category, so the range includes both ends. The category
        // itself is not checked and must be a valid index.
        for (int32_t i = record.first; i <= record.last; ++i) {
            if (Channel(i).IsBusy()) busy.push_back(i);
        }
        return busy;
    }

    eSoundData* threeSeconds = nullptr;
    gcEventContext context;
    gcEventParams params;
    gcScriptFrame frame;
};

TEST_F(TwoDimensionalSound, PlayingAnswersTheRunningTimeAtThePitch) {
    // Pitch is in semitones and the rate is the semitone factor raised to it. At 12 the rate is
    // about 2 and 3 seconds shrink to 1.5; at -12 it is about 0.5 and they grow to 6. An infinite
    // pitch gives an infinite rate, whose inverse is 0.
    struct Case {
        float pitch;  // NaN: no pitch
        float seconds, rate;  // about
        bool plays;
    } cases[] = {
        {kNaN, 3.0f, 1.0f, true},
        {0.0f, 3.0f, 1.0f, true},
        {12.0f, 1.5f, 2.0f, true},
        {-12.0f, 6.0f, 0.5f, true},
        // Refused by the sound layer; the answer is worked out all the same.
        {std::numeric_limits<float>::infinity(), 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitch);
        // Channels left busy by the previous case would spoil the count of exactly one below.
        StopAllChannels();
        gcDoPlay2dSound node;
        Aim(node, threeSeconds);
        if (!std::isnan(c.pitch)) Set(node.pitch, c.pitch);
        const float seconds = node.Evaluate();
        // The semitone factor is stored a little above the twelfth root of
        // two: an octave is 2.000001, worked out in double precision.
        const float ratio = std::isnan(c.pitch) ? 1.0f : float(std::pow(1.0594631433486938, double(c.pitch)));
        if (c.plays) {
            EXPECT_NEAR(seconds, c.seconds, 1e-5f);
            // This comparison is exact, so it repeats the statement's order of work: the inverse
            // first, then the product. Dividing 3 by the ratio directly could round differently.
            EXPECT_EQ(seconds, 3.0f * (1.0f / ratio));
            EXPECT_NEAR(ratio, c.rate, 1e-5f);
        } else {
            EXPECT_EQ(seconds, 0.0f);
        }
        // The node's category was never set, so the sound lands in the default one, 2.
        const std::vector<int32_t> busy = Busy(2);
        ASSERT_EQ(busy.size(), c.plays ? 1u : 0u);
        if (!c.plays) continue;
        const eSoundChannel& channel = Channel(busy[0]);
        EXPECT_EQ(channel.rate, ratio);
        EXPECT_EQ(channel.soundData, threeSeconds->GetHandle().value);
        // With no owner, no player and no position flag, the channel is tied to nothing in the
        // world. A step of 0 means that no fade is running.
        EXPECT_EQ(channel.owner, nullptr);
        EXPECT_EQ(channel.playerIndex, -1);
        EXPECT_EQ(channel.flags & kChannelPositioned, 0u);
        EXPECT_EQ(channel.envelope.step, 0);
    }
    EXPECT_EQ(gcDoPlay2dSound::PitchRatio(1.0f), float(1.0594631433486938));
    EXPECT_TRUE(std::isnan(gcDoPlay2dSound::PitchRatio(kNaN)));
}

TEST_F(TwoDimensionalSound, FadeInTicksAndWhatPlaysNothing) {
    // Half a second gives a step of 300 ticks. Negative, NaN and zero fades give 0, and the sound
    // still plays and answers its full 3 seconds.
    struct Case {
        float fade;
        int32_t step;
    } cases[] = {{0.5f, 300}, {-1.0f, 0}, {kNaN, 0}, {0.0f, 0}};
    for (const Case& c : cases) {
        StopAllChannels();
        gcDoPlay2dSound node;
        Aim(node, threeSeconds);
        Set(node.fadeSeconds, c.fade);
        EXPECT_FLOAT_EQ(node.Evaluate(), 3.0f);
        const std::vector<int32_t> busy = Busy(2);
        ASSERT_EQ(busy.size(), 1u) << c.fade;
        EXPECT_EQ(Channel(busy[0]).envelope.step, c.step) << c.fade;
    }
    StopAllChannels();
    gcDoPlay2dSound nothing;
    Aim(nothing, nullptr);
    EXPECT_EQ(nothing.Evaluate(), 0.0f);
    // This handle belongs to a registered object that is not sound data, so the statement must
    // check the type as well as the handle.
    kit::StandaloneObject other;
    ASSERT_TRUE(other.RegisterHandle());
    nothing.sound.selector.object = other.GetHandle();
    EXPECT_EQ(nothing.Evaluate(), 0.0f);
    EXPECT_TRUE(Busy(2).empty());
}

TEST_F(TwoDimensionalSound, StopsASoundOnEveryChannelAndACategory) {
    eSoundData* other = MakeSound({.length = 600});
    gcDoPlay2dSound play;
    Aim(play, threeSeconds);
    gcDoPlay2dSound playOther;
    Aim(playOther, other);
    // The same sound is started twice so that stopping it has to reach two channels, while the
    // third plays another sound in the same category.
    static_cast<void>(play.Evaluate());
    static_cast<void>(play.Evaluate());
    static_cast<void>(playOther.Evaluate());
    ASSERT_EQ(Busy(2).size(), 3u);

    gcDoPlay2dSound stop;
    stop.op = gcDoPlay2dSound::kStop;
    Aim(stop, threeSeconds);
    // A fading channel stays busy, so Busy still lists it; it is told by its stopping flag and a
    // negative step, here 0.5 seconds as -300.
    Set(stop.fadeSeconds, 0.5f);
    EXPECT_EQ(stop.Evaluate(), 0.0f);
    int32_t stopping = 0;
    for (int32_t i : Busy(2)) {
        const eSoundChannel& channel = Channel(i);
        if (channel.soundData != threeSeconds->GetHandle().value) continue;
        EXPECT_NE(channel.flags & kChannelStopping, 0u);
        EXPECT_EQ(channel.envelope.step, -300);
        ++stopping;
    }
    EXPECT_EQ(stopping, 2);
    // The second stop also ends channels that are already fading out, and leaves the other sound
    // as the only busy one.
    Set(stop.fadeSeconds, -2.0f);  // no fade: at once
    static_cast<void>(stop.Evaluate());
    ASSERT_EQ(Busy(2).size(), 1u);
    EXPECT_EQ(Channel(Busy(2)[0]).soundData, other->GetHandle().value);

    // A category outside the four stops nothing.
    gcDoPlay2dSound group;
    group.op = gcDoPlay2dSound::kStopCategory;
    // The two values with the top bit set would be negative as signed numbers, so a check against
    // the upper bound alone would let them through after a cast. Category 3 is valid, but stopping
    // it must not touch category 2.
    for (uint32_t category : {4u, 0x80000000u, 0xFFFFFFFFu, 3u}) {
        group.category = category;
        EXPECT_EQ(group.Evaluate(), 0.0f);
        EXPECT_EQ(Busy(2).size(), 1u) << category;
    }
    group.category = 2;
    Set(group.fadeSeconds, 2.0f);
    static_cast<void>(group.Evaluate());
    ASSERT_EQ(Busy(2).size(), 1u);
    EXPECT_EQ(Channel(Busy(2)[0]).envelope.step, -1200);
    Set(group.fadeSeconds, -1.0f);  // a negative fade stops at once
    static_cast<void>(group.Evaluate());
    EXPECT_TRUE(Busy(2).empty());
    // The sound is started again because the category is empty by now. This shows that an unset
    // fade operand stops at once, just as a negative one does.
    static_cast<void>(play.Evaluate());
    group.fadeSeconds.Clear();
    static_cast<void>(group.Evaluate());
    EXPECT_TRUE(Busy(2).empty());
}

TEST_F(TwoDimensionalSound, StoredFormsAndText) {
    gcDoPlay2dSound node;
    node.op = gcDoPlay2dSound::kStopCategory;
    node.category = 1;
    node.sound.selector.kind = gcDesiredObjectHelper::kParticipant1;
    Set(node.fadeSeconds, 1.5f);
    Set(node.pitch, -3.0f);
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(node));

    // Version 8 has no pitch; 7 and 10 are skipped with the node as it was.
    for (uint32_t version : {7u, 8u, 10u}) {
        // The chunk is written by hand in the order of version 8: the base action, op, sound,
        // fade, then category, with no pitch at the end.
        cMemoryStream stream;
        cChunkWriter chunk;
        chunk.Begin(stream, version);
        node.gcAction::Write(stream);
        chunk.WriteInt32(gcDoPlay2dSound::kStop);
        node.sound.Write(stream);
        node.fadeSeconds.WriteInChunk(chunk);
        chunk.WriteUInt32(3);
        chunk.End();
        gcDoPlay2dSound read;
        // A pitch set beforehand tells the outcomes apart: version 8 must clear it, and a skipped
        // version must leave it alone.
        Set(read.pitch, 5.0f);
        cMemoryStream in(stream.Bytes());
        EXPECT_EQ(read.Read(in, nullptr), version == 8) << version;
        // Even a refused chunk is passed over whole, so a reader can go on with what follows it.
        EXPECT_EQ(in.GetPosition(), stream.Bytes().size());
        EXPECT_EQ(read.op, version == 8 ? gcDoPlay2dSound::kStop : gcDoPlay2dSound::kPlay);
        EXPECT_EQ(read.category, version == 8 ? 3u : 2u);
        EXPECT_EQ(read.pitch.IsSet(), version != 8);
        EXPECT_EQ(read.fadeSeconds.IsSet(), version == 8);
    }

    // An op outside the three prints only the closing parenthesis. The fade time is shown with
    // three decimals.
    struct Case {
        int32_t op;
        bool fade;
        const char* text;
    } cases[] = {
        {0, false, "PlaySound( ??? )"},
        {1, true, "StopSound( ???, over 2.000 seconds )"},
        {2, true, "StopGroup( ???, over 2.000 seconds )"},
        {2, false, "StopGroup( ??? )"},
        {3, false, " )"},
    };
    for (const Case& c : cases) {
        gcDoPlay2dSound text;
        text.op = c.op;
        text.sound.selector.kind = gcDesiredObjectHelper::kParticipant1;
        if (c.fade) Set(text.fadeSeconds, 2.0f);
        Set(text.pitch, 12.0f);  // never shown
        EXPECT_EQ(kit::Text(text), c.text) << c.op;
    }
}

}  // namespace
