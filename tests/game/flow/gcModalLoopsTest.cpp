/*
 * Drives the modal wait loops, the held dialog, the map and game loading routines and the disk
 * error loop against an engine whose calls are recorded, then checks which calls were made, how
 * often and in what order. A test first sets the recorder, and where needed the session flags, the
 * loader or the game, so that a wait goes on or ends; it then runs the routine and reads the
 * recorded calls. The loader and the session flags outlive a single test, so the fixture puts them
 * back around each one. The tests with a real read also hold the loader's thread until the main
 * thread has pumped twice.
 */
#include "game/flow/gcModalLoops.h"

#include "cCore/cApplication.h"
#include "engine/video/eMoviePlayer.h"
#include "game/flow/gcBackgroundLoader.h"
#include "game/flow/gcEngineCalls.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/script/gcAction.h"
#include "game/script/gcScriptGlobals.h"
#include "engine/audio_input/eInputState.h"
#include "tests/kit/TempFolder.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitFlow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

class ModalLoops : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        gcBackgroundLoader::GetInstance().Reset();
    }
    void TearDown() override {
        // Comes before the deletes: the loader may still have work on its own thread, and that
        // work must be over before the map and objects go.
        gcBackgroundLoader::GetInstance().WaitAndRelease();
        // Tests leave the map they made or were given in this member; it stays null in the others,
        // where the delete does nothing.
        delete map;
        for (cObject* object : objects) delete object;
        // A global that the lobby tests set; left as it was, the next test would start inside a
        // network session.
        NetworkSessionFlags = 0;
        FlowTest::TearDown();
    }

    cObjectHandle Registered() {
        auto* object = new kit::StandaloneObject();
        // The list's size is the second id word, so the objects of one test get ids {0xD1, 0},
        // {0xD1, 1} and so on, without a clash.
        object->id = {0xD1, static_cast<uint32_t>(objects.size())};
        EXPECT_TRUE(object->RegisterHandle());
        // The list owns the object from here; TearDown deletes it, so a test keeps only the
        // handle.
        objects.push_back(object);
        return object->GetHandle();
    }
    int32_t Frames() { return Recorder().Count("videoPresent"); }

    gcMap* map = nullptr;
    std::vector<cObject*> objects;
    kit::StandaloneObject shown;  // what the interface hands back as the opened dialog
};

using Loop = void (*)(HeldDialogRef&);

struct LoopCase {
    const char* name;
    Loop loop;
    // Sets the recorder (and flags) so that the loop's condition holds or not.
    std::function<void(kit::FlowRecorder&, bool holds)> arrange;
};

const int32_t kSavedModalCount = 1;

// Each row pairs a loop with the state that keeps it going. WaitForInGameLobby has two rows
// because either a busy interface or a client's missing connection is enough to hold it.
const LoopCase kLoops[] = {
    {"WaitForLoader", WaitForLoader, [](kit::FlowRecorder& r, bool holds) { r.interfaceBusy[3] = holds; }},
    {"WaitForDiskRecovery", WaitForDiskRecovery, [](kit::FlowRecorder& r, bool holds) { r.diskStatus = holds ? 4 : 5; }},
    {"WaitForFullScreenInterface", WaitForFullScreenInterface,
     [](kit::FlowRecorder& r, bool holds) {
         // Static, because the recorder keeps the pointer after this lambda has returned and the
         // loop reads it later.
         static kit::StandaloneObject dialog;
         r.topInputDialog = holds ? &dialog : nullptr;
     }},
    {"WaitForInGameLobbyBusy", WaitForInGameLobby, [](kit::FlowRecorder& r, bool holds) { r.interfaceBusy[0] = holds; }},
    {"WaitForInGameLobbyConnecting", WaitForInGameLobby,
     [](kit::FlowRecorder& r, bool holds) {
         NetworkSessionFlags = NetworkSessionRunning;  // a client's session
         r.connected = !holds;
     }},
    {"WaitForRegionLoad", WaitForRegionLoad, [](kit::FlowRecorder& r, bool holds) { r.interfaceBusy[5] = holds; }},
    {"WaitForInputResume", WaitForInputResume,
     [](kit::FlowRecorder& r, bool holds) {
         r.inputSuspended = true;
         r.modalCount = holds ? kSavedModalCount + 1 : kSavedModalCount;  // at most the saved count resumes
     }},
};

