// The controller and seat statement and the viewport configuration statement.
#include "game/flow/gcPlayerStatements.h"
#include "game/flow/gcViewportConfigStatement.h"

#include "engine/audio_input/eInput.h"
#include "engine/video/eRenderTarget.h"
#include "game/flow/gcViewport.h"
#include "tests/game/flow/CameraStatementsTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

class PlayerStatements : public CameraStatements {
protected:
    void SetUp() override {
        video.SetUp();
        video.StartWindowed(640, 480);
        CameraStatements::SetUp();
        input = &FreshInput();
        for (int32_t i = 0; i < kPlayerCount; ++i) {
            SeatControllers[i] = -1;
            SeatJoinValues[i] = 0.0f;
        }
        PrimaryController = -1;
        NetworkSessionFlags = 0;
    }
    void TearDown() override {
        for (int32_t i = 0; i < kPlayerCount; ++i) {
            SeatControllers[i] = -1;
            SeatJoinValues[i] = 0.0f;
        }
        PrimaryController = -1;
        *input = eInputRecords{};
        CameraStatements::TearDown();
        video.TearDown();
    }
    // NaN leaves an argument empty.
    gcDoPlayerAssignController* Controller(int32_t operation, float first = kNone, float second = kNone) {
        return kit::AssignController(script, operation, Optional(first), Optional(second));
    }
    gcDoViewportSetConfig* Config(int32_t operation, float viewport = kNone, int32_t layout = 0) {
        return kit::ViewportSetConfig(script, operation, layout, Optional(viewport));
    }
    // Players 0 to 7 and seats as "controller/seat" pairs.
    static std::string Seats() {
        std::string out;
        for (int32_t i = 0; i < kPlayerCount; ++i)
            out += std::to_string(GetPlayer(i).controller) + "/" + std::to_string(SeatControllers[i]) + " ";
        return out;
    }

    VideoHarness video;
    eInputRecords* input = nullptr;
};

TEST_F(PlayerStatements, RoundTripCopyTextAndOtherVersions) {
    auto* join = Controller(gcDoPlayerAssignController::kSetJoinValue, 2.0f, 0.5f);
    auto* assign = Controller(gcDoPlayerAssignController::kAssignController, 1.0f);
    auto* layout = Config(gcDoViewportSetConfig::kSetLayout, kNone, 3);
    auto* show = Config(gcDoViewportSetConfig::kShowScene, 2.0f);
    eRenderTarget target;
    ASSERT_TRUE(target.RegisterHandle());
    auto* render = Config(gcDoViewportSetConfig::kSetRenderTarget);
    render->renderTarget = target.GetHandle();
    for (cBase* node : std::vector<cBase*>{join, assign, layout, show}) {
        SCOPED_TRACE(node->GetType()->name);
        EXPECT_TRUE(kit::RoundTrip(*node));
        EXPECT_TRUE(kit::ReadsAndCopiesEqual(*node));
    }
    char name[256] = "";
    target.GetDisplayName(name);
    const struct {
        gcAction* node;
        std::string text;
    } texts[] = {{join, "???( 2.000, 0.500 )"},
                 {assign, "???( 1.000, 0 )"},
                 {Controller(gcDoPlayerAssignController::kJoinNextPlayer, 1.0f), "???( )"},
                 {layout, "???( ??? )"},
                 {Config(gcDoViewportSetConfig::kLeaveFullScreenView), "???( ??? )"},
                 {render, "???( " + std::string(name) + " )"},
                 {show, "???( 2.000 )"},
                 {Config(gcDoViewportSetConfig::kSetPerspective), "???( 0 )"},
                 {Config(8, 1.0f), "???(  )"}};
    for (const auto& t : texts) EXPECT_EQ(kit::Text(*t.node), t.text);
    for (uint32_t version : {4u, 6u}) {
        bool ok = true;
        auto read = ReadAsVersion(*join, version, &ok);
        EXPECT_FALSE(ok) << version;
        EXPECT_EQ(read->operation, gcDoPlayerAssignController::kAssignPrimaryController) << version;
    }
    bool ok = true;
    EXPECT_EQ(ReadAsVersion(*layout, 2, &ok)->layout, 0);
    EXPECT_FALSE(ok);
}

