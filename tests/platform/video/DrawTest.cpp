// Draws through the device: state words reaching the pipeline, programs, the
// points where queued work completes, refused draws, and worker invariance.
// BRZ_UPDATE_GOLDEN=1 rewrites the golden image in tests/golden/ for review.
#include "platform/video/pipeline/PixelStage.h"
#include "platform/video/pipeline/VertexStage.h"
#include "tests/kit/RecordingDevice.h"
#include "tests/platform/video/GoldenImage.h"
#include "tests/platform/video/VideoTestSupport.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <xmmintrin.h>

using namespace platform;
using namespace videotest;
namespace pl = platform::pipeline;

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;
constexpr uint32_t kFvfColour = fvf::Xyz | fvf::Diffuse | fvf::Tex1;  // 322
constexpr uint32_t kFvfNormal = fvf::Xyz | fvf::Normal | fvf::Tex1;   // 0x112

// Folds the pixels in one byte at a time, lowest byte first, so 0xFF405060 contributes 60, 50, 40,
// FF whatever the host's byte order. The multiplication wraps at 64 bits, and the order of the
// pixels affects the result.
uint64_t Hash(const std::vector<uint32_t>& pixels) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : pixels) {
        for (int i = 0; i < 4; ++i) h = (h ^ ((p >> (8 * i)) & 0xFF)) * 1099511628211ull;
    }
    return h;
}

// Copies the raw object bytes, so T must be trivially copyable and laid out exactly as the vertex
// layout or stride used with it expects.
template <class T>
std::vector<uint8_t> Bytes(const std::vector<T>& items) {
    std::vector<uint8_t> bytes(items.size() * sizeof(T));
    std::memcpy(bytes.data(), items.data(), bytes.size());
    return bytes;
}

// The members take 12 + 4 + 8 = 24 bytes in the order kFvfColour describes. sizeof is passed as
// the stride, so a new or moved member needs a matching vertex format.
struct ColourVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// Matches kFvfNormal: 12 bytes of position, 12 of normal and 8 of coordinates, giving a stride of
// 32.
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
    // Offset 0 with size 0 asks for the whole buffer, which the copy below relies on.
    EXPECT_EQ(buffer->Lock(0, 0, &data, 0), VideoResult::Ok);
    std::memcpy(data, bytes.data(), bytes.size());
    EXPECT_EQ(buffer->Unlock(), VideoResult::Ok);
    // The stride is passed on without being compared with the data, which lets a test bind a
    // buffer too short for its vertices.
    EXPECT_EQ(device->SetStreamSource(stream, buffer, 0, stride), VideoResult::Ok);
    return buffer;
}

// Creates, fills and binds a 16-bit index buffer, so byte sizes are twice the index count. As with
// Stream, the caller must release the returned buffer, while the device keeps its own binding.
VideoIndexBuffer* Indices(VideoDevice* device, const std::vector<uint16_t>& indices) {
    VideoIndexBuffer* buffer = nullptr;
    EXPECT_EQ(device->CreateIndexBuffer(uint32_t(indices.size() * 2), usage::WriteOnly, VideoFormat::Index16,
                                        VideoPool::Default, &buffer),
              VideoResult::Ok);
    void* data = nullptr;
    EXPECT_EQ(buffer->Lock(0, 0, &data, 0), VideoResult::Ok);
    std::memcpy(data, indices.data(), indices.size() * 2);
    EXPECT_EQ(buffer->Unlock(), VideoResult::Ok);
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
        // Rows are copied one at a time because the locked pitch may be larger than size * 4,
        // while the source texels are tightly packed.
        std::memcpy(static_cast<uint8_t*>(locked.bits) + y * uint32_t(locked.pitch), texels.data() + y * size, size * 4);
    }
    EXPECT_EQ(texture->UnlockRect(0), VideoResult::Ok);
    return texture;
}

// Two triangles as a strip over x0..x1, y0..y1 in clip space, coordinates 0..1 across.
std::vector<ColourVertex> Quad(float x0, float x1, float y0, float y1, uint32_t colour) {
    // The order is top left, top right, bottom left, bottom right, so the strip's triangles are
    // 0-1-2 and 1-2-3. The second coordinate runs from 0 at y1 to 1 at y0, which puts the first
    // texel row at the top.
    return {{x0, y1, 0.5f, colour, 0, 0}, {x1, y1, 0.5f, colour, 1, 0}, {x0, y0, 0.5f, colour, 0, 1},
            {x1, y0, 0.5f, colour, 1, 1}};
}

void DrawColourStrip(VideoDevice* device, const std::vector<ColourVertex>& vertices) {
    VideoVertexBuffer* buffer = Stream(device, 0, Bytes(vertices), sizeof(ColourVertex));
    // A fatal assertion needs a function returning void, and it leaves only this helper, not the
    // calling test. The helpers that return a value use EXPECT_EQ instead.
    ASSERT_EQ(device->SetFVF(kFvfColour), VideoResult::Ok);
    // A strip of n vertices holds n - 2 triangles: 4 give 2, and 3 give 1. The subtraction is
    // unsigned, so callers must pass at least three vertices.
    EXPECT_EQ(device->DrawPrimitive(PrimitiveKind::TriangleStrip, 0, uint32_t(vertices.size() - 2)), VideoResult::Ok);
    buffer->Release();  // the device's binding keeps it, and queued work copied its vertices
}

