/*
 * Drives the sprite's plain, shadowed and tiled drawing against a started video device and checks
 * what comes out: the vertices reserved in the dynamic buffer, the recorded indexed draws, and the
 * draws and passes the material saw. The usual path is to note nextVertex, draw, see how far it
 * moved, then read the vertices back from the noted index and compare them with corners worked out
 * by hand. The buffer and the recording grow as a test draws, so refused draws are detected by
 * comparing both before and after.
 */
#include "engine/geometry/eSprite.h"

#include "cCore/cTransform.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/video/eCamera.h"
#include "engine/video/eVideoResources.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitSprites.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class SpriteDraw : public videokit::VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        StartWindowed();
        // The sink holds a pointer to this fixture, so it must not outlive the test; TearDown
        // replaces it before the base class shuts down.
        SetGeometryLogSink([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override {
        SetGeometryLogSink({});
        VideoTest::TearDown();
    }
    // The difference between two readings is the number of vertices a draw reserved, four for each
    // quad.
    uint32_t Next() const { return GetDynamicVertexBuffer().nextVertex; }
    // Counts everything recorded so far, so callers compare a value taken before a draw with one
    // taken after it.
    size_t QuadDraws() const { return videokit::Recording()->Lines("DrawIndexedPrimitive").size(); }

    eCamera camera;
    std::vector<std::string> log;
};

// Corners come in the order bottom-left, bottom-right, top-left, top-right, on the plane y = 0.
// The image's v runs downwards, so v1 belongs to the bottom corners and v0 to the top ones. The
// comparison is exact, so expected values should be ones a float can hold, and v must point at
// four or more vertices.
void ExpectQuad(const kit::DynamicVertex* v, float left, float bottom, float right, float top, uint32_t colour,
                float u0, float v0, float u1, float v1, const std::string& what) {
    const float xs[4] = {left, right, left, right}, zs[4] = {bottom, bottom, top, top};
    const float us[4] = {u0, u1, u0, u1}, vs[4] = {v1, v1, v0, v0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, xs[i]) << what << " corner " << i;
        EXPECT_EQ(v[i].y, 0.0f) << what << " corner " << i;
        EXPECT_EQ(v[i].z, zs[i]) << what << " corner " << i;
        EXPECT_EQ(v[i].colour, colour) << what << " corner " << i;
        EXPECT_EQ(v[i].u, us[i]) << what << " corner " << i;
        EXPECT_EQ(v[i].v, vs[i]) << what << " corner " << i;
    }
}