void PrintTo(const LoopCase& c, std::ostream* out) { *out << c.name; }

class Conditions : public ModalLoops, public testing::WithParamInterface<LoopCase> {
protected:
    // A loop given a null datum ends at once, so each row needs some pointer. WaitForInputResume
    // needs the saved modal count to compare with and WaitForLoader gets the loader; for the
    // others the fixture serves as a pointer that is merely not null.
    const void* Datum() {
        if (GetParam().loop == WaitForInputResume) return &kSavedModalCount;
        if (GetParam().loop == WaitForLoader) return &gcBackgroundLoader::GetInstance();
        return this;
    }
};

TEST_P(Conditions, GoOnWhileTheyHoldDrawingOneFramePerPass) {
    const LoopCase& c = GetParam();
    c.arrange(Recorder(), true);
    // Nothing makes the condition fail during the run, so the pump has to end the loop: three
    // passes go through and draw, and the next pump stops it.
    Recorder().pumpPasses = 3;
    HeldDialogRef record(Datum());
    c.loop(record);
    EXPECT_EQ(Frames(), 3);
    EXPECT_EQ(Recorder().Count("drawInterface"), 3);
    EXPECT_EQ(Recorder().Count("updateAllInterfaces 20"), 3);
    EXPECT_EQ(Recorder().calls.back(), "videoClearScreen");
    EXPECT_EQ(Recorder().calls.front(), "inputMarkDevicesPresent");
}

// The condition is tested after a pass has pumped and updated input, session, interfaces and
// sound, but before it draws. A loop whose condition fails from the start therefore still makes
// one full round of updates, presents no frame and clears the screen.
TEST_P(Conditions, EndAtTheirFirstPassOnceTheyFail) {
    const LoopCase& c = GetParam();
    c.arrange(Recorder(), false);
    HeldDialogRef record(Datum());
    c.loop(record);
    EXPECT_EQ(Frames(), 0);
    const std::vector<std::string> expected = {"inputMarkDevicesPresent", "pumpMessages", "inputUpdate 20 active idle",
                                               "updateSession 20",        "updateAllInterfaces 20",
                                               "updateSoundSystem 20 0",  "videoClearScreen"};
    std::vector<std::string> calls = Recorder().calls;
    // The input resume row starts suspended with a modal count of 1, equal to the saved one, so
    // its pass also resumes input. Dropping that call lets one expected list serve every row.
    calls.erase(std::remove(calls.begin(), calls.end(), "inputResume"), calls.end());
    EXPECT_EQ(calls, expected);
}

TEST_P(Conditions, EndAtOnceWithoutADatum) {
    const LoopCase& c = GetParam();
    c.arrange(Recorder(), true);
    // The condition holds here, so the null datum alone must end the loop.
    HeldDialogRef record(nullptr);
    c.loop(record);
    EXPECT_EQ(Frames(), 0);
}

INSTANTIATE_TEST_SUITE_P(gcModalLoops, Conditions, testing::ValuesIn(kLoops), kit::CaseName());

TEST_F(ModalLoops, TheLobbyStopsWaitingOnceTheMapIsToEndOrThisMachineHosts) {
    NetworkSessionFlags = NetworkSessionRunning;
    map = new gcMap();
    map->SetFlags(gcMap::kEndRequested, true);
    // The pump would allow three passes, so a loop that wrongly went on would show up as frames.
    Recorder().pumpPasses = 3;
    HeldDialogRef record(this);
    WaitForInGameLobby(record);
    EXPECT_EQ(Frames(), 0);
    map->SetFlags(gcMap::kEndRequested, false);
    NetworkSessionFlags = NetworkSessionRunning | NetworkSessionHost;
    WaitForInGameLobby(record);
    EXPECT_EQ(Frames(), 0);
}

