/*
 * Exercises the global array of five viewports: how layouts place them, how a frame draws them,
 * how updates, cursors and state syncing pass through them, and how the data layer looks them up.
 * The tests act through free functions such as DrawFrame and SyncGameState and then read back
 * three records: the scene walks, the lines of the recorded video device and the calls made to the
 * camera interfaces. These records grow with each action, so a test clears the ones it reads
 * beforehand. In the interface calls, -1 is the full-screen interface and 0 to 4 are the
 * viewports.
 */
#include "game/flow/gcViewport.h"

#include "cCore/cBitStream.h"
#include "engine/audio_input/eInputState.h"
#include "engine/geometry/eLensFlare.h"
#include "engine/geometry/eStaticLight.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eRenderTarget.h"
#include "engine/video/eScene.h"
#include "game/data/gcDataServices.h"
#include "game/flow/gcDataServiceEntries.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcServices.h"
#include "game/flow/gcSyncContext.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/game/flow/CameraTestKit.h"
#include "tests/kit/kitSprites.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the scene walk of each viewport shows the camera effects: the queue's
// current viewport and its camera count when the walk ends.
std::vector<std::string> walks;
// Gives one entry per walk. "1 2 320,0" is viewport 1 with two cameras in the queue, its own
// included, and its upper left corner at 320,0.
void RecordWalk(eCamera* camera, uint32_t, const cFrustum&, eRenderQueue* queue) {
    walks.push_back(std::to_string(queue->currentViewport) + " " + std::to_string(queue->cameraCount) + " " +
                    std::to_string(camera->viewport[0]) + "," + std::to_string(camera->viewport[1]));
}

// Video starts before the camera fixture and ends after it, and the map lives inside both. The
// class has the same name as the global array and hides it within the tests, which is why they
// write ::Viewports.
class Viewports : public CameraTest {
protected:
    void SetUp() override {
        video.SetUp();
        video.StartWindowed(640, 480);
        CameraTest::SetUp();
        // The list lives outside the fixture, so entries of an earlier test would otherwise
        // remain.
        walks.clear();
        SetCameraEffectsSubmit(RecordWalk);
        map = new gcMap();
    }
    void TearDown() override {
        delete map;
        SetCameraEffectsSubmit(nullptr);
        // Some tests turn a network session on in this global, and it would change shadows and
        // state syncing in the tests after them.
        NetworkSessionFlags = 0;
        CameraTest::TearDown();
        video.TearDown();
    }
    // The device calls of one frame, without their results.
    std::vector<std::string> DrawnCalls() {
        std::vector<std::string> out;
        for (const std::string& line : videokit::Recording()->Lines()) {
            // Cuts a line at its result. A line without " = " is kept whole, because find then
            // returns npos and substr takes everything.
            const std::string call = line.substr(0, line.find(" = "));
            // Matches only at the start of the call, so a kept word further along in a line does
            // not count.
            for (const char* kept : {"BeginScene", "EndScene", "Clear", "SetViewport"})
                if (call.rfind(kept, 0) == 0) out.push_back(call);
        }
        return out;
    }
    // Left, top, width and height, in that order.
    static std::string Rect(const eCamera& camera) {
        return std::to_string(camera.viewport[0]) + " " + std::to_string(camera.viewport[1]) + " " +
               std::to_string(camera.viewport[2]) + " " + std::to_string(camera.viewport[3]);
    }

    VideoHarness video;
    gcMap* map = nullptr;
};