// Renders a triangle into a 32 x 32 target texture, copies it down to a 16 x 16
// one with StretchRect, then samples both on the back buffer in the same frame.
std::vector<uint32_t> RenderToTextureScene(int workers) {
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
    EXPECT_EQ(big->GetSurfaceLevel(0, &bigLevel), VideoResult::Ok);
    EXPECT_EQ(small->GetSurfaceLevel(0, &smallLevel), VideoResult::Ok);
    // These vertices carry no normals, so lighting is off and their own colour is used. With
    // culling off as well, the winding of the hand-written triangles does not matter.
    EXPECT_EQ(d->SetRenderState(RenderState::Lighting, 0), VideoResult::Ok);
    EXPECT_EQ(d->SetRenderState(RenderState::CullMode, uint32_t(CullMode::None)), VideoResult::Ok);
    EXPECT_EQ(d->BeginScene(), VideoResult::Ok);
    EXPECT_EQ(d->SetRenderTarget(0, bigLevel), VideoResult::Ok);
    EXPECT_EQ(d->Clear(0, nullptr, clearflags::Target | clearflags::ZBuffer, kBlue, 1.0f, 0),
              VideoResult::Ok);
    // Red over the lower-left half.
    DrawColourStrip(d, {{-1, -1, 0.5f, kRed, 0, 0}, {-1, 1, 0.5f, kRed, 0, 0}, {1, -1, 0.5f, kRed, 0, 0}});
    // Null rectangles mean the whole surfaces, so this halves 32 x 32 to 16 x 16. Point filtering
    // picks existing texels, so the copy holds pure red and blue with no blends along the
    // diagonal.
    EXPECT_EQ(d->StretchRect(bigLevel, nullptr, smallLevel, nullptr, TextureFilter::Point), VideoResult::Ok);
    EXPECT_EQ(d->SetRenderTarget(0, t.BackBuffer()), VideoResult::Ok);
    // Depth is cleared again along with colour, because the triangle above and the two quads below
    // all lie at depth 0.5.
    EXPECT_EQ(d->Clear(0, nullptr, clearflags::Target | clearflags::ZBuffer, 0xFF000000, 1.0f, 0),
              VideoResult::Ok);
    // Stage 0 starts out multiplying texture by vertex colour, so the white quads show the texels
    // unchanged.
    EXPECT_EQ(d->SetTexture(0, big), VideoResult::Ok);
    DrawColourStrip(d, Quad(-1, 0, -1, 1, kWhite));
    EXPECT_EQ(d->SetTexture(0, small), VideoResult::Ok);
    DrawColourStrip(d, Quad(0, 1, -1, 1, kWhite));
    EXPECT_EQ(d->SetTexture(0, nullptr), VideoResult::Ok);
    EXPECT_EQ(d->EndScene(), VideoResult::Ok);
    EXPECT_EQ(d->Present(nullptr, nullptr, 0), VideoResult::Ok);
    // The image is read after Present, so the scene counts on the back buffer keeping its
    // contents.
    const SurfaceImage image = Read(t.BackBuffer());
    smallLevel->Release();
    bigLevel->Release();
    small->Release();
    big->Release();
    return image.colour;
}

}  // namespace

TEST(DeviceDraw, RenderIntoATextureAndSampleItInTheSameFrame) {
    const std::vector<uint32_t> one = RenderToTextureScene(1);
    ASSERT_EQ(one.size(), 32u * 32u);
    // The probes stay well clear of the diagonal. Pixel (2, 20) lies an eighth of the way across
    // the left quad and lands near texel 4 of row 20, inside the red triangle; (14, 2) lands near
    // texel 28 of row 2, outside it.
    auto at = [&](int x, int y) { return one[size_t(y) * 32 + size_t(x)]; };
    // Left half samples the 32 x 32 target, right half the copy; both show
    // the red lower-left triangle over blue.
    EXPECT_EQ(at(2, 20), kRed);
    EXPECT_EQ(at(14, 2), kBlue);
    EXPECT_EQ(at(18, 20), kRed);
    EXPECT_EQ(at(30, 2), kBlue);
    EXPECT_TRUE(videogolden::MatchesGolden("device_render_to_texture.png", {32, 32, one}));
    // Other worker counts are compared with the one-worker image pixel for pixel, so the golden
    // file needs checking only once.
    for (int workers : {2, 8}) EXPECT_EQ(RenderToTextureScene(workers), one) << workers << " workers";
}

