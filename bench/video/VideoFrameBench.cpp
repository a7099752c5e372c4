// A synthetic 640 x 480 frame through the software video device: about 300,000
// triangles in 1,000 indexed draws of a packed mesh (SHORT4 positions, a colour
// stream), two mip-mapped 256 x 256 textures (anisotropic on stage 0), a third
// of the draws blended, linear fog, LESSEQUAL depth, then a headless Present.
// Cases: programs at 1, 2 and 8 workers; the 1-to-8 worker ratio timed in one
// run; the fixed-function path at 8 workers.
#include "platform/video/SoftwareDevice.h"
#include "platform/video/pipeline/PixelStage.h"
#include "platform/video/pipeline/VertexStage.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace platform;
namespace pl = platform::pipeline;

namespace {

constexpr uint32_t kWidth = 640, kHeight = 480;
constexpr int kDraws = 1000;
constexpr int kGrid = 10;  // 10 x 15 quads: 300 triangles a mesh
constexpr int kGridX = 15;

// Position decompressed by c4, then through the rows c0-c3; colour and two coordinate sets.
class PackedMeshProgram final : public pl::VertexProgram {
public:
    uint32_t InputMask() const override {
        return pl::InputBit(pl::kInputPosition) | pl::InputBit(pl::kInputColour) | pl::InputBit(pl::kInputTexCoord0);
    }
    void Run(const pl::VertexInput* inputs, size_t count, const pl::ConstantView& c,
             pl::VertexProgramOutput* outputs) const override {
        const pl::Float4 r0 = c.Read(0), r1 = c.Read(1), r2 = c.Read(2), r3 = c.Read(3), scale = c.Read(4);
        for (size_t i = 0; i < count; ++i) {
            const pl::Float4& p = inputs[i].slot[pl::kInputPosition];
            const float x = p.x * scale.x, y = p.y * scale.y, z = p.z * scale.z;
            outputs[i].oPos = {x * r0.x + y * r1.x + z * r2.x + r3.x, x * r0.y + y * r1.y + z * r2.y + r3.y,
                               x * r0.z + y * r1.z + z * r2.z + r3.z, x * r0.w + y * r1.w + z * r2.w + r3.w};
            outputs[i].oD0 = inputs[i].slot[pl::kInputColour];
            const pl::Float4& t = inputs[i].slot[pl::kInputTexCoord0];
            outputs[i].oT[0] = t;
            outputs[i].oT[1] = {t.x * 2.0f, t.y * 2.0f, 0.0f, 1.0f};
        }
    }
};

class TwoTextureProgram final : public pl::PixelProgram {
public:
    uint32_t TextureReadMask() const override { return 3; }
    void Run(const pl::PixelQuad& q, pl::Float4 out[4]) const override {
        for (int l = 0; l < 4; ++l) {
            const pl::Float4 &a = q.t[0][l], &b = q.t[1][l], &v = q.v0[l];
            out[l] = {a.x * b.x * v.x, a.y * b.y * v.y, a.z * b.z * v.z, a.w * v.w};
        }
    }
};

struct Frame {
    VideoFactory* factory = nullptr;
    SoftwareDevice* device = nullptr;
    VideoVertexBuffer* positions = nullptr;
    VideoVertexBuffer* colours = nullptr;
    VideoIndexBuffer* indices = nullptr;
    VideoVertexLayout* layout = nullptr;
    VideoTexture* textures[2] = {};
    VideoVertexShader* vs = nullptr;
    VideoPixelShader* ps = nullptr;
    PackedMeshProgram vertexProgram;
    TwoTextureProgram pixelProgram;
    uint32_t vertexCount = 0, triangleCount = 0;

