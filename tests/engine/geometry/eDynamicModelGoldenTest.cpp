#include "engine/geometry/eDynamicModel.h"
#include "cCore/cCoreStartUp.h"
#include "cCore/cMemoryStream.h"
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
#include <functional>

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
        auto SetState = [device](platform::RenderState state, uint32_t value) {
            EXPECT_EQ(device->SetRenderState(state, value), platform::VideoResult::Ok);
        };
        auto SetStage = [device](uint32_t stage, platform::StageState state, uint32_t value) {
            EXPECT_EQ(device->SetTextureStageState(stage, state, value), platform::VideoResult::Ok);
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

class ModelGolden : public VideoTest, public testing::WithParamInterface<bool> {
protected:
    // Draws the two-bone model at t = 10 (its tip bent 45 degrees about z) seen
    // through view, after reshape has changed the fixture's mesh, keeps the
    // frame in pixels and compares it with the golden of that name.
    void Render(const std::function<void(kit::ModelFixture&)>& reshape, const cTransform& view, const char* golden) {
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
            if (reshape) reshape(*f);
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
        uint32_t width = 0, height = 0;
        ASSERT_TRUE(Software()->ReadFrontBuffer(&pixels, &width, &height));
        ASSERT_EQ(width, 64u);

        kit::TempFolder folder;
        const std::string written = folder / "frame.png";
        ASSERT_TRUE(Software()->WriteFramePng(written));
        const std::string path =
            std::string(BRZ_GOLDEN_DIR) + "/" + golden + (fixedFunction ? "_ffp.png" : "_shaders.png");
        if (const char* update = std::getenv("BRZ_UPDATE_GOLDEN"); update && *update == '1') {
            ASSERT_TRUE(Software()->WriteFramePng(path));
        } else {
            const std::string expected = ReadBytes(path);
            ASSERT_FALSE(expected.empty()) << path << " missing";
            EXPECT_TRUE(ReadBytes(written) == expected) << "the frame differs from " << path;
        }
        VideoReleaseDevice();
        UnregisterVertexFormat(&gFormat);
    }
    // The colour at the pixel holding a screen point (x right, y down, pixel centres at + 0.5).
    uint32_t At(float x, float y) const { return pixels[size_t(int(y)) * 64 + size_t(int(x))] & 0xFFFFFFu; }

    std::vector<uint32_t> pixels;
};

// Seen from (0.5, -4, 1.5) along +y: the skinned column stands on the bone axis
// and does not move, so the rigid tip triangle shows the bend.
TEST_P(ModelGolden, TwoBoneModelAtTenTicks) {
    cTransform view;
    view.SetIdentity();
    view.translation = cVector3{0.5f, -4.0f, 1.5f, 0.0f};
    Render(nullptr, view, "model_two_bone");
    if (HasFatalFailure()) return;
    // The tip triangle (0,0,1), (0,0,2), (0.707,-0.707,2) centres at (0.236, -0.236, 1.667): 3.764 ahead,
    // 0.264 left and 0.167 up of the eye; 32 / tan 30 = 55.43 pixels per unit of slope.
    const float focal = 32.0f / std::tan(30.0f * 3.14159265f / 180.0f);
    EXPECT_EQ(At(32.0f - 0.264f / 3.764f * focal, 32.0f - 0.167f / 3.764f * focal), kFlat & 0xFFFFFFu);
    EXPECT_EQ(At(0, 0), kClear & 0xFFFFFFu);
}

// A skinned ribbon at z = 1 from x = 0 (bone 0) over x = 1 (half bone 0, half
// bone 1) to x = 2 (bone 1), seen from above: the bend turns the outer half
// 45 degrees about the z axis, where bone 1 sits.
TEST_P(ModelGolden, SkinnedRibbonBendsWithItsBone) {
    const auto ribbon = [](kit::ModelFixture& f) {
        meshbuild::SkinnedGeometry& g = f.meshSource.geometry;
        auto source = [](float x, float y, uint8_t bone0, uint8_t bone1, uint32_t run) {
            meshbuild::SourceVertex v;
            v.position[0] = x, v.position[1] = y, v.position[2] = 1.0f;
            v.bones[0] = bone0, v.bones[1] = bone1;
            v.weights[0] = 128.5f / 255.0f, v.weights[1] = 127.5f / 255.0f;  // stored 128 and 127
            v.runLength = run;
            return v;
        };
        // One-bone runs on bone 0 and bone 1, then the two-bone middle.
        g.sources = {source(0, -0.5f, 0, 0, 2), source(0, 0.5f, 0, 0, 0), source(2, -0.5f, 1, 0, 2),
                     source(2, 0.5f, 1, 0, 0),  source(1, -0.5f, 0, 1, 0), source(1, 0.5f, 0, 1, 0)};
        eSkinnedPiece piece;
        piece.vertexCount = 6;
        piece.count = 4;
        piece.boneCounts[0] = 4, piece.boneCounts[1] = 2;
        g.parts[0].skinned = {piece};
        g.parts[0].morphs.clear();
        g.parts[1].rigid.clear();
        g.indices = {0, 4, 5, 0, 5, 1, 4, 2, 3, 4, 3, 5};
        cMemoryStream bytes(kit::SkinnedMeshBytes(f.meshSource));
        EXPECT_TRUE(f.mesh->Read(bytes, nullptr));
    };
    // From (1, -0.5, 5) looking down: screen right is +x, screen up is +y, the ribbon 4 below.
    cTransform view;
    view.rotation.row0 = {1, 0, 0, 0};
    view.rotation.row1 = {0, 0, -1, 0};
    view.rotation.row2 = {0, 1, 0, 0};
    view.translation = cVector3{1.0f, -0.5f, 5.0f, 0.0f};
    Render(ribbon, view, "model_skin_bend");
    if (HasFatalFailure()) return;

    // By hand: bone 1 turns (x, y) to (x c + y s, -x s + y c) with c = s = cos 45 degrees;
    // the middle vertices take 128/255 of their place and 127/255 of the turned one.
    const float c = 0.70710678f, s = 0.70710678f, w0 = 128.0f / 255.0f, w1 = 127.0f / 255.0f;
    struct Point {
        float x, y;
    };
    const auto turned = [&](Point p) { return Point{p.x * c + p.y * s, -p.x * s + p.y * c}; };
    const auto middle = [&](Point p) {
        const Point t = turned(p);
        return Point{p.x * w0 + t.x * w1, p.y * w0 + t.y * w1};
    };
    const float focal = 32.0f / std::tan(30.0f * 3.14159265f / 180.0f);
    const auto screen = [&](Point p) {
        return Point{32.0f + (p.x - 1.0f) / 4.0f * focal, 32.0f - (p.y + 0.5f) / 4.0f * focal};
    };
    const auto centre = [&](Point a, Point b, Point d) {
        return screen(Point{(a.x + b.x + d.x) / 3.0f, (a.y + b.y + d.y) / 3.0f});
    };
    const Point outerLow = turned({2, -0.5f}), outerHigh = turned({2, 0.5f});
    const Point middleLow = middle({1, -0.5f}), middleHigh = middle({1, 0.5f});
    // The outer end turns to (1.061, -1.768) and (1.768, -1.061): its triangles lie where the bend put them.
    for (const Point p : {centre(middleLow, outerLow, outerHigh), centre(middleLow, outerHigh, middleHigh),
                          centre({0, -0.5f}, middleHigh, {0, 0.5f})}) {
        EXPECT_EQ(At(p.x, p.y), kFlat & 0xFFFFFFu) << p.x << "," << p.y;
    }
    // Where the unbent end would lie, and beyond the turned one (2.55 from the bone axis), the clear colour shows.
    for (const Point p : {screen({1.8f, 0.0f}), screen({1.8f, -1.8f})}) {
        EXPECT_EQ(At(p.x, p.y), kClear & 0xFFFFFFu) << p.x << "," << p.y;
    }
}

INSTANTIATE_TEST_SUITE_P(eDynamicModel, ModelGolden, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "FixedFunction" : "Shaders");
                         });

}  // namespace
