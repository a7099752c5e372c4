/*
 * Checks the application layer: the message pump with its callbacks, the build information, the
 * data folder, core start-up and the fatal exit. The pump cases form one table that is run twice,
 * first over a queue filled by the test and then over SDL's real queue under the dummy driver,
 * with Check doing the common part. Callbacks, data folder, working folder and event source are
 * process-wide state, so the tests put them back before they end.
 */
#include "cCore/cApplication.h"

#include "cCore/cCommandLine.h"
#include "cCore/cFile.h"
#include "cCore/cPackFile.h"
#include "platform/os/ProgramFile.h"
#include "platform/window/Display.h"

#include "tests/kit/FaultFileSystem.h"

#include "tests/kit/QueueEventSource.h"
#include "tests/kit/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// What the callbacks saw.
struct Seen {
    std::vector<uint32_t> activations;
    int deviceChanges = 0;
    // Static because the idle callback gets no context pointer. It outlives a single case, so it
    // has to be cleared before each use.
    static std::vector<uint32_t> idleStatuses;

    static void OnActivate(uint32_t active, void* context) { static_cast<Seen*>(context)->activations.push_back(active); }
    static void OnDeviceChange(void* context) { ++static_cast<Seen*>(context)->deviceChanges; }
    static void OnIdle(uint32_t status) { idleStatuses.push_back(status); }
};
std::vector<uint32_t> Seen::idleStatuses;

uint32_t diskStatus = 5;
uint32_t DiskStatus() {
    return diskStatus;
}

struct PumpCase {
    const char* name;
    std::vector<SDL_Event> events;
    bool callbacks;
    uint8_t restart;
    uint32_t disk;
    // Its length also sets how many times PumpMessages is called.
    std::vector<bool> results;  // of successive pumps
    size_t left;                // events still queued after them
    std::vector<uint32_t> activations;
    int deviceChanges;
    std::vector<uint32_t> idleStatuses;
};

// Builds the table of pump cases. In the first, focus lost reports activation 0 and quit ends the
// first pump; the two later pumps return false without taking anything, so 2 events are left.
// After a close the second pump is false as well, and the focus event stays queued. In the
// activation case the first focus gain makes no call, because the state is already active after
// the reset; the repeated loss makes none either, which leaves {0, 1}.
std::vector<PumpCase> PumpCases() {
    using kit::DeviceEvent;
    using kit::WindowEvent;
    return {
        {"QuitEndsEveryLaterCall",
         {WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), kit::QuitEvent(), WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED),
          DeviceEvent(SDL_JOYDEVICEADDED, 0)},
         true, 0, 5, {false, false, false}, 2, {0}, 0, {}},
        {"CloseEndsThatCall", {WindowEvent(SDL_WINDOWEVENT_CLOSE), WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST)},
         true, 0, 5, {false, false}, 1, {}, 0, {}},
        {"SameActivationStateCallsOnce",
         {WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST),
          WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)},
         true, 0, 5, {true, true}, 0, {0, 1}, 0, {}},
        {"DeviceChangeCallsWithItsContext",
         {DeviceEvent(SDL_JOYDEVICEADDED, 0), DeviceEvent(SDL_JOYDEVICEREMOVED, 0)},
         true, 0, 5, {true}, 0, {}, 2, {}},
        {"RestartRequestGivesFalse", {WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST)}, true, 1, 5, {false, false}, 0, {0}, 0, {}},
        {"DiskErrorCallsIdleWith4", {}, true, 0, 4, {true, true}, 0, {}, 0, {4, 4}},
        {"WithoutCallbacksNothingIsCalled",
         {WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), DeviceEvent(SDL_JOYDEVICEADDED, 0)},
         false, 0, 4, {true}, 0, {}, 0, {}},
    };
}

// GoogleTest finds this by its name and prints the case name in failures in place of the raw bytes
// of the struct.
void PrintTo(const PumpCase& c, std::ostream* out) { *out << c.name; }

// Runs one case's pumps; events were pushed into the pump's source.
void Check(const PumpCase& c, const std::function<size_t()>& pending) {
    // The callbacks keep a pointer to this local, so they must be reset before the function
    // returns.
    Seen seen;
    Seen::idleStatuses.clear();
    // Comes before the callbacks and the restart request are set, as it would otherwise wipe them.
    ResetApplicationGlobals();
    if (c.callbacks) {
        SetActivateCallback(Seen::OnActivate, &seen);
        SetDeviceChangeCallback(Seen::OnDeviceChange, &seen);
        SetIdleCallback(Seen::OnIdle);
    }
    SetRestartRequest(c.restart);
    diskStatus = c.disk;
    SetDiskStatusSource(DiskStatus);
    // The pump has to call MainWindowProc here; with no procedure set it would turn close and quit
    // into a posted quit and ignore the activation and device events.
    platform::GetEventPump().SetWindowProcedure(MainWindowProc, nullptr);

    std::vector<bool> results;
    for (size_t i = 0; i < c.results.size(); ++i) results.push_back(PumpMessages());
    EXPECT_EQ(results, c.results);
    // Asked after the last pump, so it shows which events a quit or close left untouched.
    EXPECT_EQ(pending(), c.left);
    EXPECT_EQ(seen.activations, c.activations);
    EXPECT_EQ(seen.deviceChanges, c.deviceChanges);
    EXPECT_EQ(Seen::idleStatuses, c.idleStatuses);

    platform::GetEventPump().SetWindowProcedure(nullptr, nullptr);
    SetDiskStatusSource(nullptr);
    ResetApplicationGlobals();
}

