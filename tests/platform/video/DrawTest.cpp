// Draws through the device: state words reaching the pipeline, programs, the
// points where queued work completes, refused draws, and worker invariance.
// BRZ_UPDATE_GOLDEN=1 writes the golden image to tests/golden/ for review and
// prints its hash to paste here.
#include "platform/video/pipeline/PixelStage.h"
#include "platform/video/pipeline/VertexStage.h"
#include "tests/kit/RecordingDevice.h"
#include "tests/platform/video/VideoTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace platform;
using namespace videotest;
namespace pl = platform::pipeline;

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;
constexpr uint32_t kFvfColour = fvf::Xyz | fvf::Diffuse | fvf::Tex1;  // 322
constexpr uint32_t kFvfNormal = fvf::Xyz | fvf::Normal | fvf::Tex1;   // 0x112

uint64_t Hash(const std::vector<uint32_t>& pixels) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : pixels) {
        for (int i = 0; i < 4; ++i) h = (h ^ ((p >> (8 * i)) & 0xFF)) * 1099511628211ull;
    }
    return h;
}

template <class T>
std::vector<uint8_t> Bytes(const std::vector<T>& items) {
    std::vector<uint8_t> bytes(items.size() * sizeof(T));
    std::memcpy(bytes.data(), items.data(), bytes.size());
    return bytes;
}

struct ColourVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
struct NormalVertex {
    float x, y, z, nx, ny, nz, u, v;
};

// A vertex buffer holding bytes, bound to a stream; the returned buffer carries the caller's reference.
VideoVertexBuffer* Stream(VideoDevice* device, uint32_t stream, const std::vector<uint8_t>& bytes, uint32_t stride,
                          uint32_t usageBits = usage::WriteOnly) {
    VideoVertexBuffer* buffer = nullptr;
    EXPECT_EQ(device->CreateVertexBuffer(uint32_t(bytes.size()), usageBits, 0, VideoPool::Default, &buffer),
              VideoResult::Ok);
    void* data = nullptr;
    EXPECT_EQ(buffer->Lock(0, 0, &data, 0), VideoResult::Ok);
    std::memcpy(data, bytes.data(), bytes.size());
    buffer->Unlock();
    EXPECT_EQ(device->SetStreamSource(stream, buffer, 0, stride), VideoResult::Ok);
    return buffer;
}

VideoIndexBuffer* Indices(VideoDevice* device, const std::vector<uint16_t>& indices) {
    VideoIndexBuffer* buffer = nullptr;
    EXPECT_EQ(device->CreateIndexBuffer(uint32_t(indices.size() * 2), usage::WriteOnly, VideoFormat::Index16,
                                        VideoPool::Default, &buffer),
              VideoResult::Ok);
    void* data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    std::memcpy(data, indices.data(), indices.size() * 2);
    buffer->Unlock();
    EXPECT_EQ(device->SetIndices(buffer), VideoResult::Ok);
    return buffer;
}

// A managed A8R8G8B8 texture filled texel by texel (words 0xAARRGGBB).
VideoTexture* MakeTexture(VideoDevice* device, uint32_t size, const std::vector<uint32_t>& texels) {
    VideoTexture* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(size, size, 1, 0, VideoFormat::A8R8G8B8, VideoPool::Managed, &texture),
              VideoResult::Ok);
    VideoLockedRect locked;
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), VideoResult::Ok);
    for (uint32_t y = 0; y < size; ++y) {
        std::memcpy(static_cast<uint8_t*>(locked.bits) + y * uint32_t(locked.pitch), texels.data() + y * size, size * 4);
    }
    texture->UnlockRect(0);
    return texture;
}

// Two triangles as a strip over x0..x1, y0..y1 in clip space, coordinates 0..1 across.
std::vector<ColourVertex> Quad(float x0, float x1, float y0, float y1, uint32_t colour) {
    return {{x0, y1, 0.5f, colour, 0, 0}, {x1, y1, 0.5f, colour, 1, 0}, {x0, y0, 0.5f, colour, 0, 1},
            {x1, y0, 0.5f, colour, 1, 1}};
}

