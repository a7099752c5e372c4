/*
 * Checks the values a video device holds for its render, texture-stage and sampler states, both
 * when it starts and as later calls change them. One table of expected words drives a shared
 * checker, which the first test runs on a new device and again after dirtying the states and
 * resetting. The other tests cover the depth default, a walk that writes the engine's own default
 * table back into the device, and calls with indices past the valid ranges. Each test builds its
 * own devices, so no state passes between them.
 */
#include "platform/video/DefaultStates.h"
#include "tests/platform/video/VideoTestSupport.h"
#include <bit>

using namespace platform;
using videotest::TestDevice;

namespace {

struct Expected { RenderState state; uint32_t value; };
// This table is used twice: as the values to expect and as the list of states to overwrite before
// the reset. Float states are held as their bit patterns, so FogEnd expects 0x3F800000 for 1.0f.
const Expected kLeanedOn[] = {
    {RenderState::CullMode, uint32_t(CullMode::Ccw)},
    {RenderState::AlphaRef, 0},
    {RenderState::AlphaFunc, uint32_t(CompareFunc::Always)},
    {RenderState::AmbientMaterialSource, uint32_t(MaterialSource::Material)},
    {RenderState::Lighting, 1},
    {RenderState::ColorVertex, 1},
    {RenderState::DiffuseMaterialSource, uint32_t(MaterialSource::Color1)},
    {RenderState::SpecularMaterialSource, uint32_t(MaterialSource::Color2)},
    {RenderState::EmissiveMaterialSource, uint32_t(MaterialSource::Material)},
    {RenderState::FogTableMode, uint32_t(FogMode::None)},
    {RenderState::FogVertexMode, uint32_t(FogMode::None)},
    {RenderState::FogEnd, std::bit_cast<uint32_t>(1.0f)},
    {RenderState::ZEnable, 1},
    {RenderState::ColorWriteEnable, 15},
    {RenderState::TextureFactor, 0xFFFFFFFF},
    {RenderState::AlphaBlendEnable, 0},
    {RenderState::ScissorTestEnable, 0},
};

void ExpectStartingValues(VideoDevice* device) {
    for (const Expected& e : kLeanedOn) {
        // No expected value is 0xDEAD, so a getter that returned Ok without writing its output
        // would fail the comparison below.
        uint32_t value = 0xDEAD;
        EXPECT_EQ(device->GetRenderState(e.state, &value), VideoResult::Ok);
        // The name is looked up only when the comparison fails. The result is dereferenced at
        // once, so a state added to the table must also be known to FindRenderState.
        EXPECT_EQ(value, e.value) << FindRenderState(uint32_t(e.state))->name;
    }
    // Only stage 0 starts out combining, and the later stages checked here start disabled.
    // TexCoordIndex has no common default: each stage starts with its own number, hence 2 for
    // stage 2 and 3 for stage 3.
    const struct { uint32_t stage; StageState state; uint32_t value; } stages[] = {
        {0, StageState::ColorOp, uint32_t(TextureOp::Modulate)},
        {0, StageState::AlphaOp, uint32_t(TextureOp::SelectArg1)},
        {0, StageState::ColorArg1, uint32_t(TextureArg::Texture)},
        {0, StageState::ColorArg2, uint32_t(TextureArg::Current)},
        {1, StageState::ColorOp, uint32_t(TextureOp::Disable)},
        {3, StageState::AlphaOp, uint32_t(TextureOp::Disable)},
        {2, StageState::TexCoordIndex, 2},
        {3, StageState::TexCoordIndex, 3},
    };
    for (const auto& s : stages) {
        uint32_t value = 0xDEAD;
        EXPECT_EQ(device->GetTextureStageState(s.stage, s.state, &value), VideoResult::Ok);
        EXPECT_EQ(value, s.value) << "stage " << s.stage << " " << FindStageState(uint32_t(s.state))->name;
    }
    for (uint32_t sampler = 0; sampler < 4; ++sampler) {
        // The filter expected for mip is None, so mip starts at 9 to keep an unwritten output from
        // passing as a zero value.
        uint32_t mag = 0, min = 0, mip = 9, address = 0;
        EXPECT_EQ(device->GetSamplerState(sampler, SamplerState::MagFilter, &mag), VideoResult::Ok);
        EXPECT_EQ(device->GetSamplerState(sampler, SamplerState::MinFilter, &min), VideoResult::Ok);
        EXPECT_EQ(device->GetSamplerState(sampler, SamplerState::MipFilter, &mip), VideoResult::Ok);
        EXPECT_EQ(device->GetSamplerState(sampler, SamplerState::AddressU, &address), VideoResult::Ok);
        EXPECT_EQ(mag, uint32_t(TextureFilter::Point));
        EXPECT_EQ(min, uint32_t(TextureFilter::Point));
        EXPECT_EQ(mip, uint32_t(TextureFilter::None));
        EXPECT_EQ(address, uint32_t(TextureAddress::Wrap));
    }
}

}  // namespace

