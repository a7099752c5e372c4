// Whole scenes compared pixel for pixel with their golden images
// (tests/golden/pipeline_<scene>.png), each rendered at 1, 2 and 8 workers and
// on the SSE2 baseline. BRZ_UPDATE_GOLDEN=1 rewrites the images for review.
#include "platform/video/pipeline/Pipeline.h"

#include "tests/platform/video/GoldenImage.h"
#include "tests/platform/video/pipeline/PipelineFixture.h"

#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

using namespace platform::pipeline;
using fixture::Surface;
using fixture::Texture;

namespace {

constexpr int32_t kSize = 48;

videogolden::Image ImageOf(const Surface& s) {
    videogolden::Image image{uint32_t(s.width), uint32_t(s.height), {}};
    for (int32_t y = 0; y < s.height; ++y) {
        for (int32_t x = 0; x < s.width; ++x) image.argb.push_back(s.Pixel(x, y));
    }
    return image;
}

// Level 0 is a pattern of 2x2 cells: (1, 1) gives 0 + 0, even, so a; (2, 0) gives 1 + 0, odd, so
// b. The smaller levels are flat colours from lower, one entry for each halving: a size of 16
// needs four entries, for 8, 4, 2 and 1, to complete the chain.
Texture Checker(int32_t size, uint32_t a, uint32_t b, const std::vector<uint32_t>& lower) {
    std::vector<uint32_t> levels = {a};
    levels.insert(levels.end(), lower.begin(), lower.end());
    Texture t(size, levels);
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) t.Set(x, y, ((x / 2 + y / 2) & 1) ? b : a);
    }
    return t;
}

Matrix4 Perspective() {
    Matrix4 p;  // 90 degrees, near 1, far 10, w = z
    // Vectors are rows here, so clip z = z x 10/9 - 10/9 and w = z. The near plane z = 1 gives 0 /
    // 1 = 0, the far plane z = 10 gives 10 / 10 = 1. Entries not set keep Matrix4's defaults.
    p.m[2][2] = 10.0f / 9.0f;
    p.m[2][3] = 1.0f;
    p.m[3][2] = -10.0f / 9.0f;
    p.m[3][3] = 0.0f;
    return p;
}

// A bumpy grid in front of the camera: positions, normals, coordinates, colours.
void AddGrid(DrawCall& d, int n, float z0) {
    // Makes (n + 1) x (n + 1) vertices row by row, with x and y from -1.2 to 1.2 and depth within
    // 0.3 of z0. The indices below count from 0, and primitiveCount is set rather than added to,
    // so d must come in without vertices or indices.
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            const float x = -1.2f + 2.4f * static_cast<float>(i) / static_cast<float>(n);
            const float y = -1.2f + 2.4f * static_cast<float>(j) / static_cast<float>(n);
            const float h = 0.3f * std::sin(3.0f * x) * std::cos(2.0f * y);
            VertexInput v;
            v.slot[kInputPosition] = {x, y, z0 + h, 1};
            const float nx = -0.9f * std::cos(3.0f * x) * std::cos(2.0f * y), ny = 0.6f * std::sin(3.0f * x) * std::sin(2.0f * y);
            const float len = std::sqrt(nx * nx + ny * ny + 1.0f);
            v.slot[kInputNormal] = {nx / len, ny / len, -1.0f / len, 0};
            // Alpha carries the vertex number divided by 255, for HeightProgram to read back. It
            // stays within 1 up to n = 15, where the last of the 256 vertices has number 255.
            v.slot[kInputColour] = {0.5f + 0.5f * x / 1.2f, 0.8f, 0.5f - 0.4f * y / 1.2f, static_cast<float>(j * (n + 1) + i) / 255.0f};
            v.slot[kInputTexCoord0] = {static_cast<float>(i) / n * 2.0f, static_cast<float>(j) / n * 2.0f, 0, 1};
            d.vertices.push_back(v);
        }
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // The corners of one cell: with n = 10, j = 1 and i = 2 they are a = 13, b = 14, c =
            // 24, e = 25. The triangles a b c and b e c share the edge b c and wind the same way.
            const uint32_t a = static_cast<uint32_t>(j * (n + 1) + i), b = a + 1, c = a + static_cast<uint32_t>(n + 1), e = c + 1;
            for (uint32_t k : {a, b, c, b, e, c}) d.indices.push_back(k);
        }
    }
    d.primitiveCount = static_cast<uint32_t>(n * n * 2);
    // Replaces the mask from BaseDraw, which lacks the normal that lighting needs.
    d.presentMask = InputBit(kInputPosition) | InputBit(kInputNormal) | InputBit(kInputColour) | InputBit(kInputTexCoord0);
}

