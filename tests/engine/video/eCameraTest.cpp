/*
 * Checks the engine camera by setting its state directly, calling one step and comparing the
 * outcome with fixed numbers. The plain tests go from a viewport and a view transform to the
 * device matrices, the 2-D setup, the screen projection, the bit stream of the effect slots and
 * the room lookup. The CameraDevice tests start a windowed software device first and compare the
 * calls it recorded. Configs and scene services are seen by cameras without being passed to them,
 * so a test that installs one takes it away again before it ends.
 */
#include "engine/video/eCamera.h"

#include "cCore/cBitStream.h"
#include "cCore/cMath.h"
#include "engine/world/eConfigBase.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/kit/kitClasses.h"

#include <cmath>
#include <memory>

using namespace videokit;

namespace {

eScreenRect Rect(int32_t w, int32_t h) {
    return {0, 0, w, h};
}

// Turns by the first Euler angle alone, in degrees, and leaves the fourth translation component at
// 0.
cTransform Placed(float x, float y, float z, float heading = 0.0f) {
    cTransform t;
    t.rotation.SetFromEuler(heading, 0.0f, 0.0f);
    t.translation = {x, y, z, 0.0f};
    return t;
}

}  // namespace

TEST(eCamera, FieldsOfViewBelongToTheLongerSide) {
    struct Case {
        int32_t w, h;
        float horizontal, vertical;
    };
    // The angle asked for goes to the longer side and the other follows from the aspect ratio
    // through the tangent of the half angle. For 1280x720, tan(37.5) = 0.7673, times 720/1280 =
    // 0.4316, whose arctangent doubled is 46.69 degrees. A square gets 75 both ways.
    const Case cases[] = {{1280, 720, 75.0f, 46.69f}, {480, 640, 59.84f, 75.0f}, {500, 500, 75.0f, 75.0f}};
    for (const Case& c : cases) {
        eCamera camera;
        eScreenRect rect = Rect(c.w, c.h);
        camera.SetViewport(&rect, false);
        float h = 0, v = 0;
        camera.ComputeFieldsOfView(75.0f, &h, &v);
        EXPECT_NEAR(h, c.horizontal, 0.01f) << c.w << "x" << c.h;
        EXPECT_NEAR(v, c.vertical, 0.01f) << c.w << "x" << c.h;
    }
}

TEST(eCamera, ResetDefaultsAndAddedMembers) {
    eCamera camera;
    // Values that differ from the defaults, so that the checks below prove Reset wrote these
    // members. In flags it has to drop the other bits too, not just add its own two.
    camera.flags = 0xFF;
    camera.spareWord = 3;
    camera.fogColor = 0;
    camera.Reset();
    EXPECT_EQ(camera.flags, eCamera::kFlagDirty | eCamera::kFlagCut);  // the reset's cut view
    camera.ClearCut();
    EXPECT_EQ(camera.flags, eCamera::kFlagDirty);
    EXPECT_EQ(camera.fogColor, 0xFFFFFFFFu);
    EXPECT_EQ(camera.fogStart, 0.0f);
    EXPECT_EQ(camera.fogEnd, 1000.0f);
    EXPECT_EQ(camera.spareWord, -1);
    EXPECT_EQ(camera.deviceFarDistance, 2048.0f);
    {
        // Reset picks up a config merely because one exists: the far distance is 1024 while this
        // object lives and 2048 without it. The block ends the config's life before the next test.
        eConfigBase config;
        camera.Reset();
        EXPECT_EQ(camera.deviceFarDistance, 1024.0f);
    }
}

TEST(eCamera, SmoothedMovementAndCut) {
    eCamera camera;
    // A new camera has to leave its cut state first, since a cut view keeps the smoothed values at
    // 0.
    camera.ClearCut();
    camera.SetViewTransform(Placed(1, 0, 0), false);
    // Each uncut move blends in a fifth of the new step. From 0 to 1 gives 0.2 * 1 = 0.2, and the
    // next step of 1 gives 0.8 * 0.2 + 0.2 * 1 = 0.36. The turn weighs the new angle by three
    // quarters: 0.75 * 90 = 67.5.
    EXPECT_NEAR(camera.smoothedMovement.x, 0.2f, 1e-6f);
    camera.SetViewTransform(Placed(2, 0, 0), false);
    EXPECT_NEAR(camera.smoothedMovement.x, 0.36f, 1e-6f);
    camera.SetViewTransform(Placed(2, 0, 0, 90.0f), false);
    EXPECT_NEAR(camera.turn, 67.5f, 1e-3f);
    camera.SetViewTransform(Placed(5, 0, 0), true);
    EXPECT_EQ(camera.smoothedMovement.x, 0.0f);
    EXPECT_EQ(camera.turn, 0.0f);
    camera.SetViewTransform(Placed(6, 0, 0), false);  // still cut until ClearCut
    EXPECT_EQ(camera.smoothedMovement.x, 0.0f);
}

