/*
 * Checks the blur, sprite and water filters, from reading their stored versions to the pixels and
 * vertices they produce. Apply is called between VideoBeginScene and VideoEndScene; it renders a
 * mesh into the target and must end that target again even if nothing could be drawn. Results are
 * read from several sides: shader constants, the dynamic vertex buffer, the recorded device calls,
 * the target's pixels and the log of recording materials. Filters refer to targets and materials
 * by handle, so the tests register these first. The last test covers the drawing of dynamic
 * materials by family.
 */
#include "engine/video/eTextureFilter.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cCoreStartUp.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cVector3.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eRenderTarget.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/eVirtualTexture.h"
#include "engine/video/materials/eGeomHelperMtl.h"
#include "engine/video/materials/eProjectedMtl.h"
#include "engine/world/eConfigBase.h"
#include "platform/video/pipeline/VertexStage.h"
#include "tests/engine/video/TargetTestKit.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/kit/PixelChunk.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitVideo.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

using namespace videokit;
using namespace platform;

namespace {

// A filter chunk of the given version: the base chunk (of baseVersion), then
// what fields writes; then a marker word.
std::vector<uint8_t> FilterBytes(uint32_t version, const std::function<void(cChunkWriter&)>& fields,
                                 uint32_t baseVersion = 1) {
    cMemoryStream stream;
    cChunkWriter chunk;
    chunk.Begin(stream, version);
    cChunkWriter base;
    // The base chunk is nested at the start of the outer one and has a version of its own, so
    // either of the two can be made unreadable separately. The two null handles stand for source
    // and target.
    base.Begin(stream, baseVersion);
    cObjectHandle none;
    none.Write(base);
    none.Write(base);
    base.End();
    fields(chunk);
    chunk.End();
    cChunkWriter plain(stream);
    // Lies after the outer chunk, so it is found only if the reader ends exactly at the chunk's
    // end, even on a refused version.
    plain.WriteUInt32(kTestMarker);
    return stream.Bytes();
}

class Filters : public GeneratedTest {
protected:
    // The vertices of the last draw from the default dynamic buffer.
    std::vector<uint8_t> LastVertices(uint32_t count) {
        // nextVertex points just behind the vertices written last, so the last draw is found by
        // counting back from there. The result is empty if there is no buffer, too few vertices or
        // no lock; callers check for that before they index.
        eDynamicVertexBuffer& buffer = GetDynamicVertexBuffer();
        void* data = nullptr;
        if (buffer.buffer == nullptr || buffer.nextVertex < count ||
            !Succeeded(buffer.buffer->Lock(0, 0, &data, lockflags::ReadOnly))) {
            return {};
        }
        const uint8_t* first = static_cast<const uint8_t*>(data) + size_t(buffer.nextVertex - count) * kDynamicVertexSize;
        // Copied before Unlock, since the pointer is valid only while the buffer is locked.
        std::vector<uint8_t> bytes(first, first + size_t(count) * kDynamicVertexSize);
        (void)buffer.buffer->Unlock();
        return bytes;
    }
    // Recording materials get a pointer to this vector and append their begin, draw and end to it.
    std::vector<std::string> log;
};

// The part of a dynamic vertex that the tests look at. VertexAt fills it from bytes 0, 12 and 16
// of the stride, 24 bytes in all, and relies on x, y, z and u, v lying next to each other.
struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

Vertex VertexAt(const std::vector<uint8_t>& bytes, size_t index) {
    Vertex vertex;
    std::memcpy(&vertex.x, &bytes[index * kDynamicVertexSize], 12);
    std::memcpy(&vertex.colour, &bytes[index * kDynamicVertexSize + 12], 4);
    std::memcpy(&vertex.u, &bytes[index * kDynamicVertexSize + 16], 8);
    return vertex;
}

}  // namespace