// What a visit with no mask reports, in order.
std::vector<cBase*> Visited(cBase& node) {
    std::vector<cBase*> seen;
    node.VisitReferences(0, nullptr, [](cBase*, cBase* object, void* list) {
        static_cast<std::vector<cBase*>*>(list)->push_back(object);
    }, &seen, nullptr);
    return seen;
}

TEST_F(PlayerStatements, TheControllerStatementVisitsOnlyItselfTheViewportsItsIndexToo) {
    auto* assign = Controller(gcDoPlayerAssignController::kAssignController, 1.0f, 2.0f);
    EXPECT_EQ(Visited(*assign), std::vector<cBase*>{assign});
    auto* show = Config(gcDoViewportSetConfig::kShowScene, 2.0f);
    EXPECT_EQ(Visited(*show), (std::vector<cBase*>{show, show->viewport.Get()}));
}

TEST_F(PlayerStatements, ControllerOperationsFindDevicesJoinAndRelease) {
    // Pad 1 presses join (control 30).
    input->gamepads[1].controls[30].pressed = 1;
    EXPECT_EQ(Controller(gcDoPlayerAssignController::kFindActiveDevice)->Evaluate(), 1.0f);
    EXPECT_EQ(PrimaryController, -1) << "finding assigns nothing";
    EXPECT_EQ(Controller(gcDoPlayerAssignController::kAssignPrimaryController)->Evaluate(), 1.0f);
    EXPECT_EQ(PrimaryController, 1);
    EXPECT_EQ(Controller(gcDoPlayerAssignController::kSetJoinValue, 0.0f, 0.75f)->Evaluate(), 1.0f);
    EXPECT_EQ(Controller(gcDoPlayerAssignController::kJoinNextPlayer)->Evaluate(), 0.0f) << "seat 0";
    EXPECT_EQ(GetPlayer(0).controller, 1);
    EXPECT_EQ(GetPlayer(0).joinValue, 0.75f);
    // The pad already sits: -1 and nothing changes.
    const std::string seated = Seats();
    EXPECT_EQ(Controller(gcDoPlayerAssignController::kJoinNextPlayer)->Evaluate(), -1.0f);
    EXPECT_EQ(Seats(), seated);

    // Player 3 takes pad 2 by number; seat 3 with it.
    EXPECT_EQ(Controller(gcDoPlayerAssignController::kAssignController, 3.0f, 2.0f)->Evaluate(), 1.0f);
    EXPECT_EQ(GetPlayer(3).controller, 2);
    EXPECT_EQ(SeatControllers[3], 2);
    EXPECT_EQ(Controller(gcDoPlayerAssignController::kSetJoinValue, 3.0f, 0.5f)->Evaluate(), 1.0f);
    // Resetting the secondary controllers keeps seat 0, its value and the primary.
    EXPECT_EQ(Controller(gcDoPlayerAssignController::kResetSecondaryControllers)->Evaluate(), 1.0f);
    EXPECT_EQ(Seats(), "-1/1 -1/-1 -1/-1 -1/-1 -1/-1 -1/-1 -1/-1 -1/-1 ");
    EXPECT_EQ(SeatJoinValues[0], 0.75f);
    EXPECT_EQ(SeatJoinValues[3], 0.0f);
    EXPECT_EQ(PrimaryController, 1);
    EXPECT_EQ(Controller(gcDoPlayerAssignController::kResetAllControllers)->Evaluate(), 1.0f);
    EXPECT_EQ(Seats(), "-1/-1 -1/-1 -1/-1 -1/-1 -1/-1 -1/-1 -1/-1 -1/-1 ");
    EXPECT_EQ(SeatJoinValues[0], 0.0f);
    EXPECT_EQ(PrimaryController, -1);
    EXPECT_EQ(Controller(7)->Evaluate(), 1.0f) << "past the table";

    // With input switched off no device is found.
    GetInputGlobals().enabled = 0;
    for (int32_t operation : {gcDoPlayerAssignController::kAssignPrimaryController,
                              gcDoPlayerAssignController::kJoinNextPlayer,
                              gcDoPlayerAssignController::kFindActiveDevice})
        EXPECT_EQ(Controller(operation)->Evaluate(), -1.0f) << operation;
    EXPECT_EQ(Seats(), "-1/-1 -1/-1 -1/-1 -1/-1 -1/-1 -1/-1 -1/-1 -1/-1 ");
    GetInputGlobals().enabled = 1;
}