void DrawColourStrip(VideoDevice* device, const std::vector<ColourVertex>& vertices) {
    VideoVertexBuffer* buffer = Stream(device, 0, Bytes(vertices), sizeof(ColourVertex));
    ASSERT_EQ(device->SetFVF(kFvfColour), VideoResult::Ok);
    EXPECT_EQ(device->DrawPrimitive(PrimitiveKind::TriangleStrip, 0, uint32_t(vertices.size() - 2)), VideoResult::Ok);
    buffer->Release();  // the device's binding keeps it, and queued work copied its vertices
}

// Renders a triangle into a 32 x 32 target texture, copies it down to a 16 x 16
// one with StretchRect, then samples both on the back buffer in the same frame.
std::vector<uint32_t> RenderToTextureScene(int workers, const std::string& pngPath = {}) {
    TestDevice t(Windowed(32, 32));
    VideoDevice* d = t.device;
    t.device->SetWorkerCount(workers);
    VideoTexture* big = nullptr;
    VideoTexture* small = nullptr;
    EXPECT_EQ(d->CreateTexture(32, 32, 1, usage::RenderTarget, VideoFormat::A8R8G8B8, VideoPool::Default, &big),
              VideoResult::Ok);
    EXPECT_EQ(d->CreateTexture(16, 16, 1, usage::RenderTarget, VideoFormat::A8R8G8B8, VideoPool::Default, &small),
              VideoResult::Ok);
    VideoSurface* bigLevel = nullptr;
    VideoSurface* smallLevel = nullptr;
    big->GetSurfaceLevel(0, &bigLevel);
    small->GetSurfaceLevel(0, &smallLevel);
    d->SetRenderState(RenderState::Lighting, 0);
    d->SetRenderState(RenderState::CullMode, uint32_t(CullMode::None));
    d->BeginScene();
    d->SetRenderTarget(0, bigLevel);
    d->Clear(0, nullptr, clearflags::Target | clearflags::ZBuffer, kBlue, 1.0f, 0);
    // Red over the lower-left half.
    DrawColourStrip(d, {{-1, -1, 0.5f, kRed, 0, 0}, {-1, 1, 0.5f, kRed, 0, 0}, {1, -1, 0.5f, kRed, 0, 0}});
    EXPECT_EQ(d->StretchRect(bigLevel, nullptr, smallLevel, nullptr, TextureFilter::Point), VideoResult::Ok);
    d->SetRenderTarget(0, t.BackBuffer());
    d->Clear(0, nullptr, clearflags::Target | clearflags::ZBuffer, 0xFF000000, 1.0f, 0);
    d->SetTexture(0, big);
    DrawColourStrip(d, Quad(-1, 0, -1, 1, kWhite));
    d->SetTexture(0, small);
    DrawColourStrip(d, Quad(0, 1, -1, 1, kWhite));
    d->SetTexture(0, nullptr);
    d->EndScene();
    EXPECT_EQ(d->Present(nullptr, nullptr, 0), VideoResult::Ok);
    const SurfaceImage image = Read(t.BackBuffer());
    if (!pngPath.empty()) {
        EXPECT_TRUE(SoftwareDevice::WriteSurfacePng(t.BackBuffer(), pngPath, true));
    }
    smallLevel->Release();
    bigLevel->Release();
    small->Release();
    big->Release();
    return image.colour;
}

const uint64_t kRenderToTextureHash = 0xaf69e911de100603ull;

}  // namespace

