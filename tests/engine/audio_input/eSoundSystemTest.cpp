// The sound system's channels against the recording device on the memory
// mixer: playing, finding channels, stopping, the per-frame update, speaker
// gains, fades, and start-up on SDL's dummy driver.
#include "engine/audio_input/eSoundSystem.h"

#include "cCore/cMemoryStream.h"
#include "cCore/cTransform.h"
#include "engine/audio_input/eSound.h"
#include "engine/audio_input/eSoundData.h"
#include "engine/audio_input/eSoundLog.h"
#include "platform/audio/AudioLog.h"
#include "engine/world/eConfigBase.h"
#include "tests/kit/kitSound.h"
#include "tests/kit/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace {

using kit::SoundFixture;
using kit::SoundSpec;

// FadeStep returns true just on the step that ends the ramp. The ticks given to FadeStart are for
// the full way between 0 and the target, or 1 and the target when falling. Rising from 0.5 to 1
// thus takes 50 ticks, not 100: 10 give 0.6, 39 more 0.99, and the last one ends it.
TEST(SoundFades, RiseAndFallAtTheirSpeeds) {
    eSoundFader fader;
    fader.current = 0.5f;
    FadeStart(fader, 1.0f, 100);  // rising: target x dt / step per step
    EXPECT_EQ(fader.step, 100);
    EXPECT_FALSE(FadeStep(fader, 10));
    EXPECT_FLOAT_EQ(fader.current, 0.6f);
    EXPECT_FALSE(FadeStep(fader, 39));
    EXPECT_TRUE(FadeStep(fader, 1));
    EXPECT_EQ(fader.current, 1.0f);
    EXPECT_EQ(fader.active, 0);
    EXPECT_FALSE(FadeStep(fader, 10));  // inactive

    FadeStart(fader, 0.5f, 100);  // falling: (1 - target) x dt / step per step
    EXPECT_EQ(fader.step, -100);
    EXPECT_FALSE(FadeStep(fader, 10));
    EXPECT_FLOAT_EQ(fader.current, 0.95f);
    fader.current = 0.8f;  // the speed does not depend on where the ramp started
    // Falling to 0.5 in 100 ticks moves 0.005 per tick, so 59 ticks lead from 0.8 to 0.505 and one
    // more reaches the target.
    EXPECT_FALSE(FadeStep(fader, 59));
    EXPECT_TRUE(FadeStep(fader, 1));
    EXPECT_EQ(fader.current, 0.5f);

    FadeStart(fader, 7.0f, 0);  // clamped, and with 0 ticks at once
    EXPECT_EQ(fader.current, 1.0f);
    // The value already changed in FadeStart, but the fade stays active until a step reports its
    // end, even a step of 0 ticks.
    EXPECT_TRUE(FadeStep(fader, 0));
    FadeStart(fader, -3.0f, 50);
    EXPECT_EQ(fader.target, 0.0f);
}

TEST_F(SoundFixture, DurationDependsOnTheRate) {
    eSoundData* data = MakeSound({.length = 600});
    for (const auto& [rate, duration] : {std::pair{2.0f, 300}, std::pair{0.5f, 1200}}) {
        // The arguments after the owner are the fade-in ticks, the start position, whether the
        // sound is positioned, the rate and the player index, where -1 means no player. The result
        // is the channel index, or -1 if nothing was started.
        const int32_t index = PlaySoundData(data->GetHandle(), nullptr, 0, 0, false, rate, -1);
        ASSERT_GE(index, 0);
        Update(0);
        // Each update compares the position before moving it on. For a duration of 300 this call
        // leaves it at 300, the next finds 300, which is not past the end, and moves to 310, and
        // the one after that releases the channel.
        Update(duration);  // the position reaches the duration
        Update(10);        // not past it when the update looks
        EXPECT_TRUE(Channel(index).IsBusy()) << rate;
        Update(10);
        EXPECT_FALSE(Channel(index).IsBusy()) << rate;
    }
}

// The rate is refused before a channel is taken, so the whole table must still be idle afterwards.
TEST_F(SoundFixture, RateThatIsNotAPositiveNumberPlaysNothing) {
    eSoundData* data = MakeSound({});
    for (float rate : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(PlaySoundData(data->GetHandle(), nullptr, 0, 0, false, rate, -1), -1) << rate;
    }
    for (int32_t i = 0; i < GetSoundChannelTable().channelCount; ++i) EXPECT_FALSE(Channel(i).IsBusy());
}