TEST(eCamera, FitSizeToAspect) {
    struct Case {
        int32_t w, h, outW, outH;
    };
    // The size is scaled, keeping its aspect, until it just covers 640x480, so neither side comes
    // out smaller. 1280x720 is wider than 4:3, so the height becomes 480 and the width 480 * 1280
    // / 720 = 853, cut to a whole number. 1280x1024 is narrower, so the width becomes 640 and the
    // height 512. A zero or negative side leaves both values untouched, which also avoids a
    // division by zero.
    const Case cases[] = {{1280, 720, 853, 480}, {1280, 1024, 640, 512}, {800, 600, 640, 480},
                          {0, 600, 0, 600}, {-5, 600, -5, 600}, {800, 0, 800, 0}};
    for (const Case& c : cases) {
        int32_t w = c.w, h = c.h;
        FitSizeToAspect(640, 480, &w, &h);
        EXPECT_EQ(w, c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.outH) << c.w << "x" << c.h;
    }
    int32_t w = 800, h = 600;
    // A zero in the target size is refused in the same way, and the caller's values stay.
    FitSizeToAspect(0, 480, &w, &h);
    EXPECT_EQ(w, 800);
}

TEST(eCamera, WorldToScreenAndBack) {
    eCamera camera;
    eScreenRect rect = Rect(640, 480);
    camera.SetViewport(&rect, true);
    camera.SetViewTransform(Placed(3, -2, 1, 30.0f), true);
    cVector3 screen;
    cVector3 ahead;
    // Screen coordinates have their origin at the centre, so (0, 0) lies on the view axis. Going
    // on along row1, the viewing direction, must keep the projected x at 0 whatever the camera's
    // position and heading.
    camera.ScreenToWorld(0, 0, &ahead);
    ahead.AddScaled(camera.view.rotation.row1, 10.0f);
    EXPECT_TRUE(camera.WorldToScreen(ahead, &screen, 640, 480));
    EXPECT_NEAR(screen.x, 0.0f, 1e-3f);

    cVector3 behind = camera.view.translation;
    behind.AddScaled(camera.view.rotation.row1, -5.0f);
    // A point behind the camera gives false. Dividing by its negative depth would otherwise mirror
    // it onto the screen.
    EXPECT_FALSE(camera.WorldToScreen(behind, &screen, 640, 480));

    cVector3 nearPoint;
    camera.ScreenToWorld(100.0f, -60.0f, &nearPoint);
    EXPECT_TRUE(camera.WorldToScreen(nearPoint, &screen));  // size from the 2-D copy: 640 x 480
    EXPECT_NEAR(screen.x, 100.0f, 0.01f);
    EXPECT_NEAR(screen.y, -60.0f, 0.01f);
}

