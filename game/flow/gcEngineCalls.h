#pragma once
// The engine and core calls the game flow's loops make every frame: the
// message pump, input, sound and the video frame. The table starts with the
// real calls; tests replace entries to record the order and drive the loops.
// Main thread only.
#include <cstdint>

class cMemPool;
struct cTransform;
struct eSoundList;

struct gcEngineCalls {
    bool (*pumpMessages)();
    void (*yieldThread)();
    uint32_t (*diskStatus)();  // 5 while file reads work, 4 after a read error
    void (*inputUpdate)(int32_t ticks, bool active, bool countIdle);
    void (*inputMarkDevicesPresent)();
    void (*inputSuspend)();
    void (*inputResume)();
    bool (*inputSuspended)();
    int32_t (*inputFindFirstGamepad)();
    void (*updateSoundSystem)(int32_t ticks, int32_t listenerCount, const cTransform* listeners, eSoundList* sounds);
    void (*stopAllSoundChannels)();
    void (*resetSoundCategoryFaders)();
    void (*pauseAllSounds)();
    void (*resumeAllSounds)();
    // The playing movie's pause and resume, nested.
    void (*pauseMovie)();
    void (*resumeMovie)();
    void (*videoBeginScene)();
    // The whole back buffer as the device viewport, then colour 0 and depth 1.0 cleared.
    void (*videoClearFrame)();
    void (*videoEndScene)();
    void (*videoPresent)();
    void (*videoClearScreen)();
    // The physics world's broad phase rebuilt (nothing without a world).
    void (*rebuildBroadPhase)();
    // Every sound channel whose sound or sound data lies in the pool stops.
    void (*stopSoundsInPool)(cMemPool* pool);
};

// The table in use.
const gcEngineCalls& Engine();
// The real calls.
const gcEngineCalls& RealEngineCalls();
void SetEngineCalls(const gcEngineCalls& calls);