TEST_F(Viewports, InitialisingTwiceKeepsOneArrayWhichResetsToOneFullScreenViewport) {
    gcViewport* first = ::Viewports;
    ::Viewports[2].active = 1;
    ASSERT_TRUE(InitViewports());
    EXPECT_EQ(::Viewports, first);
    char name[32] = {};
    ::Viewports[2].GetDisplayName(name);
    // The shown name counts from 1 while the index counts from 0, so index 2 is "Viewport3".
    EXPECT_STREQ(name, "Viewport3");
    EXPECT_EQ(::Viewports[4].GetIndex(), 4);
    EXPECT_EQ(::Viewports[0].active, 1);
    EXPECT_EQ(Rect(::Viewports[0].cameraState.camera), "0 0 640 480");
    for (int32_t i = 1; i < kViewportCount; ++i) EXPECT_EQ(::Viewports[i].active, 0) << i;
    for (int32_t i = 0; i < kViewportCount; ++i) EXPECT_EQ(::Viewports[i].drawWorld, 1) << i;
    EXPECT_EQ(SingleViewport, 1);
    // 4 is the last valid index; the lookup gives null on both sides of the range instead of
    // reading past the array.
    EXPECT_EQ(GetViewportCameraState(5), nullptr);
    EXPECT_EQ(GetViewportCameraState(-1), nullptr);
    // Each viewport's interface names it as its owner.
    EXPECT_EQ(Cameras().InterfaceOf(&::Viewports[3])->ownerObject, &::Viewports[3]);
}

TEST_F(Viewports, LayoutsPlaceTheFourViewportsAndSwitchShadows) {
    struct Case {
        int32_t layout;
        std::vector<std::string> rects;  // of the active viewports
        uint8_t single;
        bool shadows;
    };
    // Layout 4 gives the first viewport two thirds of the width, 640 * 2 / 3 rounded to 427, and
    // stacks three of 480 / 3 = 160 lines in the remaining 213. Layout 7 activates none of the
    // four, yet it counts as single and keeps shadows.
    const Case cases[] = {
        {0, {"0 0 640 480"}, 1, true},
        {1, {"0 0 640 240", "0 240 640 240"}, 0, false},
        {2, {"0 0 320 480", "320 0 320 480"}, 0, false},
        {3, {"0 0 320 240", "320 0 320 240", "0 240 320 240", "320 240 320 240"}, 0, false},
        {4, {"0 0 427 480", "427 0 213 160", "427 160 213 160", "427 320 213 160"}, 0, false},
        {7, {}, 1, true},
    };
    for (const Case& c : cases) {
        // The result is the same answer that SingleViewport holds afterwards.
        EXPECT_EQ(SetViewportLayout(c.layout), c.single != 0) << c.layout;
        std::vector<std::string> rects;
        // Layouts place only the first four; the fifth takes its size from a render target.
        for (int32_t i = 0; i < 4; ++i)
            if (::Viewports[i].active != 0) rects.push_back(Rect(::Viewports[i].cameraState.camera));
        EXPECT_EQ(rects, c.rects) << c.layout;
        EXPECT_EQ(SingleViewport, c.single) << c.layout;
        EXPECT_EQ((RenderFeatureMask & 0x8) != 0, c.shadows) << c.layout;
        EXPECT_EQ(CurrentViewportLayout, c.layout);
    }
    NetworkSessionFlags = NetworkSessionRunning;
    // The same layout 0 that had shadows in the table loses them while a network session runs.
    SetViewportLayout(0);
    EXPECT_EQ(RenderFeatureMask & 0x8, 0u);
    // A back buffer without area gives empty rectangles.
    GetVideoDeviceState().screenWidth = 0;
    GetVideoDeviceState().screenHeight = 0;
    SetViewportLayout(3);
    EXPECT_EQ(Rect(::Viewports[3].cameraState.camera), "0 0 0 0");
}

TEST_F(Viewports, AFrameWalksEachViewportThenClearsFlushesAndDrawsTheInterfaces) {
    SetViewportLayout(3);
    videokit::Recording()->ClearLines();
    Cameras().calls.clear();
    DrawFrame(map);
    // The camera count rises by one with each walk, so all four cameras gather in one queue during
    // the frame.
    EXPECT_EQ(walks, (std::vector<std::string>{"0 1 0,0", "1 2 320,0", "2 3 0,240", "3 4 320,240"}));
    const std::vector<std::string> calls = DrawnCalls();
    // Stops here if too few calls came, because the checks below index the list directly.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0], "BeginScene()");
    EXPECT_EQ(calls[1], "SetViewport(0, 0, 640, 480, 0, 1)");
    EXPECT_EQ(calls[2], "Clear(0, null, TARGET|ZBUFFER|STENCIL, 0x00000000, 1, 0)");
    EXPECT_EQ(calls.back(), "EndScene()");
    // Each viewport interface draws in its own rectangle, and the full-screen one comes last, over
    // all of them.
    EXPECT_EQ(Cameras().Matching({"draw"}), (std::vector<std::string>{"draw 0 0 0 320 240", "draw 1 320 0 320 240",
                                                                       "draw 2 0 240 320 240", "draw 3 320 240 320 240",
                                                                       "draw -1 0 0 640 480"}));
    // No fog may stay set on the device state once the frame is done.
    EXPECT_EQ(GetVideoDeviceState().currentFog, nullptr);
}