TEST_F(PlayerStatements, SeatsPlayersAndDevicesOutsideTheirRangesChangeNothing) {
    const std::string before = Seats();
    const struct {
        float player, device;
    } assigns[] = {{-1.0f, 1.0f}, {8.0f, 1.0f}, {kNone, 1.0f}, {2.0f, 9.0f}, {2.0f, 4.0f}, {2.0f, -2.0f}};
    for (const auto& a : assigns) {
        auto* statement = Controller(gcDoPlayerAssignController::kAssignController, 0.0f, 0.0f);
        statement->first.SetChild(script.Number(a.player));
        statement->second.SetChild(script.Number(a.device));
        EXPECT_EQ(statement->Evaluate(), 1.0f) << a.player << " " << a.device;
        EXPECT_EQ(Seats(), before) << a.player << " " << a.device;
    }
    for (float seat : {8.0f, -1.0f, kNone}) {
        auto* statement = Controller(gcDoPlayerAssignController::kSetJoinValue, 0.0f, 5.0f);
        statement->first.SetChild(script.Number(seat));
        EXPECT_EQ(statement->Evaluate(), 1.0f) << seat;
    }
    for (float value : SeatJoinValues) EXPECT_EQ(value, 0.0f);
    // Device -1 releases the player.
    EXPECT_EQ(Controller(gcDoPlayerAssignController::kAssignController, 2.0f, 3.0f)->Evaluate(), 1.0f);
    EXPECT_EQ(Controller(gcDoPlayerAssignController::kAssignController, 2.0f, -1.0f)->Evaluate(), 1.0f);
    EXPECT_EQ(Seats(), before);
}

TEST_F(PlayerStatements, FullScreenViewSavesAndRestoresTheLayout) {
    EXPECT_EQ(Config(gcDoViewportSetConfig::kSetLayout, kNone, 3)->Evaluate(), 1.0f);
    EXPECT_EQ(CurrentViewportLayout, 3);
    EXPECT_EQ(SingleViewport, 0);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(::Viewports[i].active, 1) << i;
    Cameras().calls.clear();
    EXPECT_EQ(Config(gcDoViewportSetConfig::kEnterFullScreenView)->Evaluate(), 1.0f);
    EXPECT_EQ(CurrentViewportLayout, 0);
    EXPECT_EQ(SingleViewport, 1);
    EXPECT_EQ(::Viewports[1].active, 0);
    EXPECT_EQ(Cameras().Matching({"resetFades"}), std::vector<std::string>{"resetFades -1"}) << "the full screen's";
    EXPECT_EQ(Config(gcDoViewportSetConfig::kLeaveFullScreenView)->Evaluate(), 1.0f);
    EXPECT_EQ(CurrentViewportLayout, 3);
    EXPECT_EQ(::Viewports[3].active, 1);
    EXPECT_EQ(SingleViewport, 0);
    // Leaving into a one-viewport layout still clears the flag.
    EXPECT_EQ(Config(gcDoViewportSetConfig::kSetLayout, kNone, 0)->Evaluate(), 1.0f);
    EXPECT_EQ(Config(gcDoViewportSetConfig::kEnterFullScreenView)->Evaluate(), 1.0f);
    EXPECT_EQ(Config(gcDoViewportSetConfig::kLeaveFullScreenView)->Evaluate(), 1.0f);
    EXPECT_EQ(CurrentViewportLayout, 0);
    EXPECT_EQ(SingleViewport, 0);
    // Layout 7: no viewport of the four in use.
    EXPECT_EQ(Config(gcDoViewportSetConfig::kSetLayout, kNone, 7)->Evaluate(), 1.0f);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(::Viewports[i].active, 0) << i;
    EXPECT_EQ(SingleViewport, 1);
}

