/*
 * Runs the game from a command line: a table of start-up steps, then the sessions, then a separate
 * table of shutdown steps. StartUpGame keeps the command line for the core's step and reads the
 * run limit before the chain starts. ShutDownGame walks its own list instead of undoing the chain,
 * so it also serves after a partial start. The trace hook is shared by all three tables.
 */
#include "gGame/gcGameMain.h"

#include "cCore/cApplication.h"
#include "cCore/cLanguage.h"
#include "cCore/cPackFile.h"
#include "cCore/cRunLimit.h"
#include "engine/audio_input/eInput.h"
#include "engine/audio_input/eSoundSystem.h"
#include "engine/geometry/eDynamicModel.h"
#include "engine/physics/ePhysicsWorld.h"
#include "engine/video/eVideoDevice.h"
#include "engine/world/eConfigBase.h"
#include "gGame/gcFrameLog.h"
#include "gGame/gcRegisterAllClasses.h"
#include "game/data/gcConfiguration.h"
#include "game/data/gcGameGlobals.h"
#include "game/flow/gcBackgroundLoader.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcGameSession.h"
#include "game/flow/gcRunLimit.h"
#include "game/flow/gcServices.h"
#include "platform/window/EventPump.h"

#include <cstdio>
#include <iterator>

namespace {

// Borrowed, not copied: the caller's string has to stay alive while the start-up runs.
// ShutDownGame sets this back to null.
const char* startCommandLine = nullptr;
cStartUpTrace trace = nullptr;

bool StartCore() {
    return InitialiseCore(startCommandLine);
}

bool StartConfiguration() {
    return CreateGameConfiguration();
}

bool StartVideo() {
    if (!VideoStartUp(nullptr, MainWindowProc)) return false;
    // Model blend rates follow the frame-rate mode the video settings fixed.
    eDynamicModel::SetBlendRates(GetTicksPerFrame());
    return true;
}

bool StartSound() {
    // Hands over the main window, so this step has its place after the video start-up.
    return SoundStartup(GetMainWindow());
}

bool StartNetwork() {
    return Call(FlowServices().network.initialise, true);
}

void ShutdownNetwork() {
    Call(FlowServices().network.shutdown);
}

void DeleteGameGlobals() {
    delete GetGameGlobals();
}

void DeleteConfiguration() {
    delete GetGameConfiguration();
}

// The last step: every start-up step before it ran.
bool StartGameSessions() {
    FlowLog("start-up complete");
    return RunGameSessions();
}

// The third member of each entry is null: this table records no teardowns, and the clean-up is
// left to kShutdown.
const cStartUpStep kStartUp[] = {
    {"InitialiseCore", StartCore, nullptr},
    {"CreateGameConfiguration", StartConfiguration, nullptr},
    {"ChooseLanguage", ChooseLanguage, nullptr},
    {"VideoStartUp", StartVideo, nullptr},
    {"InitialiseCom", InitialiseCom, nullptr},
    {"SoundStartup", StartSound, nullptr},
    {"InputStartup", InputStartup, nullptr},
    {"empty step", nullptr, nullptr},
    {"nwInitialise", StartNetwork, nullptr},
    {"ePhysicsWorld::Create", ePhysicsWorld::Create, nullptr},
};
// After the start-up, the game; its failures report themselves.
const cStartUpStep kSessions[] = {
    {"RunGameSessions", StartGameSessions, nullptr},
};

// Each step is safe when its start-up never ran.
const cStartUpStep kShutdown[] = {
    {"ePhysicsWorld::Destroy", nullptr, ePhysicsWorld::Destroy},
    {"nwShutdown", nullptr, ShutdownNetwork},
    {"ShutdownCom", nullptr, ShutdownCom},
    {"InputShutdown", nullptr, InputShutdown},
    {"SoundShutdown", nullptr, SoundShutdown},
    {"VideoReleaseDevice", nullptr, VideoReleaseDevice},
    {"empty step", nullptr, nullptr},
    {"delete game globals", nullptr, DeleteGameGlobals},
    {"delete configuration", nullptr, DeleteConfiguration},
    {"CloseDataFile", nullptr, cPackFile::Close},
    {"destroy main window", nullptr, VideoDestroyMainWindow},
};

}  // namespace

// The program's own name at index 0 is left out. For example, the arguments -a and b c give the
// line -a "b c".
std::string BuildCommandLine(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) continue;
        // Tests the line and not the index, so a null skipped at the front leaves no leading
        // space.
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

bool StartUpGame(const char* commandLine) {
    startCommandLine = commandLine;
    // Before the core's start-up moves the working folder to the program's.
    ReadRunLimit();
    ResetPresentedFrames();
    // An empty path means no log was asked for. A log that cannot be made does not stop the
    // start-up.
    if (!GetRunLimit().frameLogPath.empty()) StartFrameLog(GetRunLimit().frameLogPath.c_str());
    // The pool exists only after RegisterAllClasses; without it this would hand over null.
    SetGamePool(GetStartUpPool(StartUpPool::Game));
    LogMissingFlowServices();

    cStartUpSteps chain = {kStartUp, std::size(kStartUp)};
    chain.trace = trace;
    // Run answers null on success, or else the step that failed. Nothing is cleaned up here: the
    // caller still has to call ShutDownGame.
    if (const cStartUpStep* failed = chain.Run()) {
        std::fprintf(stderr, "start-up: %s failed\n", failed->name);
        return false;
    }
    return true;
}

void ShutDownGame() {
    for (const cStartUpStep& step : kShutdown) {
        // The hook's answer is ignored, so it cannot stop the shutdown, and it sees the entries
        // without a function too.
        if (trace != nullptr) trace(step.name, true);
        if (step.shutDown != nullptr) step.shutDown();
    }
    gcBackgroundLoader::DestroyInstance();
    platform::GetEventPump().SetWindowProcedure(nullptr, nullptr);
    startCommandLine = nullptr;
    // Comes after the whole list, so a frame presented during the shutdown steps can still be
    // logged.
    StopFrameLog();
    FlowLog("shutdown complete");
}

bool gcGameMain(const char* commandLine) {
    bool ok = StartUpGame(commandLine);
    if (ok) {
        cStartUpSteps sessions = {kSessions, std::size(kSessions)};
        sessions.trace = trace;
        ok = sessions.Run() == nullptr;
    }
    // Runs after a failed start-up as well, since that leaves the finished steps standing.
    ShutDownGame();
    return ok;
}

void SetGameMainTrace(cStartUpTrace hook) {
    // StartUpGame and gcGameMain copy the hook into their chains, so it must be set before them to
    // see their steps; the shutdown reads it afresh at each step.
    trace = hook;
}