class Pump : public testing::TestWithParam<PumpCase> {};

TEST_P(Pump, FollowsMessagesFlagsAndDiskStatus) {
    const PumpCase& c = GetParam();
    kit::QueueEventSource source;
    platform::GetEventPump().SetSource(&source);
    for (const SDL_Event& event : c.events) source.Push(event);
    Check(c, [&] { return source.Pending(); });
    // The pump holds a bare pointer to the local source and must let go of it before the source is
    // destroyed.
    platform::GetEventPump().SetSource(nullptr);
}

INSTANTIATE_TEST_SUITE_P(cApplication, Pump, testing::ValuesIn(PumpCases()),
                         [](const testing::TestParamInfo<PumpCase>& info) { return std::string(info.param.name); });

// A real read failure, injected under the file layer, reaches the idle callback.
TEST(cApplication, DiskReadErrorReachesTheIdleCallback) {
    kit::TempFolder folder;
    // The file exists and holds 64 bytes, so the failure of the 16-byte read comes from the
    // injected error and not from a missing or short file.
    ASSERT_TRUE(folder.WriteFile("level.bin", std::string(64, 'x')));
    kit::FaultFileSystem faults;
    kit::ScopedFileSystem scoped(faults);
    faults.FailCall(kit::FileCall::Read, 1, EIO);
    cFile* file = cFile::Open((folder / "level.bin").c_str());
    ASSERT_NE(file, nullptr);
    uint8_t bytes[16];
    // The result is ignored on purpose: what counts is the disk status that the failed read leaves
    // behind.
    cFile::Read(file, bytes, sizeof bytes);
    cFile::Close(file);

    kit::QueueEventSource source;
    platform::GetEventPump().SetSource(&source);
    ResetApplicationGlobals();
    Seen::idleStatuses.clear();
    SetIdleCallback(Seen::OnIdle);
    SetDiskStatusSource(GetDiskStatus);
    // A disk error does not end the program: the pump still returns true and calls the idle
    // callback once, with 4.
    EXPECT_TRUE(PumpMessages());
    EXPECT_EQ(Seen::idleStatuses, std::vector<uint32_t>{4});
    SetDiskStatusSource(nullptr);
    ResetApplicationGlobals();
    platform::GetEventPump().SetSource(nullptr);
    // The error status outlives the closed file, so it is cleared to keep it from later tests.
    ClearDiskReadErrorForTests();
}

TEST(cApplication, PumpOnSdlEventsUnderTheDummyDriver) {
    kit::ScopedEnvironment environment;
    // Must precede StartDisplay, which reads the variable; with it set, the offscreen driver is
    // not forced.
    environment.Set("SDL_VIDEODRIVER", "dummy");
    ASSERT_TRUE(platform::StartDisplay());
    // With a null buffer and SDL_PEEKEVENT, SDL counts the queued events and leaves them in place.
    auto pending = [] { return static_cast<size_t>(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)); };
    // Taken by value because SDL_PushEvent wants a pointer to a non-const event.
    for (PumpCase c : PumpCases()) {
        SCOPED_TRACE(c.name);
        // Brings events the driver still holds into the queue, so that the flush removes them too
        // and they do not disturb the count of events left.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        for (SDL_Event& event : c.events) ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        Check(c, pending);
    }
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    platform::StopDisplay();
}

TEST(cApplication, WindowProcedureAnswers) {
    ResetApplicationGlobals();
    kit::QueueEventSource source;
    platform::GetEventPump().SetSource(&source);
    EXPECT_EQ(MainWindowProc(platform::WindowMessage::DeviceChange, 0, nullptr), 0u);
    EXPECT_EQ(MainWindowProc(platform::WindowMessage::Activate, 0, nullptr), 0u);
    EXPECT_EQ(GetApplicationActive(), 0);
    EXPECT_EQ(MainWindowProc(static_cast<platform::WindowMessage>(77), 5, nullptr), 0u) << "unknown message";
    // Close answers 1 and posts quit. The next DispatchPending takes that quit, and the one after
    // finds none.
    EXPECT_EQ(MainWindowProc(platform::WindowMessage::Close, 0, nullptr), 1u);
    EXPECT_TRUE(platform::GetEventPump().DispatchPending()) << "close posted the quit message";
    EXPECT_FALSE(platform::GetEventPump().DispatchPending());
    PostQuitMessage();
    EXPECT_TRUE(platform::GetEventPump().DispatchPending()) << "posted as a close posts it";
    platform::GetEventPump().SetSource(nullptr);
    ResetApplicationGlobals();
}

