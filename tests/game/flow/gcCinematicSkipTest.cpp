// The skip of a playing streamed cinematic under a fake clock: nothing in its
// first 900 ticks unless it was chained; then the rest in one call, silent,
// each pad's rumble setting as the player left it, the held dialog presented
// about once a second, and the next frame's draw left out.
#include "game/flow/gcCinematicSeams.h"

#include "cCore/cTickClock.h"
#include "engine/audio_input/eInputState.h"
#include "engine/audio_input/eSoundChannel.h"
#include "game/flow/gcCinematicInstance.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcServices.h"
#include "game/flow/gcStreamedCinematic.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/kitFlow.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

int64_t clockNow = 0;
int64_t clockStep = 0;
// Time moves only when it is read: each call adds clockStep first and returns the new count. With
// a step of 0 the clock stands still.
int64_t FakeCounter() {
    return clockNow += clockStep;
}

// Each case starts with one streamed cinematic playing in the current slot, the skip already
// requested and the clock frozen. A case then sets the elapsed ticks and calls the skip directly,
// judging the result by the instance and by the settings around it.
class CinematicSkip : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        InstallCinematicServices(CinematicSeamServices());
        InitialisePerformanceCounter();
        SetPerformanceCounterSource(FakeCounter);
        clockNow = clockStep = 0;
        FreshInput();
        // The skip request stands from the start; a case that wants none clears it.
        GetInputGlobals().skipByte = 1;
        map = new gcMap();
        map->mapFlags = gcMap::kCinematicLocal | gcMap::kStreamedCinematicRuns;
        streamed = new gcStreamedCinematic();
        CurrentCinematicSlot = streamed->slotIndex;
        ASSERT_TRUE(streamed->cinematic.events.Resize(1));
        auto* event = new gcCinematicEvent(&streamed->cinematic);
        // The only event lies at tick 3000, so a skip from tick 900 has 2100 ticks left to run.
        event->time = 3000;
        streamed->cinematic.events.SetElement(0, event);
        instance = CreateCinematicInstance(&streamed->cinematic);
        ASSERT_NE(instance, nullptr);
        instance->Start(nullptr, 0.0f);
        // Starting the instance links it to its streamed cinematic. The cases rely on this link:
        // it turns null once the instance has ended.
        ASSERT_EQ(streamed->instance, instance);
        // Differs from the 1.0 that TearDown sets, so a skip that reset the volume instead of
        // restoring it would be noticed.
        MasterSoundVolume = 0.75f;
    }
    void TearDown() override {
        GetInputGlobals().skipByte = 0;
        SetPerformanceCounterSource(nullptr);
        // The mask keeps the index within the two slots.
        delete gcStreamedCinematic::Cast(CinematicSlots[CurrentCinematicSlot & 1]);
        CinematicSlots[0] = CinematicSlots[1] = nullptr;
        CurrentCinematicSlot = 0;
        UpdateCinematics(0);
        delete map;
        MasterSoundVolume = 1.0f;
        FlowTest::TearDown();
    }
    gcMap* map = nullptr;
    gcStreamedCinematic* streamed = nullptr;
    gcCinematicInstance* instance = nullptr;
};

TEST_F(CinematicSkip, NothingBeforeNineHundredTicksOrWithoutTheRequest) {
    // One tick short of the limit: the instance must neither end nor advance.
    instance->elapsed = 899;
    FastForwardSkippedCinematic(map);
    EXPECT_EQ(streamed->instance, instance);
    EXPECT_EQ(instance->elapsed, 899);
    // 900 is late enough for a skip, so here only the missing request holds it back, and below
    // only the pause.
    instance->elapsed = 900;
    GetInputGlobals().skipByte = 0;
    FastForwardSkippedCinematic(map);
    EXPECT_EQ(instance->elapsed, 900) << "not asked";
    map->mapFlags |= gcMap::kPaused;
    GetInputGlobals().skipByte = 1;
    FastForwardSkippedCinematic(map);
    EXPECT_EQ(instance->elapsed, 900) << "paused";
}

TEST_F(CinematicSkip, TheRestRunsInOneCallAndEverySettingComesBack) {
    eInputRecords& records = GetInputRecords();
    records.gamepads[0].rumbleEnabled = 1;
    records.gamepads[1].rumbleEnabled = 0;  // the player turned it off
    // Starts below any real volume, so the later comparison with 0.0 also fails if the pump never
    // ran during the skip.
    float loudest = -1.0f;
    bool rumbleDuring = false;
    Recorder().onPump = [&] {
        loudest = std::max(loudest, MasterSoundVolume);
        rumbleDuring = rumbleDuring || GetInputRecords().gamepads[0].rumbleEnabled != 0;
    };
    // Converts a quarter second into counter units: if one count were 0.0000001 seconds, the step
    // would be 2,500,000. The fallback of 1 avoids dividing by zero.
    clockStep = int64_t(PerformanceCountToSeconds(1) > 0.0 ? 0.25 / PerformanceCountToSeconds(1) : 1);
    // The recorder may already hold presentations, so only the difference is judged.
    const int32_t presentsBefore = Recorder().Count("videoPresent");
    instance->elapsed = 900;
    FastForwardSkippedCinematic(map);
    // The callback refers to locals of this body and must not outlive them.
    Recorder().onPump = nullptr;

    EXPECT_EQ(streamed->instance, nullptr) << "the instance ran to its end";
    EXPECT_EQ(loudest, 0.0f) << "silent meanwhile";
    EXPECT_FALSE(rumbleDuring);
    EXPECT_EQ(MasterSoundVolume, 0.75f);
    EXPECT_EQ(records.gamepads[0].rumbleEnabled, 1);
    EXPECT_EQ(records.gamepads[1].rumbleEnabled, 0) << "a pad the player turned off stays off";
    EXPECT_NE(map->mapFlags & gcMap::kSkipNextDraw, 0u);
    // About 2100 ticks at 20 a frame with a quarter second a counter read:
    // the two presentations of the hold, then about one a second.
    const int32_t presents = Recorder().Count("videoPresent") - presentsBefore;
    // 2100 ticks at 20 a frame are 105 frames. One counter read a frame gives about 26 seconds and
    // some 28 presentations, four reads about 105 seconds and some 107; both lie within the
    // bounds.
    EXPECT_GT(presents, 2 + 5);
    EXPECT_LT(presents, 2 + 200);
}

TEST_F(CinematicSkip, AChainedSuccessorSkipsAtOnce) {
    instance->chained = true;
    // Tick 0 is far below the 900 limit, so only the chained mark can let this skip through.
    instance->elapsed = 0;
    FastForwardSkippedCinematic(map);
    EXPECT_EQ(streamed->instance, nullptr);
}

}  // namespace