TEST(DefaultStates, FreshAndResetDevicesStartAtTheDocumentedValues) {
    TestDevice t;
    ExpectStartingValues(t.device);
    // The value 7 is written even to on/off states such as Lighting and must be accepted, so the
    // device is expected to check the state number here and not the value. Lighting goes from 1 to
    // 7 and has to be 1 again after the reset.
    for (const Expected& e : kLeanedOn) EXPECT_EQ(t.device->SetRenderState(e.state, 7), VideoResult::Ok);
    // Stage 1 ColorOp and the MipFilter of sampler 2 are both read by ExpectStartingValues, so the
    // reset has to undo these writes as well.
    EXPECT_EQ(t.device->SetTextureStageState(1, StageState::ColorOp, uint32_t(TextureOp::Add)),
              VideoResult::Ok);
    EXPECT_EQ(t.device->SetSamplerState(2, SamplerState::MipFilter, uint32_t(TextureFilter::Linear)),
              VideoResult::Ok);
    // The checker wants ZEnable at 1 again, so these parameters must still ask for a depth
    // surface.
    auto params = videotest::Windowed(16, 16);
    ASSERT_EQ(t.device->Reset(&params), VideoResult::Ok);
    ExpectStartingValues(t.device);
}

TEST(DefaultStates, DepthEnableFollowsTheAutomaticDepthSurface) {
    TestDevice withDepth;
    TestDevice without(videotest::Windowed(16, 16, false));
    // Starting from 9 makes the expected 0 a real answer. The second read then starts from that 0
    // and has to turn it into 1.
    uint32_t value = 9;
    EXPECT_EQ(without.device->GetRenderState(RenderState::ZEnable, &value), VideoResult::Ok);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(withDepth.device->GetRenderState(RenderState::ZEnable, &value), VideoResult::Ok);
    EXPECT_EQ(value, 1u);
}

TEST(DefaultStates, EngineDefaultsWalkedThroughTheTableKeepTheirExceptions) {
    TestDevice t;
    int tokens = 0;
    for (const RenderStateDefault& entry : RenderStateDefaults()) {
        // A flagged entry is counted but not written to the device. Every other entry must be
        // accepted with its own default value, and the count below pins the number of exceptions
        // to one.
        if (entry.flags & stateflags::DebugMonitorToken) {
            ++tokens;
            continue;
        }
        ASSERT_EQ(t.device->SetRenderState(entry.state, entry.value), VideoResult::Ok) << entry.name;
    }
    EXPECT_EQ(tokens, 1);
    // These writes land on top of the walked defaults and must win. Lighting and ZEnable are left
    // alone, so the read-back further down shows what the walk itself stored for them.
    EXPECT_EQ(t.device->SetRenderState(RenderState::CullMode, uint32_t(CullMode::Cw)), VideoResult::Ok);
    EXPECT_EQ(t.device->SetRenderState(RenderState::AlphaRef, 63), VideoResult::Ok);
    EXPECT_EQ(t.device->SetRenderState(RenderState::AlphaFunc, uint32_t(CompareFunc::Greater)),
              VideoResult::Ok);
    EXPECT_EQ(t.device->SetRenderState(RenderState::AmbientMaterialSource, uint32_t(MaterialSource::Color2)),
              VideoResult::Ok);
    // All 32 bits have to come back, although the starting value is only 15; masking the word on
    // the way in would fail the check.
    EXPECT_EQ(t.device->SetRenderState(RenderState::ColorWriteEnable, 0xFFFFFFFF), VideoResult::Ok);
    for (uint32_t s = 0; s < 4; ++s) {
        EXPECT_EQ(t.device->SetSamplerState(s, SamplerState::MagFilter, uint32_t(TextureFilter::Linear)),
                  VideoResult::Ok);
        EXPECT_EQ(t.device->SetSamplerState(s, SamplerState::MaxAnisotropy, 8), VideoResult::Ok);
        EXPECT_EQ(t.device->SetSamplerState(s, SamplerState::DisplacementMapOffset, 256), VideoResult::Ok);
        EXPECT_EQ(t.device->SetTextureStageState(s, StageState::BumpEnvLScale, std::bit_cast<uint32_t>(2.0f)),
                  VideoResult::Ok);
    }
    // Plain numbers are used for the enum states, so the check also pins the stored words: Cw is
    // 2, Greater is 5 and Color2 is 2.
    const Expected after[] = {
        {RenderState::CullMode, 2}, {RenderState::AlphaRef, 63}, {RenderState::AlphaFunc, 5},
        {RenderState::AmbientMaterialSource, 2}, {RenderState::ColorWriteEnable, 0xFFFFFFFF}, {RenderState::Lighting, 1},
        {RenderState::ZEnable, 1},
    };
    for (const Expected& e : after) {
        uint32_t value = 0;
        EXPECT_EQ(t.device->GetRenderState(e.state, &value), VideoResult::Ok);
        EXPECT_EQ(value, e.value) << FindRenderState(uint32_t(e.state))->name;
    }
    uint32_t value = 0;
    EXPECT_EQ(t.device->GetSamplerState(3, SamplerState::DisplacementMapOffset, &value), VideoResult::Ok);
    EXPECT_EQ(value, 256u);
    EXPECT_EQ(t.device->GetSamplerState(3, SamplerState::MaxAnisotropy, &value), VideoResult::Ok);
    EXPECT_EQ(value, 8u);
    EXPECT_EQ(t.device->GetTextureStageState(2, StageState::BumpEnvLScale, &value), VideoResult::Ok);
    EXPECT_EQ(std::bit_cast<float>(value), 2.0f);
}