TEST_F(SoundFixture, DeadHandleAndNoFreeChannelPlayNothing) {
    EXPECT_EQ(PlaySoundData(cObjectHandle{}, nullptr, 0, 0, false, 1.0f, -1), -1);
    eSoundData* data = MakeSound({});
    // Unpositioned sounds have channels 4 to 7. When these are full a further sound is turned
    // away; it neither cuts off an older one nor borrows from another category.
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(PlaySoundData(data->GetHandle(), nullptr, 0, 0, false, 1.0f, -1), 4 + i);
    EXPECT_EQ(PlaySoundData(data->GetHandle(), nullptr, 0, 0, false, 1.0f, -1), -1);  // 2-D holds 4
}

TEST_F(SoundFixture, FreeChannelsWithAndWithoutALimit) {
    eSoundData* limited = MakeSound({.instanceLimit = 2});
    eSoundData* other = MakeSound({});
    const cObjectHandle handle = limited->GetHandle();
    // Positioned: channels 8 to 31. Without a limit the first free one from the front.
    EXPECT_EQ(PlaySoundData(other->GetHandle(), nullptr, 0, 0, true, 1.0f, -1), 8);
    EXPECT_EQ(PlaySoundData(other->GetHandle(), nullptr, 0, 0, true, 1.0f, -1), 9);
    // With a limit the lowest free one too, found scanning from the back.
    EXPECT_EQ(PlaySoundData(handle, nullptr, 0, 0, true, 1.0f, -1), 10);
    // Leaves a gap below channel 10. A limited sound must take 8 and not 11, although its search
    // runs from the back: that search also has to count the channels already playing the same
    // data.
    StopChannel(8, 0);
    EXPECT_EQ(PlaySoundData(handle, nullptr, 0, 0, true, 1.0f, -1), 8);
    EXPECT_EQ(PlaySoundData(handle, nullptr, 0, 0, true, 1.0f, -1), -1);  // two play it already
    // Same search with the category and limit given directly. Two instances reach a limit of 2;
    // with 3 there is room, and 11 is the lowest channel free. Category 7 does not exist and gives
    // -1.
    EXPECT_EQ(FindFreeChannel(3, 2, handle), -1);
    EXPECT_EQ(FindFreeChannel(3, 3, handle), 11);
    EXPECT_EQ(FindFreeChannel(7, 0, handle), -1);
}

TEST_F(SoundFixture, VoiceAndPositionChooseTheCategory) {
    kit::VoiceSoundData voice;
    ASSERT_TRUE(voice.RegisterHandle());
    voice.length = 600;
    // Voice data goes to the voice channels, 2 and 3 here, even when it is started as positioned.
    EXPECT_EQ(PlaySoundData(voice.GetHandle(), nullptr, 0, 0, true, 1.0f, -1), 2);
    eSoundData* data = MakeSound({});
    // Player 3 sets kChannelPlayerSet and is stored in the channel; with -1, as in the positioned
    // start below, the flag stays clear.
    EXPECT_EQ(PlaySoundData(data->GetHandle(), nullptr, 0, 0, false, 1.0f, 3), 4);
    EXPECT_EQ(Channel(4).flags & (kChannelPositioned | kChannelPlayerSet), kChannelPlayerSet);
    EXPECT_EQ(Channel(4).playerIndex, 3);
    EXPECT_EQ(PlaySoundData(data->GetHandle(), nullptr, 0, 0, true, 1.0f, -1), 8);
    EXPECT_EQ(Channel(8).flags & (kChannelPositioned | kChannelPlayerSet), kChannelPositioned);
    // The voice data is a local object, so its channel is stopped before it is destroyed.
    StopAllChannels();
}