    explicit Frame(int workers) {
        factory = CreateSoftwareFactory({});
        VideoPresentParams p;
        p.backBufferWidth = kWidth;
        p.backBufferHeight = kHeight;
        VideoDevice* made = nullptr;
        (void)factory->CreateDevice(0, DeviceKind::Hardware, 1, createflags::HardwareVertexProcessing, &p,
                                    &made);
        device = static_cast<SoftwareDevice*>(made);
        device->SetWorkerCount(workers);
        MakeMesh();
        for (int t = 0; t < 2; ++t) MakeTexture(t);
        (void)device->CreateVertexShader(&vertexProgram, &vs);
        (void)device->CreatePixelShader(&pixelProgram, &ps);
    }
    ~Frame() {
        (void)device->SetVertexShader(nullptr);
        (void)device->SetPixelShader(nullptr);
        (void)device->SetVertexDeclaration(nullptr);
        (void)device->SetStreamSource(0, nullptr, 0, 0);
        (void)device->SetStreamSource(1, nullptr, 0, 0);
        (void)device->SetIndices(nullptr);
        (void)device->SetTexture(0, nullptr);
        (void)device->SetTexture(1, nullptr);
        for (VideoResource* r : std::initializer_list<VideoResource*>{positions, colours, indices, layout, textures[0],
                                                                       textures[1], vs, ps}) {
            r->Release();
        }
        device->Release();
        factory->Release();
    }

    void MakeMesh() {
        // Stream 0: SHORT4 position in 1/256 units, FLOAT2 coordinates. Stream 1: colours.
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> colourWords;
        for (int j = 0; j <= kGrid; ++j) {
            for (int i = 0; i <= kGridX; ++i) {
                const int16_t v[4] = {int16_t(i * 256 / kGridX - 128), int16_t(j * 256 / kGrid - 128),
                                      int16_t(((i * 7 + j * 3) % 11) * 4), 1};
                const float uv[2] = {float(i) / kGridX, float(j) / kGrid};
                const size_t at = bytes.size();
                bytes.resize(at + 16);
                std::memcpy(bytes.data() + at, v, 8);
                std::memcpy(bytes.data() + at + 8, uv, 8);
                colourWords.push_back(0x60000000u * uint32_t((i + j) % 2 + 1) | uint32_t(0x40 + i * 8) << 16 |
                                      uint32_t(0x80 + j * 8) << 8 | 0xC0u);
            }
        }
        vertexCount = uint32_t(colourWords.size());
        std::vector<uint16_t> list;
        for (int j = 0; j < kGrid; ++j) {
            for (int i = 0; i < kGridX; ++i) {
                const uint16_t a = uint16_t(j * (kGridX + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + kGridX + 1),
                               d = uint16_t(c + 1);
                list.insert(list.end(), {a, b, c, b, d, c});
            }
        }
        triangleCount = uint32_t(list.size() / 3);
        auto fill = [](VideoBuffer* buffer, const void* data, size_t size) {
            void* locked = nullptr;
            (void)buffer->Lock(0, 0, &locked, 0);
            std::memcpy(locked, data, size);
            (void)buffer->Unlock();
        };
        (void)device->CreateVertexBuffer(uint32_t(bytes.size()), usage::WriteOnly, 0, VideoPool::Managed,
                                         &positions);
        fill(positions, bytes.data(), bytes.size());
        (void)device->CreateVertexBuffer(vertexCount * 4, usage::WriteOnly, 0, VideoPool::Managed, &colours);
        fill(colours, colourWords.data(), vertexCount * 4);
        (void)device->CreateIndexBuffer(uint32_t(list.size() * 2), usage::WriteOnly, VideoFormat::Index16,
                                        VideoPool::Managed, &indices);
        fill(indices, list.data(), list.size() * 2);
        const VideoVertexElement elements[] = {
            {0, 0, DeclType::Short4, DeclMethod::Default, DeclUsage::Position, 0},
            {0, 8, DeclType::Float2, DeclMethod::Default, DeclUsage::TexCoord, 0},
            {1, 0, DeclType::Color, DeclMethod::Default, DeclUsage::Color, 0},
            kVertexElementEnd};
        (void)device->CreateVertexDeclaration(elements, &layout);
    }

    void MakeTexture(int t) {
        (void)device->CreateTexture(256, 256, 0, 0, VideoFormat::A8R8G8B8, VideoPool::Managed, &textures[t]);
        for (uint32_t level = 0; level < textures[t]->GetLevelCount(); ++level) {
            VideoLockedRect locked;
            (void)textures[t]->LockRect(level, &locked, nullptr, 0);
            const uint32_t size = 256 >> level;
            for (uint32_t y = 0; y < size; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * uint32_t(locked.pitch));
                for (uint32_t x = 0; x < size; ++x) {
                    const bool on = ((x >> 3) ^ (y >> 3) ^ uint32_t(t)) & 1;
                    row[x] = on ? 0xFFE0D0C0u - level * 0x101010u : 0xFF405060u + level * 0x080808u;
                }
            }
            (void)textures[t]->UnlockRect(level);
        }
    }