namespace {

// Position through, oD0 from c0, coordinates through.
class ConstantColourProgram final : public pl::VertexProgram {
public:
    // Names the two input slots that Run reads. If Run starts using another slot, its bit has to
    // be added here.
    uint32_t InputMask() const override { return pl::InputBit(pl::kInputPosition) | pl::InputBit(pl::kInputTexCoord0); }
    void Run(const pl::VertexInput* inputs, size_t count, const pl::ConstantView& constants,
             pl::VertexProgramOutput* outputs) const override {
        for (size_t i = 0; i < count; ++i) {
            outputs[i].oPos = inputs[i].slot[pl::kInputPosition];
            // The colour comes from the constant view handed to Run, so the result shows which
            // constants a queued batch was given.
            outputs[i].oD0 = constants.Read(0);
            outputs[i].oT[0] = inputs[i].slot[pl::kInputTexCoord0];
        }
    }
};

// t0 x v0.
class ModulateProgram final : public pl::PixelProgram {
public:
    // Bit 0 stands for texture 0, the only one whose samples Run reads.
    uint32_t TextureReadMask() const override { return 1; }
    void Run(const pl::PixelQuad& quad, pl::Float4 out[4]) const override {
        for (int l = 0; l < 4; ++l) {
            const pl::Float4& t = quad.t[0][l];
            const pl::Float4& v = quad.v0[l];
            // Colour is multiplied as in stage 0's starting Modulate. Alpha is multiplied too,
            // whereas the stage starts with SelectArg1 for alpha; the results agree in the
            // comparison test because the vertex alpha there is 1.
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
        // Lives in the same scope as the shader created from its address, and that shader is
        // released before the scope ends.
        ConstantColourProgram program;
        VideoVertexShader* shader = nullptr;
        VideoVertexLayout* layout = nullptr;
        EXPECT_EQ(d->CreateVertexShader(&program, &shader), VideoResult::Ok);
        EXPECT_EQ(d->CreateVertexDeclaration(kPositionOnly, &layout), VideoResult::Ok);
        // All four texels are equal because the position-only layout supplies no texture
        // coordinates; whichever texel is sampled, the colour is the same.
        VideoTexture* texture = MakeTexture(d, 2, {kWhite, kWhite, kWhite, kWhite});
        EXPECT_EQ(d->SetVertexShader(shader), VideoResult::Ok);
        EXPECT_EQ(d->SetVertexDeclaration(layout), VideoResult::Ok);
        EXPECT_EQ(d->SetTexture(0, texture), VideoResult::Ok);
        EXPECT_EQ(d->SetRenderState(RenderState::CullMode, uint32_t(CullMode::None)), VideoResult::Ok);
        EXPECT_EQ(d->Clear(0, nullptr, clearflags::Target | clearflags::ZBuffer, 0xFF000000, 1.0f, 0),
                  VideoResult::Ok);
        // Each triangle is three positions of 12 bytes, 36 bytes in all. One lies in the left half
        // of the target and the other in the right, so no pixel is touched by both draws.
        const std::vector<float> left = {-1, -1, 0.5f, -1, 1, 0.5f, 0, -1, 0.5f};
        const std::vector<float> right = {0, 1, 0.5f, 1, 1, 0.5f, 1, -1, 0.5f};
        // Dynamic usage goes with the Discard lock used further down to replace the contents.
        VideoVertexBuffer* buffer =
            Stream(d, 0, Bytes(left), 12, usage::Dynamic | usage::WriteOnly);
        const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
        EXPECT_EQ(d->SetVertexShaderConstantF(0, red, 1), VideoResult::Ok);
        EXPECT_EQ(d->DrawPrimitive(PrimitiveKind::TriangleList, 0, 1), VideoResult::Ok);
        // Reading the back buffer completes the queued draw, and the image itself is dropped. This
        // is the only difference between the two frames.
        if (readBetween) Read(t.BackBuffer());
        void* data = nullptr;
        // The first draw may still be queued when its buffer is refilled. If it fetched its
        // vertices late, it would draw the right-hand triangle and leave the left one missing.
        EXPECT_EQ(buffer->Lock(0, 0, &data, lockflags::Discard), VideoResult::Ok);
        std::memcpy(data, right.data(), 36);
        EXPECT_EQ(buffer->Unlock(), VideoResult::Ok);
        // Overwrites the same register the first draw used, so a late look at c0 would turn the
        // red triangle green.
        EXPECT_EQ(d->SetVertexShaderConstantF(0, green, 1), VideoResult::Ok);
        VideoLockedRect locked;
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), VideoResult::Ok);
        // The texture has two rows, so pitch * 2 covers it, and every channel including alpha
        // becomes 0x80.
        std::memset(locked.bits, 0x80, size_t(locked.pitch) * 2);
        EXPECT_EQ(texture->UnlockRect(0), VideoResult::Ok);
        EXPECT_EQ(d->DrawPrimitive(PrimitiveKind::TriangleList, 0, 1), VideoResult::Ok);
        const std::vector<uint32_t> image = Read(t.BackBuffer()).colour;
        EXPECT_EQ(d->SetVertexShader(nullptr), VideoResult::Ok);
        EXPECT_EQ(d->SetTexture(0, nullptr), VideoResult::Ok);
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
    // Texel 0x80808080 with the constant (0, 1, 0, 1) keeps 0x80 in green and alpha and clears red
    // and blue.
    EXPECT_EQ(straight[10 * 32 + 29], 0x80008000u);        // second: 0x80 texels, c0 green
    EXPECT_EQ(straight[2 * 32 + 2], 0xFF000000u);          // neither
}

TEST(DeviceDraw, RefusedDrawsChangeNothingAndLogOnce) {
    TestDevice t(Windowed(16, 16));
    VideoDevice* d = t.device;
    EXPECT_EQ(d->SetRenderState(RenderState::Lighting, 0), VideoResult::Ok);
    EXPECT_EQ(d->SetRenderState(RenderState::CullMode, uint32_t(CullMode::None)), VideoResult::Ok);
    EXPECT_EQ(d->Clear(0, nullptr, clearflags::Target | clearflags::ZBuffer, 0xFF000000, 1.0f, 0),
              VideoResult::Ok);
    const std::vector<ColourVertex> quad = Quad(-1, 1, -1, 1, kRed);
    VideoVertexBuffer* buffer = Stream(d, 0, Bytes(quad), sizeof(ColourVertex));
    VideoIndexBuffer* indices = Indices(d, {0, 1, 2, 3});
    // Baseline for the whole test: every case below has to leave the back buffer exactly like
    // this.
    const std::vector<uint32_t> before = Read(t.BackBuffer()).colour;
    struct Case {
        const char* name;
        bool withLayout;
        bool indexed;
        uint32_t first, count;
        VideoResult expected;
        // The default lets a single row name another operation. The loop writes the value on each
        // pass, so a refused combiner does not carry over into the next case.
        TextureOp colourOp = TextureOp::Modulate;
    };
    // A strip of n triangles needs n + 2 indices, and the buffer holds four. Count 3 needs five,
    // and start 3 with count 1 needs entries 3 to 5. For 0xFFFFFFFF the sum wraps to 1 in 32 bits,
    // which would look as if it fitted. Count 0 is valid and draws nothing.
    const Case cases[] = {
        {"count 0xFFFFFFFF", true, false, 0, 0xFFFFFFFFu, VideoResult::InvalidCall},
        {"indexed count 0xFFFFFFFF", true, true, 0, 0xFFFFFFFFu, VideoResult::InvalidCall},
        {"indices past the buffer", true, true, 0, 3, VideoResult::InvalidCall},
        {"start index past the buffer", true, true, 3, 1, VideoResult::InvalidCall},
        {"no layout", false, false, 0, 2, VideoResult::InvalidCall},
        {"combiner the pipeline refuses", true, false, 0, 2, VideoResult::InvalidCall, TextureOp::Modulate4x},
        {"count 0", true, true, 0, 0, VideoResult::Ok},
    };
    for (const Case& c : cases) {
        // A new capture for each case starts the count at zero. The state calls before the draw
        // fall inside it too, so they must not log anything.
        LogCapture log;
        if (c.withLayout) {
            EXPECT_EQ(d->SetFVF(kFvfColour), VideoResult::Ok);
        } else {
            EXPECT_EQ(d->SetVertexDeclaration(nullptr), VideoResult::Ok);
        }
        EXPECT_EQ(d->SetTextureStageState(0, StageState::ColorOp, uint32_t(c.colourOp)), VideoResult::Ok);
        const VideoResult result = c.indexed ? d->DrawIndexedPrimitive(PrimitiveKind::TriangleStrip, 0, 0, 4, c.first, c.count)
                                             : d->DrawPrimitive(PrimitiveKind::TriangleStrip, c.first, c.count);
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_EQ(log.Count(), c.expected == VideoResult::Ok ? 0u : 1u) << c.name;
        EXPECT_EQ(Read(t.BackBuffer()).colour, before) << c.name;
    }
    // A lost device takes draws and draws nothing.
    EXPECT_EQ(d->SetFVF(kFvfColour), VideoResult::Ok);
    t.device->InjectLoss(1);
    // The last case left ColorOp at Modulate and these arguments are in range, so on a working
    // device the draw would paint the target red. After the loss it still returns Ok, and the
    // image must stay black.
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
    EXPECT_EQ(d->SetRenderState(RenderState::Lighting, 0), VideoResult::Ok);
    EXPECT_EQ(d->SetRenderState(RenderState::CullMode, uint32_t(CullMode::None)), VideoResult::Ok);
    EXPECT_EQ(d->Clear(0, nullptr, clearflags::Target | clearflags::ZBuffer, 0xFF000000, 1.0f, 0),
              VideoResult::Ok);
    // Six floats are 24 bytes, while a kFvfNormal vertex takes 32. Vertex 0 has data for its
    // position and normal only; vertices 1 and 2 would start at bytes 48 and 96, past the end, so
    // both get the same zero position.
    const std::vector<float> bytes(6, 1.0f);
    VideoVertexBuffer* buffer = Stream(d, 0, Bytes(bytes), 48);
    EXPECT_EQ(d->SetFVF(kFvfNormal), VideoResult::Ok);
    LogCapture log;
    // Unlike an index range past its buffer, a vertex fetch past the stream does not refuse the
    // draw. Two vertices lie wholly outside, yet only one line may be logged.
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
    // Position comes from stream 0 and colour from stream 1, each with its own stride, so the base
    // vertex has to be applied to each stream separately.
    const VideoVertexElement elements[] = {{0, 0, DeclType::Float3, DeclMethod::Default, DeclUsage::Position, 0},
                                           {1, 0, DeclType::Color, DeclMethod::Default, DeclUsage::Color, 0},
                                           kVertexElementEnd};
    VideoVertexLayout* layout = nullptr;
    ASSERT_EQ(d->CreateVertexDeclaration(elements, &layout), VideoResult::Ok);
    EXPECT_EQ(d->SetVertexDeclaration(layout), VideoResult::Ok);
    EXPECT_EQ(d->SetRenderState(RenderState::Lighting, 0), VideoResult::Ok);
    EXPECT_EQ(d->SetRenderState(RenderState::CullMode, uint32_t(CullMode::None)), VideoResult::Ok);
    EXPECT_EQ(d->Clear(0, nullptr, clearflags::Target | clearflags::ZBuffer, 0xFF000000, 1.0f, 0),
              VideoResult::Ok);
    // Vertex 0 is a decoy in both streams; the draw uses vertices 1-3.
    const std::vector<float> positions = {9, 9, 9, -1, -1, 0.5f, -1, 3, 0.5f, 3, -1, 0.5f};
    // If the base reached only the positions, the colours would be taken from entries 0 to 2 and
    // green would bleed into the triangle.
    const std::vector<uint32_t> colours = {kGreen, kRed, kRed, kRed};
    VideoVertexBuffer* s0 = Stream(d, 0, Bytes(positions), 12);
    VideoVertexBuffer* s1 = Stream(d, 1, Bytes(colours), 4);
    VideoIndexBuffer* indices = Indices(d, {0, 1, 2});
    // The base vertex of 1 is added to indices 0, 1, 2 to give vertices 1, 2, 3. That triangle
    // reaches to 3 on both axes and so covers the whole target, which is why every pixel can be
    // checked for red.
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
    // Both paths share the texture, vertices and render states and differ only in where the vertex
    // colour and the texture product are worked out. Lighting stays at its starting value of 1,
    // which the fixed-function path needs.
    auto render = [&](bool programs) {
        TestDevice t(Windowed(32, 32));
        VideoDevice* d = t.device;
        VideoTexture* texture = MakeTexture(d, 2, checker);
        EXPECT_EQ(d->SetTexture(0, texture), VideoResult::Ok);
        EXPECT_EQ(d->SetRenderState(RenderState::CullMode, uint32_t(CullMode::None)), VideoResult::Ok);
        EXPECT_EQ(d->Clear(0, nullptr, clearflags::Target | clearflags::ZBuffer, 0xFF000000, 1.0f, 0),
                  VideoResult::Ok);
        VideoVertexBuffer* buffer = Stream(d, 0, Bytes(quad), sizeof(NormalVertex));
        EXPECT_EQ(d->SetFVF(kFvfNormal), VideoResult::Ok);
        ConstantColourProgram vertexProgram;
        ModulateProgram pixelProgram;
        VideoVertexShader* vs = nullptr;
        VideoPixelShader* ps = nullptr;
        if (programs) {
            EXPECT_EQ(d->CreateVertexShader(&vertexProgram, &vs), VideoResult::Ok);
            EXPECT_EQ(d->CreatePixelShader(&pixelProgram, &ps), VideoResult::Ok);
            EXPECT_EQ(d->SetVertexShader(vs), VideoResult::Ok);
            EXPECT_EQ(d->SetPixelShader(ps), VideoResult::Ok);
            // The constant is the colour the fixed-function path gets from its material and light,
            // so no lighting is computed in the program.
            const float lit[4] = {1.0f, 0.6f, 0.2f, 1.0f};
            EXPECT_EQ(d->SetVertexShaderConstantF(0, lit, 1), VideoResult::Ok);
        } else {
            VideoMaterial material;
            material.diffuse = {1.0f, 0.6f, 0.2f, 1.0f};
            EXPECT_EQ(d->SetMaterial(&material), VideoResult::Ok);
            VideoLight light;
            light.diffuse = {1, 1, 1, 1};
            // The light travels along +z and the normals point along -z, so the diffuse factor is
            // exactly 1 and the white light leaves the material colour unscaled.
            light.direction = {0, 0, 1};
            EXPECT_EQ(d->SetLight(0, &light), VideoResult::Ok);
            EXPECT_EQ(d->LightEnable(0, true), VideoResult::Ok);
        }
        EXPECT_EQ(d->DrawPrimitive(PrimitiveKind::TriangleStrip, 0, 2), VideoResult::Ok);
        const std::vector<uint32_t> image = Read(t.BackBuffer()).colour;
        EXPECT_EQ(d->SetVertexShader(nullptr), VideoResult::Ok);
        EXPECT_EQ(d->SetPixelShader(nullptr), VideoResult::Ok);
        if (vs) vs->Release();
        if (ps) ps->Release();
        buffer->Release();
        EXPECT_EQ(d->SetTexture(0, nullptr), VideoResult::Ok);
        texture->Release();
        return image;
    };
    const std::vector<uint32_t> fixed = render(false);
    ASSERT_EQ(fixed.size(), 32u * 32u);
    // In bytes, 0.6 is 153 or 0x99 and 0.2 is 51 or 0x33. A white texel keeps all three channels,
    // giving FF9933, while a blue texel leaves only the 0x33. The four probes sit one in each
    // quarter, matching the 2 x 2 checker.
    EXPECT_EQ(fixed[4 * 32 + 4], 0xFFFF9933u);
    EXPECT_EQ(fixed[4 * 32 + 20], 0xFF000033u);
    EXPECT_EQ(fixed[20 * 32 + 4], 0xFF000033u);
    EXPECT_EQ(fixed[20 * 32 + 20], 0xFFFF9933u);
    EXPECT_EQ(render(true), fixed);
}

TEST(DeviceDraw, RecordingWrapperLogsProgramCalls) {
    TestDevice t;
    // The extra reference is for the recorder, so that the test device still has its own once the
    // recorder is released at the end.
    t.device->AddRef();
    auto* recorder = new kit::RecordingDevice(t.device);
    ConstantColourProgram program;
    VideoVertexShader* vs = nullptr;
    VideoPixelShader* ps = nullptr;
    EXPECT_EQ(recorder->CreateVertexShader(&program, &vs), VideoResult::Ok);
    EXPECT_EQ(recorder->CreatePixelShader(nullptr, &ps), platform::VideoResult::InvalidCall);
    EXPECT_EQ(recorder->SetVertexShader(vs), VideoResult::Ok);
    VideoVertexShader* bound = nullptr;
    EXPECT_EQ(recorder->GetVertexShader(&bound), VideoResult::Ok);
    EXPECT_EQ(recorder->SetPixelShader(nullptr), VideoResult::Ok);
    // The shader keeps the number #3 in all three lines that mention it, so the log shows that the
    // object bound and the one handed back are the same. The refused call is logged with its
    // result as well.
    const std::vector<std::string> expected = {
        "CreateVertexShader(program -> #3) = OK", "CreatePixelShader(null) = INVALIDCALL", "SetVertexShader(#3) = OK",
        "GetVertexShader( -> #3) = OK", "SetPixelShader(null) = OK"};
    // The lines are compared before the clean-up calls, because unbinding through the recorder
    // would be one more recorded call.
    EXPECT_EQ(recorder->Lines(), expected);
    EXPECT_EQ(bound, vs);
    EXPECT_EQ(recorder->SetVertexShader(nullptr), VideoResult::Ok);
    // GetVertexShader handed out a reference of its own, so the same object is released once for
    // the getter and once for its creation.
    bound->Release();
    vs->Release();
    recorder->Release();
}

namespace {

// Draw, depth clear, colour clear, draw: the clears act between the draws in
// the order given, at any worker count, and no call waits for the queue.
std::vector<uint32_t> ClearsBetweenDraws(int workers, SurfaceImage* outDepth, uint64_t* outWaits) {
    TestDevice t(Windowed(16, 16));
    VideoDevice* d = t.device;
    t.device->SetWorkerCount(workers);
    EXPECT_EQ(d->SetRenderState(RenderState::Lighting, 0), VideoResult::Ok);
    EXPECT_EQ(d->SetRenderState(RenderState::CullMode, uint32_t(CullMode::None)), VideoResult::Ok);
    const uint64_t before = t.device->WorkWaits();
    // Only this clear names the stencil. The value 0x11 has to survive the later depth-only clear
    // and both draws.
    EXPECT_EQ(d->Clear(0, nullptr, clearflags::Target | clearflags::ZBuffer | clearflags::Stencil, 0xFF000000, 1.0f, 0x11),
              VideoResult::Ok);
    std::vector<ColourVertex> green = Quad(-1, 1, -1, 1, kGreen);
    for (ColourVertex& v : green) v.z = 0.5f;
    DrawColourStrip(d, green);
    // The right and bottom edges are exclusive: the first rectangle covers pixels 0 to 7 on both
    // axes, and the second covers 8 to 15.
    const VideoRect depthRect{0, 0, 8, 8}, colourRect{8, 8, 16, 16};
    EXPECT_EQ(d->Clear(1, &depthRect, clearflags::ZBuffer, 0, 0.25f, 0), VideoResult::Ok);
    EXPECT_EQ(d->Clear(1, &colourRect, clearflags::Target, kBlue, 1.0f, 0), VideoResult::Ok);
    std::vector<ColourVertex> red = Quad(-1, 1, -1, 1, kRed);
    // The depth 0.375 lies between the green quad's 0.5 and the cleared 0.25, so red passes over
    // green but fails wherever the depth clear took effect.
    for (ColourVertex& v : red) v.z = 0.375f;
    DrawColourStrip(d, red);
    *outWaits = t.device->WorkWaits() - before;
    // The wait count was taken before this point because reading the surfaces back has to complete
    // the queue.
    VideoSurface* depth = nullptr;
    EXPECT_EQ(d->GetDepthStencilSurface(&depth), VideoResult::Ok);
    *outDepth = Read(depth);
    depth->Release();
    return Read(t.BackBuffer()).colour;
}

}  // namespace

TEST(DeviceDraw, ClearsRunInTheQueueBetweenDrawsWithoutWaiting) {
    SurfaceImage depth;
    // Starts at 1 so that the expected 0 must really have been written by the helper.
    uint64_t waits = 1;
    const std::vector<uint32_t> one = ClearsBetweenDraws(1, &depth, &waits);
    EXPECT_EQ(waits, 0u);
    ASSERT_EQ(one.size(), 256u);
    ASSERT_EQ(depth.depth.size(), 256u);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // The depth clear to 0.25 keeps the second draw (at 0.375) out of the top-left
            // quarter; the blue clear of the bottom-right one comes before it and is drawn over.
            const bool keptGreen = x < 8 && y < 8;
            ASSERT_EQ(one[y * 16 + x], keptGreen ? kGreen : kRed) << x << ", " << y;
            // Depth is read as 24-bit integers: 0.25 becomes 0x400000, left by the clear, and
            // 0.375 becomes 0x600000, written by the red quad.
            ASSERT_EQ(depth.depth[y * 16 + x], keptGreen ? 0x400000u : 0x600000u) << x << ", " << y;
            ASSERT_EQ(depth.stencil[y * 16 + x], 0x11) << x << ", " << y;
        }
    }
    SurfaceImage depth8;
    EXPECT_EQ(ClearsBetweenDraws(8, &depth8, &waits), one);
    EXPECT_EQ(depth8.depth, depth.depth);
}