// The map's sun glare is a sun light whose linked object is the flare.
TEST_F(Viewports, EachDrawnViewportDrawsTheMapsSunGlare) {
    kit::SpriteFixture sprite;
    eLensFlare flare;
    auto* element = new eLensFlareSprite;
    element->sprite = sprite.sprite->GetHandle();
    ASSERT_TRUE(flare.sprites.Resize(1));
    flare.sprites.SetElement(0, element);
    // Flare and sun are found through handles, so each is registered before its handle is passed
    // on.
    ASSERT_TRUE(flare.RegisterHandle());
    eStaticSunLight sun;
    sun.heading = 180.0f;  // straight ahead of a camera looking along +y
    sun.linkedObject = flare.GetHandle();
    ASSERT_TRUE(sun.RegisterHandle());
    map->sunGlare = sun.GetHandle();
    SetViewportLayout(3);
    // The identity transform makes all cameras look along +y, straight at the sun, so each of the
    // four active viewports draws the flare once at full opacity.
    for (int32_t i = 0; i < kViewportCount; ++i) ::Viewports[i].cameraState.camera.SetViewTransform(TransformIdentity(), true);
    DrawFrame(map);
    ASSERT_EQ(sprite.material->draws.size(), 4u);
    for (const auto& draw : sprite.material->draws) EXPECT_FLOAT_EQ(draw.opacity, 1.0f);

    sprite.material->draws.clear();
    sun.linkedObject = cObjectHandle{};  // no flare: nothing
    DrawFrame(map);
    EXPECT_TRUE(sprite.material->draws.empty());
    map->sunGlare = flare.GetHandle();  // a reference of another class: nothing
    DrawFrame(map);
    EXPECT_TRUE(sprite.material->draws.empty());
    // The map lives until TearDown, while sun and flare end with this test, so the reference is
    // dropped first.
    map->sunGlare = cObjectHandle{};
}

TEST_F(Viewports, TheSkipBitSkipsOneFrameAndTheWorldFlagOnlyTheWalk) {
    // The frame that finds this bit makes no scene, clear or viewport call and clears the bit
    // itself, so the next frame draws again without help.
    map->mapFlags |= gcMap::kSkipNextDraw;
    videokit::Recording()->ClearLines();
    DrawFrame(map);
    EXPECT_TRUE(DrawnCalls().empty());
    EXPECT_EQ(map->mapFlags & gcMap::kSkipNextDraw, 0u);
    DrawFrame(map);
    // One walk after two frames: the skipped frame added none.
    EXPECT_EQ(walks.size(), 1u);
    ::Viewports[0].drawWorld = 0;
    walks.clear();
    Cameras().calls.clear();
    DrawFrame(map);
    EXPECT_TRUE(walks.empty());
    // With the world switched off the walk is gone, but the viewport's interface is still drawn
    // over its whole rectangle.
    EXPECT_EQ(Cameras().Count("draw 0 0 0 640 480"), 1);
}

TEST_F(Viewports, WithoutActiveViewportsTheFrameStillClearsAndDrawsTheFullScreen) {
    SetViewportLayout(7);
    videokit::Recording()->ClearLines();
    Cameras().calls.clear();
    DrawFrame(map);
    EXPECT_TRUE(walks.empty());
    // The clear belongs to the frame and not to a viewport, so it happens once even when none is
    // active.
    EXPECT_EQ(videokit::Recording()->Lines("Clear").size(), 1u);
    EXPECT_EQ(Cameras().Matching({"draw"}), (std::vector<std::string>{"draw -1 0 0 640 480"}));
}

