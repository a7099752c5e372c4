#pragma once
// Texture filters: small objects a filtered texture owns and runs in order,
// each drawing its result into a render target (the one it is handed, else
// its own): four offset copies of a source (blur), a sprite material over the
// whole target (sprite), or a radial water mesh around the camera with two
// materials (water). Also the textured quad over a whole target or back
// buffer that the blur, the frame-buffer copy and the movie frames draw, and
// the small programs they use. Main thread only, inside a scene.
#include "cCore/cBase.h"
#include "cCore/cObjectHandle.h"

#include <cstdint>

class eCamera;
class eRenderTarget;
class eScene;
struct eVertexFormat;
struct ePixelShader;

class eTextureFilter : public cBase {
public:
    static constexpr uint32_t kVersion = 1;
    cObjectHandle source;  // the texture the blur reads
    cObjectHandle target;  // the eRenderTarget drawn into when Apply is given no output

    explicit eTextureFilter(cBase* owner = nullptr) : cBase(owner) {}
    BRZ_DECLARE_CLASS(eTextureFilter);
    void Write(cObjectStream& stream) const override;
    // The base chunk.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;
    void CopyFrom(const cBase* other) override;
    // output: an eRenderTarget's handle or 0; camera: the camera being drawn;
    // scene: handed to materials as their pass argument.
    virtual void Apply(const cObjectHandle& output, eCamera* camera, eScene* scene) = 0;  // 13

protected:
    // The output when it resolves, else the filter's own target; null when
    // neither resolves or the target has no texture to draw into.
    eRenderTarget* ResolveTarget(const cObjectHandle& output) const;
    // The end of every Apply that drew: rendering into the target ends, the
    // caller's camera and fog go back on the device, the filter's material
    // (if it made one current) ends its pass, and the next flush sets its
    // states again.
    static void FinishApply(eRenderTarget* target, eCamera* camera, eScene* scene);
};

class eBlurFilter final : public eTextureFilter {
public:
    static constexpr uint32_t kVersion = 3;
    float radius = 0.5f;    // tap offset in texels of the target
    float strength = 1.0f;  // each tap weighs strength x 0.25
    uint32_t color = 0xFFFFFFFF;

    explicit eBlurFilter(cBase* owner = nullptr) : eTextureFilter(owner) {}
    BRZ_DECLARE_CLASS(eBlurFilter);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    void Apply(const cObjectHandle& output, eCamera* camera, eScene* scene) override;
};

class eSpriteFilter final : public eTextureFilter {
public:
    static constexpr uint32_t kVersion = 4;
    cObjectHandle material;  // an eSpriteMtl
    bool clear = false;
    uint32_t clearColor = 0xFF000000;
    bool writeAlpha = false;

    explicit eSpriteFilter(cBase* owner = nullptr) : eTextureFilter(owner) {}
    BRZ_DECLARE_CLASS(eSpriteFilter);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;
    void CopyFrom(const cBase* other) override;
    void Apply(const cObjectHandle& output, eCamera* camera, eScene* scene) override;
};

inline constexpr uint32_t kWaterSpokes = 16;
inline constexpr uint32_t kWaterPointsPerSpoke = 41;
inline constexpr uint32_t kWaterVertices = kWaterSpokes * (kWaterPointsPerSpoke - 1) * 4;  // 2560

class eWaterFilter final : public eTextureFilter {
public:
    static constexpr uint32_t kVersion = 4;
    cObjectHandle firstMaterial;
    cObjectHandle secondMaterial;
    float alphaExponent = 1.0f;
    float alphaOffset = 0.0f;
    float alphaBias = 0.0f;

    explicit eWaterFilter(cBase* owner = nullptr) : eTextureFilter(owner) {}
    BRZ_DECLARE_CLASS(eWaterFilter);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;
    void CopyFrom(const cBase* other) override;
    void Apply(const cObjectHandle& output, eCamera* camera, eScene* scene) override;
};

// A textured quad over the whole current target: corners a and b in the
// unit square (x right, up), texture corners ta and tb. The caller sets the
// states, textures and programs; with vertex shaders it uploads c0-c3.
void DrawFullScreenQuad(const float a[2], const float b[2], const float ta[2], const float tb[2], uint32_t color);

// The programs of the full-screen passes: the screen quad's vertex format
// (position through c0-c3, colour and one texture coordinate passed on), the
// blur's vertex format and pixel shader, the pixel shader that writes
// (1, 1, 1, 1), and the movie frame's vertex format and pixel shader (the
// stage 0 sample unchanged).
eVertexFormat& ScreenQuadVertexFormat();
eVertexFormat& BlurVertexFormat();
ePixelShader& BlurPixelShader();
ePixelShader& OpaquePixelShader();
eVertexFormat& MovieVertexFormat();
ePixelShader& MoviePixelShader();
// Links them into the descriptor lists, before the device makes their programs.
void RegisterScreenPrograms();
void UnregisterScreenPrograms();