TEST_F(SoundFixture, MusicTogglesBetweenItsTwoChannels) {
    eSoundData* music = MakeSound({.streamed = true});
    const cObjectHandle handle = music->GetHandle();
    EXPECT_EQ(PlaySoundData(handle, nullptr, 0, 0, false, 1.0f, -1), 0);
    EXPECT_EQ(PlaySoundData(handle, nullptr, 0, 0, false, 1.0f, -1), 1);
    EXPECT_NE(Channel(0).flags & kChannelStopping, 0u);  // the first fades out over three seconds
    // 600 ticks make a second, so three seconds are 1800; the minus sign marks a falling fade.
    EXPECT_EQ(Channel(0).envelope.step, -1800);
    EXPECT_EQ(Channel(0).envelope.target, 0.0f);
    // A value that playback could not have reached here, as no update has run, so the 0 below
    // proves that the position was reset.
    Channel(0).position = 77;
    // Music has two channels and the third start needs the one still fading out. It is taken over
    // at once, without waiting for the fade, while the other channel begins to fade in its turn.
    EXPECT_EQ(PlaySoundData(handle, nullptr, 0, 0, false, 1.0f, -1), 0);  // back, cut off at once
    EXPECT_EQ(Channel(0).flags & (kChannelStopping | kChannelPlaying), kChannelPlaying);
    EXPECT_EQ(Channel(0).position, 0);
    EXPECT_NE(Channel(1).flags & kChannelStopping, 0u);
}

TEST_F(SoundFixture, LoopingStartBeginsWithinTheWave) {
    eSoundData* data = MakeSound({.looping = true});  // 600 ticks, 16-bit mono 22050 Hz: 44100 bytes
    // A start beyond the length wraps for a looping sound: 1500 modulo 600 is 300. In bytes that
    // is 300 / 600 x 44100 = 22050.
    const int32_t index = PlaySoundData(data->GetHandle(), nullptr, 0, 1500, false, 1.0f, -1);
    EXPECT_EQ(Channel(index).position, 300);  // 2.5 durations
    Update(0);
    const std::vector<std::string> lines = rig.recording->BufferLines(DuplicateNumber());
    ASSERT_GE(lines.size(), 5u);
    // Position, pan, volume and frequency are set before Play, so the first samples heard already
    // have the right values.
    EXPECT_EQ(lines[0], "SetCurrentPosition(22050) = Ok");  // half-way
    EXPECT_EQ(lines[1], "SetPan(0) = Ok");
    EXPECT_EQ(lines[2], "SetVolume(0) = Ok");
    EXPECT_EQ(lines[3], "SetFrequency(22050) = Ok");
    EXPECT_EQ(lines[4], "Play(Looping) = Ok");
}

TEST_F(SoundFixture, PitchOnlyForLoopingSounds) {
    eSoundData* once = MakeSound({});
    eSoundData* loop = MakeSound({.looping = true});
    const int32_t a = PlaySoundData(once->GetHandle(), nullptr, 0, 0, false, 1.0f, -1);
    const int32_t b = PlaySoundData(loop->GetHandle(), nullptr, 0, 0, false, 1.0f, -1);
    SetChannelPitch(a, 0.3f);
    SetChannelPitch(b, 0.3f);
    // Limited to 1. The first call is replaced, not added to.
    SetChannelPitch(b, 5.0f);
    EXPECT_EQ(Channel(a).pitchOffset, 0.0f);
    EXPECT_EQ(Channel(b).pitchOffset, 1.0f);
    EXPECT_NE(Channel(b).flags & kChannelPitchChanged, 0u);
    SetChannelVolume(a, 0.5f);
    SetChannelVolume(b, -2.0f);
    EXPECT_EQ(Channel(a).volumeScale, 0.5f);
    EXPECT_EQ(Channel(b).volumeScale, 0.0f);
    EXPECT_NE(Channel(a).flags & kChannelVolumeChanged, 0u);
    Update(0);  // the changes are taken at the update, whether or not it refreshes
    EXPECT_EQ(Channel(a).flags & (kChannelPitchChanged | kChannelVolumeChanged), 0u);
    EXPECT_EQ(Channel(b).flags & (kChannelPitchChanged | kChannelVolumeChanged), 0u);
    // Indices outside the table are ignored. -1 matters most, as PlaySoundData returns it when
    // nothing was started and callers may pass it straight on.
    for (int32_t bad : {-1, 32, 1000}) {
        SetChannelVolume(bad, 0.5f);
        SetChannelPitch(bad, 0.5f);
        StopChannel(bad, 0);
    }
}