TEST(DeviceDraw, LocksAndTargetSwitchesWaitOnlyForWorkThatSamplesTheirTexture) {
    TestDevice t(Windowed(64, 64));
    VideoDevice* d = t.device;
    t.device->SetWorkerCount(2);
    VideoTexture* sampled = MakeTexture(d, 2, {kWhite, kWhite, kWhite, kWhite});
    VideoTexture* unused = MakeTexture(d, 2, {kRed, kRed, kRed, kRed});
    VideoTexture* target = nullptr;
    ASSERT_EQ(d->CreateTexture(32, 32, 1, usage::RenderTarget, VideoFormat::A8R8G8B8, VideoPool::Default, &target),
              VideoResult::Ok);
    VideoSurface* targetLevel = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &targetLevel), VideoResult::Ok);
    ASSERT_EQ(d->SetRenderState(RenderState::Lighting, 0), VideoResult::Ok);
    ASSERT_EQ(d->SetRenderState(RenderState::CullMode, uint32_t(CullMode::None)), VideoResult::Ok);
    ASSERT_EQ(d->SetTexture(0, sampled), VideoResult::Ok);
    for (int i = 0; i < 40; ++i) DrawColourStrip(d, Quad(-1, 1, -1, 1, kWhite));  // a long batch sampling one texture
    // The baseline is taken once the draws are queued, so the checks below count only waits caused
    // by the locks and target switches.
    const uint64_t queued = t.device->WorkWaits();

    VideoLockedRect locked;
    // This texture was never bound, and the render target used next has not been sampled yet, so
    // none of these calls has queued work to wait for.
    ASSERT_EQ(unused->LockRect(0, &locked, nullptr, 0), VideoResult::Ok);
    ASSERT_EQ(unused->UnlockRect(0), VideoResult::Ok);
    ASSERT_EQ(d->SetRenderTarget(0, targetLevel), VideoResult::Ok);
    ASSERT_EQ(d->SetRenderTarget(0, t.BackBuffer()), VideoResult::Ok);
    EXPECT_EQ(t.device->WorkWaits(), queued) << "a lock or switch that no queued work reads waited";

    // The forty draws sample this texture, so the lock must wait, and exactly once.
    ASSERT_EQ(sampled->LockRect(0, &locked, nullptr, 0), VideoResult::Ok);
    EXPECT_EQ(t.device->WorkWaits(), queued + 1);
    ASSERT_EQ(sampled->UnlockRect(0), VideoResult::Ok);

    // A target that queued draws sample is switched to only once they completed.
    ASSERT_EQ(d->SetTexture(0, target), VideoResult::Ok);
    DrawColourStrip(d, Quad(-1, 1, -1, 1, kWhite));
    // Unbinding first shows that the wait depends on what the queued draw samples and not on what
    // is bound at the moment of the switch.
    ASSERT_EQ(d->SetTexture(0, nullptr), VideoResult::Ok);
    ASSERT_EQ(d->SetRenderTarget(0, targetLevel), VideoResult::Ok);
    // One wait for the lock and one for this switch; the draw and the texture changes in between
    // must add none.
    EXPECT_EQ(t.device->WorkWaits(), queued + 2);
    ASSERT_EQ(d->SetRenderTarget(0, t.BackBuffer()), VideoResult::Ok);
    ASSERT_EQ(d->SetTexture(0, nullptr), VideoResult::Ok);
    targetLevel->Release();
    target->Release();
    sampled->Release();
    unused->Release();
}

