// Pausing and resuming, category volumes, the release of channels whose
// objects go, and snapshots, against the recording device.
#include "engine/audio_input/eSoundSystem.h"

#include "cCore/cBitStream.h"
#include "cCore/cMemPool.h"
#include "engine/audio_input/eSound.h"
#include "tests/kit/kitSound.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kit::SoundFixture;

// Both pauses come before any update, so the envelope is already 0 while the flags still say
// pausing. Only the next Update turns that into a paused channel and releases the buffer.
TEST_F(SoundFixture, PauseAllNestsAndTheLastResumeRestoresAtOnce) {
    eSoundData* data = MakeSound({.looping = true});
    const int32_t index = PlaySoundData(data->GetHandle(), nullptr, 0, 0, false, 1.0f, -1);
    Update(0);
    const uint32_t first = DuplicateNumber();
    PauseAllSounds();
    PauseAllSounds();
    EXPECT_EQ(Channel(index).flags & kChannelPausing, kChannelPausing);
    EXPECT_EQ(Channel(index).envelope.current, 0.0f);
    Update(10);  // the envelope is at 0: the buffer stops and goes
    EXPECT_EQ(Channel(index).flags, kChannelPaused);
    EXPECT_EQ(Channel(index).buffer, nullptr);
    EXPECT_EQ(rig.recording->BufferLines(first).back(), "Release() = 0");
    // Two pauses against one resume leave the nesting at 1, so this call must not wake the
    // channel.
    ResumeAllSounds();
    Update(10);
    EXPECT_EQ(Channel(index).flags, kChannelPaused);  // one pause still holds
    ResumeAllSounds();
    // The last resume changes the channel before any update runs. Its buffer was released, so it
    // is marked to start again, and the next Update makes a new duplicate.
    EXPECT_EQ(Channel(index).flags, kChannelPlaying | kChannelStartPending);
    EXPECT_EQ(Channel(index).envelope.current, 1.0f);
    Update(10);
    EXPECT_NE(DuplicateNumber(), first);
    // In DirectSound 0 means no attenuation: the new buffer starts at full volume because the
    // envelope went straight back to 1.
    EXPECT_EQ(rig.recording->BufferLines(DuplicateNumber())[2], "SetVolume(0) = Ok");
}

// Resumes beyond the number of pauses must leave the nesting at 0. A count taken below that would
// swallow the next pause, which would then no longer stop the channel.
TEST_F(SoundFixture, ResumeWithoutAPauseNeverUndoesTheNextPause) {
    eSoundData* data = MakeSound({.looping = true});
    const int32_t index = PlaySoundData(data->GetHandle(), nullptr, 0, 0, false, 1.0f, -1);
    ResumeAllSounds();
    ResumeAllSounds();
    EXPECT_EQ(GetSoundChannelTable().pauseNesting, 0u);
    PauseAllSounds();
    EXPECT_EQ(GetSoundChannelTable().pauseNesting, 1u);
    EXPECT_NE(Channel(index).flags & kChannelPausing, 0u);
    ResumeAllSounds();
    EXPECT_EQ(Channel(index).flags & kChannelPausing, 0u);
}

TEST_F(SoundFixture, CategoryPauseKeepsThePositionWhereItsFadeEnded) {
    eSoundData* data = MakeSound({.looping = true});  // 44100 bytes per second
    const int32_t index = PlaySoundData(data->GetHandle(), nullptr, 0, 0, false, 1.0f, -1);
    Update(0);
    PauseSoundCategory(2, 100);
    // The sign of the step gives the direction of the fade and its size the duration. Update(50)
    // therefore moves the envelope by 50/100, from 1 to 0.5.
    EXPECT_EQ(Channel(index).envelope.step, -100);
    Update(50);
    EXPECT_FLOAT_EQ(Channel(index).envelope.current, 0.5f);
    // The position runs on during the fade, since the channel is still heard.
    EXPECT_EQ(Channel(index).position, 50);
    Update(50);  // the fade ends: paused where it was
    EXPECT_EQ(Channel(index).flags, kChannelPaused);
    // A paused channel must not advance, however much time goes by; these updates would otherwise
    // add 3000.
    for (int i = 0; i < 3; ++i) Update(1000);
    EXPECT_EQ(Channel(index).position, 50);
    ResumeSoundCategory(2, 0);
    Update(10);
    // 3675 bytes at 44100 bytes per second are 1/12 second, so a position of 50 counts as 50/600
    // second. The seek uses the position from before this update; 60 would give 4410. Only
    // afterwards does the channel advance by 10.
    EXPECT_EQ(rig.recording->BufferLines(DuplicateNumber())[0], "SetCurrentPosition(3675) = Ok");
    EXPECT_EQ(Channel(index).position, 60);
}