    void Render(bool programs) {
        VideoDevice* d = device;
        (void)d->BeginScene();
        (void)d->Clear(0, nullptr, clearflags::Target | clearflags::ZBuffer, 0xFF203040, 1.0f, 0);
        (void)d->SetVertexDeclaration(layout);
        (void)d->SetStreamSource(0, positions, 0, 16);
        (void)d->SetStreamSource(1, colours, 0, 4);
        (void)d->SetIndices(indices);
        for (uint32_t s = 0; s < 2; ++s) {
            (void)d->SetTexture(s, textures[s]);
            (void)d->SetSamplerState(s, SamplerState::MinFilter,
                                     uint32_t(s == 0 ? TextureFilter::Anisotropic : TextureFilter::Linear));
            (void)d->SetSamplerState(s, SamplerState::MagFilter, uint32_t(TextureFilter::Linear));
            (void)d->SetSamplerState(s, SamplerState::MipFilter, uint32_t(TextureFilter::Linear));
            (void)d->SetSamplerState(s, SamplerState::MaxAnisotropy, 4);
        }
        (void)d->SetRenderState(RenderState::ZFunc, uint32_t(CompareFunc::LessEqual));
        (void)d->SetRenderState(RenderState::CullMode, uint32_t(CullMode::None));
        (void)d->SetRenderState(RenderState::FogEnable, 1);
        (void)d->SetRenderState(RenderState::FogTableMode, uint32_t(FogMode::Linear));
        (void)d->SetRenderState(RenderState::FogStart, std::bit_cast<uint32_t>(2.0f));
        (void)d->SetRenderState(RenderState::FogEnd, std::bit_cast<uint32_t>(12.0f));
        (void)d->SetRenderState(RenderState::FogColor, 0xFF8090A0);
        (void)d->SetRenderState(RenderState::SrcBlend, uint32_t(BlendFactor::SrcAlpha));
        (void)d->SetRenderState(RenderState::DestBlend, uint32_t(BlendFactor::InvSrcAlpha));
        VideoMatrix projection;  // 90 degrees at 4:3, near 1, far 20: w = z
        projection.m[0][0] = 0.75f;
        projection.m[2][2] = 20.0f / 19.0f;
        projection.m[2][3] = 1.0f;
        projection.m[3][2] = -20.0f / 19.0f;
        projection.m[3][3] = 0.0f;
        (void)d->SetTransform(TransformKind::Projection, &projection);
        if (programs) {
            (void)d->SetVertexShader(vs);
            (void)d->SetPixelShader(ps);
        } else {
            (void)d->SetVertexShader(nullptr);
            (void)d->SetPixelShader(nullptr);
            (void)d->SetRenderState(RenderState::Lighting, 0);
            (void)d->SetTextureStageState(1, StageState::ColorOp, uint32_t(TextureOp::Modulate));
            (void)d->SetTextureStageState(1, StageState::ColorArg1, uint32_t(TextureArg::Texture));
            (void)d->SetTextureStageState(1, StageState::ColorArg2, uint32_t(TextureArg::Current));
            (void)d->SetTextureStageState(1, StageState::TexCoordIndex, 0);
        }
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / 16777216.0f;
        };
        for (int n = 0; n < kDraws; ++n) {
            // A mesh about 55 pixels across somewhere in view, from 3 to 11 units away.
            const float depth = 3.0f + 8.0f * next();
            const float size = depth * 0.23f;
            const float scale = size / 256.0f;
            VideoMatrix world;
            world.m[0][0] = world.m[1][1] = world.m[2][2] = scale;
            world.m[3][0] = (next() * 2.0f - 1.0f) * depth * 1.2f;
            world.m[3][1] = (next() * 2.0f - 1.0f) * depth * 0.9f;
            world.m[3][2] = depth;
            const bool blended = n % 3 == 2;
            (void)d->SetRenderState(RenderState::AlphaBlendEnable, blended ? 1 : 0);
            (void)d->SetRenderState(RenderState::ZWriteEnable, blended ? 0 : 1);
            if (programs) {
                // Rows of world x projection; c4 undoes the 1/256 packing (folded into world here).
                VideoMatrix m;
                for (int r = 0; r < 4; ++r) {
                    for (int c = 0; c < 4; ++c) {
                        float sum = 0.0f;
                        for (int k = 0; k < 4; ++k) sum += world.m[r][k] * projection.m[k][c];
                        m.m[r][c] = sum;
                    }
                }
                const float unit[4] = {1.0f, 1.0f, 1.0f, 1.0f};
                (void)d->SetVertexShaderConstantF(0, &m.m[0][0], 4);
                (void)d->SetVertexShaderConstantF(4, unit, 1);
            } else {
                (void)d->SetTransform(TransformKind::World, &world);
            }
            (void)d->DrawIndexedPrimitive(PrimitiveKind::TriangleList, 0, 0, vertexCount, 0, triangleCount);
        }
        (void)d->EndScene();
        (void)d->Present(nullptr, nullptr, 0);
    }

