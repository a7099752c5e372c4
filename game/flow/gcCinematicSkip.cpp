// The skip of a playing streamed cinematic: the rest of it runs as ordinary
// map frames in one call, silent and without rumble, the state-restored
// dialog presented about once a second instead of the map.
#include "cCore/cTickClock.h"
#include "engine/audio_input/eInput.h"
#include "engine/audio_input/eInputState.h"
#include "engine/audio_input/eSoundChannel.h"
#include "engine/world/eConfigBase.h"
#include "game/flow/gcCinematicInstance.h"
#include "game/flow/gcCinematicSeams.h"
#include "game/flow/gcEngineCalls.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcModalLoops.h"
#include "game/flow/gcPlayer.h"
#include "game/flow/gcStreamedCinematic.h"

namespace {

// A cinematic can be skipped after one and a half seconds of it.
constexpr int32_t kSkipAfterTicks = 900;
constexpr int32_t kSkipControl = 33;
constexpr int32_t kSkipControlOther = 30;
// Frames still run once the instance has ended.
constexpr int32_t kFramesAfterEnd = 4;

gcCinematicInstance* PlayingInstance() {
    const gcStreamedCinematic* current = gcStreamedCinematic::Cast(CinematicSlots[CurrentCinematicSlot & 1]);
    return current != nullptr ? current->instance : nullptr;
}

bool SkipAsked() {
    return GetInputControlState(PrimaryController, kSkipControl).value != 0.0f ||
           GetInputGlobals().skipByte != 0 ||
           GetInputControlState(PrimaryController, kSkipControlOther).value != 0.0f;
}

bool Playing(const gcMap& map) {
    return (map.mapFlags & (gcMap::kPaused | gcMap::kEndRequested)) == 0 && map.IsCinematicPlaying();
}

void RunSkippedFrames(gcMap& map) {
    const gcGame* game = GetCurrentGame();
    HeldDialog held(game != nullptr ? game->stateRestoredDialog : cObjectHandle{}, true);
    const int32_t ticks = GetTicksPerFrame();
    int64_t presented = ReadPerformanceCounter();
    int32_t afterEnd = kFramesAfterEnd;
    while (map.IsCinematicPlaying() && Engine().pumpMessages()) {
        if (!map.UpdateFrame(ticks) || (map.mapFlags & gcMap::kPaused) != 0) break;
        if (PlayingInstance() == nullptr && afterEnd-- == 0) break;
        const int64_t now = ReadPerformanceCounter();
        if (PerformanceCountToSeconds(uint64_t(now - presented)) >= 1.0) {
            held.Present();
            presented = now;
        }
        Engine().yieldThread();
    }
    map.WaitForLoading();
}

}  // namespace

void FastForwardSkippedCinematic(gcMap* map) {
    if (!Playing(*map)) return;
    const gcCinematicInstance* instance = PlayingInstance();
    if (instance == nullptr || !SkipAsked()) return;
    if (instance->elapsed < kSkipAfterTicks && !instance->chained) return;

    const float volume = MasterSoundVolume;
    MasterSoundVolume = 0.0f;
    // Each pad's rumble setting is the player's: the ones on are switched off
    // (which releases the pad) and back on afterwards, the others stay off.
    eInputRecords& records = GetInputRecords();
    bool rumbleWasOn[kGamepadCount] = {};
    for (int32_t pad = 0; pad < kGamepadCount; ++pad) {
        rumbleWasOn[pad] = records.gamepads[pad].rumbleEnabled != 0;
        if (rumbleWasOn[pad]) eInput::SetRumbleEnabled(pad, false);
    }
    RunSkippedFrames(*map);
    MasterSoundVolume = volume;
    for (int32_t pad = 0; pad < kGamepadCount; ++pad) {
        if (rumbleWasOn[pad]) eInput::SetRumbleEnabled(pad, true);
    }
    map->SetFlags(gcMap::kSkipNextDraw, true);
}