TEST_F(Filters, VersionsOfTheStoredForms) {
    bool atMarker = false;
    {
        eBlurFilter blur;
        EXPECT_TRUE(ReadWithMarker(blur, FilterBytes(3, [](cChunkWriter& c) {
            c.WriteFloat(1.5f);
            c.WriteFloat(2.0f);
            c.WriteUInt32(0x80FF0000);
        }), &atMarker));
        EXPECT_TRUE(atMarker);
        EXPECT_EQ(blur.radius, 1.5f);
        EXPECT_EQ(blur.strength, 2.0f);
        EXPECT_EQ(blur.color, 0x80FF0000u);
        eBlurFilter old;
        // The blur reads version 3 alone. The chunk of version 2 holds 1.5, but the radius stays
        // at its default of 0.5, so a refused read leaves the field untouched.
        EXPECT_FALSE(ReadWithMarker(old, FilterBytes(2, [](cChunkWriter& c) { c.WriteFloat(1.5f); }), &atMarker));
        EXPECT_TRUE(atMarker);
        EXPECT_EQ(old.radius, 0.5f);
        eBlurFilter badBase;
        // The outer version is good here; the refusal comes from base version 2 and must fail the
        // whole filter.
        EXPECT_FALSE(ReadWithMarker(badBase, FilterBytes(3, [](cChunkWriter&) {}, 2), &atMarker));
        EXPECT_TRUE(atMarker);
    }
    cObjectHandle none;
    // Versions 1 to 4 are readable and 5 is not. Each version adds a field at the end, and a field
    // missing from an older chunk keeps its default: opaque black for the sprite's clear colour,
    // exponent 1 and zero offsets for the water.
    for (uint32_t version = 1; version <= 5; ++version) {
        SCOPED_TRACE(version);
        eSpriteFilter sprite;
        const bool spriteRead = ReadWithMarker(sprite, FilterBytes(version, [&](cChunkWriter& c) {
            none.Write(c);
            if (version >= 2) c.WriteBool(true);
            if (version >= 3) c.WriteBool(true);
            if (version >= 4) c.WriteUInt32(0x11223344);
        }), &atMarker);
        EXPECT_EQ(spriteRead, version <= 4);
        EXPECT_TRUE(atMarker);
        if (version <= 4) {
            EXPECT_EQ(sprite.clear, version >= 2);
            EXPECT_EQ(sprite.writeAlpha, version >= 3);
            EXPECT_EQ(sprite.clearColor, version >= 4 ? 0x11223344u : 0xFF000000u);
        }
        eWaterFilter water;
        const bool waterRead = ReadWithMarker(water, FilterBytes(version, [&](cChunkWriter& c) {
            none.Write(c);
            none.Write(c);
            if (version >= 2) c.WriteFloat(3.0f);
            if (version >= 3) c.WriteFloat(0.25f);
            if (version >= 4) c.WriteFloat(0.5f);
        }), &atMarker);
        EXPECT_EQ(waterRead, version <= 4);
        EXPECT_TRUE(atMarker);
        if (version <= 4) {
            EXPECT_EQ(water.alphaExponent, version >= 2 ? 3.0f : 1.0f);
            EXPECT_EQ(water.alphaOffset, version >= 3 ? 0.25f : 0.0f);
            EXPECT_EQ(water.alphaBias, version >= 4 ? 0.5f : 0.0f);
        }
    }
    // What the writers write reads back.
    eWaterFilter water;
    water.alphaExponent = 2.0f;
    water.alphaBias = 0.125f;
    cMemoryStream stream;
    water.Write(stream);
    eWaterFilter read;
    cMemoryStream in(stream.Bytes());
    ASSERT_TRUE(read.Read(in, nullptr));
    EXPECT_EQ(read.alphaExponent, 2.0f);
    EXPECT_EQ(read.alphaBias, 0.125f);
}

TEST_F(Filters, CopyChecksTheClassAndVisitsSourceTargetThenMaterials) {
    kit::RecordingSpriteMtl material;
    eRenderTarget source, target;
    for (cObject* object : std::initializer_list<cObject*>{&material, &source, &target}) {
        ASSERT_TRUE(object->RegisterHandle());
    }
    eSpriteFilter sprite;
    sprite.source = source.GetHandle();
    sprite.target = target.GetHandle();
    sprite.material = material.GetHandle();
    sprite.clear = true;
    eBlurFilter blur;
    // Source and target handles are registered and thus not null, so a copy made despite the
    // different class would show in blur.source.
    blur.CopyFrom(&sprite);
    EXPECT_EQ(blur.source.value, 0u) << "another class copies nothing";
    eSpriteFilter copy;
    copy.CopyFrom(&sprite);
    EXPECT_EQ(copy.material, sprite.material);
    EXPECT_TRUE(copy.clear);

    // Static because the visitor is passed as a lambda without captures, which cannot reach a
    // local automatic variable. It is cleared by hand, as it outlives a run of the test.
    static std::vector<const cBase*> reached;
    reached.clear();
    sprite.VisitReferences(0x0200, nullptr, [](cBase*, cBase* object, void*) { reached.push_back(object); }, nullptr,
                           nullptr);
    EXPECT_EQ(reached, (std::vector<const cBase*>{&sprite, &source, &target, &material}));
}

