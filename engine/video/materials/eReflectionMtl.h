#pragma once
// Reflective and refractive model materials: an ordinary texture layer
// combined with a texture rendered for the current camera (a reflection
// through the mirrored camera, or a copy of the frame), looked up at the
// screen position of each vertex; refraction first bends the view ray at the
// surface by Snell's law. Main thread inside the scene.
#include "engine/video/eTexture.h"
#include "engine/video/materials/eMaterial.h"
#include "platform/video/pipeline/VertexStage.h"

// From the camera's device view space to its screen texture space; the lookup
// divides by the third coordinate.
void BuildScreenLookupMatrix(eCamera& camera, cMatrix4* out);

// The view point whose screen position a refracted ray lands on: p bent at
// view normal n with eta = c25.x and eta squared c25.y. Beyond the critical
// angle the ray grazes the surface; eta 1 leaves it straight.
platform::pipeline::Float4 RefractViewPoint(const platform::pipeline::Float4& p, const platform::pipeline::Float4& n,
                                            float eta, float etaSquared);

// A model program with one layer animated through c14/c15 and the other
// looked up in screen space through c4-c7 and c18-c21, as (h.x / h.z,
// h.y / h.z, 0, 1) x clip w for projected reading.
class ScreenLookupModelProgram final : public platform::pipeline::VertexProgram {
public:
    constexpr ScreenLookupModelProgram(bool coloured, uint32_t projectedLayer, bool refracts)
        : coloured(coloured), projectedLayer(projectedLayer), refracts(refracts) {}
    uint32_t InputMask() const override;
    bool WritesFog() const override { return true; }
    void Run(const platform::pipeline::VertexInput* inputs, size_t count,
             const platform::pipeline::ConstantView& constants,
             platform::pipeline::VertexProgramOutput* outputs) const override;

    bool coloured;
    uint32_t projectedLayer;
    bool refracts;
};

// What the reflection and refraction materials share.
class eScreenLookupModelMtl : public eModelMtl {
public:
    int32_t projectedLayer = 1;  // 0: layer 1 looked up in screen space, layer 2 animated; 1: the other way
    int32_t combineMode = 0;     // 0 add, 1 blend by layer 2's alpha, 2 subtract, 3 add, blended additively
    eTexCoordGen generator;      // animates the layer that is not looked up
    uint32_t layerColor = 0xFFFFFFFF;  // tint of layer 2, pixel constant c0

    void BeginPass(eCamera* camera, eScene* scene) override;
    void EndPass() override;
    void Draw(const eRenderQueueItem* item, const cMatrix4& world, float positionScale, uint32_t flags,
              const cColor& light) override;

protected:
    explicit eScreenLookupModelMtl(cBase* owner);
    // The model chunk, both textures, the generator and both modes.
    [[nodiscard]] bool ReadLookupFields(cChunkReader& chunk, cObjectStream& stream, cMemPool* pool);
    void WriteLookupFields(cChunkWriter& chunk, cObjectStream& stream) const;
    void CopyLookupFields(const eScreenLookupModelMtl& source);
    void SetUpLookup(bool refracts);
};

class eReflectionModelMtl final : public eScreenLookupModelMtl {
public:
    static constexpr uint32_t kVersion = 2;

    explicit eReflectionModelMtl(cBase* owner = nullptr);
    BRZ_DECLARE_CLASS(eReflectionModelMtl);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;

    void SetUp();
};

class eRefractionModelMtl final : public eScreenLookupModelMtl {
public:
    static constexpr uint32_t kVersion = 3;
    float refractionRatio = 0.75f;              // of the refractive indices; eta = 1 / ratio
    eMaterialXboxSettings* settings = nullptr;  // owned

    explicit eRefractionModelMtl(cBase* owner = nullptr);
    BRZ_DECLARE_CLASS(eRefractionModelMtl);
    void Write(cObjectStream& stream) const override;
    // A ratio that is not finite or not above 0 reads as 1.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    ~eRefractionModelMtl() override;
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;
    void CopyFrom(const cBase* other) override;
    void BeginPass(eCamera* camera, eScene* scene) override;

    void SetUp();
    // 1 / the ratio; 1 for a ratio that is not usable.
    float GetEta() const;
};

// Hands the descriptors this family links to the two calls.
void ForEachReflectionProgram(void (*formatCall)(eVertexFormat*), void (*shaderCall)(ePixelShader*));