// Takes the fixture's plain draw and adds the depth buffer, the depth test and the perspective.
// The draw points into the memory of s, so s has to outlive it.
DrawCall SceneDraw(Surface& s) {
    DrawCall d = fixture::BaseDraw(s);
    d.depth = s.Depth();
    d.output.depthTest = true;
    d.ffp.projection = Perspective();
    d.cullMode = CullMode::None;
    return d;
}

struct TransformProgram final : VertexProgram {  // c0-c3 WVP rows, c4 light direction, c5 light colour
    uint32_t InputMask() const override { return 0xF; }
    void Run(const VertexInput* in, size_t n, const ConstantView& c, VertexProgramOutput* out) const override {
        for (size_t i = 0; i < n; ++i) {
            const Float4 p = in[i].slot[kInputPosition];
            Float4 r[4];
            for (int k = 0; k < 4; ++k) r[k] = c.Read(k);
            // A row vector times the matrix: each output component uses one column, x the x parts
            // of c0 to c3. This matches SetWvp, which stores the matrix by rows.
            out[i].oPos = {p.x * r[0].x + p.y * r[1].x + p.z * r[2].x + p.w * r[3].x,
                           p.x * r[0].y + p.y * r[1].y + p.z * r[2].y + p.w * r[3].y,
                           p.x * r[0].z + p.y * r[1].z + p.z * r[2].z + p.w * r[3].z,
                           p.x * r[0].w + p.y * r[1].w + p.z * r[2].w + p.w * r[3].w};
            const Float4 nrm = in[i].slot[kInputNormal], l = c.Read(4), lc = c.Read(5);
            // c4 holds the way the light travels, hence the minus: a normal of (0, 0, -1) against
            // (0.3, -0.5, 0.81) gives 0.81. Surfaces turned away would come out negative and are
            // held at 0. With the 0.1 added below, red comes to 1.0 x 0.81 + 0.1 = 0.91.
            float dot = -(nrm.x * l.x + nrm.y * l.y + nrm.z * l.z);
            dot = dot > 0 ? dot : 0;
            out[i].oD0 = {lc.x * dot + 0.1f, lc.y * dot + 0.1f, lc.z * dot + 0.1f, 1};
            out[i].oT[0] = in[i].slot[kInputTexCoord0];
        }
    }
};

struct TextureTimesColour final : PixelProgram {
    uint32_t TextureReadMask() const override { return 1; }
    void Run(const PixelQuad& q, Float4 out[4]) const override {
        for (int l = 0; l < 4; ++l) {
            // Alpha comes from the vertex colour alone, so the texture's alpha has no effect here.
            out[l] = {q.t[0][l].x * q.v0[l].x, q.t[0][l].y * q.v0[l].y, q.t[0][l].z * q.v0[l].z, q.v0[l].w};
        }
    }
};

// Heights come from c[10 + a], a = vertex alpha x 255 (the vertex number), wrapped.
struct HeightProgram final : VertexProgram {
    uint32_t InputMask() const override { return InputBit(kInputPosition) | InputBit(kInputColour); }
    void Run(const VertexInput* in, size_t n, const ConstantView& c, VertexProgramOutput* out) const override {
        for (size_t i = 0; i < n; ++i) {
            const Float4 p = in[i].slot[kInputPosition];
            // The scene puts 255 in c9.x, which turns the alpha back into the vertex number. Its
            // grid of 9 cells a side has numbers 0 to 99, so the reads ask for c10 to c109. Of the
            // entry read, x is the height, y and z feed the colour, and y also the fog.
            const Float4 h = c.ReadRelative(10, in[i].slot[kInputColour].w * c.Read(9).x);
            const Float4 world{p.x, p.y - h.x, p.z, 1};
            const Float4 r0 = c.Read(0), r1 = c.Read(1), r2 = c.Read(2), r3 = c.Read(3);
            // The position's w is taken as 1, so r3 is added without a factor.
            out[i].oPos = {world.x * r0.x + world.y * r1.x + world.z * r2.x + r3.x,
                           world.x * r0.y + world.y * r1.y + world.z * r2.y + r3.y,
                           world.x * r0.z + world.y * r1.z + world.z * r2.z + r3.z,
                           world.x * r0.w + world.y * r1.w + world.z * r2.w + r3.w};
            out[i].oD0 = {h.y, h.z, 1.0f - h.y, 1};
            out[i].oFog = 1.0f - 0.3f * h.y;
        }
    }
    // Goes with the oFog written in Run; the two have to agree.
    bool WritesFog() const override { return true; }
};