TEST(DeviceDraw, FrameAlikeWhateverTheCallersRoundingMode) {
    // Vertex colours of every byte value, blended over a gradient and fogged:
    // fetch, vertex and pixel work all run in the device's own mode.
    auto frame = [](uint32_t roundingBits) {
        TestDevice t(Windowed(32, 32));
        VideoDevice* d = t.device;
        EXPECT_EQ(d->SetRenderState(RenderState::Lighting, 0), VideoResult::Ok);
        EXPECT_EQ(d->SetRenderState(RenderState::CullMode, uint32_t(CullMode::None)), VideoResult::Ok);
        EXPECT_EQ(d->Clear(0, nullptr, clearflags::Target | clearflags::ZBuffer, 0xFF405060, 1.0f, 0), VideoResult::Ok);
        EXPECT_EQ(d->SetRenderState(RenderState::AlphaBlendEnable, 1), VideoResult::Ok);
        EXPECT_EQ(d->SetRenderState(RenderState::SrcBlend, uint32_t(BlendFactor::SrcAlpha)), VideoResult::Ok);
        EXPECT_EQ(d->SetRenderState(RenderState::DestBlend, uint32_t(BlendFactor::InvSrcAlpha)), VideoResult::Ok);
        EXPECT_EQ(d->SetRenderState(RenderState::FogEnable, 1), VideoResult::Ok);
        // Fog runs from 0.1 to 0.9, the same range as the strip's depths, so the fog factor passes
        // through its whole span and gives rounding many chances to differ.
        EXPECT_EQ(d->SetRenderState(RenderState::FogTableMode, uint32_t(FogMode::Linear)), VideoResult::Ok);
        EXPECT_EQ(d->SetRenderState(RenderState::FogStart, std::bit_cast<uint32_t>(0.1f)), VideoResult::Ok);
        EXPECT_EQ(d->SetRenderState(RenderState::FogEnd, std::bit_cast<uint32_t>(0.9f)), VideoResult::Ok);
        std::vector<ColourVertex> strip;
        for (uint32_t i = 0; i < 64; ++i) {
            // Vertices come in pairs: i / 2 selects one of 32 columns from -1 to 1, with even i at
            // the bottom and odd i at the top. The 64 vertices make 62 triangles across the full
            // target.
            const float x = -1.0f + 2.0f * float(i / 2) / 31.0f, y = (i & 1) ? 1.0f : -1.0f;
            // Here b runs 3, 7, 11 up to 255. Alpha and green rise with it, red falls, and blue
            // takes b * 7 modulo 256, so the blended channels do not move together.
            const uint32_t b = i * 4 + 3;
            strip.push_back({x, y, 0.1f + 0.8f * float(i) / 63.0f, b << 24 | (255 - b) << 16 | b << 8 | (b * 7 & 0xFF), 0, 0});
        }
        const uint32_t saved = _mm_getcsr();
        // Bits 13 and 14 of the SSE control register select the rounding: 0 is nearest, 1 down, 2
        // up and 3 toward zero. The other bits are kept as they were.
        const uint32_t caller = (saved & ~0x6000u) | roundingBits << 13;
        // The mode changes only after the vertices are built, so the test's own arithmetic gives
        // the same input for every mode.
        _mm_setcsr(caller);
        DrawColourStrip(d, strip);
        // The read has to happen under the changed mode too, since it is what completes the queued
        // work.
        const std::vector<uint32_t> image = Read(t.BackBuffer()).colour;
        const uint32_t after = _mm_getcsr();
        // The saved mode goes back before the check and the return, so a failing comparison cannot
        // leave later tests with another rounding mode.
        _mm_setcsr(saved);
        // The whole register is compared and not just the rounding bits, so an exception flag
        // newly raised in the caller's copy would fail as well.
        EXPECT_EQ(after, caller) << "the caller's mode is restored";
        return Hash(image);
    };
    // Mode 0, round to nearest, is the reference that the three other modes must match exactly.
    const uint64_t nearest = frame(0);
    for (uint32_t mode : {1u, 2u, 3u}) EXPECT_EQ(frame(mode), nearest) << "rounding mode " << mode;
}