TEST_F(Viewports, TheFifthViewportClearsItsTargetOnceByItsAlphaAndTakesItsSize) {
    for (bool alpha : {false, true}) {
        eRenderTarget target;
        target.width = 64;
        target.height = 32;
        target.alpha = alpha;
        ASSERT_TRUE(target.RegisterHandle());
        target.CreateDeviceTexture();
        gcViewport& fifth = ::Viewports[4];
        fifth.active = 1;
        fifth.cameraState.camera.renderTarget = target.GetHandle();
        videokit::Recording()->ClearLines();
        DrawFrame(map);
        const std::vector<std::string> clears = videokit::Recording()->Lines("Clear");
        // The first clear is that of the frame and the second that of the target. A target with
        // alpha is cleared to fully transparent, one without to opaque black.
        ASSERT_EQ(clears.size(), 2u);
        EXPECT_NE(clears[1].find(alpha ? "0x00000000" : "0xFF000000"), std::string::npos) << clears[1];
        EXPECT_EQ(Rect(fifth.cameraState.camera), "0 0 64 32");
        // The target is local to this round of the loop, so the camera must let go of it before it
        // is destroyed.
        fifth.cameraState.camera.renderTarget = {};
    }
    // A target without size leaves the rectangle.
    eRenderTarget empty;
    ASSERT_TRUE(empty.RegisterHandle());
    ::Viewports[4].cameraState.camera.renderTarget = empty.GetHandle();
    DrawFrame(map);
    // The width and height of this target are 0, so the camera keeps the 64 by 32 it took from the
    // last one.
    EXPECT_EQ(Rect(::Viewports[4].cameraState.camera), "0 0 64 32");
    ::Viewports[4].cameraState.camera.renderTarget = {};
}

TEST_F(Viewports, UpdatesRunTheActiveViewportsThenTheFullScreenUnlessTheFreeCameraFlies) {
    SetViewportLayout(1);
    Cameras().calls.clear();
    UpdateViewports(20);
    // Active viewports come first in index order, each with the elapsed 20, then the full screen.
    EXPECT_EQ(Cameras().Matching({"update"}), (std::vector<std::string>{"update 0 20", "update 1 20", "update -1 20"}));
    ::Viewports[0].cameraState.freeCamera = 1;
    Cameras().calls.clear();
    UpdateViewports(20);
    // A free camera on one viewport is enough to hold back the update of the full-screen
    // interface.
    EXPECT_EQ(Cameras().Matching({"update -1"}).size(), 0u);
}

TEST_F(Viewports, TheCursorHideCountMovesTowardsTheCursorDialogs) {
    struct Case {
        bool dialog;
        uint32_t flags;
        int32_t before, after;
    };
    // Each call moves the count by one step at most. Without a dialog it heads for 1, so 3 gives 2
    // and 0 gives 1. With one it heads for 0, so 1 gives 0 and -2 gives -1. A dialog with bit 18
    // set counts as none, so 0 goes to 1.
    const Case cases[] = {
        {false, 0, 3, 2}, {false, 0, 0, 1}, {true, 0, 1, 0}, {true, 0, -2, -1}, {true, 1u << 18, 0, 1},
    };
    for (const Case& c : cases) {
        kit::CameraInterface* viewportInterface = Cameras().InterfaceOf(&::Viewports[2]);
        viewportInterface->hasTopDialog = c.dialog;
        viewportInterface->topDialogFlags = c.flags;
        GetInputRecords().mouse.captureCount = c.before;
        DrawCursors();
        EXPECT_EQ(GetInputRecords().mouse.captureCount, c.after) << c.before << " " << c.dialog;
    }
    GetInputRecords().mouse.captureCount = 0;
}