// Copies the projection alone, so the programs work as if world and view were identity. Call it
// after the last change to the projection: the height scene alters its matrix first.
void SetWvp(DrawCall& d) {
    const Matrix4 m = d.ffp.projection;
    for (int r = 0; r < 4; ++r) d.vertexConstants[r] = {m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]};
}

using Scene = std::function<void(Pipeline&, Surface&, std::vector<std::shared_ptr<Texture>>&)>;

// Draws the same grid and texture under the same light, either with programs or with
// fixed-function state. c4 and c5 repeat the direction and colour of light0, and the ambient
// word's 0x1A / 255 = 0.102 is close to the program's 0.1. Each way has its own golden image, so
// the two need not agree to the bit.
void LitModel(Pipeline& p, Surface& s, std::vector<std::shared_ptr<Texture>>& keep, bool program) {
    auto tex = std::make_shared<Texture>(Checker(16, 0xFFE0C040, 0xFF4060C0, {0xFF909080, 0xFF808090, 0xFF888888, 0xFF888888}));
    // The view set on the draw below holds bare pointers into the texture, and drawing may still
    // be going on when this function returns. The caller's list keeps the texture alive until
    // Finish.
    keep.push_back(tex);
    p.Clear(s.Colour(), s.Depth(), {0, 0, kSize, kSize}, kClearTarget | kClearDepth, 0xFF202020, 1.0f, 0);
    DrawCall d = SceneDraw(s);
    AddGrid(d, 10, 2.2f);
    d.textures[0] = tex->View();
    d.samplers[0] = {TextureAddress::Wrap, TextureAddress::Wrap, TextureFilter::Linear, TextureFilter::Anisotropic,
                     TextureFilter::Linear, 0.0f, 0, 8};
    if (program) {
        d.vertexProgram = std::make_shared<TransformProgram>();
        d.pixelProgram = std::make_shared<TextureTimesColour>();
        SetWvp(d);
        d.vertexConstants[4] = {0.3f, -0.5f, 0.81f, 0};
        d.vertexConstants[5] = {1.0f, 0.9f, 0.8f, 1};
    } else {
        d.ffp.lighting = true;
        // With the material as the source, the grid's vertex colours do not enter the diffuse
        // term.
        d.ffp.diffuseSource = MaterialSource::Material;
        d.ffp.ambientWord = 0xFF1A1A1A;
        d.ffp.material.ambient = {1, 1, 1, 1};
        d.ffp.light0 = {true, LightType::Directional, {1.0f, 0.9f, 0.8f, 1}, {}, {0.3f, -0.5f, 0.81f, 0}, 0, 1, 0, 0};
        d.stages[0] = {4, 2, 0, 2, 0, 0};
    }
    // A failed ASSERT returns from this function alone; the test still goes on to Finish and the
    // comparisons.
    ASSERT_TRUE(p.Draw(d));
}

