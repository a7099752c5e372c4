// The music streamer with its worker running, on the memory mixer: fills of
// the two halves, rewinds and ends, buffer switches, and music channels
// switching tracks through the sound system.
#include "engine/audio_input/eAudioStreamer.h"

#include "cCore/cApplication.h"
#include "engine/audio_input/eSoundLog.h"
#include "engine/audio_input/eSoundSystem.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitSound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using platform::PcmFormat;

// Tests read the streamer's own fields and buffers directly. The worker writes them during a fill,
// so they are looked at only after WaitUntilIdle.
class Streamer : public kit::SoundFixture {
protected:
    kit::TempFolder folder;
    // Read while the fixture is constructed, before SetUp points the data folder at the temporary
    // one.
    std::string savedDataFolder = DataFolder();
    eAudioStreamer& streamer = *GetAudioStreamer();

    void SetUp() override {
        SoundFixture::SetUp();
        ASSERT_TRUE(SetDataFolder(folder.Path().c_str()));
    }
    void TearDown() override { ASSERT_TRUE(SetDataFolder(savedDataFolder.c_str())); }

    // A track of bytes samples in channels, written to a file under the data folder.
    std::string Track(const std::string& name, uint32_t bytes, uint16_t channels = 2, uint8_t salt = 0) {
        // The bytes are kept under the track's name for Expected. Using a name again replaces both
        // the file and this entry.
        samples[name] = kit::PatternBytes(bytes, salt);
        const std::string path = folder / ("Sounds/" + name + ".mus");
        EXPECT_TRUE(folder.WriteFile("Sounds/" + name + ".mus", ""));
        EXPECT_TRUE(kit::WriteBinaryFile(
            path, kit::RiffWriter().Fmt(PcmFormat(channels, 44100, 16)).Data(samples[name]).Bytes()));
        return path;
    }

    // The switch to the queued track, with its first fill done.
    void Switch() {
        // The first wait keeps the switch from meeting a fill in progress; the second lets the
        // counters and the buffer settle before a test reads them.
        streamer.WaitUntilIdle();
        streamer.SwitchToQueued();
        streamer.WaitUntilIdle();
    }

    // One frame's step once the worker is idle, then waits for the fill it asked for.
    void Frame() {
        streamer.WaitUntilIdle();
        streamer.FrameStep();
        streamer.WaitUntilIdle();
    }

    // Copies one half out under a lock, so the caller can compare it after the buffer is unlocked.
    // Half 1 starts at byte 352800. If the lock fails, the copy is empty.
    std::vector<uint8_t> Half(uint32_t buffer, uint32_t half) {
        platform::SoundBuffer* target = streamer.buffers[buffer];
        void* region = nullptr;
        uint32_t bytes = 0;
        EXPECT_EQ(target->Lock(half * kStreamHalfBytes, kStreamHalfBytes, &region, &bytes, nullptr, nullptr, 0),
                  platform::SoundResult::Ok);
        std::vector<uint8_t> copy(static_cast<uint8_t*>(region), static_cast<uint8_t*>(region) + bytes);
        target->Unlock(region, bytes, nullptr, 0);
        return copy;
    }

    // Bytes of a track from first, count of them, going round when looping.
    std::vector<uint8_t> Expected(const std::string& name, size_t first, size_t count, bool looping,
                                  size_t zeros = 0) {
        // The name must already have an entry in samples, as an unknown one would give an empty
        // source. Without looping, first + count may not pass the track's end; the silence after
        // it is asked for through zeros.
        const std::vector<uint8_t>& source = samples[name];
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < count; ++i) {
            const size_t at = first + i;
            bytes.push_back(looping ? source[at % source.size()] : source[at]);
        }
        bytes.resize(count + zeros, 0);
        return bytes;
    }

    // Sample bytes of each track by name, the reference for what the halves must hold.
    std::map<std::string, std::vector<uint8_t>> samples;
};

// With buffer 1 as the current one, the first queued track goes into buffer 0, because Queue
// prepares the buffer that is not current.
TEST_F(Streamer, StartsWithTwoMonoBuffers) {
    for (platform::SoundBuffer* buffer : streamer.buffers) {
        ASSERT_NE(buffer, nullptr);
        platform::SoundFormat format;
        ASSERT_EQ(buffer->GetFormat(&format), platform::SoundResult::Ok);
        EXPECT_EQ(format, PcmFormat(1, 44100, 16));
    }
    EXPECT_EQ(streamer.currentBuffer, 1u);
}

