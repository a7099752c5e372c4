#pragma once
// The ordinary materials of terrain and of geometry rebuilt every frame in the
// default dynamic vertex buffer: the standard heightmap, particle, weather,
// trail and sprite materials; the heightmap patch programs every heightmap
// material places its vertices with; the dynamic-buffer programs. Trails and
// sprites own a generator exactly while their mode is 1 (only the set-up
// creates and deletes it). Main thread inside the scene; sprites also draw
// outside the render queue.
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eMaterial.h"
#include "platform/video/pipeline/VertexStage.h"
#include <cstdint>

class eTexCoordGen;

// ---- Heightmap patch programs ----

// One patch vertex after the shared first steps.
struct HeightmapVertex {
    platform::pipeline::Float4 position;  // object space, w 1
    platform::pipeline::Float4 normal;    // the stored normal, unscaled
    platform::pipeline::Float4 entry;     // the patch-table register of the vertex
    platform::pipeline::Float4 clip;
    float fog = 0.0f;
};

// The patch vertex: index k from the colour alpha (x c23.y, kept within 0-24),
// its table entry c(26 + k), the position placed by c55, clip by c0-c3, fog by
// c12. Every heightmap program places its vertices through this function.
HeightmapVertex HeightmapPatchVertex(const platform::pipeline::VertexInput& input,
                                     const platform::pipeline::ConstantView& constants);

// The rows c56 and c57 of orientation code & 7.
void HeightmapOrientationRows(uint32_t code, float outRows[8]);

// The standard heightmap program: texture 0 across the patch by orientation,
// texture 1 four times across it, the vertex colour by c58 and c25.
class StandardHeightmapProgram final : public platform::pipeline::VertexProgram {
public:
    uint32_t InputMask() const override;
    bool WritesFog() const override { return true; }
    void Run(const platform::pipeline::VertexInput* inputs, size_t count,
             const platform::pipeline::ConstantView& constants,
             platform::pipeline::VertexProgramOutput* outputs) const override;
};

// ---- Dynamic-buffer programs ----

enum class DynamicTexCoord : uint8_t {
    Stored = 0,     // the stored coordinate
    Animated = 1,   // through c14/c15
    Projected = 2,  // the stored coordinate times clip w, read projected
};

// Particles, trails, weather, sprites and projected dynamic geometry: clip by
// c0-c3, colour (vertex colour + c22) x c23, alpha c23.a x vertex alpha x c24.x.
class DynamicBufferProgram final : public platform::pipeline::VertexProgram {
public:
    constexpr DynamicBufferProgram(bool fog, DynamicTexCoord texCoord) : fog(fog), texCoord(texCoord) {}
    uint32_t InputMask() const override;
    bool WritesFog() const override { return fog; }
    void Run(const platform::pipeline::VertexInput* inputs, size_t count,
             const platform::pipeline::ConstantView& constants,
             platform::pipeline::VertexProgramOutput* outputs) const override;

    bool fog;
    DynamicTexCoord texCoord;
};

// The vertex format of the dynamic-buffer program with these choices.
eVertexFormat& DynamicBufferFormat(bool fog, DynamicTexCoord texCoord);

// The draw of dynamic-buffer geometry (particles, trails, weather, projected
// dynamic geometry): with vertex shaders c0-c3 = world x view-projection and
// c24 = (opacity, scale, 1, 0); without, the world with its rotation rows
// scaled and a white texture factor whose alpha is the opacity.
void DrawDynamicBufferItem(eCamera* camera, const cMatrix4& world, float scale, float opacity);

// ---- Materials ----

class eStandardHeightmapMtl final : public eHeightmapMtl {
public:
    static constexpr uint32_t kVersion = 2;

    explicit eStandardHeightmapMtl(cBase* owner = nullptr);
    BRZ_DECLARE_CLASS(eStandardHeightmapMtl);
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

class eStandardParticleSystemMtl final : public eParticleSystemMtl {
public:
    static constexpr uint32_t kVersion = 1;

    explicit eStandardParticleSystemMtl(cBase* owner = nullptr);
    BRZ_DECLARE_CLASS(eStandardParticleSystemMtl);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    void BeginPass(eCamera* camera, eScene* scene) override;
    void EndPass() override;
    void Draw(eCamera* camera, const cMatrix4& world, float scale, float opacity) override;

    void SetUp();
};

class eStandardWeatherEffectMtl final : public eWeatherEffectMtl {
public:
    static constexpr uint32_t kVersion = 1;

    explicit eStandardWeatherEffectMtl(cBase* owner = nullptr);
    BRZ_DECLARE_CLASS(eStandardWeatherEffectMtl);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    void BeginPass(eCamera* camera, eScene* scene) override;
    void EndPass() override;
    // Only the camera, world and opacity are used.
    void Draw(eCamera* camera, const cMatrix4& world, float opacity, float value1, float value2,
              float nearDistance, float farDistance) override;

    void SetUp();
};

class eStandardGeomTrailMtl final : public eGeomTrailMtl {
public:
    static constexpr uint32_t kVersion = 2;
    int32_t texCoordMode = 0;           // 1 animated, else stored
    eTexCoordGen* generator = nullptr;  // owned

    explicit eStandardGeomTrailMtl(cBase* owner = nullptr);
    BRZ_DECLARE_CLASS(eStandardGeomTrailMtl);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    ~eStandardGeomTrailMtl() override;
    void CopyFrom(const cBase* other) override;
    void BeginPass(eCamera* camera, eScene* scene) override;
    void EndPass() override;
    void Draw(eCamera* camera, const cMatrix4& world, float scale, float opacity) override;

    void SetUp();
};

class eStandardSpriteMtl final : public eSpriteMtl {
public:
    static constexpr uint32_t kVersion = 2;
    int32_t texCoordMode = 0;           // 1 animated, else stored
    eTexCoordGen* generator = nullptr;  // owned

    explicit eStandardSpriteMtl(cBase* owner = nullptr);
    BRZ_DECLARE_CLASS(eStandardSpriteMtl);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    ~eStandardSpriteMtl() override;
    void CopyFrom(const cBase* other) override;
    void BeginPass(eCamera* camera, eScene* scene) override;
    void EndPass() override;
    void Draw(eCamera* camera, const cMatrix4& world, const cColor& color, float opacity) override;

    void SetUp();
};

// Hands the descriptors this family links to the two calls.
void ForEachStandardProgram(void (*formatCall)(eVertexFormat*), void (*shaderCall)(ePixelShader*));