TEST_F(Viewports, TheGameStateMovesInItsOrderWithScriptsHeldAndNeverOnAClient) {
    std::vector<uint8_t> buffer(1 << 16);
    cBitStream stream;
    stream.Init(buffer.data(), int32_t(buffer.size()), false);
    gcSyncContext writing(gcSyncContext::kFullWrite);
    writing.writer = &stream;
    const int32_t scripts = ScriptEnableCount;
    Cameras().calls.clear();
    SyncGameState(game, writing);
    // Scripts are held by lowering the enable count by one during the save; the next check shows
    // that the count is put back.
    EXPECT_EQ(Cameras().scriptsAtSave, scripts - 1);  // held while the state moves
    EXPECT_EQ(ScriptEnableCount, scripts);
    // The order is part of the stream format: all interfaces save first, then all write their
    // bits, full screen before the viewports each time, and the cinematics follow.
    EXPECT_EQ(Cameras().Matching({"saveState", "writeStateBits", "readStateBits",
                                  "syncCinematicInstances", "hideDialog"}),
              (std::vector<std::string>{"saveState -1", "saveState 0", "saveState 1", "saveState 2", "saveState 3",
                                        "saveState 4", "writeStateBits -1", "writeStateBits 0",
                                        "writeStateBits 1", "writeStateBits 2", "writeStateBits 3",
                                        "writeStateBits 4", "syncCinematicInstances"}));
    // Initialising the stream again over the same buffer goes back to its start, so the reading
    // context sees what was just written.
    stream.Init(buffer.data(), int32_t(buffer.size()), false);
    gcSyncContext reading(gcSyncContext::kFullRead);
    reading.reader = &stream;
    game->stateRestoredDialog = cObjectHandle{0x10005};
    Cameras().calls.clear();
    SyncGameState(game, reading);
    const std::vector<std::string> read = Cameras().Matching({"readStateBits", "hideDialog"});
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read.front(), "readStateBits -1");
    // 65541 is 0x10005 in decimal, the dialog set above. It is hidden on the full-screen interface
    // only after the state has been read.
    EXPECT_EQ(read.back(), "hideDialog -1 65541");
    // On a client the function must do nothing at all, so not even a read is recorded.
    NetworkSessionFlags = NetworkSessionRunning | NetworkSessionClient;
    Cameras().calls.clear();
    SyncGameState(game, reading);
    EXPECT_TRUE(Cameras().calls.empty());
}

TEST_F(Viewports, EveryCameraTakesTheMapsSceneAndEveryInterfaceClearsItsReferences) {
    ::Viewports[0].sceneObject = map;
    SetViewportScenes(map->scene);
    for (int32_t i = 0; i < kViewportCount; ++i) EXPECT_EQ(State(i).camera.scene, map->scene) << i;
    // Taking a new scene also drops the object that the viewport pointed to.
    EXPECT_EQ(::Viewports[0].sceneObject, nullptr);
    Cameras().calls.clear();
    ClearViewportReferences(nullptr);  // no pool: the scene stays
    for (int32_t i = 0; i < kViewportCount; ++i) EXPECT_EQ(State(i).camera.scene, map->scene) << i;
    EXPECT_EQ(Cameras().Matching({"clearReferences"}),
              (std::vector<std::string>{"clearReferences -1", "clearReferences 0", "clearReferences 1",
                                        "clearReferences 2", "clearReferences 3", "clearReferences 4"}));
}