TEST_F(ModalLoops, AHeldDialogIsUpdatedAndDrawnAlone) {
    Recorder().shownDialog = &shown;
    Recorder().diskStatus = 4;
    Recorder().pumpPasses = 2;
    HeldDialogRef record(Registered());
    // A record built from a handle uses itself as datum, which is not null, so the loops accept it
    // without a separate datum.
    EXPECT_EQ(record.datum, &record);
    EXPECT_EQ(record.dialog, &shown);
    WaitForDiskRecovery(record);
    EXPECT_EQ(Recorder().Count("drawDialogStandalone"), 2);
    EXPECT_EQ(Recorder().Count("updateDialog 20"), 2);
    EXPECT_EQ(Recorder().Count("drawInterface"), 0);
    HideHeldDialog(record);
    // The first call sets the record's dialog to null, so the second finds nothing to hide and the
    // count stays at one.
    HideHeldDialog(record);
    EXPECT_EQ(Recorder().Count("hideDialog"), 1);
    EXPECT_EQ(record.dialog, nullptr);
}

TEST_F(ModalLoops, AHeldDialogWithTheClearFlagIsPresentedTwiceAndClearsTheScreenWhenItGoes) {
    Recorder().shownDialog = &shown;
    {
        // The constructor shows the dialog and the destructor hides it, so the calls checked after
        // the inner scope come from leaving it. With the flag, two whole frames are presented
        // before the constructor returns: showDialog followed by twice five calls.
        HeldDialog held(Registered(), true);
        EXPECT_EQ(held.record.dialog, &shown);
        const std::vector<std::string> frame = {"videoBeginScene", "videoClearFrame", "drawDialogStandalone",
                                                "videoEndScene", "videoPresent"};
        std::vector<std::string> expected = {"showDialog"};
        for (int32_t i = 0; i < 2; ++i) expected.insert(expected.end(), frame.begin(), frame.end());
        EXPECT_EQ(Recorder().calls, expected);
    }
    EXPECT_EQ(Recorder().calls.back(), "videoClearScreen");
    EXPECT_EQ(Recorder().Count("hideDialog"), 1);
    Recorder().calls.clear();
    { HeldDialog quiet(Registered(), false); }
    const std::vector<std::string> quietCalls = {"showDialog", "hideDialog"};
    EXPECT_EQ(Recorder().calls, quietCalls);
}

TEST_F(ModalLoops, AnUnresolvedHandleShowsNoDialog) {
    Recorder().shownDialog = &shown;
    // No object is registered under this handle. The recorder does have a dialog to hand back, so
    // a null dialog shows that the interface was not even asked.
    HeldDialogRef record(cObjectHandle{0x10007});
    EXPECT_EQ(record.dialog, nullptr);
    EXPECT_EQ(Recorder().Count("showDialog"), 0);
}

TEST_F(ModalLoops, InputResumesOnEveryPassWithFewModalDialogs) {
    Recorder().inputSuspended = true;
    // 0 is below the saved count of 1; the table covers the equal case. Resuming also clears the
    // suspended state, so there is one resume and no second.
    Recorder().modalCount = 0;
    Recorder().pumpPasses = 2;
    HeldDialogRef record(&kSavedModalCount);
    WaitForInputResume(record);
    EXPECT_EQ(Recorder().Count("inputResume"), 1);
    EXPECT_FALSE(Recorder().inputSuspended);
}

// ---- the loading routines ----

struct ScreenCase {
    const char* name;
    bool cinematicMode;
    // A null id leaves the choice to the game's own lists and default.
    cGUID given;
    // Goes with the screens by index: a map's position here picks its entry there.
    std::vector<cGUID> maps;
    std::vector<cGUID> screens;
    cGUID defaultScreen;
    cGUID expected;  // (0, 0): no loading screen
};

const cGUID kMap{0x30, 1};
const cGUID kOwn{0x40, 1};
const cGUID kDefault{0x50, 1};
const cGUID kGiven{0x60, 1};

// In TheMapsOwn the map sits at index 1, so screen 1, kOwn, is taken. In CountsDiffer index 0
// would also give kOwn, but one map against two screens makes the lists unusable and the default
// is taken. CinematicMode drops even a given screen.
const ScreenCase kScreens[] = {
    {"Given", false, kGiven, {kMap}, {kOwn}, kDefault, kGiven},
    {"TheMapsOwn", false, {}, {{0x31, 1}, kMap}, {{0x41, 1}, kOwn}, kDefault, kOwn},
    {"OwnIsZero", false, {}, {kMap}, {{}}, kDefault, kDefault},
    {"NotInTheList", false, {}, {{0x31, 1}}, {kOwn}, kDefault, kDefault},
    {"CountsDiffer", false, {}, {kMap}, {kOwn, kOwn}, kDefault, kDefault},
    {"NoDefaultEither", false, {}, {kMap}, {{}}, {}, {}},
    {"CinematicMode", true, kGiven, {kMap}, {kOwn}, kDefault, {}},
};