// A resume in the middle of the fade turns the envelope round. The buffer was not yet released, so
// no start is pending and the same duplicate goes on.
TEST_F(SoundFixture, ResumingAPausingChannelKeepsItsBuffer) {
    eSoundData* data = MakeSound({.looping = true});
    const int32_t index = PlaySoundData(data->GetHandle(), nullptr, 0, 0, false, 1.0f, -1);
    Update(0);
    const uint32_t number = DuplicateNumber();
    PauseSoundCategory(2, 100);
    Update(50);
    ResumeSoundCategory(2, 100);
    EXPECT_EQ(Channel(index).flags, kChannelPlaying);
    EXPECT_EQ(Channel(index).envelope.step, 100);
    Update(50);
    EXPECT_EQ(DuplicateNumber(), number);
    EXPECT_NE(Channel(index).buffer, nullptr);
}

// The global pause is still in force when the second sound starts. Releasing a channel must clear
// its pause flags, or the next sound to use it would begin silent.
TEST_F(SoundFixture, ReleasedChannelForgetsItsPause) {
    eSoundData* data = MakeSound({.looping = true});
    PlaySoundData(data->GetHandle(), nullptr, 0, 0, false, 1.0f, -1);
    PauseAllSounds();
    StopAllChannels();
    const int32_t index = PlaySoundData(data->GetHandle(), nullptr, 0, 0, false, 1.0f, -1);
    Update(10);  // a new sound plays: it was not part of the pause
    EXPECT_EQ(Channel(index).flags, kChannelPlaying);
    EXPECT_NE(Channel(index).buffer, nullptr);
    ResumeAllSounds();
}

TEST_F(SoundFixture, CategoryVolumesScaleTheLevel) {
    eSoundData* data = MakeSound({.looping = true});
    SetSoundCategoryVolume(2, 0, 0.5f, 0);
    EXPECT_EQ(GetSoundCategoryVolume(2, 0), 0.5f);
    PlaySoundData(data->GetHandle(), nullptr, 0, 0, false, 1.0f, -1);
    Update(0);
    // The level goes through a power of 0.1 and is then mapped to DirectSound's range: 0.5^0.1 is
    // about 0.93303, and (0.93303 - 1) * 10000 = -669.7, cut to -669.
    EXPECT_EQ(rig.recording->BufferLines(DuplicateNumber())[2], "SetVolume(-669) = Ok");  // 0.5^0.1
    // This is a global, so it goes back to 1 right after the one update that has to see it. Level
    // 0 maps to -10000, the lowest volume DirectSound takes.
    MasterSoundVolume = 0.0f;
    Update(10);
    MasterSoundVolume = 1.0f;
    const std::vector<std::string> lines = rig.recording->BufferLines(DuplicateNumber());
    EXPECT_EQ(lines[lines.size() - 2], "SetVolume(-10000) = Ok");

    SetSoundCategoryVolume(1, 2, 0.0f, 100);
    EXPECT_EQ(GetSoundCategoryVolume(1, 2), 1.0f);  // the ramp has just begun
    Update(50);
    EXPECT_FLOAT_EQ(GetSoundCategoryVolume(1, 2), 0.5f);
    // The reset ends the running ramp of fader 2 at full volume but does not touch fader 0.
    ResetSoundCategoryFaders();
    EXPECT_EQ(GetSoundCategoryVolume(1, 2), 1.0f);
    EXPECT_EQ(GetSoundCategories()[1].faders[2].active, 1);
    EXPECT_EQ(GetSoundCategoryVolume(2, 0), 0.5f);  // the user's volume stays
    // These pairs lie just past either end of the categories and of the faders. Setting one does
    // nothing, and reading one gives the neutral volume 1.
    for (const auto& [category, fader] : {std::pair{-1, 0}, std::pair{4, 0}, std::pair{0, 3}, std::pair{0, -1}}) {
        SetSoundCategoryVolume(category, fader, 0.0f, 0);
        EXPECT_EQ(GetSoundCategoryVolume(category, fader), 1.0f);
    }
    PauseSoundCategory(-1, 0);
    ResumeSoundCategory(4, 0);
    // Fader 0 survives ResetSoundCategoryFaders, so the half volume has to be undone by hand.
    SetSoundCategoryVolume(2, 0, 1.0f, 0);
}

// Each channel has a different tie to the pool: a plays sound data that lies in it, b has none,
// and c plays outside data for an owner inside it. Either tie is enough to free a channel.
TEST_F(SoundFixture, ReleasedPoolFreesItsChannels) {
    cStaticMemPool pool("ReleasedMap", 64 * 1024, 0);
    auto* inPool = static_cast<eSoundDataMap*>(CreateInPool<eSoundDataMap>(&pool, nullptr));
    kit::ReadSound(*inPool, {.looping = true});
    eSoundData* kept = MakeSound({.looping = true});
    auto* owner = static_cast<eSound*>(CreateInPool<eSound>(&pool, nullptr));
    const int32_t a = PlaySoundData(inPool->GetHandle(), nullptr, 0, 0, false, 1.0f, -1);
    const int32_t b = PlaySoundData(kept->GetHandle(), nullptr, 0, 0, false, 1.0f, -1);
    const int32_t c = PlaySoundData(kept->GetHandle(), owner, 0, 0, false, 1.0f, -1);
    // The owner holds the index of its channel, so the release has to clear both sides of the
    // link.
    owner->channelIndex = int16_t(c);
    Update(0);
    // The objects must still be alive here, because the release writes -1 into the owner. They are
    // deleted afterwards, before the local pool goes out of scope.
    ReleaseChannelsOfReleasedObjects(&pool, 0);
    EXPECT_FALSE(Channel(a).IsBusy());
    EXPECT_TRUE(Channel(b).IsBusy());
    EXPECT_FALSE(Channel(c).IsBusy());
    for (int32_t index : {a, c}) {
        EXPECT_EQ(Channel(index).owner, nullptr);
        EXPECT_EQ(Channel(index).soundData, 0u);
        EXPECT_EQ(Channel(index).buffer, nullptr);
    }
    EXPECT_EQ(owner->channelIndex, -1);
    delete owner;
    delete inPool;
}