TEST_F(Viewports, TheDataLayerNamesCameraStatesByViewportsOneToFive) {
    // The data layer counts viewports from 1, so 1 to 5 stand for index 0 to 4, and 0 and 6 lie
    // outside.
    InstallFlowDataServices();
    EXPECT_EQ(gcFlowServices::ViewportCameraState(1), &::Viewports[0]);
    EXPECT_EQ(gcFlowServices::ViewportCameraState(5), &::Viewports[4]);
    for (int32_t outside : {0, 6, -1}) EXPECT_EQ(gcFlowServices::ViewportCameraState(outside), nullptr) << outside;
    EXPECT_EQ(gcFlowServices::StateCamera(&::Viewports[2]), &State(2).camera);
    // The map is a valid object of another class; the lookup checks the class and gives null.
    EXPECT_EQ(gcFlowServices::StateCamera(map), nullptr);
    kit::CameraEntity owner;
    State(3).ownerEntity = owner.GetHandle();
    EXPECT_EQ(gcFlowServices::CameraStateForEntity(&owner), &::Viewports[3]);
    EXPECT_EQ(gcFlowServices::UpdatingCameraState(), nullptr);
    // While a state updates, its frame event's scripts find it.
    kit::CameraEntity target;
    // UpdateModes needs a mode to run. Its frame event calls the hook below, the one moment when
    // an updating state can be seen.
    State(1).PushMode(gcCameraMode::kFixed, 0, target.GetHandle());
    const cBase* found = nullptr;
    Cameras().onEvent = [&found] { found = gcFlowServices::UpdatingCameraState(); };
    State(1).UpdateModes(20);
    EXPECT_EQ(found, &::Viewports[1]);
    // Empty services replace the installed ones, so later tests do not call into this setup.
    InstallFlowServices(gcFlowServices{});
}

TEST_F(Viewports, TheCamerasAreWrittenOnBitZeroAndReadOnBitOne) {
    std::vector<uint8_t> buffer(1 << 16);
    cBitStream stream;
    stream.Init(buffer.data(), int32_t(buffer.size()), false);
    // Both streams are bound but neither mode bit is set, which shows that the bits decide and not
    // the presence of a stream.
    gcSyncContext neither(0);
    neither.writer = neither.reader = &stream;
    Cameras().calls.clear();
    SyncViewportCameras(neither);
    EXPECT_TRUE(Cameras().calls.empty());
    gcSyncContext writing(gcSyncContext::kWrites);
    writing.writer = &stream;
    State(1).castMask = 5;
    SyncViewportCameras(writing);
    // Changed after writing, so that the 5 found later can only have come from the stream.
    State(1).castMask = -1;
    stream.Init(buffer.data(), int32_t(buffer.size()), false);
    gcSyncContext reading(gcSyncContext::kReads);
    reading.reader = &stream;
    SyncViewportCameras(reading);
    EXPECT_EQ(State(1).castMask, 5);
    EXPECT_EQ(Cameras().Count("readStateBits -1"), 1);
    // A stream cut short, at the first camera or inside the third, leaves
    // every camera as it was, with one line.
    for (int32_t i = 0; i < kViewportCount; ++i) State(i).castMask = 20 + i;
    stream.Init(buffer.data(), int32_t(buffer.size()), false);
    // Writes the masks 20 to 24. The loop then sets 10 to 14 before each cut read, so a value in
    // the twenties would reveal a camera that was overwritten.
    SyncViewportCameras(writing);
    const int32_t bitsPerCamera = stream.position / kViewportCount;  // equal states but their masks
    // 3 bytes end inside the first camera, and two and a half cameras' worth of bits inside the
    // third. The number in the message counts from 1.
    for (const auto& [bytes, camera] : {std::pair{3, 1}, std::pair{(bitsPerCamera * 5 / 2) / 8, 3}}) {
        for (int32_t i = 0; i < kViewportCount; ++i) State(i).castMask = 10 + i;
        stream.Init(buffer.data(), bytes, false);
        std::vector<std::string> lines;
        SetFlowLogSink([&lines](const std::string& line) { lines.push_back(line); });
        SyncViewportCameras(reading);
        // The sink writes to a list local to this round, so it has to be removed before the list
        // goes away.
        SetFlowLogSink(nullptr);
        // In the second round two cameras were still complete in the stream, yet they keep their
        // masks as well: a read takes over all the cameras or none.
        for (int32_t i = 0; i < kViewportCount; ++i) EXPECT_EQ(State(i).castMask, 10 + i) << camera << " " << i;
        EXPECT_EQ(lines, (std::vector<std::string>{"viewport cameras: the stream ended at camera " +
                                                   std::to_string(camera) + "; every camera is kept"}));
    }
}

}  // namespace