TEST(eCamera, DeviceMatricesFollowTheFormulas) {
    eCamera camera;
    eScreenRect rect = Rect(640, 480);
    camera.SetViewport(&rect, false);
    camera.SetPerspective(90.0f, 1.0f, 100.0f);
    camera.UpdateDeviceMatrices();
    const cMatrix4& p = camera.deviceProjection;
    // The expected values take the far distance from deviceFarDistance, not from the 100 handed to
    // SetPerspective.
    const float f = camera.deviceFarDistance, n = 1.0f;
    EXPECT_NEAR(p.m[0][0], 1.0f, 1e-5f);  // 2n / (r - l) with r = n tan 45
    EXPECT_NEAR(p.m[1][1], 640.0f / 480.0f, 1e-4f);
    // Vectors are rows and the view looks along device -z, so these terms give depths from 0 to 1.
    // At z = -n the numerator is (-n * f + n * f) / (n - f) = 0. At z = -f it is f, and dividing
    // by w = f gives 1.
    EXPECT_NEAR(p.m[2][2], f / (n - f), 1e-5f);
    EXPECT_EQ(p.m[2][3], -1.0f);
    EXPECT_NEAR(p.m[3][2], n * f / (n - f), 1e-4f);
    EXPECT_EQ(p.m[3][3], 0.0f);
    // Updating the matrices also clears the dirty flag.
    EXPECT_EQ(camera.flags & eCamera::kFlagDirty, 0u);

    // Engine +y is device -z; +z is device +y.
    const cMatrix4& axes = DeviceAxes();
    EXPECT_EQ(axes.m[1][2], -1.0f);
    EXPECT_EQ(axes.m[2][1], 1.0f);
    // An unturned camera at the origin adds nothing of its own, so the axis change shows up
    // unaltered in the device view.
    camera.SetViewTransform(Placed(0, 0, 0), true);
    camera.UpdateDeviceMatrices();
    EXPECT_EQ(camera.deviceView.m[1][2], -1.0f);

    eCamera flat;
    flat.SetViewport(&rect, false);
    flat.Setup2D(nullptr);
    flat.UpdateDeviceMatrices();
    const cMatrix4& o = flat.deviceProjection;
    // An orthographic view divides by its size in pixels, here that of the viewport, and the depth
    // term of -1 means a range one unit deep. With m[3][3] = 1 there is no perspective divide.
    EXPECT_FLOAT_EQ(o.m[0][0], 2.0f / 640.0f);
    EXPECT_FLOAT_EQ(o.m[1][1], 2.0f / 480.0f);
    EXPECT_FLOAT_EQ(o.m[2][2], -1.0f);
    EXPECT_EQ(o.m[3][3], 1.0f);
}

TEST(eCamera, Setup2DSizes) {
    struct Case {
        const char* name;
        bool config, enabled, adapted;
        float width, height;
    };
    // The size comes from the viewport unless a config exists and enables its 2-D size, and the
    // adapted flag counts only once it is enabled. The adapted 853x480 is the 1280x720 viewport
    // fitted around 640x480, as in FitSizeToAspect.
    const Case cases[] = {
        {"Viewport", false, false, false, 1280, 720},
        {"VirtualOff", true, false, true, 1280, 720},
        {"VirtualFixed", true, true, false, 640, 480},
        {"VirtualAdapted", true, true, true, 853, 480},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that each case starts without the previous case's config.
        std::unique_ptr<eConfigBase> config;
        if (c.config) {
            config = std::make_unique<eConfigBase>();
            config->sizeEnabled2D = c.enabled;
            config->sizeAdapted2D = c.adapted;
        }
        eCamera source;
        eScreenRect rect = Rect(1280, 720);
        source.SetViewport(&rect, true);
        source.flags |= eCamera::kFlagFog;
        source.fogEnd = 77.0f;
        eCamera flat;
        flat.Setup2D(&source);
        float w = 0, h = 0;
        flat.localFrustum.GetOrthographicSize(w, h);
        EXPECT_EQ(w, c.width) << c.name;
        EXPECT_EQ(h, c.height) << c.name;
        // The 2-D camera takes the fog distances of its source but not the flag that turns fog on.
        EXPECT_EQ(flat.flags & eCamera::kFlagFog, 0u) << c.name;
        EXPECT_EQ(flat.fogEnd, 77.0f) << c.name;
        EXPECT_TRUE(flat.IsOrthographic());
    }
}

