#pragma once
// Dynamic model fixtures: a "tip" animation on the two-bone mesh (bone 1
// keyed 0, 45 and 90 degrees about z at 0, 10 and 20 ticks, 1 unit up), a
// skin with two variants of recording model materials and one part set, a
// model template (1 partial slot, 1 aim setting, override "tip") in any
// stored version, and a model made from them.
#include "engine/geometry/eDynamicMesh.h"
#include "engine/geometry/eDynamicModel.h"
#include "engine/geometry/eDynamicModelTemplate.h"
#include "engine/geometry/eSkin.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eMaterial.h"
#include "engine/world/eSurfaceSet.h"
#include "tests/kit/kitMeshes.h"

#include <memory>
#include <string>
#include <vector>

namespace kit {

// A model material that records its draws as "part flags colour".
class RecordingModelMtl final : public eModelMtl {
public:
    std::vector<std::string> draws;
    static eVertexFormat format;
    static eVertexFormat plainFormat;
    explicit RecordingModelMtl(cBase* owner = nullptr);
    void BeginPass(eCamera*, eScene*) override {}
    void EndPass() override {}
    void CopyFrom(const cBase*) override {}
    void Draw(const eRenderQueueItem* item, const cMatrix4& world, float positionScale, uint32_t flags,
              const cColor& light) override;
};

std::unique_ptr<eAnimation> MakeTipAnimation(bool loops = true, int16_t channels = 2, bool partial = false);

struct ModelFixture {
    std::unique_ptr<MeshDevice> device;
    SkinnedMeshFixture meshSource;
    std::unique_ptr<eDynamicMesh> mesh;
    std::unique_ptr<eDynamicModelTemplate> modelTemplate;
    std::unique_ptr<eSkin> skin;
    std::unique_ptr<RecordingModelMtl> materials[4];  // variant 0 parts 0-1, variant 1 parts 0-1
    std::unique_ptr<eModelMtlSet> sets[2];
    std::unique_ptr<eSurfaceSet> partSet;
};

// Everything registered; the template's mesh is the two-bone mesh read through the device.
// Without ownDevice the meshes use the video state's device as it stands.
std::unique_ptr<ModelFixture> MakeModelFixture(uint32_t shaderFlags = 3, bool ownDevice = true);
// A model of the fixture's template, initialised.
std::unique_ptr<eDynamicModel> MakeModel(ModelFixture& f);

// The template's chunk as the given version lays it out (9 to 16).
std::vector<uint8_t> ModelTemplateBytes(const eDynamicModelTemplate& t, uint32_t version, bool colourBool = false);

}  // namespace kit
