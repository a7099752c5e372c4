/*
 * Runs a fixed script of device calls through a recorder wrapped around a real test device and
 * compares the whole log with the expected text. Calls are passed on, so their results are real,
 * and refused ones are logged as well as successful ones.
 */
#include "tests/kit/RecordingDevice.h"
#include "tests/platform/video/VideoTestSupport.h"

using namespace platform;

TEST(RecordingDevice, LogsAScriptedSequenceByNameAndNumber) {
    videotest::TestDevice t;
    t.device->AddRef();
    auto* recorder = new kit::RecordingDevice(t.device);
    VideoTexture* texture = nullptr;
    EXPECT_EQ(recorder->CreateTexture(8, 8, 1, usage::RenderTarget, VideoFormat::A8R8G8B8, VideoPool::Default,
                                      &texture),
              VideoResult::Ok);
    VideoSurface* level = nullptr;
    EXPECT_EQ(texture->GetSurfaceLevel(0, &level), VideoResult::Ok);
    EXPECT_EQ(recorder->SetRenderTarget(0, level), VideoResult::Ok);
    EXPECT_EQ(recorder->SetRenderState(RenderState::CullMode, 2), VideoResult::Ok);
    // 300 has no name, so the log must fall back to the number.
    EXPECT_EQ(recorder->SetRenderState(RenderState(300), 1), platform::VideoResult::InvalidCall);
    EXPECT_EQ(recorder->Clear(0, nullptr, clearflags::Target | clearflags::ZBuffer, 0xFF000000, 1.0f, 0),
              VideoResult::Ok);
    EXPECT_EQ(recorder->SetTexture(0, texture), VideoResult::Ok);
    EXPECT_EQ(recorder->SetTexture(0, nullptr), VideoResult::Ok);
    EXPECT_EQ(recorder->DrawPrimitive(PrimitiveKind::TriangleList, 0, 1), platform::VideoResult::InvalidCall);
    VideoSurface* back = nullptr;
    EXPECT_EQ(recorder->GetBackBuffer(0, 0, &back), VideoResult::Ok);
    EXPECT_EQ(recorder->SetRenderTarget(0, back), VideoResult::Ok);
    // The order must match exactly. GetSurfaceLevel is called on the texture and leaves no line,
    // yet its level is logged as #3, the texture's own number. The back buffer is #1 both when
    // handed out and when set.
    const std::vector<std::string> expected = {
        "CreateTexture(8, 8, 1, 0x1, A8R8G8B8, DEFAULT -> #3) = OK",
        "SetRenderTarget(0, #3) = OK",
        "SetRenderState(CullMode, 2) = OK",
        "SetRenderState(300, 1) = INVALIDCALL",
        "Clear(0, null, TARGET|ZBUFFER, 0xFF000000, 1, 0) = OK",
        "SetTexture(0, #3) = OK",
        "SetTexture(0, null) = OK",
        "DrawPrimitive(4, 0, 1) = INVALIDCALL",
        "GetBackBuffer(0, 0 -> #1) = OK",
        "SetRenderTarget(0, #1) = OK",
    };
    EXPECT_EQ(recorder->Lines(), expected);
    // Filtering by call name keeps the refused call and leaves out SetRenderTarget.
    const std::vector<std::string> states = {expected[2], expected[3]};
    EXPECT_EQ(recorder->Lines("SetRenderState"), states);
    back->Release();
    level->Release();
    texture->Release();
    recorder->Release();
}
