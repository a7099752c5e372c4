#pragma once
// Model materials that draw effects rather than surfaces: the shadow fill (a
// caster in one flat colour), the shadow volumes whose faces behind the depth
// buffer accumulate in the stencil target (drawn only with both shader kinds),
// and the silhouette, back faces pushed out along their normals by a width
// that follows the item's depth. Main thread inside the scene.
#include "engine/video/materials/eMaterial.h"
#include "platform/video/pipeline/VertexStage.h"

struct eRenderQueueItem;

// Shadow fill and volume: clip by c0-c3, no fog, colour c24 x (1 + c31) with
// alpha c24.a x c28.x. Model layouts, or floats of the dynamic layout with
// the texture coordinate passed through (extruded volumes).
class ShadowVolumeProgram final : public platform::pipeline::VertexProgram {
public:
    explicit constexpr ShadowVolumeProgram(bool extruded) : extruded(extruded) {}
    uint32_t InputMask() const override;
    void Run(const platform::pipeline::VertexInput* inputs, size_t count,
             const platform::pipeline::ConstantView& constants,
             platform::pipeline::VertexProgramOutput* outputs) const override;

    bool extruded;
};

// The view position moved along the view normal by c33, projected by c34-c37.
class SilhouetteProgram final : public platform::pipeline::VertexProgram {
public:
    explicit constexpr SilhouetteProgram(bool coloured) : coloured(coloured) {}
    uint32_t InputMask() const override;
    bool WritesFog() const override { return true; }
    void Run(const platform::pipeline::VertexInput* inputs, size_t count,
             const platform::pipeline::ConstantView& constants,
             platform::pipeline::VertexProgramOutput* outputs) const override;

    bool coloured;
};

class eShadowFillModelMtl final : public eModelMtl {
public:
    static constexpr uint32_t kVersion = 1;

    explicit eShadowFillModelMtl(cBase* owner = nullptr);
    BRZ_DECLARE_CLASS(eShadowFillModelMtl);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    void BeginPass(eCamera* camera, eScene* scene) override;
    void EndPass() override;
    void Draw(const eRenderQueueItem* item, const cMatrix4& world, float positionScale, uint32_t flags,
              const cColor& light) override;

    void SetUp();
};

// Material flags are always 0x4A and the pass kind 4 (first pass) or 5,
// whatever the stored chunk holds.
class eShadowVolumeModelMtl : public eModelMtl {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr uint8_t kVolumeFlags = 0x4A;
    uint8_t cullBackFaces = 1;
    uint8_t firstPass = 1;

    explicit eShadowVolumeModelMtl(cBase* owner = nullptr);
    BRZ_DECLARE_CLASS(eShadowVolumeModelMtl);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    void BeginPass(eCamera* camera, eScene* scene) override;
    void EndPass() override;
    void Draw(const eRenderQueueItem* item, const cMatrix4& world, float positionScale, uint32_t flags,
              const cColor& light) override;

    // Hidden unless both shader kinds are in use.
    void SetUp();
};

// A volume already extruded into the default dynamic vertex buffer.
class eExtrudedShadowVolumeModelMtl final : public eShadowVolumeModelMtl {
public:
    static constexpr uint32_t kVersion = 1;

    explicit eExtrudedShadowVolumeModelMtl(cBase* owner = nullptr);
    BRZ_DECLARE_CLASS(eExtrudedShadowVolumeModelMtl);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;

    void SetUp();
};

// The outline width at depth d: the near width up to the near distance, the
// far width from the far distance, linear between; the near width when the
// far distance is not beyond the near one.
float SilhouetteWidth(float nearDistance, float nearWidth, float farDistance, float farWidth, float d);

class eSilhouetteModelMtl final : public eModelMtl {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr uint8_t kSilhouettePass = 0x20;
    float nearDistance = 0.5f;
    float nearWidth = 0.002f;
    float farDistance = 5.0f;
    float farWidth = 0.015f;

    explicit eSilhouetteModelMtl(cBase* owner = nullptr);
    BRZ_DECLARE_CLASS(eSilhouetteModelMtl);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    void BeginPass(eCamera* camera, eScene* scene) override;
    void EndPass() override;
    void Draw(const eRenderQueueItem* item, const cMatrix4& world, float positionScale, uint32_t flags,
              const cColor& light) override;

    void SetUp();
    // The width at the item's depth (its depth key / 5).
    float GetWidth(const eRenderQueueItem* item) const;
};

// Hands the descriptors this family links to the two calls.
void ForEachShadowProgram(void (*formatCall)(eVertexFormat*), void (*shaderCall)(ePixelShader*));
