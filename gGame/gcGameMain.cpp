#include "gGame/gcGameMain.h"

#include "cCore/cApplication.h"
#include "cCore/cLanguage.h"
#include "cCore/cPackFile.h"
#include "engine/geometry/eDynamicModel.h"
#include "engine/video/eVideoDevice.h"
#include "engine/world/eConfigBase.h"
#include "platform/os/Sleep.h"
#include "platform/window/EventPump.h"

#include <cstdio>

namespace {

constexpr uint32_t kPumpIntervalMs = 10;

bool Step(bool succeeded, const char* name) {
    if (!succeeded) std::fprintf(stderr, "start-up: %s failed\n", name);
    return succeeded;
}

}  // namespace

std::string BuildCommandLine(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) continue;
        if (!line.empty()) line += ' ';
        std::string argument = argv[i];
        if (argument.find(' ') != std::string::npos) {
            line += '"';
            line += argument;
            line += '"';
        } else {
            line += argument;
        }
    }
    return line;
}

bool gcGameMain(const char* commandLine) {
    // TODO: the configuration (loaded from its file; a failed load stops the
    // start-up) and the game globals are created here.

    platform::EventPump& pump = platform::GetEventPump();
    bool comStarted = false;
    bool ok = Step(InitialiseCore(commandLine), "InitialiseCore");
    ok = ok && Step(ChooseLanguage(), "ChooseLanguage");
    // The main window with its procedure and the video device, from the video settings.
    ok = ok && Step(VideoStartUp(nullptr, MainWindowProc), "VideoStartUp");
    // Model blend rates follow the frame-rate mode the video settings fixed.
    if (ok) eDynamicModel::SetBlendRates(GetTicksPerFrame());
    if (ok) {
        ok = Step(InitialiseCom(), "InitialiseCom");
        comStarted = ok;
    }
    // TODO: the sound, input, network and physics start-up steps follow.

    if (ok) {
        // TODO: RunGameSessions replaces this loop.
        while (PumpMessages()) platform::SleepMilliseconds(kPumpIntervalMs);
    }

    if (comStarted) ShutdownCom();
    VideoReleaseDevice();  // nothing to release when the device was never made
    cPackFile::Close();
    VideoDestroyMainWindow();
    pump.SetWindowProcedure(nullptr, nullptr);
    return ok;
}