// Follows 500000 bytes through two halves of 352800. The first fill takes a whole half, the second
// the remaining 147200 bytes and 205600 zeros, which sets the end flag. The next frame acts on
// that flag and closes the file.
TEST_F(Streamer, OneShotTrackFillsThenZeroFillsAndEnds) {
    const std::string path = Track("once", 500000);
    platform::SoundBuffer* buffer = streamer.Queue(path, 0, false);
    ASSERT_EQ(buffer, streamer.buffers[0]);
    platform::SoundFormat format;
    buffer->GetFormat(&format);
    EXPECT_EQ(format.channels, 2);  // remade for the track before the switch
    Switch();  // first fill
    EXPECT_EQ(streamer.currentBuffer, 0u);
    EXPECT_EQ(streamer.fillCount, 1);
    EXPECT_EQ(streamer.consumed, int32_t(kStreamHalfBytes));
    EXPECT_TRUE(kit::SameBytes(Expected("once", 0, kStreamHalfBytes, false), Half(0, 0)));
    Frame();  // plays, second fill: the rest and zeros
    EXPECT_EQ(streamer.fillCount, 2);
    EXPECT_EQ(streamer.end, 1);
    EXPECT_TRUE(kit::SameBytes(Expected("once", kStreamHalfBytes, 147200, false, 205600), Half(0, 1)));
    Frame();  // the end closes the file; no further fills
    EXPECT_EQ(streamer.end, 0);
    EXPECT_FALSE(streamer.reader.file.IsOpen());
    EXPECT_EQ(streamer.fillCount, 2);
    const std::vector<std::string> lines = rig.recording->BufferLines(buffer->GetCreationNumber());
    // The buffer is played looping even for a one-shot track, since the two halves are refilled in
    // turn; the end of the track is the streamer's own decision.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Play(Looping) = Ok"), lines.end());
}

// The second fill takes the last 147200 bytes, rewinds and takes 205600 from the start, so
// consumed shows 205600. The third reads on from there: 205600 + 352800 - 500000 = 58400.
TEST_F(Streamer, LoopingTrackRewindsAndCountsSinceTheRewind) {
    const std::string path = Track("loop", 500000);
    streamer.Queue(path, 0, true);
    Switch();
    Frame();
    EXPECT_EQ(streamer.consumed, 205600);
    EXPECT_EQ(streamer.end, 0);
    EXPECT_TRUE(kit::SameBytes(Expected("loop", kStreamHalfBytes, kStreamHalfBytes, true), Half(0, 1)));
    Frame();  // the cursor is still in the first half: nothing to do
    EXPECT_EQ(streamer.fillCount, 2);
    // 88200 frames of 4 bytes are exactly one half, which frees the first half for the next fill.
    rig.Mix(88200);  // two seconds of stereo: the cursor enters the second half
    Frame();
    EXPECT_EQ(streamer.fillCount, 3);
    EXPECT_EQ(streamer.lastHalf, 0u);
    EXPECT_EQ(streamer.consumed, 58400);
    EXPECT_TRUE(kit::SameBytes(Expected("loop", 205600, kStreamHalfBytes, true), Half(0, 0)));
}

// One fill has to rewind many times here, because the track is far shorter than a half.
TEST_F(Streamer, ShortLoopingTrackFillsTheWholeHalf) {
    const std::string path = Track("short", 1000);
    streamer.Queue(path, 0, true);
    Switch();
    EXPECT_EQ(streamer.consumed, 800);  // 352800 = 352 x 1000 + 800
    EXPECT_LE(streamer.consumed, streamer.total);
    EXPECT_TRUE(kit::SameBytes(Expected("short", 0, kStreamHalfBytes, true), Half(0, 0)));
}

// A stereo block of 16-bit samples has 4 bytes, so 1001 goes up to 1004. A start beyond the track
// wraps round it: 501001 also ends at 1004.
TEST_F(Streamer, StartByteRoundsUpToTheBlockAndWraps) {
    for (const auto& [start, expected] : {std::pair{1001u, 1004u}, std::pair{500000u + 1001u, 1004u}}) {
        const std::string path = Track("start", 500000);
        streamer.Queue(path, start, false);
        Switch();
        // The remainder is compared so that the stored start may be either the wrapped or the
        // unwrapped value.
        EXPECT_EQ(streamer.currentStartByte % 500000, expected);
        EXPECT_TRUE(kit::SameBytes(Expected("start", expected, kStreamHalfBytes, false), Half(streamer.currentBuffer, 0)));
        // Stopping the buffer and stepping a frame closes the track, so the next round can write
        // the file of the same name again.
        streamer.StopStreamBuffer(streamer.buffers[streamer.currentBuffer]);
        Frame();
    }
}

