#include "game/flow/gcMoviePlayback.h"

#include "cCore/cObject.h"
#include "cCore/cTickClock.h"
#include "engine/audio_input/eInput.h"
#include "engine/audio_input/eInputState.h"
#include "engine/video/eMoviePlayer.h"
#include "engine/video/eTexture.h"
#include "engine/world/eConfigBase.h"
#include "game/flow/gcBackgroundLoader.h"
#include "game/flow/gcCinematic.h"
#include "game/flow/gcCinematicInstance.h"
#include "game/flow/gcCinematicSeams.h"
#include "game/flow/gcEngineCalls.h"
#include "game/flow/gcFrameLoop.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcModalLoops.h"
#include "game/flow/gcPlayer.h"
#include "game/flow/gcServices.h"
#include "game/flow/gcStreamedCinematic.h"
#include "game/flow/gcViewport.h"
#include "platform/os/RecursiveMutex.h"

#include <memory>

namespace {

// Held by the loop for each turn's work after the poll (whatever may run
// scripts or touch the instance and its dialogs) and around the final stop.
// The presenter only tries it: a frame drawn while the loop holds it goes
// out without the overlay, so the presenter never waits on the loop.
platform::RecursiveMutex loopLock;
gcCinematicInstance* overlayInstance = nullptr;  // under loopLock
bool loopRunning = false;                        // main thread only
void (*modalWait)(HeldDialogRef& record) = nullptr;

bool IsOnRing(const gcCinematicInstance* head, const gcCinematicInstance* instance) {
    const gcCinematicInstance* at = head;
    if (instance == nullptr || at == nullptr) return false;
    do {
        if (at == instance) return true;
        at = at->gameNext;
    } while (at != head);
    return false;
}

bool IsRunningInstance(const gcCinematicInstance* instance) {
    return IsOnRing(RunningCinematicInstances, instance);
}

cBase* WidgetDialog(cBase* widget) {
    return widget != nullptr ? Call(FlowServices().interface.widgetDialog, nullptr, widget) : nullptr;
}

// The dialogs of the instance's line widget and, when different, of its second widget.
int32_t LineDialogs(const gcCinematicInstance& instance, cBase* out[2]) {
    int32_t count = 0;
    if (cBase* first = WidgetDialog(instance.lineWidget)) out[count++] = first;
    cBase* second = WidgetDialog(instance.secondWidget);
    if (second != nullptr && (count == 0 || second != out[0])) out[count++] = second;
    return count;
}

// Presenter thread, inside the movie frame's draw under the device lock.
void DrawOverlay(void*) {
    if (!loopLock.TryLock()) return;
    if (overlayInstance != nullptr) {
        cBase* dialogs[2];
        const int32_t count = LineDialogs(*overlayInstance, dialogs);
        for (int32_t i = 0; i < count; ++i) Call(FlowServices().interface.drawDialogStandalone, dialogs[i]);
    }
    loopLock.Unlock();
}

// A loader that was never made is idle: none is made (and left running) for the wait.
void WaitForLoaderIdle() {
    if (gcBackgroundLoader* loader = gcBackgroundLoader::FindInstance()) loader->WaitUntilIdle();
}

void UpdateSounds() {
    const int32_t ticks = GetTicksPerFrame();
    Engine().updateSoundSystem(ticks, 0, nullptr, nullptr);
    Engine().updateSoundSystem(ticks, 0, nullptr, nullptr);
}

// The fade back in, the idle times, the sounds; then the player goes.
void FinishMovie(std::unique_ptr<MoviePlayer>& player, int32_t fadeTicks, cObjectHandle fadeTexture) {
    RunBlockingFade(false, fadeTicks, fadeTexture);
    InputResetIdleTimes();
    Engine().resumeAllSounds();
    UpdateSounds();
    player.reset();
}

gcCinematicInstance* StreamedSlotInstance() {
    const auto* streamed = gcStreamedCinematic::Cast(CinematicSlots[CurrentCinematicSlot]);
    return streamed != nullptr ? streamed->instance : nullptr;
}

gcCinematicInstance* AccompanyingInstance(gcCinematic* cinematic, bool streamed, cObjectHandle subject,
                                          float argument) {
    if (streamed) return StreamedSlotInstance();
    if (cinematic == nullptr) return nullptr;
    return gcCinematic::Start(cinematic, cObject::Cast(subject.Get()), argument, 0);
}

bool SkipPressed() {
    uint32_t pressed = 0;
    if (PrimaryController >= 0) {
        pressed = GetInputControlState(PrimaryController, kMovieSkipControl).pressed;
    } else {
        for (int32_t pad = 0; pad < kGamepadCount; ++pad) pressed += GetInputControlState(pad, kMovieSkipControl).pressed;
    }
    const eInputGlobals& input = GetInputGlobals();
    return pressed != 0 || input.skipFlags[0] != 0 || input.skipFlags[1] != 0;
}

// Steps 10.2 to 10.7 of one turn; false ends the loop (a coin, or the skip asked last turn).
bool RunTurn(gcGame* game, gcCinematicInstance*& instance, int32_t ticks, int32_t notedModalCount, bool skippable,
             int64_t skipAt, bool& skipAsked, bool& ended) {
    const gcEngineCalls& engine = Engine();
    const gcInterfaceFlowServices& ui = FlowServices().interface;
    engine.inputUpdate(ticks, true, true);
    if (game != nullptr) game->DispatchControllerEvents(ticks);
    if (DispatchCoinDrop()) {
        ended = true;
        return false;
    }
    if (skipAsked) {
        ended = true;
        return false;
    }
    // The instance's own events may stop or delete it: it is only touched while on a ring.
    if (!IsRunningInstance(instance)) instance = nullptr;
    if (instance != nullptr && instance->Update(ticks) && IsRunningInstance(instance)) {
        cBase* dialogs[2];
        const int32_t count = LineDialogs(*instance, dialogs);
        for (int32_t i = 0; i < count; ++i) Call(ui.updateDialog, dialogs[i], ticks);
    } else if (instance != nullptr) {
        if (IsOnRing(FinishedCinematicInstances, instance)) delete instance;
        instance = nullptr;
    }
    overlayInstance = instance;
    if (!engine.inputSuspended() && Call(ui.fullScreenModalCount, 0) > notedModalCount) engine.inputSuspend();
    if (engine.inputSuspended()) {
        HeldDialogRef record(&notedModalCount);
        (modalWait != nullptr ? modalWait : WaitForInputResume)(record);
        HideHeldDialog(record);
    }
    if (skippable && ReadPerformanceCounter() >= skipAt && SkipPressed()) skipAsked = true;
    return true;
}

}  // namespace