TEST(DeviceDraw, RenderIntoATextureAndSampleItInTheSameFrame) {
    const std::vector<uint32_t> one = RenderToTextureScene(1);
    ASSERT_EQ(one.size(), 32u * 32u);
    auto at = [&](int x, int y) { return one[size_t(y) * 32 + size_t(x)]; };
    // Left half samples the 32 x 32 target, right half the copy; both show
    // the red lower-left triangle over blue.
    EXPECT_EQ(at(2, 20), kRed);
    EXPECT_EQ(at(14, 2), kBlue);
    EXPECT_EQ(at(18, 20), kRed);
    EXPECT_EQ(at(30, 2), kBlue);
    if (const char* update = std::getenv("BRZ_UPDATE_GOLDEN"); update && *update == '1') {
        RenderToTextureScene(1, std::string(BRZ_GOLDEN_DIR) + "/device_render_to_texture.png");
        std::printf("device_render_to_texture: 0x%016llx\n", static_cast<unsigned long long>(Hash(one)));
    } else {
        EXPECT_EQ(Hash(one), kRenderToTextureHash);
    }
    for (int workers : {2, 8}) EXPECT_EQ(RenderToTextureScene(workers), one) << workers << " workers";
}

namespace {

// Position through, oD0 from c0, coordinates through.
class ConstantColourProgram final : public pl::VertexProgram {
public:
    uint32_t InputMask() const override { return pl::InputBit(pl::kInputPosition) | pl::InputBit(pl::kInputTexCoord0); }
    void Run(const pl::VertexInput* inputs, size_t count, const pl::ConstantView& constants,
             pl::VertexProgramOutput* outputs) const override {
        for (size_t i = 0; i < count; ++i) {
            outputs[i].oPos = inputs[i].slot[pl::kInputPosition];
            outputs[i].oD0 = constants.Read(0);
            outputs[i].oT[0] = inputs[i].slot[pl::kInputTexCoord0];
        }
    }
};

// t0 x v0.
class ModulateProgram final : public pl::PixelProgram {
public:
    uint32_t TextureReadMask() const override { return 1; }
    void Run(const pl::PixelQuad& quad, pl::Float4 out[4]) const override {
        for (int l = 0; l < 4; ++l) {
            const pl::Float4& t = quad.t[0][l];
            const pl::Float4& v = quad.v0[l];
            out[l] = {t.x * v.x, t.y * v.y, t.z * v.z, t.w * v.w};
        }
    }
};

const VideoVertexElement kPositionOnly[] = {{0, 0, DeclType::Float3, DeclMethod::Default, DeclUsage::Position, 0},
                                            kVertexElementEnd};

}  // namespace

TEST(DeviceDraw, QueuedBatchKeepsItsVerticesConstantsAndTexelsThroughLaterWrites) {
    // The same calls, with and without a read that completes the first batch
    // before its buffer, constants and texture are rewritten: equal images.
    auto frame = [](bool readBetween) {
        TestDevice t(Windowed(32, 32));
        VideoDevice* d = t.device;
        t.device->SetWorkerCount(2);
        ConstantColourProgram program;
        VideoVertexShader* shader = nullptr;
        VideoVertexLayout* layout = nullptr;
        EXPECT_EQ(d->CreateVertexShader(&program, &shader), VideoResult::Ok);
        EXPECT_EQ(d->CreateVertexDeclaration(kPositionOnly, &layout), VideoResult::Ok);
        VideoTexture* texture = MakeTexture(d, 2, {kWhite, kWhite, kWhite, kWhite});
        d->SetVertexShader(shader);
        d->SetVertexDeclaration(layout);
        d->SetTexture(0, texture);
        d->SetRenderState(RenderState::CullMode, uint32_t(CullMode::None));
        d->Clear(0, nullptr, clearflags::Target | clearflags::ZBuffer, 0xFF000000, 1.0f, 0);
        const std::vector<float> left = {-1, -1, 0.5f, -1, 1, 0.5f, 0, -1, 0.5f};
        const std::vector<float> right = {0, 1, 0.5f, 1, 1, 0.5f, 1, -1, 0.5f};
        VideoVertexBuffer* buffer =
            Stream(d, 0, Bytes(left), 12, usage::Dynamic | usage::WriteOnly);
        const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
        d->SetVertexShaderConstantF(0, red, 1);
        EXPECT_EQ(d->DrawPrimitive(PrimitiveKind::TriangleList, 0, 1), VideoResult::Ok);
        if (readBetween) Read(t.BackBuffer());
        void* data = nullptr;
        EXPECT_EQ(buffer->Lock(0, 0, &data, lockflags::Discard), VideoResult::Ok);
        std::memcpy(data, right.data(), 36);
        buffer->Unlock();
        d->SetVertexShaderConstantF(0, green, 1);
        VideoLockedRect locked;
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), VideoResult::Ok);
        std::memset(locked.bits, 0x80, size_t(locked.pitch) * 2);
        texture->UnlockRect(0);
        EXPECT_EQ(d->DrawPrimitive(PrimitiveKind::TriangleList, 0, 1), VideoResult::Ok);
        const std::vector<uint32_t> image = Read(t.BackBuffer()).colour;
        d->SetVertexShader(nullptr);
        d->SetTexture(0, nullptr);
        buffer->Release();
        texture->Release();
        layout->Release();
        shader->Release();
        return image;
    };
    const std::vector<uint32_t> straight = frame(false);
    EXPECT_EQ(straight, frame(true));
    ASSERT_EQ(straight.size(), 32u * 32u);
    EXPECT_EQ(straight[20 * 32 + 2], kRed);                // first batch: white texels, c0 red
    EXPECT_EQ(straight[10 * 32 + 29], 0x80008000u);        // second: 0x80 texels, c0 green
    EXPECT_EQ(straight[2 * 32 + 2], 0xFF000000u);          // neither
}