TEST_F(SoundFixture, FrequencyClampedAndSetOnlyWhenItDiffers) {
    eSoundData* data = MakeSound({.looping = true});  // 22050 Hz
    // The rates are chosen to ask for 50 Hz and 300000 Hz; the frequency is held between 100 and
    // 200000.
    for (const auto& [rate, hz] : {std::pair{50.0f / 22050.0f, 100u}, std::pair{300000.0f / 22050.0f, 200000u}}) {
        const int32_t index = PlaySoundData(data->GetHandle(), nullptr, 0, 0, false, rate, -1);
        Update(0);
        const std::vector<std::string> lines = rig.recording->BufferLines(DuplicateNumber());
        EXPECT_EQ(lines[3], "SetFrequency(" + std::to_string(hz) + ") = Ok");
        Update(10);  // the refresh reads the frequency and leaves it
        const std::vector<std::string> after = rig.recording->BufferLines(DuplicateNumber());
        // As GetFrequency is the last call, no SetFrequency followed it: an unchanged value is not
        // written again.
        EXPECT_EQ(after.back(), "GetFrequency() = Ok " + std::to_string(hz));
        StopChannel(index, 0);
    }
}

TEST_F(SoundFixture, UnpositionedLevelsAtFullAndNoVolume) {
    eSoundData* data = MakeSound({.looping = true});
    const int32_t index = PlaySoundData(data->GetHandle(), nullptr, 0, 0, false, 1.0f, -1);
    Update(0);
    const uint32_t number = DuplicateNumber();
    SetChannelVolume(index, 0.0f);
    Update(10);
    const std::vector<std::string> lines = rig.recording->BufferLines(number);
    // The volume is an attenuation: 0 is full level and -10000 is silence.
    EXPECT_EQ(lines[2], "SetVolume(0) = Ok");
    // Counted from the end, because a refresh logs pan, volume and then the frequency query, which
    // is the last line.
    EXPECT_EQ(lines[lines.size() - 3], "SetPan(0) = Ok");
    EXPECT_EQ(lines[lines.size() - 2], "SetVolume(-10000) = Ok");
}

TEST_F(SoundFixture, PositionedSoundSetsPanAndLevelByDistance) {
    eSoundData* data = MakeSound({.looping = true, .minDistance = 2.5f, .maxDistance = 10.0f});
    eSound sound;
    AddSound(sound, data, {5, 0, 0, 0});
    const cTransform listener = TransformIdentity();
    UpdateSoundSystem(0, 1, &listener, &list);
    ASSERT_GE(sound.channelIndex, 8);
    const std::vector<std::string> lines = rig.recording->BufferLines(DuplicateNumber());
    // At distance 5 between 2.5 and 10 the level is (10 - 5) / 7.5 = 2/3. The right gains exceed
    // the left by 2/3 x 5 / 10 = 1/3, and 1/3 x 20000 gives 6666 after truncation.
    EXPECT_EQ(lines[1], "SetPan(6666) = Ok");
    // The recorded volumes fit 10000 x (level^0.1 - 1): (2/3)^0.1 is about 0.9603, which gives
    // -397.
    EXPECT_EQ(lines[2], "SetVolume(-397) = Ok");
}

TEST_F(SoundFixture, SpeakerGainsOfOneListener) {
    // The function adds to what the array holds, so that several listeners can share it; each
    // array here has to start at zero.
    float gains[4] = {};
    AccumulateSpeakerGains({5, 0, 0, 0}, 2.5f, 10.0f, gains);
    const float a = (10.0f - 5.0f) / 7.5f;
    EXPECT_FLOAT_EQ(gains[0] + gains[1] + gains[2] + gains[3], a);
    // Gains 1 and 3 are the right side, 0 and 2 the left. Their difference grows with x / maximum
    // distance.
    EXPECT_FLOAT_EQ((gains[1] + gains[3]) - (gains[0] + gains[2]), a * 5.0f / 10.0f);
    float far[4] = {};
    AccumulateSpeakerGains({10.01f, 0, 0, 0}, 2.5f, 10.0f, far);
    EXPECT_EQ(far[0] + far[1] + far[2] + far[3], 0.0f);
    float same[4] = {};
    // With equal distances the falloff would divide by zero, so being inside the minimum distance
    // must be decided separately.
    AccumulateSpeakerGains({1, 0, 0, 0}, 5.0f, 5.0f, same);  // equal distances: full level within
    EXPECT_FLOAT_EQ(same[0] + same[1] + same[2] + same[3], 1.0f);
    float edge[4] = {};
    // Exactly on the shared distance the falloff is 0 / 0. A NaN added here would spoil the sum
    // for all listeners, so the gains must stay at 0.
    AccumulateSpeakerGains({5, 0, 0, 0}, 5.0f, 5.0f, edge);  // 0 / 0 adds nothing
    EXPECT_EQ(edge[0] + edge[1] + edge[2] + edge[3], 0.0f);
}

