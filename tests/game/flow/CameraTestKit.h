/*
 * Builds each camera test on FlowTest: the base is set up first, then the camera fakes, then the
 * viewports, and TearDown takes them away in the opposite order. Players and the debug switch are
 * globals that outlive a test, so they are reset on both sides. State gives a viewport's camera
 * state, and Cameras what the fakes recorded.
 */
#pragma once
// What the camera and viewport tests share: the recording flow with the
// camera fakes, the viewports made, and small helpers over vectors.
#include "cCore/cGUID.h"
#include "game/flow/gcCameraState.h"
#include "game/flow/gcFrameLoop.h"
#include "game/flow/gcPlayer.h"
#include "game/flow/gcViewport.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/kitCamera.h"

#include <gtest/gtest.h>

// The video test fixture's device start and release, inside a camera test.
class VideoHarness final : public videokit::VideoTest {
public:
    using VideoTest::SetUp;
    using VideoTest::StartWindowed;
    using VideoTest::TearDown;
    // The base class leaves this pure virtual; an empty body lets the harness be created as an
    // ordinary object.
    void TestBody() override {}
};

inline cVector3 V(float x, float y, float z) { return {x, y, z, 0.0f}; }

// The vector expression is evaluated once, whatever it calls.
#define EXPECT_VEC_NEAR(actual, ex, ey, ez, tolerance)  \
    do {                                             \
        const cVector3 value_ = (actual);            \
        EXPECT_NEAR(value_.x, (ex), (tolerance));     \
        EXPECT_NEAR(value_.y, (ey), (tolerance));     \
        EXPECT_NEAR(value_.z, (ez), (tolerance));     \
    } while (0)

class CameraTest : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        kit::InstallCameraFakes();
        ASSERT_TRUE(InitViewports());
        DebugModeEnabled = 0;
        FreeCameraHold = 0;
        // A fixed seed, so each test starts from the same sequence.
        SeedUniqueWord(7);
        for (int32_t i = 0; i < kPlayerCount; ++i) GetPlayer(i).viewport = -1;
    }
    void TearDown() override {
        ResetViewports();
        for (int32_t i = 0; i < kPlayerCount; ++i) {
            GetPlayer(i).viewport = -1;
            GetPlayer(i).entity = {};
            GetPlayer(i).controller = -1;
        }
        DebugModeEnabled = 0;
        kit::RemoveCameraFakes();
        FlowTest::TearDown();
    }
    kit::CameraRecorder& Cameras() { return kit::Cameras(); }
    gcCameraState& State(int32_t index = 0) { return *GetViewportCameraState(index); }
};