TEST(DeviceDraw, RefusedDrawsChangeNothingAndLogOnce) {
    TestDevice t(Windowed(16, 16));
    VideoDevice* d = t.device;
    d->SetRenderState(RenderState::Lighting, 0);
    d->SetRenderState(RenderState::CullMode, uint32_t(CullMode::None));
    d->Clear(0, nullptr, clearflags::Target | clearflags::ZBuffer, 0xFF000000, 1.0f, 0);
    const std::vector<ColourVertex> quad = Quad(-1, 1, -1, 1, kRed);
    VideoVertexBuffer* buffer = Stream(d, 0, Bytes(quad), sizeof(ColourVertex));
    VideoIndexBuffer* indices = Indices(d, {0, 1, 2, 3});
    const std::vector<uint32_t> before = Read(t.BackBuffer()).colour;
    struct Case {
        const char* name;
        bool withLayout;
        bool indexed;
        uint32_t first, count;
        VideoResult expected;
    };
    const Case cases[] = {
        {"count 0xFFFFFFFF", true, false, 0, 0xFFFFFFFFu, VideoResult::InvalidCall},
        {"indexed count 0xFFFFFFFF", true, true, 0, 0xFFFFFFFFu, VideoResult::InvalidCall},
        {"indices past the buffer", true, true, 0, 3, VideoResult::InvalidCall},
        {"start index past the buffer", true, true, 3, 1, VideoResult::InvalidCall},
        {"no layout", false, false, 0, 2, VideoResult::InvalidCall},
        {"count 0", true, true, 0, 0, VideoResult::Ok},
    };
    for (const Case& c : cases) {
        LogCapture log;
        if (c.withLayout) {
            d->SetFVF(kFvfColour);
        } else {
            d->SetVertexDeclaration(nullptr);
        }
        const VideoResult result = c.indexed ? d->DrawIndexedPrimitive(PrimitiveKind::TriangleStrip, 0, 0, 4, c.first, c.count)
                                             : d->DrawPrimitive(PrimitiveKind::TriangleStrip, c.first, c.count);
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_EQ(log.Count(), c.expected == VideoResult::Ok ? 0u : 1u) << c.name;
        EXPECT_EQ(Read(t.BackBuffer()).colour, before) << c.name;
    }
    // A lost device takes draws and draws nothing.
    d->SetFVF(kFvfColour);
    t.device->InjectLoss(1);
    EXPECT_EQ(d->DrawIndexedPrimitive(PrimitiveKind::TriangleStrip, 0, 0, 4, 0, 2), VideoResult::Ok);
    EXPECT_EQ(Read(t.BackBuffer()).colour, before);
    buffer->Release();
    indices->Release();
}