// The texture matrix takes positions in the viewer's device space to the projector's texture
// coordinates. A point on the projector's axis has to land at (0.5, 0.5), the middle of the
// texture, wherever the viewer stands.
TEST(eCamera, ProjectorAxisMapsToTextureCentre) {
    for (bool orthographic : {false, true}) {
        eCamera viewer;
        viewer.SetViewTransform(Placed(1, -4, 2, 20.0f), true);
        viewer.UpdateDeviceMatrices();
        eCamera projector;
        projector.SetViewTransform(Placed(-3, 2, 5, -60.0f), true);
        if (orthographic) projector.Setup2D(nullptr);
        projector.UpdateDeviceMatrices();
        cMatrix4 m;
        BuildProjectorTextureMatrix(&m, viewer.view, projector.view, projector.deviceProjection, orthographic);

        cVector3 world = projector.view.translation;
        // The orthographic projector covers a depth of one unit, so its point lies halfway in at
        // 0.5.
        world.AddScaled(projector.view.rotation.row1, orthographic ? 0.5f : 7.0f);
        float q[4], t[4];
        const cMatrix4& dv = viewer.deviceView;
        // Row vector times matrix, with the point's w taken as 1: first into the viewer's device
        // space, then through the texture matrix. The divide by t[3] follows in the checks.
        for (int c = 0; c < 4; ++c) q[c] = world.x * dv.m[0][c] + world.y * dv.m[1][c] + world.z * dv.m[2][c] + dv.m[3][c];
        for (int c = 0; c < 4; ++c) t[c] = q[0] * m.m[0][c] + q[1] * m.m[1][c] + q[2] * m.m[2][c] + q[3] * m.m[3][c];
        ASSERT_NE(t[3], 0.0f);
        EXPECT_NEAR(t[0] / t[3], 0.5f, 1e-4f) << orthographic;
        EXPECT_NEAR(t[1] / t[3], 0.5f, 1e-4f) << orthographic;
    }
}

TEST(eCamera, EffectSlotsRoundTripThroughABitStream) {
    kit::RegisterKitClasses();
    kit::PlainObject effect;
    effect.id = {0x1234, 0x0F0F};
    effect.flags |= cObject::kLoaded;
    ASSERT_TRUE(effect.RegisterHandle());

    eCamera camera;
    for (uint32_t i = 0; i < kCameraEffectSlots; ++i) {
        eCameraEffectSlot& slot = camera.effects.slots[i];
        slot.active = i % 2;
        slot.strength = 0.125f * float(i);
        slot.direction = i % 3 == 0 ? -1.0f : 1.0f;
        slot.duration = int32_t(i * 1000);
        // One slot carries a registered handle and the others an empty one, so both forms pass
        // through the stream.
        if (i == 3) slot.effect = effect.GetHandle();
    }
    uint8_t buffer[256] = {};
    cBitStream out(buffer, sizeof buffer);
    camera.WriteEffectSlots(out);
    EXPECT_EQ(out.overflow, 0);

    eCamera copy;
    cBitStream in(buffer, sizeof buffer);
    ASSERT_TRUE(copy.ReadEffectSlots(in));
    // Equal positions show that reading takes exactly the bits that were written, so data after
    // the slots would still line up.
    EXPECT_EQ(in.position, out.position);
    for (uint32_t i = 0; i < kCameraEffectSlots; ++i) {
        const eCameraEffectSlot& a = camera.effects.slots[i];
        const eCameraEffectSlot& b = copy.effects.slots[i];
        EXPECT_EQ(a.active, b.active);
        // Strength and direction may lose precision in the stream, so they are compared within
        // 1/1024 and the integers exactly.
        EXPECT_NEAR(a.strength, b.strength, 1.0f / 1024.0f);
        EXPECT_NEAR(a.direction, b.direction, 1.0f / 1024.0f);
        EXPECT_EQ(a.duration, b.duration);
        EXPECT_EQ(a.effect, b.effect) << i;
    }
    effect.UnregisterHandle();
}

// ---- With a device ----

class CameraDevice : public VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        StartWindowed();
        // Drops the calls made while the device started, so a test sees its own.
        Recording()->ClearLines();
    }
};

TEST_F(CameraDevice, ApplyToDeviceOnlyWithoutShaders) {
    eCamera camera;
    // With shader flags set the camera leaves the fixed transforms alone. With 0 it sends both
    // matrices.
    GetVideoDeviceState().shaderFlags = 3;
    camera.ApplyToDevice();
    EXPECT_TRUE(Recording()->Lines("SetTransform").empty());
    GetVideoDeviceState().shaderFlags = 0;
    camera.ApplyToDevice();
    std::vector<std::string> lines = Recording()->Lines("SetTransform");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("SetTransform(3)", 0), 0u);
    EXPECT_EQ(lines[1].rfind("SetTransform(2)", 0), 0u);
}

