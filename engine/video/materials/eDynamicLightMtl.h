#pragma once
// The override materials a dynamic light redraws the geometry in its box with,
// added on top of the frame: the light's position and reach come from the
// light (c13 with vertex shaders, point light 0 without), the colour and
// strength from the material. Main thread inside the scene.
#include "engine/video/materials/eMaterial.h"
#include "platform/video/pipeline/VertexStage.h"

// attenuation x lambert at view-space point p with view normal n, for the
// light in c13 (position, reach). A point at the light faces it (lambert 1);
// a reach of 0 or less lights nothing.
float DynamicLightFactor(const platform::pipeline::Float4& p, const platform::pipeline::Float4& n,
                         const platform::pipeline::ConstantView& constants);

class DynamicLightModelProgram final : public platform::pipeline::VertexProgram {
public:
    uint32_t InputMask() const override;
    bool WritesFog() const override { return true; }
    void Run(const platform::pipeline::VertexInput* inputs, size_t count,
             const platform::pipeline::ConstantView& constants,
             platform::pipeline::VertexProgramOutput* outputs) const override;
};

class DynamicLightHeightmapProgram final : public platform::pipeline::VertexProgram {
public:
    uint32_t InputMask() const override;
    bool WritesFog() const override { return true; }
    void Run(const platform::pipeline::VertexInput* inputs, size_t count,
             const platform::pipeline::ConstantView& constants,
             platform::pipeline::VertexProgramOutput* outputs) const override;
};

class eDynamicLightModelMtl final : public eModelMtl {
public:
    static constexpr uint32_t kVersion = 1;

    explicit eDynamicLightModelMtl(cBase* owner = nullptr);
    BRZ_DECLARE_CLASS(eDynamicLightModelMtl);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    void BeginPass(eCamera* camera, eScene* scene) override;
    void EndPass() override;
    // Transforms every time (two items of one geometry both set them).
    void Draw(const eRenderQueueItem* item, const cMatrix4& world, float positionScale, uint32_t flags,
              const cColor& light) override;

    void SetUp();
};

class eDynamicLightHeightmapMtl final : public eHeightmapMtl {
public:
    static constexpr uint32_t kVersion = 1;

    explicit eDynamicLightHeightmapMtl(cBase* owner = nullptr);
    BRZ_DECLARE_CLASS(eDynamicLightHeightmapMtl);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    void BeginPass(eCamera* camera, eScene* scene) override;
    void EndPass() override;
    void Draw(eCamera* camera, eScene* scene, const cMatrix4& world, float scale, float opacity,
              const cVector3& patchOffset, float patchSize, uint32_t orientation, eTexture* heightmapTexture,
              uint32_t flags) override;

    void SetUp();
};

// Hands the descriptors this family links to the two calls.
void ForEachDynamicLightProgram(void (*formatCall)(eVertexFormat*), void (*shaderCall)(ePixelShader*));