TEST_F(SoundFixture, PanAndLevelStayInTheirRanges) {
    // Within a minimum distance of 9.9 of 10, far to the right: the pan law gives 19800.
    eSoundData* near = MakeSound({.looping = true, .minDistance = 9.9f, .maxDistance = 10.0f});
    eSound right;
    AddSound(right, near, {9.9f, 0, 0, 0});
    const cTransform one = TransformIdentity();
    UpdateSoundSystem(0, 1, &one, &list);
    std::vector<std::string> lines = rig.recording->BufferLines(DuplicateNumber());
    EXPECT_EQ(lines[1], "SetPan(10000) = Ok");
    EXPECT_EQ(lines[2], "SetVolume(0) = Ok");

    // Two listeners on either side: the larger gains of both sum above 1.
    StopAllChannels();
    // Takes the first sound out of play, so the next update starts only the one between the
    // listeners and DuplicateNumber refers to its buffer.
    right.SetFlags(0, eSound::kActive);
    eSound between;
    AddSound(between, near, {0, 0, 0, 0});
    // The sound is 5 from each listener, inside the minimum distance, so each hears it at level 1:
    // 0.75 on the nearer side and 0.25 on the other. Taking the larger gain per speaker gives 0.75
    // + 0.75 = 1.5, which has to be cut to full level.
    cTransform two[2] = {TransformIdentity(), TransformIdentity()};
    two[0].translation = {-5, 0, 0, 1};
    two[1].translation = {5, 0, 0, 1};
    UpdateSoundSystem(0, 2, two, &list);
    lines = rig.recording->BufferLines(DuplicateNumber());
    EXPECT_EQ(lines[2], "SetVolume(0) = Ok");

    // A negative volume counts as 0.
    float gains[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    SetBufferVolumeAndPan(Channel(between.channelIndex).buffer, -0.5f, gains);
    EXPECT_EQ(rig.recording->BufferLines(DuplicateNumber()).back(), "SetVolume(-10000) = Ok");
}

// The maximum distance itself still counts as in range: the sound keeps a channel at level 0, so
// it is silent but goes on. Just beyond it the channel is given back for others to use.
TEST_F(SoundFixture, SoundAtTheMaximumDistanceIsGatheredSilentAndBeyondItReleased) {
    eSoundData* data = MakeSound({.looping = true, .minDistance = 2.5f, .maxDistance = 10.0f});
    eSound sound;
    AddSound(sound, data, {0, 10, 0, 0});
    const cTransform listener = TransformIdentity();
    UpdateSoundSystem(0, 1, &listener, &list);
    ASSERT_GE(sound.channelIndex, 0);
    const int32_t index = sound.channelIndex;
    EXPECT_EQ(rig.recording->BufferLines(DuplicateNumber())[2], "SetVolume(-10000) = Ok");
    sound.position.y = 10.5f;
    UpdateSoundSystem(10, 1, &listener, &list);
    EXPECT_FALSE(Channel(index).IsBusy());
    EXPECT_EQ(sound.channelIndex, -1);
    EXPECT_TRUE(sound.IsLinked());  // a looping sound keeps its place in the ring
    sound.position.y = 3.0f;
    UpdateSoundSystem(10, 1, &listener, &list);
    EXPECT_GE(sound.channelIndex, 0);  // and starts again in range
}

TEST_F(SoundFixture, GatheringDeactivatesOneShotsOutOfRangeAndVisitsEachSoundOnce) {
    eSoundData* once = MakeSound({.minDistance = 1, .maxDistance = 5});
    eSound sounds[4];
    // Sounds 0 and 2 are within the range of 5, sounds 1 and 3 are far outside it, so the ring
    // alternates between heard and unheard ones.
    for (int i = 0; i < 4; ++i) AddSound(sounds[i], once, {float(i % 2 == 0 ? 1 : 50), 0, 0, 0});
    const cTransform listener = TransformIdentity();
    UpdateSoundSystem(0, 1, &listener, &list);
    EXPECT_GE(sounds[0].channelIndex, 0);
    EXPECT_EQ(sounds[1].channelIndex, -1);
    EXPECT_GE(sounds[2].channelIndex, 0);
    // Unlinking the head while the ring is being walked is the hard case: the walk must neither
    // stop early nor go round again, and sound 2 still has to be reached.
    sounds[0].position.x = 50;  // the head leaves the range: released, deactivated, unlinked
    sounds[2].position.x = 50;
    UpdateSoundSystem(10, 1, &listener, &list);
    for (eSound* s : {&sounds[0], &sounds[2]}) {
        EXPECT_EQ(s->channelIndex, -1);
        EXPECT_FALSE(s->IsLinked());
        EXPECT_EQ(s->flags & eSound::kActive, 0);
    }
    // Sound 1 never had a channel and was not unlinked, so it moves up to become the head.
    EXPECT_EQ(list.head, &sounds[1]);
}

TEST_F(SoundFixture, ReleaseDeactivatesOnlyOneShotOwners) {
    eSoundData* once = MakeSound({});
    eSoundData* loop = MakeSound({.looping = true});
    eSound a, b;
    AddSound(a, once, {0, 0, 0, 0});
    AddSound(b, loop, {0, 0, 0, 0});
    // No listeners are given, yet both sounds get a channel.
    UpdateSoundSystem(0, 0, nullptr, &list);
    ASSERT_GE(a.channelIndex, 0);
    ASSERT_GE(b.channelIndex, 0);
    // Releasing a one-shot sound also ends it: it loses kActive and leaves the ring, or the next
    // update would start it again. A looping sound only loses its channel and can be started anew
    // later.
    ReleaseChannel(a.channelIndex);
    ReleaseChannel(b.channelIndex);
    EXPECT_EQ(a.channelIndex, -1);
    EXPECT_EQ(b.channelIndex, -1);
    EXPECT_EQ(a.flags & eSound::kActive, 0);
    EXPECT_NE(b.flags & eSound::kActive, 0);
    EXPECT_EQ(list.head, &b);
}

TEST_F(SoundFixture, DestroyedSoundGivesItsChannelBack) {
    eSoundData* loop = MakeSound({.looping = true});
    int32_t index = -1;
    {
        eSound sound;  // in no list: started directly with itself as owner
        sound.soundData = loop->GetHandle();
        index = PlaySoundData(loop->GetHandle(), &sound, 0, 0, false, 1.0f, -1);
        // Stored by hand, since no list update does it for a sound started directly. The
        // destructor needs the index to find the channel; otherwise the channel would keep a
        // pointer to a dead owner.
        sound.channelIndex = int16_t(index);
    }
    EXPECT_FALSE(Channel(index).IsBusy());
    EXPECT_EQ(Channel(index).owner, nullptr);
    // Runs once more after the owner is gone, to show that the update no longer reaches for it.
    Update(10);
}

TEST_F(SoundFixture, UpdateStepsInOrder) {
    eSoundData* data = MakeSound({.looping = true});
    // A fade-in of 30 ticks: updates of 10 bring the level to 1/3 and then 2/3, and the volumes
    // below follow from that.
    const int32_t index = PlaySoundData(data->GetHandle(), nullptr, 30, 0, false, 1.0f, -1);
    EXPECT_EQ(Channel(index).flags, kChannelPlaying | kChannelStartPending);
    // Starting is left to the update, so until then the channel has only its flags and no buffer.
    Update(10);  // start: the buffer is made with the level after the envelope's first step
    const uint32_t number = DuplicateNumber();
    EXPECT_EQ(rig.recording->BufferLines(number)[2], "SetVolume(-1040) = Ok");  // (1/3)^0.1
    EXPECT_EQ(Channel(index).position, 10);
    Update(10);  // refresh: volume and pan, then the frequency
    std::vector<std::string> lines = rig.recording->BufferLines(number);
    EXPECT_EQ(lines[lines.size() - 3], "SetPan(0) = Ok");
    EXPECT_EQ(lines[lines.size() - 2], "SetVolume(-397) = Ok");  // (2/3)^0.1
    EXPECT_EQ(lines.back(), "GetFrequency() = Ok 22050");
    // Fading to 0 in 20 ticks takes off 0.05 per tick. From 2/3 the first update leaves about
    // 0.17, so the channel is still busy; the second reaches 0.
    StopChannel(index, 20);
    Update(10);
    EXPECT_TRUE(Channel(index).IsBusy());
    Update(10);  // the fade ends: released, no refresh
    EXPECT_FALSE(Channel(index).IsBusy());
    lines = rig.recording->BufferLines(number);
    // Stop and Release come last with nothing between them: a channel released in an update must
    // not be refreshed in the same one, as its buffer is gone.
    EXPECT_EQ(lines[lines.size() - 2], "Stop() = Ok");
    EXPECT_EQ(lines.back(), "Release() = 0");
}

TEST_F(SoundFixture, DeadSoundDataReleasesTheChannel) {
    auto data = std::make_unique<eSoundDataMap>();
    ASSERT_TRUE(data->RegisterHandle());
    data->length = 600;
    const int32_t index = PlaySoundData(data->GetHandle(), nullptr, 0, 0, false, 1.0f, -1);
    // Missing samples do not refuse the sound. Its channel stays occupied without a buffer, so
    // code that uses Channel(i).buffer has to allow for null.
    Update(0);  // no samples: plays without a buffer
    EXPECT_TRUE(Channel(index).IsBusy());
    EXPECT_EQ(Channel(index).buffer, nullptr);
    // The channel refers to its data by handle, so the next update can tell that the data is gone
    // and release the channel.
    data.reset();
    Update(10);
    EXPECT_FALSE(Channel(index).IsBusy());
}

TEST_F(SoundFixture, StoppingByDataAndCategory) {
    eSoundData* a = MakeSound({.looping = true});
    eSoundData* b = MakeSound({.looping = true});
    // The four calls fill channels 4 and 5 (unpositioned a, b) and 8 and 9 (positioned a, b).
    // Stopping by data crosses the categories, while stopping by category leaves the same data
    // playing elsewhere.
    PlaySoundData(a->GetHandle(), nullptr, 0, 0, false, 1.0f, -1);
    PlaySoundData(b->GetHandle(), nullptr, 0, 0, false, 1.0f, -1);
    PlaySoundData(a->GetHandle(), nullptr, 0, 0, true, 1.0f, -1);
    PlaySoundData(b->GetHandle(), nullptr, 0, 0, true, 1.0f, -1);
    StopSoundData(a->GetHandle(), 0);
    EXPECT_FALSE(Channel(4).IsBusy());
    EXPECT_TRUE(Channel(5).IsBusy());
    EXPECT_FALSE(Channel(8).IsBusy());
    EXPECT_TRUE(Channel(9).IsBusy());
    StopSoundCategory(3, 100);
    // With fade ticks the channel is only marked as stopping; it is released by a later update
    // when the fade ends.
    EXPECT_NE(Channel(9).flags & kChannelStopping, 0u);
    EXPECT_TRUE(Channel(5).IsBusy());
    StopSoundDataInCategory(2, b->GetHandle(), 0);
    EXPECT_FALSE(Channel(5).IsBusy());
    // Categories outside 0 to 3 and a handle to nothing must be ignored without touching a
    // channel.
    StopSoundCategory(9, 0);
    StopSoundDataInCategory(-1, b->GetHandle(), 0);
    StopSoundData(cObjectHandle{}, 0);
}

TEST_F(SoundFixture, OneOrNoMusicChannelNeverTakesAnotherCategorysChannel) {
    for (uint32_t count : {1u, 0u}) {
        SCOPED_TRACE(count);
        // The channel counts are read at start-up, so the fixture's system has to be down and the
        // new configuration in place before the second rig starts.
        SoundShutdown();
        eConfigBase config;
        config.soundChannels1 = count;
        kit::SoundRig small;
        ASSERT_TRUE(small.IsStarted());
        eSoundData* music = MakeSound({.streamed = true});
        const int32_t first = PlaySoundData(music->GetHandle(), nullptr, 0, 0, false, 1.0f, -1);
        const int32_t second = PlaySoundData(music->GetHandle(), nullptr, 0, 0, false, 1.0f, -1);
        // With one music channel, switching to "the other one" would land on channel 1, which
        // belongs to voices. Both starts must use channel 0 instead, or give -1 when there is no
        // music channel.
        EXPECT_EQ(first, count == 1 ? 0 : -1);
        EXPECT_EQ(second, first);
        for (int32_t i = 1; i < GetSoundChannelTable().channelCount; ++i) EXPECT_FALSE(Channel(i).IsBusy()) << i;
        StopAllChannels();
    }
}

// ---- SDL output ----

template <class Done>
bool WaitFor(Done done) {
    // Sound is mixed independently of the test's own steps, so this polls: at most 1000 x 10 ms,
    // some ten seconds, but it ends as soon as the condition holds.
    for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

// The channel table in a pool of its own, so start-ups can repeat.
class StartupOnSdl : public testing::Test {
protected:
    // Has to precede SoundStartup, which allocates the channel table. TearDown takes the pool back
    // out before the member itself is destroyed.
    void SetUp() override { SetSoundChannelPool(&pool); }
    void TearDown() override { SetSoundChannelPool(nullptr); }

    cStaticMemPool pool{"SoundStartupTest", 16 * 1024, 0};
    kit::ScopedEnvironment environment;
};

TEST_F(StartupOnSdl, RunsOnTheDummyDriverAndShutsDownCleanly) {
    environment.Set("SDL_AUDIODRIVER", "dummy");
    ASSERT_TRUE(SoundStartup(nullptr));
    ASSERT_NE(GetSoundDevice(), nullptr);
    {
        // Lives in an inner block so that the data and its samples are gone before SoundShutdown
        // takes the device away.
        std::unique_ptr<eSoundDataMap> data = kit::LoadSound({.looping = true});
        const int32_t index = PlaySoundData(data->GetHandle(), nullptr, 0, 0, false, 1.0f, -1);
        // The channel is only pending until an update runs; this one, with no time, listeners or
        // list, is enough to make the buffer and start it.
        UpdateSoundSystem(0, 0, nullptr, nullptr);
        platform::SoundBuffer* buffer = GetSoundChannelTable().channels[index].buffer;
        ASSERT_NE(buffer, nullptr);
        // Measured against a starting value, because the device may have mixed silence before the
        // sound began.
        const uint64_t start = GetSoundDevice()->GetMixedFrames();
        EXPECT_TRUE(WaitFor([&] { return GetSoundDevice()->GetMixedFrames() > start + 2048; }));
        EXPECT_TRUE(WaitFor([&] {
            uint32_t play = 0;
            buffer->GetCurrentPosition(&play, nullptr);
            return play != 0;
        }));
        StopAllChannels();
    }
    SoundShutdown();
    EXPECT_EQ(GetSoundDevice(), nullptr);
    EXPECT_EQ(GetSoundChannelTable().channels, nullptr);
}

TEST_F(StartupOnSdl, NamedDriverMissingFallsBackToDummy) {
    environment.Set("SDL_AUDIODRIVER", "no-such-driver");
    std::vector<std::string> lines;
    platform::SetAudioLogSink([&](const std::string& line) { lines.push_back(line); });
    const bool started = SoundStartup(nullptr);
    // The sink refers to the local vector, so it is removed before anything else can log or the
    // test can end.
    platform::SetAudioLogSink({});
    EXPECT_TRUE(started);
    // The fallback succeeds, but it is reported once, so a wrong driver name does not go
    // unnoticed.
    EXPECT_EQ(lines.size(), 1u);
    SoundShutdown();
}

TEST_F(StartupOnSdl, NoDeviceFailsAndKeepsNothing) {
    // Stands in for a system on which no device can be made. Start-up must then fail as a whole
    // and leave neither a channel table nor a count behind.
    SetSoundDeviceMaker([] { return static_cast<platform::SoundDevice*>(nullptr); });
    SetSoundLogSink([](const std::string&) {});
    EXPECT_FALSE(SoundStartup(nullptr));
    SetSoundLogSink({});
    // Both hooks are global; the default maker has to be back before another test starts the sound
    // system.
    SetSoundDeviceMaker({});
    EXPECT_EQ(GetSoundChannelTable().channels, nullptr);
    EXPECT_EQ(GetSoundChannelTable().channelCount, 0);
}

}  // namespace