TEST_F(SpriteDraw, OneQuadCentredOnThePlacementThroughTheMaterial) {
    kit::SpriteFixture f;
    eSprite& sprite = *f.sprite;
    sprite.size = {20.0f, 10.0f};
    sprite.offset = {1.0f, 2.0f};
    sprite.texRectMin = {0.25f, 0.5f};
    sprite.texRectMax = {0.75f, 1.0f};
    cTransform placement = TransformIdentity();
    placement.translation = {100.0f, 0.0f, 50.0f, 0.0f};
    const cVector2 offset{3.0f, 4.0f};

    const uint32_t first = Next();
    sprite.Draw(&camera, placement, nullptr, &offset, 0.5f);
    ASSERT_EQ(f.material->draws.size(), 1u);
    EXPECT_EQ(f.material->passes, 1);
    EXPECT_EQ(f.material->draws[0].camera, &camera);
    // Opacity travels separately: at 0.5 the material's colour and the vertex colours are still
    // opaque white.
    EXPECT_EQ(f.material->draws[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(f.material->draws[0].opacity, 0.5f);
    // The placement goes to the material as the world matrix. The vertices stay relative to the
    // sprite, so 100 and 50 do not appear in the quad checked below.
    EXPECT_EQ(f.material->draws[0].world.m[3][0], 100.0f);
    EXPECT_EQ(f.material->draws[0].world.m[3][2], 50.0f);
    EXPECT_EQ(Next(), first + 4);
    const std::vector<std::string> draws = videokit::Recording()->Lines("DrawIndexedPrimitive");
    ASSERT_FALSE(draws.empty());
    // In Direct3D 9 order: triangle list, base vertex, lowest index, 4 vertices, first index, 2
    // triangles. Only the start of the line is compared.
    EXPECT_EQ(draws.back().rfind("DrawIndexedPrimitive(4, " + std::to_string(first) + ", 0, 4, 0, 2)", 0), 0u)
        << draws.back();
    // x = -10 + 1 + 3, y = -5 + 2 + 4.
    ExpectQuad(kit::ReadDynamicVertices(first, 4).data(), -6.0f, 1.0f, 14.0f, 11.0f, 0xFFFFFFFFu, 0.25f, 0.5f, 0.75f,
               1.0f, "plain");

    // A given size replaces the sprite's own.
    const cVector2 size{8.0f, 6.0f};
    // With no extra offset the sprite's own (1, 2) still applies: left is -4 + 1 = -3 and bottom
    // is -3 + 2 = -1.
    sprite.Draw(&camera, placement, &size, nullptr, 1.0f);
    ExpectQuad(kit::ReadDynamicVertices(first + 4, 4).data(), -3.0f, -1.0f, 5.0f, 5.0f, 0xFFFFFFFFu, 0.25f, 0.5f,
               0.75f, 1.0f, "sized");
}

TEST_F(SpriteDraw, NothingWithoutOpacityAreaOrMaterial) {
    kit::SpriteFixture f;
    kit::StandaloneObject notAMaterial;
    // Registered so that the last case hands the sprite a handle to a live object of the wrong
    // kind rather than an empty handle.
    ASSERT_TRUE(notAMaterial.RegisterHandle());
    struct Case {
        const char* name;
        cVector2 size;
        float alpha;
        bool material;
    };
    // NaN needs its own case because every ordered comparison with it is false: a guard asking
    // whether the width is <= 0 would let it through.
    const Case cases[] = {
        {"alpha 0", {32, 32}, 0.0f, true},    {"width 0", {0, 32}, 1.0f, true},
        {"height -1", {32, -1}, 1.0f, true},  {"width NaN", {std::nanf(""), 32}, 1.0f, true},
        {"no sprite material", {32, 32}, 1.0f, false},
    };
    for (const Case& c : cases) {
        f.sprite->material = c.material ? f.material->GetHandle() : notAMaterial.GetHandle();
        const uint32_t first = Next();
        const size_t drawn = QuadDraws();
        const cTransform placement = TransformIdentity();
        f.sprite->Draw(&camera, placement, &c.size, nullptr, c.alpha);
        f.sprite->DrawWithShadow(&camera, placement, &c.size, nullptr, c.alpha);
        f.sprite->DrawTiled(&camera, placement, &c.size, nullptr, c.alpha);
        // The refusal has to come before the reservation, since a quad reserved and then dropped
        // would still move nextVertex.
        EXPECT_EQ(Next(), first) << c.name << ": nothing reserved";
        EXPECT_EQ(QuadDraws(), drawn) << c.name;
        EXPECT_TRUE(f.material->draws.empty()) << c.name;
        EXPECT_EQ(f.material->passes, 0) << c.name;
    }
}

TEST_F(SpriteDraw, TheShadowIsABlackCopyMovedDownRightAndDrawnFirst) {
    kit::SpriteFixture f;
    f.sprite->size = {10.0f, 4.0f};
    const uint32_t first = Next();
    f.sprite->DrawWithShadow(&camera, TransformIdentity(), nullptr, nullptr, 1.0f);
    EXPECT_EQ(Next(), first + 8);
    // Both quads share one material draw in white, so the shadow's black can only come from its
    // vertex colours.
    ASSERT_EQ(f.material->draws.size(), 1u);
    EXPECT_EQ(f.material->draws[0].colour, 0xFFFFFFFFu);
    const std::vector<kit::DynamicVertex> v = kit::ReadDynamicVertices(first, 8);
    ASSERT_EQ(v.size(), 8u);
    // The shadow is the sprite's quad moved by (1.5, -1.5): -5 becomes -3.5 and -2 becomes -3.5.
    // It takes the first four vertices so that the sprite is painted over it.
    ExpectQuad(&v[0], -3.5f, -3.5f, 6.5f, 0.5f, 0xFF000000u, 0, 0, 1, 1, "shadow");
    ExpectQuad(&v[4], -5.0f, -2.0f, 5.0f, 2.0f, 0xFFFFFFFFu, 0, 0, 1, 1, "sprite");
}

TEST_F(SpriteDraw, TilesCoverTheAreaAndTheCutOnesShowTheLeftAndBottomOfTheImage) {
    kit::SpriteFixture f(32, 32);
    // With 32 x 32 tiles, 100 / 32 rounds up to 4 columns and 40 / 32 to 2 rows: 8 quads, 32
    // vertices.
    const cVector2 area{100.0f, 40.0f};
    const uint32_t first = Next();
    f.sprite->DrawTiled(&camera, TransformIdentity(), &area, nullptr, 1.0f);
    // Four columns, two rows, in one batch.
    EXPECT_EQ(Next(), first + 32);
    EXPECT_EQ(f.material->draws.size(), 1u);
    const std::vector<kit::DynamicVertex> v = kit::ReadDynamicVertices(first, 32);
    ASSERT_EQ(v.size(), 32u);
    ExpectQuad(&v[0], -50.0f, -20.0f, -18.0f, 12.0f, 0xFFFFFFFFu, 0, 0, 1, 1, "first");
    // Quads run along the bottom row first, so the fourth column starts at vertex 12. It begins at
    // -50 + 3 * 32 = 46 and has 4 units left, which is 4 / 32 = 0.125 of the image's width.
    ExpectQuad(&v[12], 46.0f, -20.0f, 50.0f, 12.0f, 0xFFFFFFFFu, 0, 0, 0.125f, 1, "fourth column");
    // The top row has 8 of 32 units left, so v starts at 1 - 8 / 32 = 0.75 and the bottom quarter
    // of the image shows.
    ExpectQuad(&v[16], -50.0f, 12.0f, -18.0f, 20.0f, 0xFFFFFFFFu, 0, 0.75f, 1, 1, "top row");
    ExpectQuad(&v[28], 46.0f, 12.0f, 50.0f, 20.0f, 0xFFFFFFFFu, 0, 0.75f, 0.125f, 1, "top right");
}

// Fault: the column count divided by the natural size unchecked, and columns
// times rows could overflow the vertex count.
TEST_F(SpriteDraw, TilingRefusesNoNaturalSizeAndCountsPastTheBuffer) {
    kit::SpriteFixture f(32, 32);
    const uint32_t capacity = GetDynamicVertexBuffer().capacity;
    // The last two cases below are sized for this capacity: 128 * 128 tiles of 4 vertices are
    // exactly 65536, while 129 * 128 need 66048.
    ASSERT_EQ(capacity, 65536u);
    struct Case {
        const char* name;
        cVector2 natural, area;
        uint32_t vertices;
        size_t logLines;
    };
    // A natural size of zero is refused silently, while too many tiles cost one log line. The tiny
    // tiles ask for about 1e31 columns, which no integer type holds, so the count has to be judged
    // before it is converted.
    const Case cases[] = {
        {"natural width 0", {0, 32}, {100, 32}, 0, 0},
        {"natural height 0", {32, 0}, {100, 32}, 0, 0},
        {"huge area", {1, 1}, {1e9f, 1e9f}, 0, 1},
        {"tiny tiles", {1e-30f, 1e-30f}, {10, 10}, 0, 1},
        {"one tile past the buffer", {1, 1}, {129, 128}, 0, 1},
        {"exactly the buffer", {1, 1}, {128, 128}, 65536, 0},
    };
    for (const Case& c : cases) {
        f.sprite->size = c.natural;
        log.clear();
        f.material->draws.clear();
        const size_t drawn = QuadDraws();
        const uint32_t before = Next();
        f.sprite->DrawTiled(&camera, TransformIdentity(), &c.area, nullptr, 1.0f);
        EXPECT_EQ(log.size(), c.logLines) << c.name;
        if (c.vertices == 0) {
            EXPECT_EQ(Next(), before) << c.name;
            EXPECT_EQ(QuadDraws(), drawn) << c.name;
            EXPECT_TRUE(f.material->draws.empty()) << c.name;
        } else {
            // A request this large fits only at the start of the buffer, so the end index is known
            // whatever the earlier value was.
            EXPECT_EQ(Next(), c.vertices) << c.name << ": the whole buffer from vertex 0";
            // How the 16384 quads are divided among draw calls is left open.
            EXPECT_GT(QuadDraws(), drawn) << c.name;
        }
    }
}

}  // namespace
