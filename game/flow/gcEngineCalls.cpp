#include "game/flow/gcEngineCalls.h"

#include "cCore/cApplication.h"
#include "cCore/cFile.h"
#include "engine/audio_input/eInput.h"
#include "engine/audio_input/eSoundSystem.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoPresent.h"

namespace {

void ClearFrame() {
    SetDeviceViewport(nullptr);
    VideoClear(true, true, 0, 1.0f, nullptr);
}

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
    VideoBeginScene,
    ClearFrame,
    VideoEndScene,
    VideoPresent,
    VideoClearScreen,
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
