/*
 * Keeps the table of engine calls the game flow goes through. One constant table holds the real
 * functions and a second, changeable one starts as its copy. Engine returns a reference to the
 * second, so a table set with SetEngineCalls takes effect at the next call made through it.
 */
#include "game/flow/gcEngineCalls.h"

#include "cCore/cApplication.h"
#include "cCore/cFile.h"
#include "engine/audio_input/eInput.h"
#include "cCore/cMemPool.h"
#include "cCore/cObject.h"
#include "engine/audio_input/eSound.h"
#include "engine/audio_input/eSoundChannel.h"
#include "engine/audio_input/eSoundSystem.h"
#include "engine/physics/ePhysicsWorld.h"
#include "engine/video/eMoviePlayer.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoPresent.h"

namespace {

void ClearFrame() {
    // The viewport is widened first, so that the clear covers the whole back buffer.
    SetDeviceViewport(nullptr);
    VideoClear(true, true, 0, 1.0f, nullptr);
}

void RebuildBroadPhase() {
    if (ePhysicsWorld* world = GetPhysicsWorld()) world->broadPhase.Rebuild();
}

void StopSoundsInPool(cMemPool* pool) {
    if (pool == nullptr) return;
    SoundChannelTable& table = GetSoundChannelTable();
    for (int32_t i = 0; table.channels != nullptr && i < table.channelCount; ++i) {
        const eSoundChannel& channel = table.channels[i];
        if (!channel.IsBusy()) continue;
        const cObject* data = cObjectHandle{channel.soundData}.Get();
        // Either one in the pool is enough, since the channel refers to both its sound data and
        // its owner.
        const bool inPool = (data != nullptr && cMemPool::FindOwner(data) == pool) ||
                            (channel.owner != nullptr && cMemPool::FindOwner(channel.owner) == pool);
        if (inPool) StopChannel(i, 0);
    }
}

// Filled by position, so the order must match the struct. Neighbours of the same type, such as
// suspend and resume, could be swapped without a compile error.
const gcEngineCalls kReal = {
    PumpMessages,
    YieldThread,
    GetDiskStatus,
    eInput::Update,
    InputMarkDevicesPresent,
    eInput::Suspend,
    eInput::Resume,
    eInput::IsSuspended,
    InputFindFirstGamepad,
    UpdateSoundSystem,
    StopAllChannels,
    ResetSoundCategoryFaders,
    PauseAllSounds,
    ResumeAllSounds,
    PauseMovie,
    ResumeMovie,
    VideoBeginScene,
    ClearFrame,
    VideoEndScene,
    VideoPresent,
    VideoClearScreen,
    RebuildBroadPhase,
    StopSoundsInPool,
};

gcEngineCalls current = kReal;

}  // namespace

const gcEngineCalls& Engine() {
    return current;
}

const gcEngineCalls& RealEngineCalls() {
    return kReal;
}

void SetEngineCalls(const gcEngineCalls& calls) {
    current = calls;
}