TEST(DeviceDraw, StrideBeyondAShortBufferReadsZerosWithOneLogLine) {
    // 48-byte stride over a buffer of 8-byte vertices: every vertex past the
    // first reads as zeros, so the triangle collapses and nothing is drawn.
    TestDevice t(Windowed(16, 16));
    VideoDevice* d = t.device;
    d->SetRenderState(RenderState::Lighting, 0);
    d->SetRenderState(RenderState::CullMode, uint32_t(CullMode::None));
    d->Clear(0, nullptr, clearflags::Target | clearflags::ZBuffer, 0xFF000000, 1.0f, 0);
    const std::vector<float> bytes(6, 1.0f);
    VideoVertexBuffer* buffer = Stream(d, 0, Bytes(bytes), 48);
    d->SetFVF(kFvfNormal);
    LogCapture log;
    EXPECT_EQ(d->DrawPrimitive(PrimitiveKind::TriangleList, 0, 1), VideoResult::Ok);
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Has("outside their streams"));
    const SurfaceImage image = Read(t.BackBuffer());
    for (uint32_t p : image.colour) ASSERT_EQ(p, 0xFF000000u);
    buffer->Release();
}

TEST(DeviceDraw, BaseVertexIndexesBothStreams) {
    TestDevice t(Windowed(16, 16));
    VideoDevice* d = t.device;
    const VideoVertexElement elements[] = {{0, 0, DeclType::Float3, DeclMethod::Default, DeclUsage::Position, 0},
                                           {1, 0, DeclType::Color, DeclMethod::Default, DeclUsage::Color, 0},
                                           kVertexElementEnd};
    VideoVertexLayout* layout = nullptr;
    ASSERT_EQ(d->CreateVertexDeclaration(elements, &layout), VideoResult::Ok);
    d->SetVertexDeclaration(layout);
    d->SetRenderState(RenderState::Lighting, 0);
    d->SetRenderState(RenderState::CullMode, uint32_t(CullMode::None));
    d->Clear(0, nullptr, clearflags::Target | clearflags::ZBuffer, 0xFF000000, 1.0f, 0);
    // Vertex 0 is a decoy in both streams; the draw uses vertices 1-3.
    const std::vector<float> positions = {9, 9, 9, -1, -1, 0.5f, -1, 3, 0.5f, 3, -1, 0.5f};
    const std::vector<uint32_t> colours = {kGreen, kRed, kRed, kRed};
    VideoVertexBuffer* s0 = Stream(d, 0, Bytes(positions), 12);
    VideoVertexBuffer* s1 = Stream(d, 1, Bytes(colours), 4);
    VideoIndexBuffer* indices = Indices(d, {0, 1, 2});
    EXPECT_EQ(d->DrawIndexedPrimitive(PrimitiveKind::TriangleList, 1, 0, 3, 0, 1), VideoResult::Ok);
    const SurfaceImage image = Read(t.BackBuffer());
    for (uint32_t p : image.colour) ASSERT_EQ(p, kRed);
    s0->Release();
    s1->Release();
    indices->Release();
    layout->Release();
}