// A scene's name is part of its golden file's name, so renaming one means renaming its image too.
const std::vector<std::pair<const char*, Scene>>& Scenes() {
    static const std::vector<std::pair<const char*, Scene>> scenes = {
        {"lit_model_fixed_function", [](Pipeline& p, Surface& s, auto& keep) { LitModel(p, s, keep, false); }},
        {"lit_model_programs", [](Pipeline& p, Surface& s, auto& keep) { LitModel(p, s, keep, true); }},
        {"heightmap_relative", [](Pipeline& p, Surface& s, auto&) {
             p.Clear(s.Colour(), s.Depth(), {0, 0, kSize, kSize}, kClearTarget | kClearDepth, 0xFF000000, 1.0f, 0);
             DrawCall d = SceneDraw(s);
             d.ffp.projection.m[3][1] = -0.4f;  // look down a little
             AddGrid(d, 9, 3.0f);
             for (VertexInput& v : d.vertices) {  // flatten the grid into a ground patch
                 Float4& pos = v.slot[kInputPosition];
                 // The right side is built in full before pos changes, so pos.y is still the
                 // grid's row. Depth becomes 2.0 + 1.5 y, from 0.2 to 3.8, so the nearest part of
                 // the patch lies before the near plane at 1 and the scene takes in clipping as
                 // well.
                 pos = {pos.x * 1.5f, 0.6f, 2.0f + pos.y * 1.5f, 1};
             }
             d.vertexProgram = std::make_shared<HeightProgram>();
             SetWvp(d);
             d.vertexConstants[9] = {255, 0, 0, 0};
             // Fills all the constants from c10 up with a height wave and a colour ramp; f starts
             // at 0 and grows by 1/85 an entry.
             for (int i = 10; i < kVertexConstantCount; ++i) {
                 const float f = static_cast<float>(i - 10) / 85.0f;
                 d.vertexConstants[i] = {0.4f * std::sin(f * 17.0f), f, 1.0f - f, 0};
             }
             d.output.fog = true;
             d.output.fogColour = 0xFF8090A0;
             ASSERT_TRUE(p.Draw(d));
         }},
        {"two_textures_alpha_test_fog", [](Pipeline& p, Surface& s, auto& keep) {
             auto t0 = std::make_shared<Texture>(Checker(8, 0xFFFF8000, 0x20FFFFFF, {0x80FFC080, 0x80FFC080, 0x80FFC080}));
             auto t1 = std::make_shared<Texture>(Checker(4, 0xFF40A0FF, 0xFFFFFFFF, {0xFFA0C0FF, 0xFFA0C0FF}));
             keep.push_back(t0);
             keep.push_back(t1);
             p.Clear(s.Colour(), s.Depth(), {0, 0, kSize, kSize}, kClearTarget | kClearDepth, 0xFF305030, 1.0f, 0);
             DrawCall d = SceneDraw(s);
             AddGrid(d, 6, 2.0f);
             d.textures[0] = t0->View();
             d.textures[1] = t1->View();
             for (int i = 0; i < 2; ++i) {
                 d.samplers[i] = {TextureAddress::Wrap, TextureAddress::Clamp, TextureFilter::Linear,
                                  TextureFilter::Linear, TextureFilter::Point, 0.0f, 0, 1};
             }
             // The grid fills one coordinate set, so both stages read set 0. The matrix below
             // gives the second stage u' = 1.5 u + 0.5 v, a denser, slanted pattern: (1, 1) goes
             // to u' = 2.
             d.ffp.texCoordIndex[1] = 0;
             d.ffp.textureTransformFlags[1] = 2;
             d.ffp.texture[1].m[0][0] = 1.5f;
             d.ffp.texture[1].m[1][0] = 0.5f;
             d.stages[0] = {4, 2, 0, 2, 2, 0};
             d.stages[1] = {4, 2, 1, 1, 0, 0};
             d.output.alphaTest = true;
             d.output.alphaFunc = CompareFunc::GreaterEqual;
             // Lies between the two alphas of the first checker, 0xFF = 255 and 0x20 = 32. The
             // smaller levels have 0x80 = 128, above the limit.
             d.output.alphaRef = 63;
             d.output.blend = true;
             d.output.srcBlend = BlendFactor::SrcAlpha;
             d.output.destBlend = BlendFactor::InvSrcAlpha;
             d.output.fog = true;
             d.output.fogTableMode = FogMode::Linear;
             // Linear fog keeps (end - d) / (end - start) of the colour: at 2.2 that is 0.4 / 0.8
             // = one half. The grid's depth stays between 1.7 and 2.3, so the nearest bumps can be
             // free of fog and no part is wholly hidden by it.
             d.output.fogStart = 1.8f;
             d.output.fogEnd = 2.6f;
             d.output.fogColour = 0xFFC0C0D0;
             ASSERT_TRUE(p.Draw(d));
         }},
        {"shadow_volume_accumulation", [](Pipeline& p, Surface& s, auto&) {
             // Alpha starts at 0 because it serves as the counter. Depth starts at the far end,
             // 1.0, so the volumes' Greater test fails where no floor was drawn.
             p.Clear(s.Colour(), s.Depth(), {0, 0, kSize, kSize}, kClearTarget | kClearDepth, 0x00000000, 1.0f, 0);
             DrawCall floor = SceneDraw(s);
             AddGrid(floor, 4, 2.5f);
             for (VertexInput& v : floor.vertices) v.slot[kInputColour] = {0.8f, 0.7f, 0.6f, 1};
             floor.output.colourWriteMask = 7;  // alpha counts the volumes
             ASSERT_TRUE(p.Draw(floor));
             // Volumes: back faces behind the floor add, front faces subtract, into alpha.
             for (int k = 0; k < 3; ++k) {
                 DrawCall v = SceneDraw(s);
                 // Passes where the volume lies behind the stored floor, whose depth is within 0.3
                 // of 2.5. A triangle at 3.0 is behind all of it and passes; one at 2.2 is not and
                 // fails. Depth writes are off so that each volume is tested against the floor and
                 // not against an earlier volume.
                 v.output.depthFunc = CompareFunc::Greater;
                 v.output.depthWrite = false;
                 v.output.blend = true;
                 v.output.srcBlend = BlendFactor::One;
                 v.output.destBlend = BlendFactor::One;
                 v.output.blendOp = k == 1 ? BlendOp::RevSubtract : BlendOp::Add;
                 v.output.colourWriteMask = 8;
                 const float cx = -0.6f + 0.5f * k, z = k == 1 ? 2.2f : 3.0f;
                 for (auto [x, y] : std::vector<std::pair<float, float>>{{cx, -0.5f}, {cx + 0.9f, -0.3f}, {cx + 0.2f, 0.8f}}) {
                     VertexInput in;
                     in.slot[kInputPosition] = {x, y, z, 1};
                     // An alpha of 64 / 255 makes one passing triangle change the counter by 64.
                     in.slot[kInputColour] = {0, 0, 0, 64 / 255.0f};
                     v.vertices.push_back(in);
                 }
                 v.primitiveCount = 1;
                 ASSERT_TRUE(p.Draw(v));
             }
             // Darken by the accumulated alpha.
             DrawCall shade = fixture::BaseDraw(s);
             // Reaches half a pixel past the outermost positions, so the whole-number positions 0
             // to 47 all lie strictly inside.
             fixture::AddRect(shade, s, -0.5f, -0.5f, kSize - 0.5f, kSize - 0.5f, 0.0f, 0x00000000);
             shade.output.blend = true;
             shade.output.srcBlend = BlendFactor::Zero;
             // The result is colour x (1 - alpha). Where one volume added 64, the floor's red of
             // 0.8 x 255 = 204 drops to about 204 x 191 / 255 = 153; where alpha is 0 the floor
             // keeps its colour.
             shade.output.destBlend = BlendFactor::InvDestAlpha;
             shade.output.colourWriteMask = 7;
             ASSERT_TRUE(p.Draw(shade));
         }},
    };
    return scenes;
}

}  // namespace