TEST_F(SoundFixture, SnapshotPlaysTheSameAfterReading) {
    eSoundData* loop = MakeSound({.looping = true});
    eSoundData* music = MakeSound({.looping = true});
    eSoundData* positioned = MakeSound({.looping = true});
    const int32_t a = PlaySoundData(loop->GetHandle(), nullptr, 0, 120, false, 1.5f, -1);
    const int32_t b = PlaySoundData(music->GetHandle(), nullptr, 0, 90, false, 0.75f, -1);
    PlaySoundData(positioned->GetHandle(), nullptr, 0, 0, true, 1.0f, -1);  // not written: its owner starts it again
    SetChannelPitch(a, 0.25f);
    SetChannelVolume(a, 0.5f);
    Update(0);
    Channel(b).savedLevel = 0.25f;
    // The channel is put into the paused state by hand, with a saved level other than 1 so that
    // the check after reading can tell whether it was taken over.
    Channel(b).flags = (Channel(b).flags & ~kChannelPlaying) | kChannelPaused;
    // One fader is caught at the start of a ramp and the other has already arrived, so the
    // snapshot has to carry target and step as well as the current level.
    SetSoundCategoryVolume(2, 1, 0.5f, 100);
    SetSoundCategoryVolume(3, 2, 0.0f, 0);
    uint8_t bytes[256] = {};
    cBitStream out(bytes, sizeof bytes);
    WriteSoundState(out);
    EXPECT_EQ(out.overflow, 0);

    // Elsewhere: other levels, nothing playing; the second sound has become music since.
    StopAllChannels();
    ResetSoundCategoryFaders();
    music->streamed = true;
    rig.recording->ClearLines();
    cBitStream in(bytes, sizeof bytes);
    ASSERT_TRUE(ReadSoundState(in));
    // Reading must consume exactly the bits that were written, or whatever follows in the stream
    // would be misread.
    EXPECT_EQ(in.position, out.position);
    const eSoundFader& ramp = GetSoundCategories()[2].faders[1];
    EXPECT_EQ(ramp.active, 1);
    EXPECT_EQ(ramp.target, 0.5f);
    EXPECT_EQ(ramp.step, -100);
    EXPECT_EQ(GetSoundCategories()[3].faders[2].current, 0.0f);

    EXPECT_EQ(Channel(a).position, 120);
    EXPECT_EQ(Channel(a).rate, 1.5f);
    EXPECT_EQ(Channel(a).pitchOffset, 0.25f);
    EXPECT_EQ(Channel(a).volumeScale, 0.5f);
    // The restored channel has no buffer yet, so it waits for its start. The changed marks have
    // the pitch and volume set before the snapshot applied again.
    EXPECT_EQ(Channel(a).flags, kChannelPlaying | kChannelStartPending | kChannelPitchChanged | kChannelVolumeChanged);
    const int32_t musicChannel = 0;  // the category comes from the sound data
    EXPECT_EQ(Channel(musicChannel).soundData, music->GetHandle().value);
    // Written as paused, the channel comes back as pausing, and the next update can finish the
    // pause.
    EXPECT_EQ(Channel(musicChannel).flags & kChannelPausing, kChannelPausing);
    EXPECT_EQ(Channel(musicChannel).savedLevel, 1.0f);  // the written level is not taken
    EXPECT_EQ(Channel(musicChannel).position, 90);
    EXPECT_FALSE(Channel(8).IsBusy());
    music->streamed = false;
    StopAllChannels();
}

TEST_F(SoundFixture, SnapshotCutShortReadsWhatItHas) {
    eSoundData* loop = MakeSound({.looping = true});
    PlaySoundData(loop->GetHandle(), nullptr, 0, 120, false, 1.0f, -1);
    uint8_t bytes[64] = {};
    cBitStream out(bytes, sizeof bytes);
    WriteSoundState(out);
    // The stream position counts bits. It is rounded up to whole bytes and two are taken off: 100
    // bits would give 13 - 2 = 11 bytes.
    cBitStream in(bytes, (out.position + 7) / 8 - 2);
    EXPECT_FALSE(ReadSoundState(in));
    // With no bytes at all the very first read already fails.
    cBitStream empty(bytes, 0);
    EXPECT_FALSE(ReadSoundState(empty));
}

}  // namespace