TEST_F(CameraDevice, SetFog) {
    eCamera camera;
    camera.flags |= eCamera::kFlagFog;
    camera.fogStart = 10.0f;
    camera.fogEnd = 20.0f;
    camera.fogColor = 0x11223344;

    GetVideoDeviceState().shaderFlags = 3;
    VideoSetFog(&camera);
    float c12[4] = {};
    EXPECT_EQ(Software()->GetVertexShaderConstantF(12, c12, 1), platform::VideoResult::Ok);
    // The constant holds the slope and offset of a linear fog factor: -1 / (20 - 10) = -0.1 and 20
    // / (20 - 10) = 2. At distance 10 that gives 1, no fog, and at 20 it gives 0.
    EXPECT_FLOAT_EQ(c12[0], -0.1f);
    EXPECT_FLOAT_EQ(c12[1], 2.0f);
    EXPECT_TRUE(Contains(Recording()->Lines(), "SetRenderState(FogEnable, 1) = OK"));
    EXPECT_TRUE(Contains(Recording()->Lines(), "SetRenderState(FogColor, 287454020) = OK"));

    size_t before = Recording()->Lines().size();
    VideoSetFog(&camera);
    EXPECT_EQ(Recording()->Lines().size(), before) << "same camera: no call";

    VideoSetFog(nullptr);
    EXPECT_EQ(LinesFrom(before), std::vector<std::string>{"SetRenderState(FogEnable, 0) = OK"});

    eCamera inverted;
    inverted.fogStart = 30.0f;
    inverted.fogEnd = 5.0f;
    VideoSetFog(&inverted);
    // Turning fog off left the constant at -0.1 and 2.0, so the zeros prove that this call wrote
    // it.
    EXPECT_EQ(Software()->GetVertexShaderConstantF(12, c12, 1), platform::VideoResult::Ok);
    EXPECT_EQ(c12[0], 0.0f);
    EXPECT_EQ(c12[1], 0.0f);

    GetVideoDeviceState().shaderFlags = 0;
    Recording()->ClearLines();
    // Another camera was set in between, so this call is not skipped as a repeat. Without shaders
    // the distances go into render states, floats passed by their bit pattern.
    VideoSetFog(&camera);
    EXPECT_TRUE(Contains(Recording()->Lines(), "SetRenderState(FogTableMode, 3) = OK"));
    EXPECT_TRUE(Recording()->Lines("SetVertexShaderConstantF").empty());
    uint32_t start = 0;
    EXPECT_EQ(Software()->GetRenderState(platform::RenderState::FogStart, &start), platform::VideoResult::Ok);
    EXPECT_EQ(start, 0x41200000u);  // 10.0f

    // A device reset puts the default states back: the same camera's fog returns.
    ASSERT_TRUE(VideoResetDevice(nullptr, 640, 480, false, true, false));
    Recording()->ClearLines();
    VideoSetFog(&camera);
    EXPECT_TRUE(Contains(Recording()->Lines(), "SetRenderState(FogEnable, 1) = OK"));
}

TEST(eCamera, RoomFollowsTheViewThroughTheScene) {
    kit::RegisterKitClasses();
    // The rooms and the hint are static because a lambda without captures can reach nothing else
    // of the test.
    static kit::PlainObject roomA, roomB;
    ASSERT_TRUE(roomA.RegisterHandle());
    ASSERT_TRUE(roomB.RegisterHandle());
    static cObject* lastHint = nullptr;
    SetSceneServices({[](eScene*, cObject* hint, const cVector3& point) -> cObject* {
        lastHint = hint;
        return point.x < 10.0f ? &roomA : (point.x < 20.0f ? &roomB : nullptr);
    }});
    eCamera camera;
    camera.SetViewTransform(Placed(1, 0, 0), true);
    EXPECT_EQ(camera.room, cObjectHandle{}) << "no scene: no lookup";
    camera.scene = reinterpret_cast<eScene*>(&camera);  // any non-null scene; the seam does not look inside
    camera.SetViewTransform(Placed(1, 0, 0), true);
    EXPECT_EQ(camera.room, roomA.GetHandle());
    camera.SetViewTransform(Placed(15, 0, 0), true);
    // The room found last is passed as the hint for the next lookup, and a lookup that finds
    // nothing empties the handle instead of keeping the old room.
    EXPECT_EQ(lastHint, &roomA);
    EXPECT_EQ(camera.room, roomB.GetHandle());
    camera.SetViewTransform(Placed(25, 0, 0), true);
    EXPECT_EQ(camera.room, cObjectHandle{});
    // Takes the lambda away before the rooms' handles go, so a later test with a scene does not
    // get these rooms.
    SetSceneServices({});
    roomA.UnregisterHandle();
    roomB.UnregisterHandle();
}
