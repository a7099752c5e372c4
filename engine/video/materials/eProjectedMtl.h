#pragma once
// The override materials projectors and shadows redraw the geometry inside
// their volume with, projecting a texture onto it: models, heightmap patches
// and geometry of the default dynamic vertex buffer. The effect sets the
// projection first (c14-c17 and the projection inputs with vertex shaders,
// stage 1's texture transform without); these materials supply the rest.
// Main thread inside the scene.
#include "cCore/cPlane.h"
#include "engine/video/materials/eMaterial.h"
#include "platform/video/pipeline/VertexStage.h"

// What projector and shadow draws hand the projected programs: the first plane
// of the effect's world-space frustum and the distances from it over which
// the projection fades in.
struct ProjectionShaderInputs {
    cPlane plane{0.0f, 0.0f, 1.0f, 0.0f};
    float firstDistance = 0.0f;
    float secondDistance = 1.0f;
};
ProjectionShaderInputs& GetProjectionShaderInputs();

// c60 and c61 of a projected model draw: the effect plane in the space of the
// stored positions, scaled so that s times the program's distance is the
// world-space distance from the plane for a world matrix with any rotation and
// an item of any scale vector; the fade from the first distance to the second.
void BuildEffectPlaneRegisters(const ProjectionShaderInputs& inputs, const cMatrix4& world, const cVector3& scale,
                               float positionScale, float outPlane[4], float outFade[4]);

// Texture 0 at the projected lookup, the flat colour faded by the distance
// from the effect plane.
class ProjectedModelProgram final : public platform::pipeline::VertexProgram {
public:
    uint32_t InputMask() const override;
    bool WritesFog() const override { return true; }
    void Run(const platform::pipeline::VertexInput* inputs, size_t count,
             const platform::pipeline::ConstantView& constants,
             platform::pipeline::VertexProgramOutput* outputs) const override;
};

class ProjectedHeightmapProgram final : public platform::pipeline::VertexProgram {
public:
    uint32_t InputMask() const override;
    bool WritesFog() const override { return true; }
    void Run(const platform::pipeline::VertexInput* inputs, size_t count,
             const platform::pipeline::ConstantView& constants,
             platform::pipeline::VertexProgramOutput* outputs) const override;
};

class eProjectedModelMtl final : public eModelMtl {
public:
    static constexpr uint32_t kVersion = 1;

    explicit eProjectedModelMtl(cBase* owner = nullptr);
    BRZ_DECLARE_CLASS(eProjectedModelMtl);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    void BeginPass(eCamera* camera, eScene* scene) override;
    void EndPass() override;
    void Draw(const eRenderQueueItem* item, const cMatrix4& world, float positionScale, uint32_t flags,
              const cColor& light) override;

    void SetUp();
};

class eProjectedHeightmapMtl final : public eHeightmapMtl {
public:
    static constexpr uint32_t kVersion = 1;

    explicit eProjectedHeightmapMtl(cBase* owner = nullptr);
    BRZ_DECLARE_CLASS(eProjectedHeightmapMtl);
    void Write(cObjectStream& stream) const override;
    // A flag sub-chunk of a version other than 0 clears the hidden bit.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    void BeginPass(eCamera* camera, eScene* scene) override;
    void EndPass() override;
    void Draw(eCamera* camera, eScene* scene, const cMatrix4& world, float scale, float opacity,
              const cVector3& patchOffset, float patchSize, uint32_t orientation, eTexture* heightmapTexture,
              uint32_t flags) override;

    void SetUp();
};

class eProjectedDynamicMtl final : public eGeomMtl {
public:
    static constexpr uint32_t kVersion = 2;
    uint32_t color = 0xFFFFFFFF;

    explicit eProjectedDynamicMtl(cBase* owner = nullptr);
    BRZ_DECLARE_CLASS(eProjectedDynamicMtl);
    void Write(cObjectStream& stream) const override;
    // Version 1 has no colour: it stays white.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    void BeginPass(eCamera* camera, eScene* scene) override;
    void EndPass() override;
    virtual void Draw(eCamera* camera, const cMatrix4& world, float scale, float opacity);  // 21

    void SetUp();
};

// Hands the descriptors this family links to the two calls.
void ForEachProjectedProgram(void (*formatCall)(eVertexFormat*), void (*shaderCall)(ePixelShader*));