// Two stereo tracks come first, so that both buffers have been remade as stereo and buffer 1 is
// playing. Only then does a mono track have to replace a stereo buffer, the idle one.
TEST_F(Streamer, MonoTrackAfterAStereoOneRemakesTheOtherBuffer) {
    streamer.Queue(Track("first", 400000, 2), 0, true);
    Switch();
    streamer.Queue(Track("second", 400000, 2), 0, true);
    Switch();
    ASSERT_EQ(streamer.currentBuffer, 1u);
    // Remembered now, because the remade buffer gets a number of its own and the old log lines
    // could not be found through it.
    const uint32_t stereo = streamer.buffers[0]->GetCreationNumber();
    rig.recording->ClearLines();
    platform::SoundBuffer* buffer = streamer.Queue(Track("mono", 400000, 1), 0, true);
    EXPECT_EQ(buffer, streamer.buffers[0]);
    EXPECT_EQ(rig.recording->BufferLines(stereo).back(), "Release() = 0");
    const std::vector<std::string> made = rig.recording->Lines("CreateSoundBuffer");
    ASSERT_EQ(made.size(), 1u);
    // 705600 bytes are two halves of 352800; the size is the same for mono and for stereo.
    EXPECT_NE(made[0].find("705600, PCM 1x16 44100) = Ok"), std::string::npos) << made[0];
    EXPECT_EQ(streamer.currentBuffer, 1u);  // nothing switched yet
    rig.recording->ClearLines();
    // Takes the place of the mono track still waiting; its format fits the idle buffer, so that
    // buffer is used again.
    streamer.Queue(Track("mono2", 400000, 1), 0, true);
    EXPECT_TRUE(rig.recording->Lines("CreateSoundBuffer").empty());  // the right one already
}

// A track of 100000 bytes ends within its first fill, so the end flag is set before the buffer has
// played at all. The end must not keep it from starting.
TEST_F(Streamer, ShortOneShotTrackStillPlaysAndAStoppedOneDoesNot) {
    platform::SoundBuffer* buffer = streamer.Queue(Track("jingle", 100000), 0, false);
    Switch();  // first fill: the whole track and zeros, the end
    EXPECT_EQ(streamer.end, 1);
    Frame();
    EXPECT_EQ(rig.recording->BufferLines(buffer->GetCreationNumber()).back(), "Play(Looping) = Ok");
    EXPECT_EQ(streamer.filled, 0);

    rig.recording->ClearLines();
    streamer.Queue(Track("stopped", 100000), 0, false);
    streamer.SwitchToQueued();  // starts the fill
    // The stop may come while the first fill is still running. When that fill is done, its result
    // must not start the buffer, and the file must be closed.
    streamer.StopStreamBuffer(streamer.buffers[streamer.currentBuffer]);
    Frame();
    Frame();
    EXPECT_TRUE(rig.recording->Lines("Play").empty());
    EXPECT_FALSE(streamer.reader.file.IsOpen());
}