void PrintTo(const ScreenCase& c, std::ostream* out) { *out << c.name; }

class LoadingScreens : public ModalLoops, public testing::WithParamInterface<ScreenCase> {};

TEST_P(LoadingScreens, ChooseTheScreenTheMapLoadsBehind) {
    const ScreenCase& c = GetParam();
    if (c.cinematicMode) game->gameFlags |= gcGame::kCinematicMode;
    ASSERT_TRUE(game->maps.Resize(static_cast<int32_t>(c.maps.size())));
    for (size_t i = 0; i < c.maps.size(); ++i) game->maps[static_cast<int32_t>(i)] = c.maps[i];
    ASSERT_TRUE(game->mapLoadingScreens.Resize(static_cast<int32_t>(c.screens.size())));
    for (size_t i = 0; i < c.screens.size(); ++i) game->mapLoadingScreens[static_cast<int32_t>(i)] = c.screens[i];
    game->defaultLoadingScreen = c.defaultScreen;
    RequestMapLoad(gcBackgroundLoader::GetInstance(), kMap, c.given);
    std::vector<std::string> expected;
    if (!c.expected.IsNull()) {
        char text[40];
        // The recorder writes an id as both words in eight hex digits each, so kOwn, {0x40, 1},
        // becomes 0000004000000001.
        std::snprintf(text, sizeof text, "loadLoadingScreen %08X%08X", c.expected.word0, c.expected.word1);
        expected.push_back(text);
    }
    // Expected last in every case: the screen has to be requested before the map that loads behind
    // it, and the map is requested even without a screen.
    expected.push_back("findOrLoadMap 0000003000000001");
    EXPECT_EQ(Recorder().Matching({"loadLoadingScreen", "findOrLoadMap"}), expected);
}

INSTANTIATE_TEST_SUITE_P(gcModalLoops, LoadingScreens, testing::ValuesIn(kScreens), kit::CaseName());

TEST_F(ModalLoops, LoadWantedMapTakesTheMapFromTheLoaderAndMarksItLoaded) {
    // A null map id gives null without any request reaching the map lookup.
    EXPECT_EQ(LoadWantedMap({}, {}, 5), nullptr);
    EXPECT_TRUE(Recorder().Matching({"findOrLoadMap"}).empty());
    Recorder().findOrLoadMap = [](const cGUID& id) {
        gcMap* loaded = new gcMap();
        loaded->id = id;
        return loaded;
    };
    gcBackgroundLoader& loader = gcBackgroundLoader::GetInstance();
    // Set to something other than zero so that the reset checked below can be seen.
    loader.stepCounter = 4;
    map = LoadWantedMap(kMap, {}, 0x2B);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->mapFlags & gcMap::kInitialLoad, 0u);
    EXPECT_EQ(map->loadSerial, 0x2Bu);
    // The loader lets go of the map once it is handed over, so the caller owns it; here the
    // fixture deletes it.
    EXPECT_EQ(loader.loadedMap, nullptr);
    EXPECT_EQ(loader.stepCounter, 0);
}

// ---- the game's events while the loader reads ----

// A statement that counts its runs, and those while the loader was busy. Its
// read, and a map job, wait (boundedly) for the main thread's second modal
// frame of the round, so the read surely spans the first.
class LoadProbe final : public gcAction {
public:
    // Atomic because the main thread sets it from the pump while the loader's thread polls it.
    static inline std::atomic<bool> framePassed{false};
    // Static, because the probe that runs need not be the one a test appended: after a game load
    // it is a new object read from the file.
    static inline int runs = 0;
    static inline int runsWhileLoading = 0;

