// One frame's render queue on the headless software device: Init, Add of 3000
// items over 60 materials and 20 textures, Sort and Flush, with a geometry
// draw that only records the order. The order's hash must be the same every
// iteration, every item drawn and the same every run (seeded handles), so a
// fast wrong flush fails.
#include "cCore/cCommandLine.h"
#include "cCore/cCoreStartUp.h"
#include "cCore/cCrc32.h"
#include "cCore/cGUID.h"
#include "engine/geometry/eGeom.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eTexture.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoRegisterInit.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eMaterial.h"
#include "engine/video/materials/eMaterialDevice.h"
#include "engine/video/materials/eRenderStateList.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kMaterials = 60, kTextures = 20, kGeometries = 500, kFormats = 2;

struct DrawRecord {
    uint32_t draws = 0;
    uint32_t passes = 0;
    uint32_t crc = 0;
} record;

// A texture that binds nothing.
class BenchTexture final : public eTexture {
public:
    cType* GetType() const override { return eTexture::GetStaticType(); }
    void CopyFrom(const cBase*) override {}
    void Bind(uint32_t stage, const eCamera*, eScene*) override {
        if (platform::VideoDevice* device = GetVideoDeviceState().device) {
            (void)device->SetTexture(stage, nullptr);
        }
    }
};

// A material with the common render-state list and one texture, as a family's pass has.
class BenchMaterial final : public eGeomMtl {
public:
    BenchMaterial() { SetUpRenderStates(materialFlags, 2); }
    cType* GetType() const override { return eGeomMtl::GetStaticType(); }
    void BeginPass(eCamera* camera, eScene* scene) override {
        ++record.passes;
        if (renderStates != nullptr) renderStates->Apply();
        SetStageTexture(eTexture::Cast(textures[0].Get()), 0, camera, scene);
    }
    void EndPass() override {
        if (renderStates != nullptr) renderStates->Restore();
    }
};

// A geometry whose draw only records the order it was drawn in.
class BenchGeom final : public eGeom {
public:
    void Draw(const void*) override {
        const uint8_t bytes[4] = {uint8_t(serial), uint8_t(serial >> 8), uint8_t(serial >> 16), uint8_t(serial >> 24)};
        record.crc = Crc32(bytes, 4, record.crc);
        ++record.draws;
    }
};

void RenderQueueFrame(benchmark::State& state) {
    SetCommandLine("");
    RegisterCoreClasses();
    RegisterTextureClasses();
    RegisterMaterialClasses();
    eVertexFormat formats[kFormats];
    for (eVertexFormat& format : formats) {
        format.shaderElements = vertexlayout::kDynamic;
        format.fixedElements = vertexlayout::kDynamic;
        RegisterVertexFormat(&format);
    }
    VideoRegisterResourceHolders();
    if (!VideoSetWindowed(nullptr, 64, 48)) {
        state.SkipWithError("no device");
        return;
    }
    SeedUniqueWord(0x5EED);  // the same handles, so the same sorted order, on every run
    std::vector<std::unique_ptr<BenchTexture>> textures;
    std::vector<std::unique_ptr<BenchMaterial>> materials;
    for (int32_t i = 0; i < kTextures; ++i) {
        textures.push_back(std::make_unique<BenchTexture>());
        if (!textures.back()->RegisterHandle()) state.SkipWithError("handle table full");
    }
    for (int32_t i = 0; i < kMaterials; ++i) {
        materials.push_back(std::make_unique<BenchMaterial>());
        BenchMaterial& m = *materials.back();
        if (!m.RegisterHandle()) state.SkipWithError("handle table full");
        m.textures[0] = textures[size_t(i % kTextures)]->GetHandle();
        m.blendMode = i % 3 == 0 ? 1 : 0;
    }
    std::vector<BenchGeom> geometry(kGeometries);
    for (int32_t i = 0; i < kGeometries; ++i) geometry[size_t(i)].serial = uint32_t(i + 1);
    eCamera camera;
    auto queue = std::make_unique<eRenderQueue>();

    uint32_t firstCrc = 0;
    bool haveCrc = false;
    for (auto _ : state) {
        record = {};
        VideoBeginScene();
        queue->Init(0xFF, nullptr);
        for (int32_t i = 0; i < kRenderQueueItems; ++i) {
            BenchMaterial* material = materials[size_t((i * 7) % kMaterials)].get();
            eGeom* g = &geometry[size_t(i % kGeometries)];
            const float opacity = i % 11 == 0 ? 0.5f : 1.0f;
            queue->Add(material, &formats[i % kFormats], 1, 0, &camera, g, uint16_t(i % 3), float(i % 97), opacity,
                       1.0f);
        }
        queue->Flush(true);
        VideoEndScene();
        // Sorted, each material's items of one key run together: a few passes per material.
        if (record.draws != uint32_t(kRenderQueueItems) || record.passes > uint32_t(4 * kMaterials)) {
            state.SkipWithError("not every item drawn, or the items not grouped by material");
            break;
        }
        if (!haveCrc) {
            firstCrc = record.crc;
            haveCrc = true;
        } else if (record.crc != firstCrc) {
            state.SkipWithError("the draw order changed between frames");
            break;
        }
    }
    state.counters["order_crc"] = double(firstCrc);
    state.counters["passes"] = double(record.passes);  // material switches of the last frame
    materials.clear();
    textures.clear();
    VideoReleaseDevice();
    for (eVertexFormat& format : formats) UnregisterVertexFormat(&format);
}

}  // namespace

BENCHMARK(RenderQueueFrame)->Unit(benchmark::kMicrosecond);