// A track without samples, one at 22050 Hz and a missing file are each turned down with one log
// line, and nothing stays queued.
TEST_F(Streamer, UnplayableTracksGiveNoBuffer) {
    const std::vector<uint8_t> empty = kit::RiffWriter().Fmt(PcmFormat(2, 44100, 16)).Data({}).Bytes();
    const std::vector<uint8_t> slow = kit::RiffWriter().Fmt(PcmFormat(2, 22050, 16)).Data({1, 2, 3, 4}).Bytes();
    ASSERT_TRUE(folder.WriteFile("Sounds/empty.mus", std::string(empty.begin(), empty.end())));
    ASSERT_TRUE(folder.WriteFile("Sounds/slow.mus", std::string(slow.begin(), slow.end())));
    std::vector<std::string> lines;
    SetSoundLogSink([&](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(streamer.Queue(folder / "Sounds/empty.mus", 0, true), nullptr);
    EXPECT_EQ(streamer.Queue(folder / "Sounds/slow.mus", 0, true), nullptr);
    EXPECT_EQ(streamer.Queue(folder / "Sounds/missing.mus", 0, true), nullptr);
    // The sink refers to the local list of lines, so it has to go before the test ends.
    SetSoundLogSink({});
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_EQ(streamer.queued, 0);
}

// The header announces 900000 bytes but only 300000 follow. The total is taken from what is there,
// and looping goes round that: 352800 - 300000 = 52800.
TEST_F(Streamer, CutOffTrackStreamsWhatItHas) {
    const std::vector<uint8_t> part = kit::PatternBytes(300000, 9);
    const std::vector<uint8_t> file = kit::RiffWriter().Fmt(PcmFormat(2, 44100, 16)).Data(part, 900000).Bytes();
    ASSERT_TRUE(folder.WriteFile("Sounds/cut.mus", std::string(file.begin(), file.end())));
    samples["cut"] = part;
    streamer.Queue(folder / "Sounds/cut.mus", 0, true);
    Switch();
    EXPECT_EQ(streamer.total, 300000);
    EXPECT_EQ(streamer.consumed, 52800);
    EXPECT_TRUE(kit::SameBytes(Expected("cut", 0, kStreamHalfBytes, true), Half(0, 0)));
}

// Repeats one sequence 20 times with changing start bytes, so that Queue and the stop meet the
// worker at different points of its fill. The checks hold however far the fill had come. Stereo
// and mono tracks alternate, so buffers are remade along the way.
TEST_F(Streamer, QueueAndStopWhileTheWorkerFills) {
    const std::string first = Track("first", 600000, 2, 1);
    const std::string second = Track("second", 600000, 1, 2);
    for (int round = 0; round < 20; ++round) {
        const std::string& next = round % 2 == 0 ? second : first;
        streamer.Queue(round % 2 == 0 ? first : second, uint32_t(round) * 4000, true);
        streamer.WaitUntilIdle();
        streamer.SwitchToQueued();  // starts a fill
        // While it runs: another track queued, then the current buffer stopped.
        streamer.Queue(next, 0, false);
        streamer.StopStreamBuffer(streamer.buffers[streamer.currentBuffer]);
        streamer.WaitUntilIdle();
        // A single frame step has to do both: close the stopped track and switch to the waiting
        // one.
        streamer.FrameStep();  // the stopped track is closed, the queued one switched to
        streamer.WaitUntilIdle();
        EXPECT_EQ(streamer.currentPath, next);
        EXPECT_EQ(streamer.currentStartByte, 0u);
        EXPECT_GE(streamer.fillCount, 1);
        EXPECT_TRUE(streamer.reader.file.IsOpen());
        // Leaves each round with a closed file, so the next one starts from the same state.
        streamer.StopStreamBuffer(streamer.buffers[streamer.currentBuffer]);
        Frame();
        EXPECT_FALSE(streamer.reader.file.IsOpen());
    }
}

// ---- Through the sound system ----

TEST_F(Streamer, TrackSwitchFadesTheOldChannelWhileTheNewBufferFills) {
    // Track adds the folder and the extension itself, so only the 16 characters between them are
    // cut from the music file name. One track is stereo and the other mono.
    eSoundData* a = MakeSound({.looping = true, .streamed = true});
    eSoundData* b = MakeSound({.looping = true, .streamed = true});
    Track(kit::MusicFileName(a->id).substr(7, 16), 500000, 2, 1);
    Track(kit::MusicFileName(b->id).substr(7, 16), 500000, 1, 2);
    ASSERT_EQ(PlaySoundData(a->GetHandle(), nullptr, 0, 0, false, 1.0f, -1), 0);
    Update(0);  // the channel starts on the queued buffer; the streamer switches to it
    EXPECT_EQ(Channel(0).buffer, streamer.buffers[0]);
    streamer.WaitUntilIdle();
    Update(10);  // plays
    // The second track gets channel 1 while channel 0 goes on playing and starts its fade.
    ASSERT_EQ(PlaySoundData(b->GetHandle(), nullptr, 0, 0, false, 1.0f, -1), 1);
    streamer.WaitUntilIdle();
    Update(10);
    EXPECT_EQ(Channel(1).buffer, streamer.buffers[1]);
    EXPECT_EQ(streamer.currentBuffer, 1u);
    streamer.WaitUntilIdle();
    // The new track starts in the half where the switch put the cursor.
    uint32_t half = 2;
    for (const std::string& line : rig.recording->BufferLines(streamer.buffers[1]->GetCreationNumber())) {
        // Takes the first logged SetCurrentPosition. Its number starts after the 19 characters of
        // the call's name and bracket, and dividing by the half size gives the half. A value of 2
        // means that no such line was found.
        if (half == 2 && line.rfind("SetCurrentPosition(", 0) == 0) half = uint32_t(std::stoul(line.substr(19))) / kStreamHalfBytes;
    }
    ASSERT_LT(half, 2u);
    EXPECT_TRUE(kit::SameBytes(Expected(kit::MusicFileName(b->id).substr(7, 16), 0, kStreamHalfBytes, true),
                               Half(1, half)));
    // With the 10 ticks before, 900 of the 1800 have passed, hence half the level. The 900 of the
    // next update end the fade and free channel 0.
    Update(890);
    EXPECT_NEAR(Channel(0).envelope.current, 0.5f, 0.01f);  // 1800 ticks from full to silent
    EXPECT_EQ(Channel(0).buffer, streamer.buffers[0]);  // still playing from memory
    Update(900);
    EXPECT_FALSE(Channel(0).IsBusy());
    EXPECT_TRUE(Channel(1).IsBusy());
    for (platform::SoundBuffer* buffer : streamer.buffers) {
        for (const std::string& line : rig.recording->BufferLines(buffer->GetCreationNumber())) {
            EXPECT_NE(line, "Release() = 0");
        }
    }
    const std::vector<std::string> old = rig.recording->BufferLines(streamer.buffers[0]->GetCreationNumber());
    EXPECT_EQ(old.back(), "Stop() = Ok");  // the faded channel's buffer: stopped, never released
    StopAllChannels();
}

}  // namespace