TEST(cApplication, BuildNumberDateAndPlatform) {
    // The number is the time's digits read as hhmmss with the lowest bit set: 13:30:20 gives
    // 133020 and so 133021, while 23:59:59 is odd already and stays 235959. Malformed, empty or
    // null times give 1, just like midnight.
    const struct {
        const char* time;
        uint32_t number;
    } kTimes[] = {{"13:30:20", 133021}, {"00:00:00", 1}, {"23:59:59", 235959}, {"09:05:02", 90503},
                  {"9:05:02", 1},       {"13-30-20", 1}, {"13:3a:20", 1},       {"", 1},
                  {nullptr, 1}};
    for (const auto& entry : kTimes) {
        EXPECT_EQ(BuildNumberFromTime(entry.time), entry.number) << (entry.time ? entry.time : "null");
    }
    EXPECT_STREQ(GetBuildDate(), "Aug 22 2011 13:30:20");
    // Agrees with the time part of the build date above, 13:30:20.
    EXPECT_EQ(GetBuildNumber(), 133021u);
    EXPECT_STREQ(GetBuildInfo(), std::string(40, ' ').c_str());

    EXPECT_EQ(GetPlatform(), 5u);
    EXPECT_STREQ(GetPlatformName(GetPlatform()), "pcr");
    EXPECT_STREQ(GetPlatformName(0), "pc");
    EXPECT_STREQ(GetPlatformName(8), "wii");
    // Number 8 still has a name; 9 lies past the end and gives null instead of a wrong name.
    EXPECT_EQ(GetPlatformName(9), nullptr);
}

TEST(cApplication, DataRootOf256CharactersIsRefused) {
    ASSERT_TRUE(SetDataFolder("/opt/games/x"));
    EXPECT_FALSE(SetDataFolder(std::string(256, 'd').c_str()));
    EXPECT_STREQ(DataFolder(), "/opt/games/x") << "left as it was, nothing cut";
    // One slash and 254 letters make 255 characters, the longest root accepted; the 256 above are
    // one too many.
    const std::string longest = "/" + std::string(254, 'd');
    EXPECT_TRUE(SetDataFolder(longest.c_str()));
    EXPECT_EQ(std::string(DataFolder()), longest);
    EXPECT_TRUE(SetDataFolder(nullptr));
    EXPECT_STREQ(DataFolder(), "");
}

TEST(cApplication, InitialiseCoreTakesTheProgramsFolderAsDataRoot) {
    kit::TempFolder folder;
    ASSERT_TRUE(folder.WriteFile("games/x/readme.txt", "x"));
    std::string before;
    // InitialiseCore changes the working folder of the whole process, so the old one is kept for
    // the end.
    ASSERT_TRUE(platform::GetWorkingFolder(before));
    const std::string root = folder / "games/x";

    // No file of this name is created: the data root comes from the path text, by dropping its
    // last part.
    platform::SetProgramFilePath((root + "/brazenfall").c_str());
    EXPECT_TRUE(InitialiseCore("/windowed")) << "no \"data.pak\": loose files";
    EXPECT_EQ(std::string(DataFolder()), root);
    std::string working;
    ASSERT_TRUE(platform::GetWorkingFolder(working));
    EXPECT_EQ(working, root);
    EXPECT_STREQ(GetCommandLine(), "/windowed");
    cPackFile::Close();

    // A program folder of 256 characters or more fails with one line, nothing cut.
    const std::string longRoot = "/" + std::string(300, 'd');
    platform::SetProgramFilePath((longRoot + "/brazenfall").c_str());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(InitialiseCore(""));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("longer than 255 characters"), std::string::npos) << log;
    EXPECT_EQ(std::string(DataFolder()), root) << "the data root is left as it was";

    // Puts back the program path, working folder, command line and data root. The working folder
    // still lies inside the temporary folder at this point.
    platform::SetProgramFilePath(nullptr);
    ASSERT_TRUE(platform::SetWorkingFolder(before.c_str()));
    SetCommandLine(nullptr);
    EXPECT_TRUE(SetDataFolder(nullptr));
}

TEST(cApplicationDeathTest, FatalErrorExitsWithStatus1AndTheText) {
    // The threadsafe style runs the death test in a freshly started copy of the test program, not
    // in a plain fork of this one.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(FatalError("No device"), testing::ExitedWithCode(1), "No device");
}

}  // namespace