TEST_F(Filters, BlurConstantsAndTextureCornersOfAWideTarget) {
    StartWindowed();
    auto target = MakeTarget(256, 128);
    // The source has another size than the target on purpose: the offsets below come out of 256
    // and 128, so the source size of 8 plays no part in them.
    auto source = MakeTarget(8, 8);
    eBlurFilter blur;
    blur.source = source->GetHandle();
    blur.target = target->GetHandle();
    blur.strength = 2.0f;
    eCamera camera;
    VideoBeginScene();
    blur.Apply({}, &camera, nullptr);
    VideoEndScene();
    float c24[4], c25[4], c0[4];
    ASSERT_TRUE(Succeeded(Software()->GetVertexShaderConstantF(24, c24, 1)));
    ASSERT_TRUE(Succeeded(Software()->GetVertexShaderConstantF(25, c25, 1)));
    ASSERT_TRUE(Succeeded(Software()->GetPixelShaderConstantF(0, c0, 1)));
    // The offsets are the default radius of 0.5 over the target's size: 0.5 / 256 = 0.001953125
    // and 0.5 / 128 = 0.00390625. They can be compared exactly, because these are powers of two.
    EXPECT_EQ(std::vector<float>(c24, c24 + 4), (std::vector<float>{0.0f, 0.001953125f, -0.001953125f, 1.0f}));
    EXPECT_EQ(std::vector<float>(c25, c25 + 4), (std::vector<float>{0.0f, 0.00390625f, -0.00390625f, 1.0f}));
    // The strength of 2 is shared out over four taps, 2 * 0.25 = 0.5 for each colour channel;
    // alpha stays 1.
    EXPECT_EQ(std::vector<float>(c0, c0 + 4), (std::vector<float>{0.5f, 0.5f, 0.5f, 1.0f}));
    const std::vector<uint8_t> quad = LastVertices(4);
    ASSERT_EQ(quad.size(), 4 * kDynamicVertexSize);
    const Vertex topLeft = VertexAt(quad, 0);
    EXPECT_EQ(topLeft.x, 0.0f);
    EXPECT_EQ(topLeft.z, 1.0f);
    // The texture corners are moved by half a target texel, again 0.5 / 256 and 0.5 / 128, while
    // the quad itself starts at 0. The opposite corner therefore ends just above 1.
    EXPECT_EQ(topLeft.u, 0.001953125f);
    EXPECT_EQ(topLeft.v, 0.00390625f);
    const Vertex bottomRight = VertexAt(quad, 3);
    EXPECT_EQ(bottomRight.u, 1.001953125f);
    EXPECT_EQ(bottomRight.v, 1.00390625f);
    EXPECT_FALSE(target->rendering);
    // Apply sets device states outside the queue, and leaves this value behind as the last key
    // whatever it was before.
    EXPECT_EQ(GetRenderFlushState().lastKey, 0xFFFF);
}

TEST_F(Filters, BlurTapsOfTheTwoPathsMoveByTheSameTexelOffsets) {
    StartWindowed();
    // The vertex program on one vertex of a 256 x 128 target at radius 1.
    eVertexFormat& format = BlurVertexFormat();
    pipeline::Float4 constants[96] = {};
    // Registers 0 to 3 hold the identity, so the position passes through unchanged. Registers 24
    // and 25 hold the offsets in u and v as Apply sets them, here for radius 1.
    constants[0] = {1, 0, 0, 0};
    constants[1] = {0, 1, 0, 0};
    constants[2] = {0, 0, 1, 0};
    constants[3] = {0, 0, 0, 1};
    constants[24] = {0.0f, 1.0f / 256.0f, -1.0f / 256.0f, 1.0f};
    constants[25] = {0.0f, 1.0f / 128.0f, -1.0f / 128.0f, 1.0f};
    pipeline::VertexInput input{};
    input.slot[pipeline::kInputTexCoord0] = {0.5f, 0.5f, 0, 1};
    pipeline::VertexProgramOutput out;
    // Runs the program directly on a single vertex, without a draw or a target.
    format.byteCode->Run(&input, 1, pipeline::ConstantView(constants), &out);
    // The fixed-function quads shift by (+-r/w, +-r/h): the same four offsets.
    const float du = 1.0f / 256.0f, dv = 1.0f / 128.0f;
    const float expected[4][2] = {{du, dv}, {du, -dv}, {-du, -dv}, {-du, dv}};
    for (int t = 0; t < 4; ++t) {
        // Exact comparison works because 0.5 plus or minus 1/256 or 1/128 has an exact float
        // value.
        EXPECT_EQ(out.oT[t].x - 0.5f, expected[t][0]) << t;
        EXPECT_EQ(out.oT[t].y - 0.5f, expected[t][1]) << t;
    }
}