    explicit LoadProbe(cBase* owner = nullptr) : gcAction(owner) {}
    BRZ_DECLARE_CLASS(LoadProbe);
    static void WaitForTheFrame() {
        // Gives up after 5000 sleeps of a millisecond, about five seconds or a little more, so a
        // main thread that never reaches its second frame fails the test instead of hanging it.
        for (int i = 0; i < 5000 && !framePassed.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool Read(cObjectStream& stream, cMemPool* pool) override {
        WaitForTheFrame();
        return gcAction::Read(stream, pool);
    }
    void CopyFrom(const cBase* other) override {
        // A probe has no state of its own beyond the action flags; a source of another type casts
        // to null and is ignored.
        if (const LoadProbe* source = Cast(other)) CopyActionFlags(*source);
    }
    float Evaluate() override {
        ++runs;
        // Asked at the moment of the run, so an event let through too early is counted even if the
        // loader finishes right after.
        if (gcBackgroundLoader::GetInstance().IsBusy()) ++runsWhileLoading;
        return 0.0f;
    }
};

cType* LoadProbe::GetStaticType() {
    static cType* type = cType::Register(nullptr, nullptr, kit::TestTypeId::LoadProbe, gcAction::GetStaticType(),
                                         FactoryOf<LoadProbe>(), nullptr, nullptr, 0);
    return type;
}

class HeldEvents : public ModalLoops {
protected:
    void SetUp() override {
        ModalLoops::SetUp();
        // Registers the class before any load, so that the loader can create a probe when it meets
        // one in the game's file.
        LoadProbe::GetStaticType();
        LoadProbe::framePassed = false;
        LoadProbe::runs = LoadProbe::runsWhileLoading = 0;
        FreshInput();
        // The round's first modal frame sees a pad come; its second lets the read go on.
        Recorder().onPump = [this] {
            // Pumps outside a game or map read don't count, so other waits can't use up the two
            // steps of the round.
            if (!gcBackgroundLoader::GetInstance().ReadsGameOrMap()) return;
            ++roundPumps;
            // A pass pumps before it updates input, so the change set here is seen in the same
            // pass. The second pump clears it again, leaving a single change for the whole round.
            GetInputRecords().gamepads[1].presenceChanged = roundPumps == 1 ? 1 : 0;
            if (roundPumps == 2) LoadProbe::framePassed = true;
        };
    }
    // After the load: one more modal frame, the loader idle.
    void NextFrame() {
        HeldDialogRef idle(&gcBackgroundLoader::GetInstance());
        // With the loader idle the loop ends at its first pass, but that pass still does its
        // updates, which gives a held event its chance to run.
        WaitForLoader(idle);
    }
    int roundPumps = 0;
};

TEST_F(HeldEvents, AControllerChangeSeenWhileTheLoaderReadsTheGameRunsOnceAfterTheRead) {
    kit::TempFolder root;
    const std::string saved = DataFolder();
    ASSERT_TRUE(SetDataFolder(root.Path().c_str()));
    std::filesystem::create_directories(root / "Games");
    game->GetEvent(gcGame::OnControllerChanged).list.Append(new LoadProbe());
    ASSERT_TRUE(game->SaveToFile());
    // The probe now exists only in the saved file, so a run can come only from the game that was
    // read back.
    game->GetEvent(gcGame::OnControllerChanged).list.Clear();
    LoadGameObject(gcBackgroundLoader::GetInstance());
    EXPECT_EQ(gcBackgroundLoader::GetInstance().failed, 0);
    // Fewer than two pumps would mean the read went on through the time limit and not through the
    // frames.
    EXPECT_GE(roundPumps, 2);
    NextFrame();  // the round's last frame may still have held it
    EXPECT_EQ(LoadProbe::runs, 1);
    EXPECT_EQ(LoadProbe::runsWhileLoading, 0);
    // Another pass with the loader idle shows that the held event was used up and does not run
    // again.
    NextFrame();
    EXPECT_EQ(LoadProbe::runs, 1);
    // The data folder is global and the temporary one goes with this test, so the former one is
    // put back.
    static_cast<void>(SetDataFolder(saved.c_str()));
}

TEST_F(HeldEvents, AControllerChangeSeenWhileTheLoaderReadsAMapRunsOnceAfterTheRead) {
    // Unlike the game load, this probe stays in the live game's list; it is the map lookup that is
    // held until the second frame.
    game->GetEvent(gcGame::OnControllerChanged).list.Append(new LoadProbe());
    Recorder().findOrLoadMap = [](const cGUID& id) {
        LoadProbe::WaitForTheFrame();
        gcMap* loaded = new gcMap();  // current from here on, on the loader's thread
        loaded->id = id;
        return loaded;
    };
    map = LoadWantedMap(kMap, {}, 1);
    ASSERT_NE(map, nullptr);
    EXPECT_GE(roundPumps, 2);
    NextFrame();
    EXPECT_EQ(LoadProbe::runs, 1);
    EXPECT_EQ(LoadProbe::runsWhileLoading, 0);
}

TEST_F(ModalLoops, LoadGameObjectLoadsTheScreenThenTheGameAndReleasesTheLoadingPools) {
    HeldLoadingScreen = new kit::StandaloneObject();
    LoadGameObject(gcBackgroundLoader::GetInstance());
    EXPECT_EQ(Recorder().Matching({"loadLoadingScreen"}),
              std::vector<std::string>{"loadLoadingScreen 0000000100000001"});
    EXPECT_EQ(HeldLoadingScreen, nullptr);
    EXPECT_EQ(gcBackgroundLoader::GetInstance().reloadGame, 0);
    // The failure doesn't skip the clean-up: the held loading screen and the reload request are
    // cleared all the same.
    EXPECT_EQ(gcBackgroundLoader::GetInstance().failed, 1);  // this game has no file
}

// ---- the disk error loop ----

TEST_F(ModalLoops, DiskErrorLoopPausesAndResumesAroundABlackWait) {
    Recorder().diskStatus = 4;
    int32_t pumps = 0;
    Recorder().onPump = [&] {
        if (++pumps == 2) Recorder().diskStatus = 5;
        // Called while the outer loop is inside its pump. The inner call has to return at once;
        // otherwise it would pause everything again and pump without end.
        DiskErrorLoop();  // the pump calls its idle callback again: nothing nests
    };
    DiskErrorLoop();
    // The disk recovers during the second pump, hence two pairs of pump and yield. The resumes
    // mirror the pauses in reverse: input, then movie, then sounds.
    const std::vector<std::string> expected = {
        "pauseAllSounds", "pauseMovie",    "updateSoundSystem 0 0", "updateSoundSystem 0 0", "inputSuspend",
        "videoClearScreen", "pumpMessages", "yieldThread",         "pumpMessages",          "yieldThread", "inputResume",
        "resumeMovie",    "resumeAllSounds"};
    EXPECT_EQ(Recorder().calls, expected);
}

TEST_F(ModalLoops, TheRealCallsPauseThePlayingMovie) {
    // Compared with the value found here, so the test doesn't depend on the count being zero at
    // the start.
    const int32_t before = MoviePauseCount;
    RealEngineCalls().pauseMovie();
    EXPECT_EQ(MoviePauseCount, before + 1);
    RealEngineCalls().resumeMovie();
    EXPECT_EQ(MoviePauseCount, before);
}

TEST_F(ModalLoops, AQuitEndsTheBlackWaitOfADiskThatNeverRecovers) {
    Recorder().diskStatus = 4;
    Recorder().pumpPasses = 3;
    DiskErrorLoop();
    // Three passes and then the pump that reports the quit. The resumes still follow, so a quit
    // doesn't leave the sounds paused.
    EXPECT_EQ(Recorder().Count("pumpMessages"), 4);
    EXPECT_EQ(Recorder().calls.back(), "resumeAllSounds");
}

TEST_F(ModalLoops, TheGamesDiskErrorDialogIsShownUntilReadsWork) {
    game->diskErrorDialog = Registered();
    Recorder().shownDialog = &shown;
    Recorder().diskStatus = 4;
    Recorder().onPump = [&] {
        // The pump runs before a pass draws: once two frames are out, the third pump lets reads
        // work and that pass ends without drawing, which gives exactly two draws.
        if (Recorder().Count("videoPresent") == 2) Recorder().diskStatus = 5;
    };
    DiskErrorLoop();
    EXPECT_EQ(Recorder().Count("drawDialogStandalone"), 2);
    EXPECT_EQ(Recorder().Count("hideDialog"), 1);
    EXPECT_EQ(Recorder().Count("videoClearScreen"), 1);  // the loop's own, after it
    EXPECT_EQ(Recorder().calls.back(), "resumeAllSounds");
}

}  // namespace