bool IsMovieLoopRunning() {
    return loopRunning;
}

void SetMovieModalWait(void (*wait)(HeldDialogRef& record)) {
    modalWait = wait;
}

void RunBlockingFade(bool rising, int32_t ticks, cObjectHandle texture) {
    if (ticks <= 0 || eTexture::Cast(texture.Get()) == nullptr) return;
    const gcInterfaceFlowServices& ui = FlowServices().interface;
    const gcEngineCalls& engine = Engine();
    const int32_t frameTicks = GetTicksPerFrame();
    const int32_t length = ticks - 2 * frameTicks > 0 ? ticks - 2 * frameTicks : 0;
    Call(ui.startTransitionFade, rising, ticks, length, texture);
    while (engine.pumpMessages()) {
        if (!Call(ui.updateTransitionFade, false, frameTicks)) break;
        if (gcMap* map = GetCurrentMap()) {
            DrawFrame(map);
        } else {
            engine.videoBeginScene();
            engine.videoClearFrame();
            DrawViewportInterfaces();
            engine.videoEndScene();
        }
        engine.videoPresent();
    }
}

int32_t PlayMovie(gcGame* game, const char* name, bool skippable, gcCinematic* cinematic, const cGUID& streamedId,
                  cObjectHandle subject, float argument, int32_t fadeTicks, cObjectHandle fadeTexture) {
    const gcEngineCalls& engine = Engine();
    // A movie loop inside a movie loop would share the one player, callback and pause count.
    if (engine.inputSuspended() || loopRunning) return kMovieNotPlayed;
    loopRunning = true;
    engine.pauseAllSounds();
    UpdateSounds();
    RunBlockingFade(true, fadeTicks, fadeTexture);
    const bool streamed = !streamedId.IsNull();
    if (streamed) {
        if (gcMap* map = GetCurrentMap()) {
            PlayStreamedCinematic(map, streamedId);
            WaitForLoaderIdle();
            UpdateCinematicChange(map);
        }
    }
    WaitForLoaderIdle();

    // The callback is set while no presenter runs: before the open starts the
    // graph, cleared once it is stopped. It draws nothing until the instance is chosen.
    SetMovieFrameCallback(DrawOverlay, nullptr);
    auto player = std::make_unique<MoviePlayer>();
    if (!player->Open(name)) {
        player->Stop();
        SetMovieFrameCallback(nullptr, nullptr);
        FinishMovie(player, fadeTicks, fadeTexture);
        loopRunning = false;
        return kMovieNotOpened;
    }
    gcCinematicInstance* instance = AccompanyingInstance(cinematic, streamed, subject, argument);
    {
        platform::ScopedLock hold(loopLock);
        overlayInstance = instance;
    }
    const int64_t skipAt =
        ReadPerformanceCounter() + int64_t(kMovieSkipDelaySeconds / PerformanceCountToSeconds(1) + 0.5);
    const int32_t notedModalCount = Call(FlowServices().interface.fullScreenModalCount, 0);

    bool skipAsked = false, ended = false;
    while (engine.pumpMessages()) {
        uint32_t ticks = 0;
        if (!player->Update(&ticks)) break;
        platform::ScopedLock hold(loopLock);
        if (!RunTurn(game, instance, int32_t(ticks), notedModalCount, skippable, skipAt, skipAsked, ended)) break;
    }
    {
        platform::ScopedLock hold(loopLock);
        overlayInstance = nullptr;
        if (instance != nullptr && IsRunningInstance(instance)) instance->Stop(true);
    }
    player->Stop();
    SetMovieFrameCallback(nullptr, nullptr);
    FinishMovie(player, fadeTicks, fadeTexture);
    loopRunning = false;
    return ended ? kMovieSkipped : kMoviePlayedToEnd;
}

int32_t ApplyPlayMovie(const gcPlayMovieFields& fields) {
    gcExternalCinematic* external = gcExternalCinematic::Cast(fields.externalCinematic.Get());
    gcCinematic* cinematic = external != nullptr ? &external->cinematic : nullptr;
    const cObjectHandle texture = eTexture::Cast(fields.fadeTexture.Get()) != nullptr ? fields.fadeTexture : cObjectHandle{};
    return PlayMovie(GetCurrentGame(), fields.name, fields.skippable, cinematic, cGUID{}, fields.subject,
                     fields.argument, fields.fadeTicks, texture);
}