namespace {

// The parameter chooses the path: true is fixed function, false is shaders. Both must give the
// same picture within a small tolerance.
class BlurGolden : public Filters, public testing::WithParamInterface<bool> {};

// A 16 x 16 source, black but for one white texel at (7, 7), every alpha 255.
std::vector<uint8_t> OneWhiteTexel() {
    std::vector<uint8_t> pixels(16 * 16 * 4, 0);
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0xFF;
    // Four bytes per pixel, row by row: texel (7, 7) starts at byte (7 * 16 + 7) * 4 = 476. Its
    // alpha has been set by the loop above.
    const size_t at = (7 * 16 + 7) * 4;
    pixels[at] = pixels[at + 1] = pixels[at + 2] = 0xFF;
    return pixels;
}

// The bilinear sample of the one-texel source at texture coordinate (u, v), clamped.
float Sample(float u, float v) {
    // Texel centres lie at half coordinates, hence the 0.5 taken off. For u = 7.5 / 16, x is
    // exactly 7 and fx is 0, so column 7 gets the full weight.
    const float x = u * 16.0f - 0.5f, y = v * 16.0f - 0.5f;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    float value = 0.0f;
    for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
            // Neighbours outside the image fall back on the border texel, which matches the
            // clamping expected of the source.
            const int tx = std::clamp(x0 + dx, 0, 15), ty = std::clamp(y0 + dy, 0, 15);
            const float weight = (dx != 0 ? fx : 1.0f - fx) * (dy != 0 ? fy : 1.0f - fy);
            value += (tx == 7 && ty == 7) ? weight : 0.0f;
        }
    }
    return value;
}

}  // namespace

TEST_P(BlurGolden, OneWhiteTexelSpreadsOverFourTaps) {
    const bool fixedFunction = GetParam();
    // The option has to be in place before the device starts.
    if (fixedFunction) SetOptions("/ffp");
    StartWindowed();
    eTextureMap map;
    map.format = 2;
    map.addressMode = 1;
    map.filter = 1;
    map.width = map.height = 16;
    map.mipMapped = false;
    cMemoryStream written;
    map.Write(written);
    eTextureMap source;
    // The texture map's own bytes are combined with one level of pixel data, which fits mipMapped
    // being off.
    cMemoryStream in(kit::PixelChunk(written.Bytes(), 1, 1, {OneWhiteTexel()}).Get());
    ASSERT_TRUE(source.Read(in, nullptr));
    ASSERT_NE(source.deviceData, nullptr);
    ASSERT_TRUE(source.RegisterHandle());
    // Source and target have the same size, so a radius of 1 moves a tap by exactly one source
    // texel.
    auto target = MakeTarget(16, 16);
    eBlurFilter blur;
    blur.source = source.GetHandle();
    blur.target = target->GetHandle();
    blur.radius = 1.0f;
    eCamera camera;
    VideoBeginScene();
    blur.Apply({}, &camera, nullptr);
    VideoEndScene();

    const std::vector<uint32_t> pixels = ReadTargetPixels(*target);
    ASSERT_EQ(pixels.size(), 256u);
    int lit = 0;
    const float r = 1.0f / 16.0f;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Pixel centres lie on whole coordinates and the texture corners half a
            // texel in, so the centre of pixel x samples u = x / 16 + 1 / 32: four
            // taps of weight 0.25 around it.
            const float u = float(x) / 16.0f + 1.0f / 32.0f, v = float(y) / 16.0f + 1.0f / 32.0f;
            // Worked example: pixel (6, 6) samples at texel coordinate 6, and its tap one texel
            // right and down hits (7, 7) with full weight. The value is 0.25, or 63.75 of 255,
            // rounded to 64. The same happens at (6, 8), (8, 6) and (8, 8).
            const float value =
                0.25f * (((Sample(u + r, v + r) + Sample(u + r, v - r)) + Sample(u - r, v - r)) + Sample(u - r, v + r));
            const int expected = int(std::lround(value * 255.0f));
            const uint32_t p = pixels[size_t(y) * 16 + size_t(x)];
            const int tolerance = fixedFunction ? 2 : 1;
            // Compares the three colour bytes; the alpha byte at shift 24 is not part of this
            // check.
            for (int shift : {0, 8, 16}) {
                ASSERT_LE(std::abs(int((p >> shift) & 0xFF) - expected), tolerance) << "at " << x << ", " << y;
            }
            // Counts expected pixels, not rendered ones. The 4 below makes sure that the formula
            // itself did not come out black, in which case a black target would pass.
            lit += expected > 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(lit, 4);
    // The golden picture belongs to the shader path, as the other path may differ by one step
    // more.
    if (!fixedFunction) ExpectTargetMatchesGolden(*target, "filter_blur_one_texel.png");
}

