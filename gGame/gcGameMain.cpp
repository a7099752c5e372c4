#include "gGame/gcGameMain.h"

#include "cCore/cApplication.h"
#include "cCore/cLanguage.h"
#include "cCore/cPackFile.h"
#include "platform/os/Sleep.h"
#include "platform/window/EventPump.h"
#include "platform/window/Window.h"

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
    platform::Window window;
    bool comStarted = false;
    bool ok = Step(InitialiseCore(commandLine), "InitialiseCore");
    ok = ok && Step(ChooseLanguage(), "ChooseLanguage");
    if (ok) {
        // TODO: the video settings and the device (VideoStartUp) take this step over.
        pump.SetWindowProcedure(MainWindowProc, nullptr);
        platform::WindowSettings settings;
        settings.title = "Brazenfall";
        ok = Step(window.Create(settings), "window");
        if (ok) SetMainWindow(&window);
    }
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
    cPackFile::Close();
    SetMainWindow(nullptr);
    window.Destroy();
    pump.SetWindowProcedure(nullptr, nullptr);
    return ok;
}