// Run 0 is the reference: its picture is held against the golden image and its bytes are kept. The
// other three runs must give the very same bytes, so a result that depends on the worker count or
// the instruction path shows up even if the golden comparison passes.
TEST(Golden, ScenesMatchTheirImagesAtEveryWorkerCountAndOnTheBaselinePath) {
    for (const auto& [name, scene] : Scenes()) {
        std::vector<uint8_t> first;
        // 1, 2 and 8 workers on the best instruction path, then 8 on the SSE2 baseline.
        for (int run = 0; run < 4; ++run) {
            const int workers = run == 0 ? 1 : (run == 1 ? 2 : 8);
            // The surface and the texture list are declared before the pipeline, so the pipeline
            // is destroyed before the memory it draws with.
            Surface s(kSize, kSize, 0);
            std::vector<std::shared_ptr<Texture>> keep;
            Pipeline p(workers);
            p.ForceBaseline(run == 3);
            p.SetLogSink([](const std::string&) {});
            scene(p, s, keep);
            // Has to come before the bytes are read, since workers may still be drawing until
            // then.
            p.Finish();
            if (run == 0) {
                first = s.bytes;
                EXPECT_TRUE(videogolden::MatchesGolden(std::string("pipeline_") + name + ".png", ImageOf(s))) << name;
            }
            EXPECT_EQ(s.bytes, first) << name << " at " << workers << " workers" << (run == 3 ? ", baseline" : "");
        }
    }
}