INSTANTIATE_TEST_SUITE_P(eBlurFilter, BlurGolden, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "FixedFunction" : "Shaders";
                         });

TEST_F(Filters, DefaultSpriteFilterNeitherClearsNorWritesAlpha) {
    StartWindowed();
    auto target = MakeTarget(64, 32);
    kit::RecordingSpriteMtl material;
    material.log = &log;
    ASSERT_TRUE(material.RegisterHandle());
    eSpriteFilter sprite;
    sprite.material = material.GetHandle();
    sprite.target = target->GetHandle();
    eCamera camera;
    VideoBeginScene();
    // Alpha writes are on beforehand, so the mask of 7 below shows that the filter turned them
    // off: red 1, green 2 and blue 4, without alpha 8.
    VideoSetColorWriteAlpha(true);
    Recording()->ClearLines();
    sprite.Apply({}, &camera, nullptr);
    VideoEndScene();
    EXPECT_TRUE(Recording()->Lines("Clear").empty());
    uint32_t writes = 0;
    ASSERT_TRUE(Succeeded(Software()->GetRenderState(RenderState::ColorWriteEnable, &writes)));
    EXPECT_EQ(writes, 7u);
    EXPECT_EQ(log, (std::vector<std::string>{"sprite begin", "sprite draw camera identity FFFFFFFF 1", "sprite end"}));
    const std::vector<uint8_t> quad = LastVertices(4);
    ASSERT_FALSE(quad.empty());
    // The quad is centred on the origin with half the target's size to either side: 64 / 2 = 32 in
    // x and 32 / 2 = 16 in z.
    EXPECT_EQ(VertexAt(quad, 0).x, -32.0f);
    EXPECT_EQ(VertexAt(quad, 3).z, 16.0f);
    EXPECT_FALSE(target->rendering);
}

namespace {

// Bundles a water filter with its target and two materials. The target is made by a member
// initialiser, so the device must be running before a rig is constructed. Handles point into the
// rig, so it has to outlive the calls to Apply.
struct WaterRig {
    std::unique_ptr<eRenderTarget> target = MakeTarget(32, 32);
    kit::RecordingParticleMtl first, second;
    eWaterFilter water;
    eCamera camera;

    explicit WaterRig(std::vector<std::string>* log) {
        first.label = "first";
        second.label = "second";
        for (kit::RecordingParticleMtl* m : {&first, &second}) {
            // Both materials write to one log, which makes the order of the two passes visible;
            // the labels tell them apart.
            m->log = log;
            EXPECT_TRUE(m->RegisterHandle());
        }
        water.firstMaterial = first.GetHandle();
        water.secondMaterial = second.GetHandle();
        water.target = target->GetHandle();
    }
    void Apply(float height) {
        cTransform view = TransformIdentity();
        // Puts the camera at (3, -2) above the water plane z = 0. An x and y other than zero
        // reveal a mesh that does not follow the camera.
        view.translation = {3.0f, -2.0f, height, 0.0f};
        camera.SetViewTransform(view, true);
        VideoBeginScene();
        water.Apply({}, &camera, nullptr);
        VideoEndScene();
    }
};

}  // namespace