    // FNV-1a over the presented pixels.
    uint64_t FrameHash() {
        std::vector<uint32_t> pixels;
        uint32_t w = 0, h = 0;
        if (!device->ReadFrontBuffer(&pixels, &w, &h)) return 0;
        uint64_t hash = 1469598103934665603ull;
        for (uint32_t p : pixels) {
            for (int b = 0; b < 4; ++b) hash = (hash ^ ((p >> (8 * b)) & 0xFF)) * 1099511628211ull;
        }
        return hash;
    }
};

// The frame's pinned hashes: a fast wrong image fails the run.
constexpr uint64_t kProgramFrameHash = 0x56e3ce5fe224b34aull;
constexpr uint64_t kFixedFunctionFrameHash = 0x9078614b35362446ull;

bool CheckHash(benchmark::State& state, Frame& frame, uint64_t expected) {
    const uint64_t h = frame.FrameHash();
    if (h == expected) return true;
    char text[64];
    std::snprintf(text, sizeof text, "frame hash 0x%016llx", static_cast<unsigned long long>(h));
    state.SkipWithError(text);
    return false;
}

void BM_VideoFrame(benchmark::State& state) {
    Frame frame(int(state.range(0)));
    frame.Render(true);  // warm: workers started, memory touched
    if (!CheckHash(state, frame, kProgramFrameHash)) return;
    for (auto _ : state) frame.Render(true);
    CheckHash(state, frame, kProgramFrameHash);
    state.counters["triangles"] = double(kDraws) * frame.triangleCount;
}
BENCHMARK(BM_VideoFrame)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VideoFrameWorkerRatio(benchmark::State& state) {
    Frame one(1), eight(8);
    one.Render(true);
    eight.Render(true);
    if (!CheckHash(state, one, kProgramFrameHash) || !CheckHash(state, eight, kProgramFrameHash)) return;
    double seconds1 = 0.0, seconds8 = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        one.Render(true);
        auto t1 = std::chrono::steady_clock::now();
        eight.Render(true);
        auto t2 = std::chrono::steady_clock::now();
        seconds1 += std::chrono::duration<double>(t1 - t0).count();
        seconds8 += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ms_1_worker"] = 1000.0 * seconds1 / double(state.iterations());
    state.counters["ms_8_workers"] = 1000.0 * seconds8 / double(state.iterations());
    state.counters["ratio_1_to_8"] = seconds8 > 0.0 ? seconds1 / seconds8 : 0.0;
}
BENCHMARK(BM_VideoFrameWorkerRatio)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VideoFrameFixedFunction(benchmark::State& state) {
    Frame frame(8);
    frame.Render(false);
    if (!CheckHash(state, frame, kFixedFunctionFrameHash)) return;
    for (auto _ : state) frame.Render(false);
    CheckHash(state, frame, kFixedFunctionFrameHash);
}
BENCHMARK(BM_VideoFrameFixedFunction)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