TEST(DefaultStates, OutOfRangeStatesAreRefusedAndChangeNothing) {
    TestDevice t;
    // The capture must exist before the case table, because the calls run while the table is being
    // initialised, in the order they are written.
    videotest::LogCapture log;
    float constants[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    VideoMatrix matrix;
    matrix.m[0][0] = 5;
    // The constant cases straddle the end of the register range: 95 + 2 would touch registers 95
    // and 96. With 0xFFFFFFFF + 2 the sum wraps to 1 in 32 bits, so a range check on the wrapped
    // sum alone would let it through.
    const struct { const char* name; VideoResult result; } cases[] = {
        {"render state 0", t.device->SetRenderState(RenderState(0), 1)},
        {"render state 300", t.device->SetRenderState(RenderState(300), 1)},
        {"render state 164", t.device->SetRenderState(RenderState(164), 1)},
        {"sampler 4", t.device->SetSamplerState(4, SamplerState::MagFilter, 2)},
        {"sampler state 14", t.device->SetSamplerState(0, SamplerState(14), 2)},
        {"stage 4", t.device->SetTextureStageState(4, StageState::ColorOp, 2)},
        {"stage state 12", t.device->SetTextureStageState(0, StageState(12), 2)},
        {"transform texture4", t.device->SetTransform(TransformKind(20), &matrix)},
        {"transform 255", t.device->SetTransform(TransformKind(255), &matrix)},
        {"vertex constants 95 + 2", t.device->SetVertexShaderConstantF(95, constants, 2)},
        {"pixel constants 7 + 2", t.device->SetPixelShaderConstantF(7, constants, 2)},
        {"pixel constants huge", t.device->SetPixelShaderConstantF(0xFFFFFFFF, constants, 2)},
        {"light 1", t.device->LightEnable(1, true)},
        {"texture stage 4", t.device->SetTexture(4, nullptr)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, VideoResult::InvalidCall) << c.name;
    EXPECT_EQ(log.Count(), std::size(cases));
    // The read covers registers 94 and 95, so read[4] is the first component of 95. A refused
    // write that had stored its first register anyway would have left 1 there.
    float read[8] = {};
    EXPECT_EQ(t.device->GetVertexShaderConstantF(94, read, 2), VideoResult::Ok);
    EXPECT_EQ(read[4], 0.0f);
    // The edges of the ranges are taken, non-finite values stored as they are.
    EXPECT_EQ(t.device->SetVertexShaderConstantF(94, constants, 2), VideoResult::Ok);
    // Register 95 received the second group of four floats, so its first component is
    // constants[4], which is 5.
    EXPECT_EQ(t.device->GetVertexShaderConstantF(95, read, 1), VideoResult::Ok);
    EXPECT_EQ(read[0], 5.0f);
    // This NaN has a payload bit set and is compared as an integer, since a NaN never equals
    // itself as a float. A changed payload would show.
    const uint32_t nan = 0x7FC00001;
    EXPECT_EQ(t.device->SetRenderState(RenderState::FogStart, nan), VideoResult::Ok);
    uint32_t value = 0;
    EXPECT_EQ(t.device->GetRenderState(RenderState::FogStart, &value), VideoResult::Ok);
    EXPECT_EQ(value, nan);
}