TEST_F(Filters, WaterMeshOfSixteenSpokes) {
    StartWindowed();
    WaterRig rig(&log);
    rig.Apply(10.0f);
    // The far plane's distance is stored with a negative sign. It is read after Apply, once the
    // view has been set.
    const float reach = -rig.camera.localFrustum.planes[kFrustumFar].d;
    const std::vector<uint8_t> mesh = LastVertices(kWaterVertices);
    ASSERT_EQ(mesh.size(), size_t(kWaterVertices) * kDynamicVertexSize);
    // Quad (k, i) holds the points (k, i), (k + 1, i), (k, i + 1), (k + 1, i + 1).
    auto point = [&](uint32_t k, uint32_t i) {
        // Neighbouring quads repeat their shared points, so the last spoke and the last ring are
        // read from the far corners of the quad before them. Point (16, 40) is quad 15 * 40 + 39 =
        // 639, vertex 639 * 4 + 1 + 2 = 2559, the last of 2560.
        const uint32_t quad = (k < 16 ? k : 15) * 40 + (i < 40 ? i : 39);
        return VertexAt(mesh, quad * 4 + (k < 16 ? 0 : 1) + (i < 40 ? 0 : 2));
    };
    for (uint32_t k = 0; k < 16; ++k) {
        SCOPED_TRACE(k);
        const Vertex at20 = point(k, 20), at40 = point(k, 40);
        const float dx = at40.x - 3.0f, dy = at40.y + 2.0f;
        // atan2 with dx first measures from +y towards +x. Adding 540, taking the remainder by 360
        // and removing 180 folds the difference into the range around 0. For spoke 12 atan2 gives
        // -90, and -90 - 270 + 540 = 180, which leaves 0.
        const double turn = std::fmod(std::atan2(dx, dy) * 180.0 / M_PI - 22.5 * k + 540.0, 360.0) - 180.0;
        EXPECT_NEAR(turn, 0.0, 1e-3) << "22.5 degrees apart, the first along +y";
        // The middle point of a spoke lies at an eighth of its length, not at half, so the mesh is
        // denser near the camera.
        EXPECT_NEAR(std::hypot(at20.x - 3.0f, at20.y + 2.0f), 0.125 * reach, 1e-3 * reach);
        EXPECT_NEAR(std::hypot(dx, dy), reach, 1e-4 * reach);
        EXPECT_EQ(at40.z, 0.0f);
        EXPECT_EQ(point(k, 0).colour >> 24, 255u) << "straight down";
    }
    for (uint32_t i = 0; i <= 40; ++i) {
        const Vertex closing = point(16, i), opening = point(0, i);
        // Compared bit by bit, since a rounding difference between the first and the closing spoke
        // would open a seam.
        EXPECT_EQ(std::memcmp(&closing, &opening, sizeof closing), 0) << "spoke 16 is spoke 0, point " << i;
    }
    EXPECT_EQ(log, (std::vector<std::string>{"first begin", "first draw camera identity 1 1", "first end",
                                             "second begin", "second draw camera identity 1 1", "second end"}));
    // Both passes draw the 640 quads, spokes behind the camera included.
    const std::vector<std::string> draws = Recording()->Lines("DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 2u);
    // Two triangles for each of the 640 quads give the 1280 at the end of the call.
    EXPECT_NE(draws[0].find(", 1280)"), std::string::npos) << draws[0];
    EXPECT_FALSE(rig.target->rendering);

    log.clear();
    // With the camera in the plane itself the water is seen edge on, and the alpha of the whole
    // mesh must be 0, the centre included. This is also where a division by the height would go
    // wrong.
    rig.Apply(0.0f);  // at eye height
    const std::vector<uint8_t> level = LastVertices(kWaterVertices);
    ASSERT_FALSE(level.empty());
    for (size_t v = 0; v < kWaterVertices; ++v) ASSERT_EQ(VertexAt(level, v).colour >> 24, 0u) << v;
}

TEST_F(Filters, WaterWithoutRoomForItsMeshStillEndsTheTargetAndRestoresTheCamera) {
    eConfigBase config;
    // Has to be set before StartWindowed. The mesh needs 2560 vertices, so it cannot fit.
    config.bufferSize = 1000;  // less than the mesh
    SetOptions("/ffp");
    StartWindowed();
    WaterRig rig(&log);
    // Any value but 0xFFFF will do; the check at the end then proves that the filter changed it.
    GetRenderFlushState().lastKey = 0x42;
    Recording()->ClearLines();
    rig.Apply(5.0f);
    EXPECT_FALSE(rig.target->rendering);
    const std::vector<std::string> lines = Recording()->Lines();
    EXPECT_EQ(FindLine(lines, "DrawIndexedPrimitive("), -1);
    // The first SetRenderTarget switches to the filter's target and the second switches back. The
    // search for the second therefore starts one line after the first.
    const int end = FindLine(lines, "SetRenderTarget(", size_t(FindLine(lines, "SetRenderTarget(") + 1));
    ASSERT_GE(end, 0) << "rendering into the target ended";
    EXPECT_GE(FindLine(lines, "SetTransform(2)", size_t(end)), 0) << "the camera is applied again";
    EXPECT_EQ(GetRenderFlushState().lastKey, 0xFFFF);
    EXPECT_EQ(GetVideoDeviceState().currentFog, &rig.camera);
}

TEST_F(Filters, FilterWithoutItsTargetSourceOrMaterialLeavesTheDeviceAlone) {
    StartWindowed();
    auto target = MakeTarget(16, 16);
    auto source = MakeTarget(16, 16);
    auto textureless = MakeTarget(0, 16);  // resolves, but has no texture
    kit::RecordingSpriteMtl sprite;
    kit::RecordingParticleMtl particles;
    ASSERT_TRUE(sprite.RegisterHandle());
    ASSERT_TRUE(particles.RegisterHandle());
    // Each of the five filters lacks one thing the others have: a target, a source, a texture
    // behind a valid handle, the sprite material, or the second water material. They must give up
    // before their first device call, so no target is left begun.
    eBlurFilter noTarget, noSource, noTexture;
    noTarget.source = source->GetHandle();
    noSource.target = target->GetHandle();
    noTexture.source = source->GetHandle();
    noTexture.target = textureless->GetHandle();
    eSpriteFilter noMaterial;
    noMaterial.target = target->GetHandle();
    eWaterFilter oneMaterial;
    oneMaterial.target = target->GetHandle();
    oneMaterial.firstMaterial = particles.GetHandle();
    eCamera camera;
    VideoBeginScene();
    for (eTextureFilter* filter : std::initializer_list<eTextureFilter*>{&noTarget, &noSource, &noTexture, &noMaterial,
                                                                          &oneMaterial}) {
        Recording()->ClearLines();
        filter->Apply({}, &camera, nullptr);
        // The message reads the first line, which is fine because it is put together only when the
        // list is not empty.
        EXPECT_TRUE(Recording()->Lines().empty()) << filter->GetType()->name << ": " << Recording()->Lines()[0];
    }
    VideoEndScene();
}

TEST_F(Filters, DynamicMaterialsOfTheThreeFamiliesDrawAndOthersAreLoggedOnce) {
    kit::RecordingParticleMtl particles;
    kit::RecordingTrailMtl trail;
    eGeomHelperMtl helper;
    ASSERT_TRUE(helper.RegisterHandle());
    particles.log = trail.log = &log;
    eCamera camera;
    cMatrix4 world;
    world.SetIdentity();
    // Moves the world matrix away from the identity, so the recording materials log it as "other".
    // A matrix replaced on the way would be logged as "identity", as in the filter tests.
    world.m[3][0] = 2.0f;
    EXPECT_TRUE(DrawDynamicMaterial(&particles, &camera, world, 0.5f, 0.25f));
    EXPECT_TRUE(DrawDynamicMaterial(&trail, &camera, world, 1.0f, 1.0f));
    EXPECT_EQ(log, (std::vector<std::string>{"particles draw camera other 0.5 0.25", "trail draw camera other 1 1"}));
    const size_t before = LogLines().size();
    eProjectedDynamicMtl projected;
    // This material keeps no log of its own, so the check is the return value and the absence of a
    // new log line.
    EXPECT_TRUE(DrawDynamicMaterial(&projected, &camera, world, 1.0f, 1.0f));
    EXPECT_EQ(LogLines().size(), before);
    EXPECT_FALSE(DrawDynamicMaterial(&helper, &camera, world, 1.0f, 1.0f));
    // The second call with the same unsupported material fails again but adds no line, so a draw
    // repeated in every frame cannot flood the log.
    EXPECT_FALSE(DrawDynamicMaterial(&helper, &camera, world, 1.0f, 1.0f));
    EXPECT_EQ(LogLines().size(), before + 1);
}
