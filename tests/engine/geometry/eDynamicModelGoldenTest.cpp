#include "engine/geometry/eDynamicModel.h"
#include "cCore/cCoreStartUp.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eMaterialDevice.h"
#include "platform/video/pipeline/VertexStage.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/kitModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace videokit;

namespace {

constexpr uint32_t kFlat = 0xFFE0A040u;
constexpr uint32_t kClear = 0xFF203040u;

// Position times the world-view-projection rows the model material uploads (c0-c3, transposed).
class FlatProgram final : public platform::pipeline::VertexProgram {
public:
    uint32_t InputMask() const override { return platform::pipeline::InputBit(platform::pipeline::kInputPosition); }
    void Run(const platform::pipeline::VertexInput* inputs, size_t count, const platform::pipeline::ConstantView& c,
             platform::pipeline::VertexProgramOutput* outputs) const override {
        using namespace platform::pipeline;
        const Float4 r[4] = {c.Read(0), c.Read(1), c.Read(2), c.Read(3)};
        for (size_t i = 0; i < count; ++i) {
            const Float4& p = inputs[i].slot[kInputPosition];
            float o[4];
            for (int k = 0; k < 4; ++k) o[k] = ((p.x * r[k].x + p.y * r[k].y) + p.z * r[k].z) + r[k].w;
            outputs[i].oPos = {o[0], o[1], o[2], o[3]};
        }
    }
};

const FlatProgram gProgram;
eVertexFormat gFormat;

// A model material of one flat colour, unlit, drawn through the texture factor.
class FlatModelMtl final : public eModelMtl {
public:
    FlatModelMtl() {
        vertexFormat = &gFormat;
        plainVertexFormat = &gFormat;
    }
    void BeginPass(eCamera*, eScene*) override {
        platform::VideoDevice* device = GetVideoDeviceState().device;
        auto SetState = [device](platform::RenderState state, uint32_t value) { device->SetRenderState(state, value); };
        auto SetStage = [device](uint32_t stage, platform::StageState state, uint32_t value) {
            device->SetTextureStageState(stage, state, value);
        };
        SetPixelShader(nullptr);
        SetState(platform::RenderState::Lighting, 0);
        SetState(platform::RenderState::CullMode, uint32_t(platform::CullMode::None));
        SetState(platform::RenderState::TextureFactor, kFlat);
        using platform::StageState;
        const uint32_t select = uint32_t(platform::TextureOp::SelectArg1);
        SetStage(0, StageState::ColorOp, select);
        SetStage(0, StageState::ColorArg1, uint32_t(platform::TextureArg::TFactor));
        SetStage(0, StageState::AlphaOp, select);
        SetStage(0, StageState::AlphaArg1, uint32_t(platform::TextureArg::TFactor));
        SetStage(1, StageState::ColorOp, uint32_t(platform::TextureOp::Disable));
        SetStage(1, StageState::AlphaOp, uint32_t(platform::TextureOp::Disable));
    }
    void EndPass() override {}
    void CopyFrom(const cBase*) override {}
    void Draw(const eRenderQueueItem* item, const cMatrix4& world, float positionScale, uint32_t flags,
              const cColor& light) override {
        DrawModel(item, world, positionScale, flags | 0x10, light);  // transforms only
    }
};


std::string ReadBytes(const std::string& path) {
    std::string bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
        std::fclose(file);
    }
    return bytes;
}

class ModelGolden : public VideoTest, public testing::WithParamInterface<bool> {};

// The two-bone model at t = 10, its tip bent 45 degrees, seen from (0.5, -4, 1.5) along +y.
TEST_P(ModelGolden, TwoBoneModelAtTenTicks) {
    const bool fixedFunction = GetParam();
    RegisterCoreClasses();
    RegisterMaterialClasses();
    gFormat = eVertexFormat{};
    gFormat.byteCode = &gProgram;
    gFormat.shaderElements = vertexlayout::kPackedModelPlain;
    gFormat.fixedElements = vertexlayout::kFloatModelPlain;
    RegisterVertexFormat(&gFormat);
    SetOptions(fixedFunction ? "/ffp" : "");
    StartWindowed(64, 64);
    ASSERT_EQ(VideoShaderFlags() != 0, !fixedFunction);
    {
        auto f = kit::MakeModelFixture(0, false);
        FlatModelMtl flat;
        ASSERT_TRUE(flat.RegisterHandle());
        f->sets[0]->materials[0] = flat.GetHandle();
        f->sets[0]->materials[1] = flat.GetHandle();
        auto tip = kit::MakeTipAnimation();
        auto model = kit::MakeModel(*f);
        model->SetSkinByIndex(0, 0, 0, 0);
        model->PlayAnimation(nullptr, tip->GetHandle(), 0);
        model->Update(10);

        eCamera camera;
        camera.SetViewport(nullptr, true);
        camera.SetPerspective(60.0f, 0.1f, 100.0f);
        cTransform view;
        view.SetIdentity();
        view.translation = cVector3{0.5f, -4.0f, 1.5f, 0.0f};
        camera.SetViewTransform(view, true);
        auto queue = std::make_unique<eRenderQueue>();
        queue->Init(1, nullptr);
        VideoBeginScene();
        VideoClear(true, true, kClear, 1.0f, nullptr);
        eSubmitArgs args;
        args.stamp = 1, args.camera = &camera, args.queue = queue.get(), args.argument = 1.0f;
        model->Submit(args);
        ASSERT_EQ(queue->count, 2);
        queue->Flush(false);
        VideoEndScene();
        VideoPresent();
    }
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(Software()->ReadFrontBuffer(&pixels, &width, &height));
    ASSERT_EQ(width, 64u);
    // The tip triangle (0,0,1), (0,0,2), (0.707,-0.707,2) centres at (0.236, -0.236, 1.667): 3.764 ahead,
    // 0.264 left and 0.167 up of the eye; 32 / tan 30 = 55.43 pixels per unit of slope.
    const float focal = 32.0f / std::tan(30.0f * 3.14159265f / 180.0f);
    const int x = int(32.0f - 0.264f / 3.764f * focal), y = int(32.0f - 0.167f / 3.764f * focal);
    EXPECT_EQ(pixels[size_t(y) * 64 + size_t(x)] & 0xFFFFFFu, kFlat & 0xFFFFFFu) << x << "," << y;
    EXPECT_EQ(pixels[0] & 0xFFFFFFu, kClear & 0xFFFFFFu);

    kit::TempFolder folder;
    const std::string written = folder / "frame.png";
    ASSERT_TRUE(Software()->WriteFramePng(written));
    const std::string golden = std::string(BRZ_GOLDEN_DIR) + (fixedFunction ? "/model_two_bone_ffp.png"
                                                                             : "/model_two_bone_shaders.png");
    if (const char* update = std::getenv("BRZ_UPDATE_GOLDEN"); update && *update == '1') {
        ASSERT_TRUE(Software()->WriteFramePng(golden));
    } else {
        const std::string expected = ReadBytes(golden);
        ASSERT_FALSE(expected.empty()) << golden << " missing";
        EXPECT_TRUE(ReadBytes(written) == expected) << "the frame differs from " << golden;
    }
    VideoReleaseDevice();
    UnregisterVertexFormat(&gFormat);
}

INSTANTIATE_TEST_SUITE_P(eDynamicModel, ModelGolden, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "FixedFunction" : "Shaders");
                         });

}  // namespace