TEST_F(PlayerStatements, TheFifthViewportIsActiveExactlyWhileItsTargetResolves) {
    gcViewport& fifth = ::Viewports[kViewportCount - 1];
    auto* render = Config(gcDoViewportSetConfig::kSetRenderTarget);
    eRenderTarget live;
    ASSERT_TRUE(live.RegisterHandle());
    render->renderTarget = live.GetHandle();
    EXPECT_EQ(render->Evaluate(), 1.0f);
    EXPECT_EQ(fifth.active, 1);
    EXPECT_EQ(fifth.cameraState.camera.renderTarget, live.GetHandle());
    // Another class (the target entity) and a stale handle: off, handle kept.
    for (bool stale : {false, true}) {
        render->renderTarget = stale ? live.GetHandle() : target.GetHandle();
        if (stale) live.UnregisterHandle();
        EXPECT_EQ(render->Evaluate(), 1.0f);
        EXPECT_EQ(fifth.active, 0) << stale;
        EXPECT_EQ(fifth.cameraState.camera.renderTarget, render->renderTarget) << stale;
    }
    fifth.cameraState.camera.renderTarget = {};
}

TEST_F(PlayerStatements, SceneAndProjectionOperationsTakeViewportsZeroToFour) {
    for (float index : {0.0f, 4.0f}) {
        const auto at = size_t(index);
        EXPECT_EQ(Config(gcDoViewportSetConfig::kHideScene, index)->Evaluate(), 1.0f);
        EXPECT_EQ(::Viewports[at].drawWorld, 0) << index;
        EXPECT_EQ(Config(gcDoViewportSetConfig::kShowScene, index)->Evaluate(), 1.0f);
        EXPECT_EQ(::Viewports[at].drawWorld, 1) << index;
    }
    EXPECT_EQ(Config(gcDoViewportSetConfig::kHideScene)->Evaluate(), 1.0f) << "no expression: viewport 0";
    EXPECT_EQ(::Viewports[0].drawWorld, 0);
    for (float outside : {5.0f, -1.0f, kNone}) {
        for (int32_t operation : {gcDoViewportSetConfig::kHideScene, gcDoViewportSetConfig::kSetOrthographic})
            EXPECT_EQ(Config(operation, outside)->Evaluate(), 1.0f) << outside;
    }
    for (int32_t i = 1; i < kViewportCount; ++i) {
        EXPECT_EQ(::Viewports[i].drawWorld, 1) << i;
        EXPECT_EQ(State(i).orthographic, 0) << i;
    }

    // Viewport 2: orthographic at the present size, then perspective with
    // the present field of view and the defaults' near and far distances.
    gcCameraState& state = State(2);
    state.orthoSize.Settle(6.0f);
    state.fieldOfView.Settle(70.0f);
    EXPECT_EQ(Config(gcDoViewportSetConfig::kSetOrthographic, 2.0f)->Evaluate(), 1.0f);
    EXPECT_EQ(state.orthographic, 1);
    EXPECT_TRUE(state.camera.IsOrthographic());
    EXPECT_EQ(state.orthoSize.goal, 6.0f) << "no goal set";
    EXPECT_EQ(Config(gcDoViewportSetConfig::kSetPerspective, 2.0f)->Evaluate(), 1.0f);
    EXPECT_EQ(state.orthographic, 0);
    EXPECT_FALSE(state.camera.IsOrthographic());
    EXPECT_NEAR(state.NearDistance(), 0.05f, 1e-6f);
    EXPECT_NEAR(state.FarDistance(), 600.0f, 1e-2f);
    EXPECT_EQ(state.fieldOfView.goal, 70.0f);
}

}  // namespace