TEST(DeviceDraw, LitTexturedQuadAlikeThroughFixedFunctionAndPrograms) {
    // Light 0 shines straight onto the quad: the lit colour is the material's
    // diffuse (1, 0.6, 0.2); the checker's white and blue texels modulate it.
    const std::vector<uint32_t> checker = {kWhite, kBlue, kBlue, kWhite};
    const std::vector<NormalVertex> quad = {{-1, 1, 0.5f, 0, 0, -1, 0, 0}, {1, 1, 0.5f, 0, 0, -1, 1, 0},
                                            {-1, -1, 0.5f, 0, 0, -1, 0, 1}, {1, -1, 0.5f, 0, 0, -1, 1, 1}};
    auto render = [&](bool programs) {
        TestDevice t(Windowed(32, 32));
        VideoDevice* d = t.device;
        VideoTexture* texture = MakeTexture(d, 2, checker);
        d->SetTexture(0, texture);
        d->SetRenderState(RenderState::CullMode, uint32_t(CullMode::None));
        d->Clear(0, nullptr, clearflags::Target | clearflags::ZBuffer, 0xFF000000, 1.0f, 0);
        VideoVertexBuffer* buffer = Stream(d, 0, Bytes(quad), sizeof(NormalVertex));
        d->SetFVF(kFvfNormal);
        ConstantColourProgram vertexProgram;
        ModulateProgram pixelProgram;
        VideoVertexShader* vs = nullptr;
        VideoPixelShader* ps = nullptr;
        if (programs) {
            EXPECT_EQ(d->CreateVertexShader(&vertexProgram, &vs), VideoResult::Ok);
            EXPECT_EQ(d->CreatePixelShader(&pixelProgram, &ps), VideoResult::Ok);
            d->SetVertexShader(vs);
            d->SetPixelShader(ps);
            const float lit[4] = {1.0f, 0.6f, 0.2f, 1.0f};
            d->SetVertexShaderConstantF(0, lit, 1);
        } else {
            VideoMaterial material;
            material.diffuse = {1.0f, 0.6f, 0.2f, 1.0f};
            d->SetMaterial(&material);
            VideoLight light;
            light.diffuse = {1, 1, 1, 1};
            light.direction = {0, 0, 1};
            d->SetLight(0, &light);
            d->LightEnable(0, true);
        }
        EXPECT_EQ(d->DrawPrimitive(PrimitiveKind::TriangleStrip, 0, 2), VideoResult::Ok);
        const std::vector<uint32_t> image = Read(t.BackBuffer()).colour;
        d->SetVertexShader(nullptr);
        d->SetPixelShader(nullptr);
        if (vs) vs->Release();
        if (ps) ps->Release();
        buffer->Release();
        d->SetTexture(0, nullptr);
        texture->Release();
        return image;
    };
    const std::vector<uint32_t> fixed = render(false);
    ASSERT_EQ(fixed.size(), 32u * 32u);
    EXPECT_EQ(fixed[4 * 32 + 4], 0xFFFF9933u);
    EXPECT_EQ(fixed[4 * 32 + 20], 0xFF000033u);
    EXPECT_EQ(fixed[20 * 32 + 4], 0xFF000033u);
    EXPECT_EQ(fixed[20 * 32 + 20], 0xFFFF9933u);
    EXPECT_EQ(render(true), fixed);
}

TEST(DeviceDraw, RecordingWrapperLogsProgramCalls) {
    TestDevice t;
    t.device->AddRef();
    auto* recorder = new kit::RecordingDevice(t.device);
    ConstantColourProgram program;
    VideoVertexShader* vs = nullptr;
    VideoPixelShader* ps = nullptr;
    recorder->CreateVertexShader(&program, &vs);
    recorder->CreatePixelShader(nullptr, &ps);
    recorder->SetVertexShader(vs);
    VideoVertexShader* bound = nullptr;
    recorder->GetVertexShader(&bound);
    recorder->SetPixelShader(nullptr);
    const std::vector<std::string> expected = {
        "CreateVertexShader(program -> #3) = OK", "CreatePixelShader(null) = INVALIDCALL", "SetVertexShader(#3) = OK",
        "GetVertexShader( -> #3) = OK", "SetPixelShader(null) = OK"};
    EXPECT_EQ(recorder->Lines(), expected);
    EXPECT_EQ(bound, vs);
    recorder->SetVertexShader(nullptr);
    bound->Release();
    vs->Release();
    recorder->Release();
}
