/*
 * Draws the benchmark scene on a software device and reads the presented image back for hashing.
 * Construction creates the device, uploads meshes and textures, then draws one extended frame. A
 * render sets the shared state, optionally fills an off-screen target, then walks the placements
 * in order, switching between packed and lit bindings as needed. API results go through one
 * checker that keeps the first failure, and once one is recorded later renders return at once. The
 * vertex programs read constant registers that the render step fills, so register numbers in the
 * two places must agree.
 */
#include "bench/video/VideoFrameOurs.h"

#include "platform/video/pipeline/PixelStage.h"
#include "platform/video/pipeline/VertexStage.h"

#include <bit>
#include <cmath>
#include <cstring>

using namespace platform;
namespace pl = platform::pipeline;

namespace videobench {

namespace {

// Position decompressed by c4, then through the rows c0-c3; colour and two coordinate sets.
class PackedMeshProgram final : public pl::VertexProgram {
public:
    // Names the input slots that Run reads; a slot added to Run needs its bit here too.
    uint32_t InputMask() const override {
        return pl::InputBit(pl::kInputPosition) | pl::InputBit(pl::kInputColour) | pl::InputBit(pl::kInputTexCoord0);
    }
    void Run(const pl::VertexInput* inputs, size_t count, const pl::ConstantView& c,
             pl::VertexProgramOutput* outputs) const override {
        // Constants are rows for a row-vector product: r0 to r2 are scaled by x, y and z, and r3
        // is added as the translation. The input w is ignored and treated as 1. The draw step
        // uploads world times projection to c0-c3 and the scale to c4.
        const pl::Float4 r0 = c.Read(0), r1 = c.Read(1), r2 = c.Read(2), r3 = c.Read(3), scale = c.Read(4);
        for (size_t i = 0; i < count; ++i) {
            const pl::Float4& p = inputs[i].slot[pl::kInputPosition];
            const float x = p.x * scale.x, y = p.y * scale.y, z = p.z * scale.z;
            outputs[i].oPos = {x * r0.x + y * r1.x + z * r2.x + r3.x, x * r0.y + y * r1.y + z * r2.y + r3.y,
                               x * r0.z + y * r1.z + z * r2.z + r3.z, x * r0.w + y * r1.w + z * r2.w + r3.w};
            outputs[i].oD0 = inputs[i].slot[pl::kInputColour];
            const pl::Float4& t = inputs[i].slot[pl::kInputTexCoord0];
            outputs[i].oT[0] = t;
            // The second coordinate set is the first one doubled, so the second texture repeats
            // twice as often: (0.5, 0.25) becomes (1.0, 0.5). The mesh itself carries a single
            // set.
            outputs[i].oT[1] = {t.x * 2.0f, t.y * 2.0f, 0.0f, 1.0f};
        }
    }
};

// Position through the rows c0-c3; the normal through the world rows c5-c7,
// normalised, lit by the direction towards the light c8 (colour c9) over the
// ambient c10; coordinates through.
class LitMeshProgram final : public pl::VertexProgram {
public:
    uint32_t InputMask() const override {
        return pl::InputBit(pl::kInputPosition) | pl::InputBit(pl::kInputNormal) | pl::InputBit(pl::kInputTexCoord0);
    }
    void Run(const pl::VertexInput* inputs, size_t count, const pl::ConstantView& c,
             pl::VertexProgramOutput* outputs) const override {
        const pl::Float4 r0 = c.Read(0), r1 = c.Read(1), r2 = c.Read(2), r3 = c.Read(3);
        // These registers come from two places: c5-c7 are uploaded for each lit draw, while c8-c10
        // are set once per frame. c4 is skipped because it belongs to the packed program.
        const pl::Float4 w0 = c.Read(5), w1 = c.Read(6), w2 = c.Read(7), toLight = c.Read(8), light = c.Read(9),
                         ambient = c.Read(10);
        for (size_t i = 0; i < count; ++i) {
            const pl::Float4& p = inputs[i].slot[pl::kInputPosition];
            outputs[i].oPos = {p.x * r0.x + p.y * r1.x + p.z * r2.x + r3.x, p.x * r0.y + p.y * r1.y + p.z * r2.y + r3.y,
                               p.x * r0.z + p.y * r1.z + p.z * r2.z + r3.z, p.x * r0.w + p.y * r1.w + p.z * r2.w + r3.w};
            const pl::Float4& n = inputs[i].slot[pl::kInputNormal];
            // The normal is turned by the world rows without a translation, since it is a
            // direction. Plain world rows keep it perpendicular under rotation and uniform scale;
            // a non-uniform scale would tilt it.
            const float nx = n.x * w0.x + n.y * w1.x + n.z * w2.x, ny = n.x * w0.y + n.y * w1.y + n.z * w2.y,
                        nz = n.x * w0.z + n.y * w1.z + n.z * w2.z;
            // Dividing by the length removes any scale in the world rows. With an identity world,
            // normal (0, 0, 2) and light direction (0, 0, 1), the dot product is 2, inverse is 0.5
            // and lit is 1. The light direction is not normalised here, so its length scales the
            // result.
            const float inverse = 1.0f / std::sqrt(nx * nx + ny * ny + nz * nz);
            float lit = (nx * toLight.x + ny * toLight.y + nz * toLight.z) * inverse;
            // Surfaces facing away get ambient light alone. The comparison also turns a NaN into
            // 0, which is what a zero-length normal produces (0 times infinity).
            lit = lit > 0.0f ? lit : 0.0f;
            outputs[i].oD0 = {ambient.x + light.x * lit, ambient.y + light.y * lit, ambient.z + light.z * lit, 1.0f};
            outputs[i].oT[0] = inputs[i].slot[pl::kInputTexCoord0];
        }
    }
};

// t0 x t1 x v0 in colour, t0 x v0 in alpha.
class TwoTextureProgram final : public pl::PixelProgram {
public:
    // One bit per texture stage: 3 is bits 0 and 1, matching the reads of q.t[0] and q.t[1] in
    // Run.
    uint32_t TextureReadMask() const override { return 3; }
    void Run(const pl::PixelQuad& q, pl::Float4 out[4]) const override {
        // A quad holds four pixels, and each is shaded on its own.
        for (int l = 0; l < 4; ++l) {
            const pl::Float4 &a = q.t[0][l], &b = q.t[1][l], &v = q.v0[l];
            out[l] = {a.x * b.x * v.x, a.y * b.y * v.y, a.z * b.z * v.z, a.w * v.w};
        }
    }
};

// t0 x v0 in colour, v0 in alpha.
class ModulateProgram final : public pl::PixelProgram {
public:
    // Bit 0 alone, as Run samples just the first texture. The texture left bound to stage 1 by the
    // packed draws therefore has no part in the result.
    uint32_t TextureReadMask() const override { return 1; }
    void Run(const pl::PixelQuad& q, pl::Float4 out[4]) const override {
        for (int l = 0; l < 4; ++l) {
            const pl::Float4 &t = q.t[0][l], &v = q.v0[l];
            out[l] = {t.x * v.x, t.y * v.y, t.z * v.z, v.w};
        }
    }
};

// Each entry starts with its stream and byte offset. Stream 0 holds 8 bytes of position and 8 of
// coordinates, hence the stride of 16 in UsePacked; stream 1 holds one 4-byte colour per vertex,
// hence the stride of 4.
const VideoVertexElement kPackedElements[] = {
    {0, 0, DeclType::Short4, DeclMethod::Default, DeclUsage::Position, 0},
    {0, 8, DeclType::Float2, DeclMethod::Default, DeclUsage::TexCoord, 0},
    {1, 0, DeclType::Color, DeclMethod::Default, DeclUsage::Color, 0},
    kVertexElementEnd};
// A single interleaved stream: 12 bytes of position, 12 of normal and 8 of coordinates, 32 in all.
// UseLit passes kLitStride for it, so a change to the layout must be matched there and in the mesh
// data.
const VideoVertexElement kLitElements[] = {
    {0, 0, DeclType::Float3, DeclMethod::Default, DeclUsage::Position, 0},
    {0, 12, DeclType::Float3, DeclMethod::Default, DeclUsage::Normal, 0},
    {0, 24, DeclType::Float2, DeclMethod::Default, DeclUsage::TexCoord, 0},
    kVertexElementEnd};

}  // namespace

// Holds the scene data and the device objects made from it. The raw pointers are references that
// ~OurFrame releases by hand; a null one means its creation did not succeed or was not reached.
struct OurFrame::Resources {
    PackedMesh packed = MakePackedMesh();
    LitMesh litMesh = MakeLitMesh();
    VideoVertexBuffer* positions = nullptr;
    VideoVertexBuffer* colours = nullptr;
    VideoIndexBuffer* indices = nullptr;
    VideoVertexLayout* layout = nullptr;
    VideoVertexBuffer* litVertices = nullptr;
    VideoIndexBuffer* litIndices = nullptr;
    VideoVertexLayout* litLayout = nullptr;
    VideoTexture* textures[2] = {};
    VideoTexture* streamed[kStreamedTextures] = {};
    VideoTexture* target = nullptr;
    VideoSurface* targetLevel = nullptr;
    VideoSurface* targetDepth = nullptr;
    VideoSurface* backBuffer = nullptr;
    VideoSurface* autoDepth = nullptr;
    // The shaders are created from the addresses of these four objects. They live as long as
    // Resources, which is destroyed after the destructor body has released the shaders.
    PackedMeshProgram packedProgram;
    LitMeshProgram litProgram;
    TwoTextureProgram twoTextures;
    ModulateProgram modulate;
    VideoVertexShader* packedShader = nullptr;
    VideoVertexShader* litShader = nullptr;
    VideoPixelShader* twoTextureShader = nullptr;
    VideoPixelShader* modulateShader = nullptr;
    // The plain frame draws from the first list; the extended and mix frames share the second. The
    // third is drawn into the off-screen target.
    std::vector<Placement> plain = Placements(false), extended = Placements(true), inTarget = TargetPlacements();
    std::vector<ViewportClear> clears = ViewportClears();
    // Computed once at construction, so the rewrite during a frame is a lock and a copy without
    // the cost of generating texels.
    std::vector<uint32_t> streamedTexels[kStreamedTextures];
};

OurFrame::OurFrame(int workers) : r(std::make_unique<Resources>()) {
    factory = CreateSoftwareFactory({});
    VideoPresentParams p;
    p.backBufferWidth = kWidth;
    p.backBufferHeight = kHeight;
    VideoDevice* made = nullptr;
    Check(factory->CreateDevice(0, DeviceKind::Hardware, 1, createflags::HardwareVertexProcessing, &p, &made),
          "CreateDevice");
    device = static_cast<SoftwareDevice*>(made);
    // Without a device there is nothing to set up. The members stay null, and Render, Pixels and
    // the destructor each test for that.
    if (!device) return;
    device->SetWorkerCount(workers);
    MakeResources();
    // Must follow MakeResources, as it uses everything made there. It also gives the streamed
    // textures their first contents, because creation leaves them unfilled.
    Render(true, FrameKind::Extended);
}

// Teardown runs from users to owners: bindings are cleared, then resources released, then the
// device, then the factory that made it.
OurFrame::~OurFrame() {
    if (device) {
        for (uint32_t s = 0; s < 2; ++s) Check(device->SetTexture(s, nullptr), "SetTexture");
        Check(device->SetVertexShader(nullptr), "SetVertexShader");
        Check(device->SetPixelShader(nullptr), "SetPixelShader");
        Check(device->SetVertexDeclaration(nullptr), "SetVertexDeclaration");
        Check(device->SetStreamSource(0, nullptr, 0, 0), "SetStreamSource");
        Check(device->SetStreamSource(1, nullptr, 0, 0), "SetStreamSource");
        Check(device->SetIndices(nullptr), "SetIndices");
    }
    // The textures are listed by index, so a change to kStreamedTextures or to the textures array
    // must be repeated here. The back buffer and automatic depth surface are included because
    // MakeResources obtained references to them.
    VideoResource* owned[] = {r->positions, r->colours, r->indices, r->layout, r->litVertices, r->litIndices,
                              r->litLayout, r->textures[0], r->textures[1], r->streamed[0], r->streamed[1],
                              r->streamed[2], r->streamed[3], r->targetLevel, r->target, r->targetDepth,
                              r->backBuffer, r->autoDepth, r->packedShader, r->litShader, r->twoTextureShader,
                              r->modulateShader};
    for (VideoResource* resource : owned) {
        if (resource) resource->Release();
    }
    if (device) device->Release();
    factory->Release();
}

// Records a failure without stopping the caller, so code after a failed call still runs and must
// cope with null results. Later failures are dropped, since they are often consequences of the
// first.
void OurFrame::Check(VideoResult result, const char* call) {
    if (!Succeeded(result) && failure.empty()) failure = std::string(call) + " failed with " + VideoResultName(result);
}

// Runs once, from the constructor, after the device exists. Sizes passed to the create calls are
// in bytes, and the same sizes are used for the copies that follow.
void OurFrame::MakeResources() {
    VideoDevice* d = device;
    // Copies size bytes to the start of the buffer, which must have been created at least that
    // large. A null buffer is skipped, as its failed creation has already been recorded; a lock
    // that yields no pointer skips the copy.
    auto fill = [this](VideoBuffer* buffer, const void* data, size_t size) {
        void* locked = nullptr;
        if (!buffer) return;
        Check(buffer->Lock(0, 0, &locked, 0), "Lock");
        if (locked) std::memcpy(locked, data, size);
        Check(buffer->Unlock(), "Unlock");
    };
    const PackedMesh& m = r->packed;
    Check(d->CreateVertexBuffer(uint32_t(m.stream0.size()), usage::WriteOnly, 0, VideoPool::Managed, &r->positions),
          "CreateVertexBuffer");
    fill(r->positions, m.stream0.data(), m.stream0.size());
    Check(d->CreateVertexBuffer(m.vertexCount * 4, usage::WriteOnly, 0, VideoPool::Managed, &r->colours),
          "CreateVertexBuffer");
    fill(r->colours, m.colours.data(), m.vertexCount * 4);
    // Indices are 16-bit, hence two bytes each: 300 indices need 600 bytes.
    Check(d->CreateIndexBuffer(uint32_t(m.indices.size() * 2), usage::WriteOnly, VideoFormat::Index16,
                               VideoPool::Managed, &r->indices),
          "CreateIndexBuffer");
    fill(r->indices, m.indices.data(), m.indices.size() * 2);
    Check(d->CreateVertexDeclaration(kPackedElements, &r->layout), "CreateVertexDeclaration");

    const LitMesh& lit = r->litMesh;
    Check(d->CreateVertexBuffer(uint32_t(lit.vertices.size() * 4), usage::WriteOnly, 0, VideoPool::Managed,
                                &r->litVertices),
          "CreateVertexBuffer");
    fill(r->litVertices, lit.vertices.data(), lit.vertices.size() * 4);
    Check(d->CreateIndexBuffer(uint32_t(lit.indices.size() * 2), usage::WriteOnly, VideoFormat::Index16,
                               VideoPool::Managed, &r->litIndices),
          "CreateIndexBuffer");
    fill(r->litIndices, lit.indices.data(), lit.indices.size() * 2);
    Check(d->CreateVertexDeclaration(kLitElements, &r->litLayout), "CreateVertexDeclaration");

    for (int t = 0; t < 2; ++t) {
        Check(d->CreateTexture(kTextureSize, kTextureSize, 0, 0, VideoFormat::A8R8G8B8, VideoPool::Managed,
                               &r->textures[t]),
              "CreateTexture");
        // The level loop below needs a real texture. Returning here leaves the remaining pointers
        // null, which the destructor accepts.
        if (!r->textures[t]) return;
        for (uint32_t level = 0; level < r->textures[t]->GetLevelCount(); ++level) {
            VideoLockedRect locked;
            Check(r->textures[t]->LockRect(level, &locked, nullptr, 0), "LockRect");
            // Each level has half the side of the one before, and TextureLevel must return size
            // times size texels for it.
            const uint32_t size = kTextureSize >> level;
            const std::vector<uint32_t> texels = TextureLevel(t, level);
            // Rows are copied one at a time because the locked pitch may be larger than a row of
            // texels. With size 4 and a pitch of 32, row 2 is read from texel 8 and written at
            // byte 64.
            for (uint32_t y = 0; y < size && locked.bits; ++y) {
                std::memcpy(static_cast<uint8_t*>(locked.bits) + y * uint32_t(locked.pitch), &texels[size_t(y) * size],
                            size * 4);
            }
            Check(r->textures[t]->UnlockRect(level), "UnlockRect");
        }
    }
    for (int t = 0; t < kStreamedTextures; ++t) {
        // One level, so a rewrite has a single image to replace. The texels are prepared here but
        // reach the texture when RewriteStreamedTextures runs.
        Check(d->CreateTexture(kStreamedSize, kStreamedSize, 1, 0, VideoFormat::A8R8G8B8, VideoPool::Managed,
                               &r->streamed[t]),
              "CreateTexture");
        r->streamedTexels[t] = StreamedTexels(t);
    }
    Check(d->CreateTexture(kTargetSize, kTargetSize, 1, usage::RenderTarget, VideoFormat::A8R8G8B8,
                           VideoPool::Default, &r->target),
          "CreateTexture");
    if (r->target) Check(r->target->GetSurfaceLevel(0, &r->targetLevel), "GetSurfaceLevel");
    // The depth surface has the same size as the colour target it is paired with in the extended
    // frame.
    Check(d->CreateDepthStencilSurface(kTargetSize, kTargetSize, VideoFormat::D24S8, 0, 0, false, &r->targetDepth),
          "CreateDepthStencilSurface");
    // Kept so that the extended frame can switch back to the device's own surfaces after drawing
    // into the target.
    Check(d->GetBackBuffer(0, 0, &r->backBuffer), "GetBackBuffer");
    Check(d->GetDepthStencilSurface(&r->autoDepth), "GetDepthStencilSurface");
    Check(d->CreateVertexShader(&r->packedProgram, &r->packedShader), "CreateVertexShader");
    Check(d->CreateVertexShader(&r->litProgram, &r->litShader), "CreateVertexShader");
    Check(d->CreatePixelShader(&r->twoTextures, &r->twoTextureShader), "CreatePixelShader");
    Check(d->CreatePixelShader(&r->modulate, &r->modulateShader), "CreatePixelShader");
}

// Binds the packed mesh, with null shaders selecting the fixed-function path. Stage 1 is not set
// here: Render binds its texture at the start of the frame and UseLit leaves it alone.
void OurFrame::UsePacked(bool programs) {
    VideoDevice* d = device;
    Check(d->SetVertexDeclaration(r->layout), "SetVertexDeclaration");
    Check(d->SetStreamSource(0, r->positions, 0, 16), "SetStreamSource");
    Check(d->SetStreamSource(1, r->colours, 0, 4), "SetStreamSource");
    Check(d->SetIndices(r->indices), "SetIndices");
    Check(d->SetTexture(0, r->textures[0]), "SetTexture");
    Check(d->SetVertexShader(programs ? r->packedShader : nullptr), "SetVertexShader");
    Check(d->SetPixelShader(programs ? r->twoTextureShader : nullptr), "SetPixelShader");
}

// Binds the lit mesh. Texture 0 selects the render target and 1 to kStreamedTextures select a
// streamed texture, so 3 means streamed[2]. Shaders are bound unconditionally, so lit placements
// belong to frames rendered with programs.
void OurFrame::UseLit(int texture) {
    VideoDevice* d = device;
    Check(d->SetVertexDeclaration(r->litLayout), "SetVertexDeclaration");
    Check(d->SetStreamSource(0, r->litVertices, 0, kLitStride), "SetStreamSource");
    Check(d->SetStreamSource(1, nullptr, 0, 0), "SetStreamSource");
    Check(d->SetIndices(r->litIndices), "SetIndices");
    Check(d->SetTexture(0, texture == 0 ? r->target : r->streamed[texture - 1]), "SetTexture");
    Check(d->SetVertexShader(r->litShader), "SetVertexShader");
    Check(d->SetPixelShader(r->modulateShader), "SetPixelShader");
}

// Writes the same texels each time, so repeated extended frames stay identical and can be checked
// against one hash. Copying by row respects the pitch, as in MakeResources.
void OurFrame::RewriteStreamedTextures() {
    for (int t = 0; t < kStreamedTextures; ++t) {
        VideoLockedRect locked;
        Check(r->streamed[t]->LockRect(0, &locked, nullptr, 0), "LockRect");
        for (uint32_t y = 0; y < kStreamedSize && locked.bits; ++y) {
            std::memcpy(static_cast<uint8_t*>(locked.bits) + y * uint32_t(locked.pitch),
                        &r->streamedTexels[t][size_t(y) * kStreamedSize], kStreamedSize * 4);
        }
        Check(r->streamed[t]->UnlockRect(0), "UnlockRect");
    }
}

// Draws and presents one frame. State is set again on each call, so kinds can alternate on one
// device. Passing programs as false is meant for the plain frame: that path uploads no matrices
// for the shaders that UseLit binds.
void OurFrame::Render(bool programs, FrameKind kind) {
    const bool extended = kind == FrameKind::Extended;
    VideoDevice* d = device;
    if (!d || !failure.empty()) return;
    Check(d->BeginScene(), "BeginScene");
    // Rebinding the textures also takes the render target off stage 0, where a lit draw of the
    // previous frame may have left it, before this frame draws into it.
    for (uint32_t s = 0; s < 2; ++s) {
        Check(d->SetTexture(s, r->textures[s]), "SetTexture");
        Check(d->SetSamplerState(s, SamplerState::MinFilter,
                                 uint32_t(s == 0 ? TextureFilter::Anisotropic : TextureFilter::Linear)),
              "SetSamplerState");
        Check(d->SetSamplerState(s, SamplerState::MagFilter, uint32_t(TextureFilter::Linear)), "SetSamplerState");
        Check(d->SetSamplerState(s, SamplerState::MipFilter, uint32_t(TextureFilter::Linear)), "SetSamplerState");
        Check(d->SetSamplerState(s, SamplerState::MaxAnisotropy, 4), "SetSamplerState");
    }
    Check(d->SetRenderState(RenderState::ZFunc, uint32_t(CompareFunc::LessEqual)), "SetRenderState");
    Check(d->SetRenderState(RenderState::CullMode, uint32_t(CullMode::None)), "SetRenderState");
    Check(d->SetRenderState(RenderState::FogEnable, 1), "SetRenderState");
    Check(d->SetRenderState(RenderState::FogTableMode, uint32_t(FogMode::Linear)), "SetRenderState");
    // Render states are 32-bit integers, so a float travels as its bit pattern: 1.0f is passed as
    // 0x3F800000. An ordinary conversion would pass 1 and lose the fraction of other values.
    Check(d->SetRenderState(RenderState::FogStart, std::bit_cast<uint32_t>(kFogStart)), "SetRenderState");
    Check(d->SetRenderState(RenderState::FogEnd, std::bit_cast<uint32_t>(kFogEnd)), "SetRenderState");
    Check(d->SetRenderState(RenderState::FogColor, kFogColour), "SetRenderState");
    Check(d->SetRenderState(RenderState::SrcBlend, uint32_t(BlendFactor::SrcAlpha)), "SetRenderState");
    Check(d->SetRenderState(RenderState::DestBlend, uint32_t(BlendFactor::InvSrcAlpha)), "SetRenderState");
    VideoMatrix projection;
    // A raw copy, which relies on both matrix types storing their elements in the same order and
    // size.
    std::memcpy(projection.m, Projection().m, sizeof projection.m);
    Check(d->SetTransform(TransformKind::Projection, &projection), "SetTransform");
    // Fixed-function counterpart of the two-texture program: stage 1 multiplies its texture by the
    // result of stage 0. Both stages read coordinate set 0, undoubled, whereas the packed program
    // doubles it for the second texture.
    if (!programs) {
        Check(d->SetRenderState(RenderState::Lighting, 0), "SetRenderState");
        Check(d->SetTextureStageState(1, StageState::ColorOp, uint32_t(TextureOp::Modulate)), "SetTextureStageState");
        Check(d->SetTextureStageState(1, StageState::ColorArg1, uint32_t(TextureArg::Texture)), "SetTextureStageState");
        Check(d->SetTextureStageState(1, StageState::ColorArg2, uint32_t(TextureArg::Current)), "SetTextureStageState");
        Check(d->SetTextureStageState(1, StageState::TexCoordIndex, 0), "SetTextureStageState");
    }
    // A scale of 1 leaves the packed mesh's stored positions at their own values.
    const float unit[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Negated because the program wants the direction towards the light: a light shining along (0,
    // -1, 0) gives (0, 1, 0).
    const float toLight[4] = {-kLightDirection[0], -kLightDirection[1], -kLightDirection[2], 0.0f};
    const float light[4] = {kLightColour[0], kLightColour[1], kLightColour[2], 1.0f};
    const float ambient[4] = {kAmbient[0], kAmbient[1], kAmbient[2], 1.0f};
    // Setting c8-c10 once is enough, because the draws below write no register above c7.
    Check(d->SetVertexShaderConstantF(8, toLight, 1), "SetVertexShaderConstantF");
    Check(d->SetVertexShaderConstantF(9, light, 1), "SetVertexShaderConstantF");
    Check(d->SetVertexShaderConstantF(10, ambient, 1), "SetVertexShaderConstantF");
    UsePacked(programs);
    // Draws one placement with whatever mesh is bound, so the matching UsePacked or UseLit must
    // come first. The lit flag picks the constants and the counts, not the buffers.
    auto draw = [&](const Placement& p) {
        Check(d->SetRenderState(RenderState::AlphaBlendEnable, p.blended ? 1 : 0), "SetRenderState");
        // Blended draws leave depth unwritten, so they do not hide what is drawn behind them
        // later.
        Check(d->SetRenderState(RenderState::ZWriteEnable, p.blended ? 0 : 1), "SetRenderState");
        if (programs) {
            // World comes first because positions are row vectors: they go through the world
            // matrix, then the projection. There is no separate view matrix, so placements must
            // already be relative to the camera.
            const Matrix m = Multiply(p.world, Projection());
            Check(d->SetVertexShaderConstantF(0, &m.m[0][0], 4), "SetVertexShaderConstantF");
            if (p.lit) {
                // The three axis rows without the translation, padded to full registers; the lit
                // program does not read the fourth component.
                const float rows[3][4] = {{p.world.m[0][0], p.world.m[0][1], p.world.m[0][2], 0},
                                          {p.world.m[1][0], p.world.m[1][1], p.world.m[1][2], 0},
                                          {p.world.m[2][0], p.world.m[2][1], p.world.m[2][2], 0}};
                Check(d->SetVertexShaderConstantF(5, rows[0], 3), "SetVertexShaderConstantF");
            } else {
                Check(d->SetVertexShaderConstantF(4, unit, 1), "SetVertexShaderConstantF");
            }
        } else {
            VideoMatrix world;
            std::memcpy(world.m, p.world.m, sizeof world.m);
            Check(d->SetTransform(TransformKind::World, &world), "SetTransform");
        }
        const uint32_t vertices = p.lit ? r->litMesh.vertexCount : r->packed.vertexCount;
        const uint32_t triangles = p.lit ? r->litMesh.triangleCount : r->packed.triangleCount;
        Check(d->DrawIndexedPrimitive(PrimitiveKind::TriangleList, 0, 0, vertices, 0, triangles),
              "DrawIndexedPrimitive");
    };
    if (extended) {
        // The target first: the frame samples it after the switch back.
        Check(d->SetRenderTarget(0, r->targetLevel), "SetRenderTarget");
        Check(d->SetDepthStencilSurface(r->targetDepth), "SetDepthStencilSurface");
        Check(d->Clear(0, nullptr, clearflags::Target | clearflags::ZBuffer, 0xFF304050, 1.0f, 0), "Clear");
        // These draws use the packed bindings made above, with no switch to the lit mesh, so
        // target placements must not be lit.
        for (const Placement& p : r->inTarget) draw(p);
        Check(d->SetRenderTarget(0, r->backBuffer), "SetRenderTarget");
        Check(d->SetDepthStencilSurface(r->autoDepth), "SetDepthStencilSurface");
    }
    // Has to come after the switch back, so that it clears the back buffer and not the target just
    // drawn.
    Check(d->Clear(0, nullptr, clearflags::Target | clearflags::ZBuffer, kClearColour, 1.0f, 0), "Clear");
    // The mix frame takes the extended placements, but the extended flag stays false for it, which
    // skips the target, clear and lock steps. Either list needs at least kDraws entries.
    const std::vector<Placement>& placements = kind == FrameKind::Plain ? r->plain : r->extended;
    size_t nextClear = 0;
    bool litBound = false;
    for (int n = 0; n < kDraws; ++n) {
        const Placement& p = placements[size_t(n)];
        // Requires the clears to be sorted by beforeDraw. With entries at 10, 10 and 25, both of
        // the first two run before draw 10 and the third waits for 25. An entry placed after a
        // larger one would not match again and would hold up those behind it.
        while (extended && nextClear < r->clears.size() && r->clears[nextClear].beforeDraw == n) {
            const ViewportClear& c = r->clears[nextClear++];
            // Clear takes no rectangle here, so the viewport limits it to the part wanted. The
            // whole viewport must be restored afterwards, or the following draws would be confined
            // to that part.
            const VideoViewport part{c.x, c.y, c.width, c.height, 0.0f, 1.0f}, whole{0, 0, kWidth, kHeight, 0.0f, 1.0f};
            Check(d->SetViewport(&part), "SetViewport");
            Check(d->Clear(0, nullptr, clearflags::Target | clearflags::ZBuffer, c.colour, 1.0f, 0), "Clear");
            Check(d->SetViewport(&whole), "SetViewport");
        }
        if (extended && n == kStreamedLockDraw) RewriteStreamedTextures();
        // Lit draws rebind each time because their texture can differ. Packed draws rebind just
        // after a lit one: the sequence packed, lit, lit, packed calls UseLit twice and UsePacked
        // once.
        if (p.lit) {
            UseLit(p.litTexture);
            litBound = true;
        } else if (litBound) {
            UsePacked(programs);
            litBound = false;
        }
        draw(p);
    }
    Check(d->EndScene(), "EndScene");
    Check(d->Present(nullptr, nullptr, 0), "Present");
}

// Reads what was last presented, so Render has to run first. A missing device or a failed read
// gives an empty vector and is not recorded in failure.
std::vector<uint32_t> OurFrame::Pixels() {
    std::vector<uint32_t> pixels;
    uint32_t w = 0, h = 0;
    if (!device || !device->ReadFrontBuffer(&pixels, &w, &h)) pixels.clear();
    return pixels;
}

// With no pixels to read, this is the hash of an empty image, so callers should look at Failure
// before trusting the value.
uint64_t OurFrame::FrameHash() { return HashPixels(Pixels()); }

}  // namespace videobench
