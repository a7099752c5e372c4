/*
 * Checks what a sprite stores and how it is placed, without looking at drawn output. The Sprite
 * tests cover defaults, the chunk format, the conversion between normalised and pixel texture
 * corners, the corner modes, copying and reference visiting. The SpritePlacement tests call free
 * functions that turn an anchor code, a position and a size into a point or a transform. Of the
 * fixtures here only SpriteScreen starts a window, because its test needs a screen size to fall
 * back on.
 */
#include "engine/geometry/eSprite.h"

#include "cCore/cMemoryStream.h"
#include "cCore/cTransform.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/video/eCamera.h"
#include "engine/video/eVideoResources.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitSprites.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A sprite chunk of the given version with corners min..max over material.
std::vector<uint8_t> SpriteChunk(uint32_t version, const cObject& material, cVector2 min, cVector2 max) {
    // Built by hand rather than with Write, so that a mistake made alike in Write and Read cannot
    // hide. The layout is the same for every version passed in: object part, corner mode 1, size
    // 24 x 12, material reference, the two corners, then offset (2, -3). Tests below repeat these
    // constants, so change them together.
    kit::Bytes bytes;
    kit::ObjectPart(bytes.Open(version), "icon").U32(1).F32(24.0f).F32(12.0f);
    kit::AppendReference(bytes, material);
    return bytes.F32(min.x).F32(min.y).F32(max.x).F32(max.y).F32(2.0f).F32(-3.0f).Close().Get();
}

class Sprite : public testing::Test {
protected:
    void SetUp() override {
        eSprite::GetStaticType();
        // The lambda points into this fixture, which is why TearDown has to put an empty sink in
        // its place.
        SetGeometryLogSink([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override { SetGeometryLogSink({}); }
    std::vector<std::string> log;
};

// These defaults also serve as the untouched state that the failed reads further down are compared
// with.
TEST_F(Sprite, ANewSpriteShowsTheWholeTextureAt32By32) {
    const eSprite sprite;
    EXPECT_EQ(sprite.cornerMode, 0u);
    EXPECT_EQ(sprite.size.x, 32.0f);
    EXPECT_EQ(sprite.size.y, 32.0f);
    EXPECT_EQ(sprite.texRectMin.x, 0.0f);
    EXPECT_EQ(sprite.texRectMin.y, 0.0f);
    EXPECT_EQ(sprite.texRectMax.x, 1.0f);
    EXPECT_EQ(sprite.texRectMax.y, 1.0f);
    EXPECT_EQ(sprite.offset.x, 0.0f);
    EXPECT_EQ(sprite.material, cObjectHandle{});
    // The group names the class itself, with its factory.
    eSpriteGroup group;
    EXPECT_EQ(group.GetElementType(), eSprite::GetStaticType());
    EXPECT_NE(eSprite::GetStaticType()->factory, nullptr);
}

// The fields get values that differ from the defaults, so one that is skipped on either side shows
// up. The written bytes are compared with the hand-made chunk first, then the same bytes are read
// into a fresh sprite.
TEST_F(Sprite, WritesVersion4FieldByFieldAndReadsItBack) {
    kit::MaterialFactory factory;
    const auto texture = kit::MakeTexture(64, 64);
    kit::SpriteDrawRecorder* material = factory.AddMaterial(texture.get());
    eSprite sprite;
    sprite.SetName("icon");
    sprite.cornerMode = 1;
    sprite.size = {24.0f, 12.0f};
    sprite.material = material->GetHandle();
    sprite.texRectMin = {0.25f, 0.5f};
    sprite.texRectMax = {0.75f, 1.0f};
    sprite.offset = {2.0f, -3.0f};
    cMemoryStream out;
    sprite.Write(out);
    EXPECT_TRUE(kit::SameBytes(SpriteChunk(4, *material, {0.25f, 0.5f}, {0.75f, 1.0f}), out.Bytes()));

    eSprite read;
    cMemoryStream in(out.Bytes());
    // The material is stored as a reference, and the factory's pool is what lets Read find the
    // object again.
    ASSERT_TRUE(read.Read(in, factory.Pool()));
    // Read must consume the chunk to its last byte, no less.
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    EXPECT_EQ(read.cornerMode, 1u);
    EXPECT_EQ(read.size.x, 24.0f);
    EXPECT_EQ(read.size.y, 12.0f);
    EXPECT_EQ(read.material.Get(), material);
    EXPECT_EQ(read.texRectMin.y, 0.5f);
    EXPECT_EQ(read.texRectMax.x, 0.75f);
    EXPECT_EQ(read.offset.y, -3.0f);
    EXPECT_TRUE(log.empty());
}

// Version 3 stores corners in pixels, so (64, 32) on a 128 x 64 texture has to become (0.5, 0.5).
// The divisor comes from the texture of the material named in the same chunk, so the conversion
// depends on that reference being resolved first.
TEST_F(Sprite, Version3PixelCornersBecomeNormalisedThroughTheTexture) {
    kit::MaterialFactory factory;
    const auto texture = kit::MakeTexture(128, 64);
    kit::SpriteDrawRecorder* textured = factory.AddMaterial(texture.get());
    kit::SpriteDrawRecorder* bare = factory.AddMaterial(nullptr);
    struct Case {
        const cObject* material;
        cVector2 min, max;
    };
    const Case cases[] = {
        {textured, {0.0f, 0.0f}, {0.5f, 0.5f}},
        {bare, {0.0f, 0.0f}, {64.0f, 32.0f}},  // no texture: as read
    };
    // Both chunks hold the same corners; only the material differs.
    for (const Case& c : cases) {
        eSprite sprite;
        cMemoryStream in(SpriteChunk(3, *c.material, {0.0f, 0.0f}, {64.0f, 32.0f}));
        ASSERT_TRUE(sprite.Read(in, factory.Pool()));
        EXPECT_EQ(sprite.material.Get(), c.material);
        EXPECT_EQ(sprite.texRectMin.x, c.min.x);
        EXPECT_EQ(sprite.texRectMin.y, c.min.y);
        EXPECT_EQ(sprite.texRectMax.x, c.max.x);
        EXPECT_EQ(sprite.texRectMax.y, c.max.y);
        EXPECT_EQ(sprite.size.x, 24.0f);
    }
}

// Versions 2 and 5 lie just outside the readable 3 and 4, and their chunks are otherwise complete,
// so the version alone causes the failure. The reader must still step over such a chunk, so that a
// caller can carry on with whatever follows.
TEST_F(Sprite, BadChunksFailAfterTheChunkAndLeaveTheSprite) {
    kit::MaterialFactory factory;
    const kit::SpriteDrawRecorder* material = factory.AddMaterial(nullptr);
    kit::Bytes truncated;
    // Ends after the width, in the middle of the size. A reader that stored each field as it
    // arrived would leave corner mode 1 and width 24 behind, which the checks on the defaults
    // would catch.
    kit::ObjectPart(truncated.Open(4), "icon").U32(1).F32(24.0f).Close();
    struct Case {
        std::vector<uint8_t> chunk;
        bool positionedAfter;  // a chunk cut short fails the stream where it stands
    };
    const Case cases[] = {
        {SpriteChunk(2, *material, {0, 0}, {1, 1}), true},
        {SpriteChunk(5, *material, {0, 0}, {1, 1}), true},
        {truncated.Get(), false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.chunk;
        // Without this extra byte the end of the chunk and the end of the stream would be the same
        // position, and running too far would go unnoticed.
        bytes.push_back(0xAB);  // what follows the chunk
        eSprite sprite;
        cMemoryStream in(bytes);
        EXPECT_FALSE(sprite.Read(in, factory.Pool()));
        if (c.positionedAfter) {
            EXPECT_EQ(in.GetPosition(), c.chunk.size());
        }
        EXPECT_EQ(sprite.cornerMode, 0u);
        EXPECT_EQ(sprite.size.x, 32.0f);
        EXPECT_EQ(sprite.material, cObjectHandle{});
        EXPECT_EQ(sprite.offset.x, 0.0f);
    }
    EXPECT_EQ(log.size(), std::size(cases)) << "one line per failed read";
}

// The odd texture size makes halves land on .5: 0.5 * 127 = 63.5 gives 64 and -63.5 gives -64. The
// negative case matters because floor(x + 0.5) would return -63 there.
TEST_F(Sprite, PixelCornersRoundHalfAwayFromZero) {
    kit::SpriteFixture f(127, 63);
    eSprite& sprite = *f.sprite;
    sprite.texRectMin = {-0.5f, 0.25f};
    sprite.texRectMax = {0.5f, 0.5f};
    float width = 0.0f, height = 0.0f;
    ASSERT_TRUE(sprite.GetTextureSize(&width, &height));
    EXPECT_EQ(width, 127.0f);
    EXPECT_EQ(height, 63.0f);
    const cVector2 max = sprite.GetTexRectMaxPixels();
    EXPECT_EQ(max.x, 64.0f);  // 63.5
    EXPECT_EQ(max.y, 32.0f);  // 31.5
    const cVector2 min = sprite.GetTexRectMinPixels();
    EXPECT_EQ(min.x, -64.0f);  // -63.5
    EXPECT_EQ(min.y, 16.0f);  // 15.75

    // Only the getters round. The setter keeps the fraction, so 12.7 pixels are stored as 12.7 /
    // 127.
    ASSERT_TRUE(sprite.SetTexRectMinPixels(12.7f, 31.5f));
    EXPECT_EQ(sprite.texRectMin.x, 12.7f / 127.0f);
    EXPECT_EQ(sprite.texRectMin.y, 31.5f / 63.0f);
}

TEST_F(Sprite, ATextureWithoutAreaCountsAsNone) {
    struct Size {
        int16_t width, height;
    };
    for (const Size size : {Size{0, 64}, Size{64, -2}, Size{0, 0}}) {
        kit::SpriteFixture f(size.width, size.height);
        eSprite& sprite = *f.sprite;
        sprite.texRectMax = {0.5f, 0.25f};
        // Starting from 1 shows that a failed call still writes zeros to both outputs.
        float width = 1.0f, height = 1.0f;
        EXPECT_FALSE(sprite.GetTextureSize(&width, &height));
        EXPECT_EQ(width, 0.0f);
        EXPECT_EQ(height, 0.0f);
        // With no usable size there is nothing to divide by, so the setters refuse and leave the
        // stored corners alone.
        EXPECT_FALSE(sprite.SetTexRectMaxPixels(10.0f, 10.0f));
        EXPECT_FALSE(sprite.SetTextureRectOriginPixels(3.0f, 3.0f));
        // The getter falls back to the stored normalised value, neither scaled nor rounded: 0.5
        // stays 0.5.
        EXPECT_EQ(sprite.GetTexRectMaxPixels().x, 0.5f);
        EXPECT_EQ(sprite.GetTexRectMaxPixels().y, 0.25f);
        EXPECT_EQ(sprite.texRectMin.x, 0.0f);
    }
}

// Origin and size are not separate state but a view of the two corners: the origin is the minimum
// and the size is maximum minus minimum, here 30 - 10 and 25 - 5. Results are read through the
// rounding getters, so a tiny error from storing normalised values does not matter.
TEST_F(Sprite, OriginAndSizeAdaptersMoveTheCornersInPixels) {
    kit::SpriteFixture f(100, 50);
    eSprite& sprite = *f.sprite;
    ASSERT_TRUE(sprite.SetTexRectMinPixels(10.0f, 5.0f));
    ASSERT_TRUE(sprite.SetTexRectMaxPixels(30.0f, 25.0f));
    EXPECT_EQ(sprite.GetTextureRectOriginPixels().x, 10.0f);
    EXPECT_EQ(sprite.GetTextureRectSizePixels().x, 20.0f);
    EXPECT_EQ(sprite.GetTextureRectSizePixels().y, 20.0f);

    // The new maximum is minimum plus size: 10 + 40 = 50 and 5 + 10 = 15.
    ASSERT_TRUE(sprite.SetTextureRectSizePixels(40.0f, 10.0f));  // only the maximum moves
    EXPECT_EQ(sprite.GetTexRectMinPixels().x, 10.0f);
    EXPECT_EQ(sprite.GetTexRectMinPixels().y, 5.0f);
    EXPECT_EQ(sprite.GetTexRectMaxPixels().x, 50.0f);
    EXPECT_EQ(sprite.GetTexRectMaxPixels().y, 15.0f);

    // The size of 40 x 10 is carried along, so the maximum becomes (0 + 40, 20 + 10).
    ASSERT_TRUE(sprite.SetTextureRectOriginPixels(0.0f, 20.0f));  // both move, the size stays
    EXPECT_EQ(sprite.GetTexRectMinPixels().x, 0.0f);
    EXPECT_EQ(sprite.GetTexRectMinPixels().y, 20.0f);
    EXPECT_EQ(sprite.GetTexRectMaxPixels().x, 40.0f);
    EXPECT_EQ(sprite.GetTexRectMaxPixels().y, 30.0f);
}

TEST_F(Sprite, CornerModesMapTheRectangleOntoTheQuad) {
    struct Case {
        uint32_t mode;
        cVector2 expected[4];  // bottom-left, bottom-right, top-left, top-right
    };
    // A value that no mapped corner takes, so a corner left unwritten can be told apart.
    const cVector2 kUntouched{-9.0f, -9.0f};
    // Mode 0 shows the image upright, with the larger v at the bottom. Mode 1 turns it a quarter
    // clockwise: its top-left (0.1, 0.2) lands on the quad's top-right. Mode 2 turns it the other
    // way, to the bottom-left. Mode 5 writes nothing, so a caller has to fill the array beforehand
    // if the mode may be unknown.
    const Case cases[] = {
        {0, {{0.1f, 0.8f}, {0.6f, 0.8f}, {0.1f, 0.2f}, {0.6f, 0.2f}}},
        {1, {{0.6f, 0.8f}, {0.6f, 0.2f}, {0.1f, 0.8f}, {0.1f, 0.2f}}},
        {2, {{0.1f, 0.2f}, {0.1f, 0.8f}, {0.6f, 0.2f}, {0.6f, 0.8f}}},
        {5, {kUntouched, kUntouched, kUntouched, kUntouched}},
    };
    for (const Case& c : cases) {
        eSprite sprite;
        sprite.cornerMode = c.mode;
        sprite.texRectMin = {0.1f, 0.2f};
        sprite.texRectMax = {0.6f, 0.8f};
        cVector2 corners[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
        GetRectCornerUVs(sprite, corners);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(corners[i].x, c.expected[i].x) << "mode " << c.mode << " corner " << i;
            EXPECT_EQ(corners[i].y, c.expected[i].y) << "mode " << c.mode << " corner " << i;
        }
    }
}

TEST_F(Sprite, CopiesAndVisitsOnlyWhatASpriteHolds) {
    kit::SpriteFixture f;
    eSprite& source = *f.sprite;
    source.cornerMode = 2;
    source.size = {5.0f, 6.0f};
    source.texRectMin = {0.1f, 0.2f};
    source.texRectMax = {0.3f, 0.4f};
    source.offset = {7.0f, 8.0f};
    eSprite copy;
    copy.CopyFrom(&source);
    EXPECT_EQ(copy.cornerMode, 2u);
    EXPECT_EQ(copy.material, source.material);
    EXPECT_EQ(copy.size.y, 6.0f);
    EXPECT_EQ(copy.texRectMin.y, 0.2f);
    EXPECT_EQ(copy.texRectMax.x, 0.3f);
    EXPECT_EQ(copy.offset.y, 8.0f);
    kit::StandaloneObject other;
    // A source of another class must be ignored rather than read as a sprite, so the mode copied
    // earlier survives.
    copy.CopyFrom(&other);
    EXPECT_EQ(copy.cornerMode, 2u) << "another kind copies nothing";

    // The sprite reports itself, then its material with the sprite as parent.
    std::vector<std::pair<cBase*, cBase*>> reached;
    f.material->flags |= 0x0800;
    source.VisitReferences(0x0800, nullptr,
                           [](cBase* parent, cBase* object, void* context) {
                               // The lambda captures nothing, so the list travels through the
                               // context pointer. The cast must name exactly the type of the list
                               // passed below.
                               static_cast<std::vector<std::pair<cBase*, cBase*>>*>(context)->push_back({parent, object});
                           },
                           &reached, nullptr);
    ASSERT_EQ(reached.size(), 2u);
    EXPECT_EQ(reached[0].second, &source);
    EXPECT_EQ(reached[1].first, &source);
    EXPECT_EQ(reached[1].second, f.material.get());
}

// ---- Placement ----

TEST(SpritePlacement, AnchorInRectPlacesTheBoxByRowsFromTheTop) {
    const eScreenRectF rect{0.0f, 0.0f, 100.0f, 50.0f};
    struct Case {
        uint32_t code;
        float x, y;
    };
    // Codes 1 to 3 are the top row, 4 to 6 the middle and 7 to 9 the bottom, each from left to
    // right, with y growing upwards. The result is the box's lower-left corner: code 2 gives x =
    // (100 - 10) / 2 = 45 and y = 50 - 10 = 40.
    const Case cases[] = {{1, 0, 40}, {2, 45, 40}, {3, 90, 40}, {4, 0, 20}, {5, 45, 20},
                          {6, 90, 20}, {7, 0, 0},  {8, 45, 0},  {9, 90, 0},  {12, 0, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        // Starts off target so that the codes expecting (0, 0) prove the output was written.
        cVector2 at{-1.0f, -1.0f};
        AnchorInRect(c.code, 10.0f, 10.0f, rect, &at);
        EXPECT_EQ(at.x, c.x) << c.code;
        EXPECT_EQ(at.y, c.y) << c.code;
    }
    cVector2 at{};
    // In the table above the corner is the origin, so a fallback to plain zero would pass there; a
    // rectangle placed elsewhere tells the two apart.
    AnchorInRect(12, 10.0f, 10.0f, eScreenRectF{3.0f, 4.0f, 10.0f, 10.0f}, &at);
    EXPECT_EQ(at.x, 3.0f) << "another code: the rectangle's corner";
    EXPECT_EQ(at.y, 4.0f);
}

TEST(SpritePlacement, AnchoredPositionsAddTheCornerToThePosition) {
    const eScreenRectF rect{0.0f, 0.0f, 100.0f, 50.0f};
    const cVector2 size{10.0f, 10.0f};
    struct Case {
        uint32_t anchor;
        cVector2 position;
        float x, y;
    };
    // The anchor's corner and the position are summed: anchor 1 gives (0, 40), and adding (3, -2)
    // gives (3, 38). The rectangle is passed in, so no camera is needed.
    const Case cases[] = {
        {5, {0, 0}, 45, 20},
        {1, {0, 0}, 0, 40},
        {1, {3, -2}, 3, 38},
        {0, {3, -2}, 3, -2},   // the position itself
        {12, {3, -2}, 3, -2},  // (0, 0) plus it
    };
    for (const Case& c : cases) {
        cVector2 at{};
        ComputeAnchoredPosition(nullptr, c.anchor, c.position, size, &at, &rect);
        EXPECT_EQ(at.x, c.x) << c.anchor;
        EXPECT_EQ(at.y, c.y) << c.anchor;
    }
    // Without a rectangle: the camera's orthographic view about the origin.
    eCamera camera;
    // The view spans -100 to 100 across and -30 to 30 upwards, so anchor 7, the bottom-left, lands
    // on (-100, -30) whatever the box's size.
    camera.localFrustum.SetOrthographic(0.0f, 1.0f, -100.0f, 100.0f, 30.0f, -30.0f);
    cVector2 at{};
    ComputeAnchoredPosition(&camera, 7, {0.0f, 0.0f}, size, &at);
    EXPECT_EQ(at.x, -100.0f);
    EXPECT_EQ(at.y, -30.0f);
}

class SpriteScreen : public videokit::VideoTest {};

TEST_F(SpriteScreen, WithoutRectangleOrCameraTheScreenIsUsed) {
    // The screen counts as centred on the origin, from -320 to 320 and from -240 to 240. Anchor 3
    // then puts a 40 x 20 box at 320 - 40 = 280 and 240 - 20 = 220.
    StartWindowed(640, 480);
    cVector2 at{};
    ComputeAnchoredPosition(nullptr, 7, {0.0f, 0.0f}, {0.0f, 0.0f}, &at);
    EXPECT_EQ(at.x, -320.0f);
    EXPECT_EQ(at.y, -240.0f);
    ComputeAnchoredPosition(nullptr, 3, {0.0f, 0.0f}, {40.0f, 20.0f}, &at);
    EXPECT_EQ(at.x, 280.0f);
    EXPECT_EQ(at.y, 220.0f);
}

// The position is the image's lower-left corner, while the transform works from the centre: 10 +
// 40 / 2 = 30 and 20 + 20 / 2 = 30. A missing pivot and a zero pivot must give the same transform.
TEST(SpritePlacement, ImagesTurnAndScaleAboutTheirCentreOrPivot) {
    const cVector2 position{10.0f, 20.0f}, size{40.0f, 20.0f};
    cTransform plain, zeroPivot;
    BuildSpriteTransform(position, size, 30.0f, 2.0f, nullptr, &plain);
    const cVector2 zero{0.0f, 0.0f};
    BuildSpriteTransform(position, size, 30.0f, 2.0f, &zero, &zeroPivot);
    EXPECT_FALSE(TransformDiffers(plain, zeroPivot));
    EXPECT_EQ(plain.translation.x, 30.0f);  // the centre
    EXPECT_EQ(plain.translation.z, 30.0f);
    cVector3 corner;
    plain.TransformPoint(cVector3{0.0f, 0.0f, 0.0f, 0.0f}, corner);
    EXPECT_EQ(corner.x, 30.0f) << "the centre stays where it is";

    // About a pivot the pivot point stays where it is and the rest turns by 90 degrees.
    const cVector2 pivot{5.0f, 0.0f};
    // The pivot is measured from the centre, so (5, 0) lies at (35, 30) and must still be there
    // after the turn. The checks allow a small error because the turn is computed in floating
    // point.
    cTransform pivoted;
    BuildSpriteTransform(position, size, 90.0f, 1.0f, &pivot, &pivoted);
    cVector3 at;
    pivoted.TransformPoint(cVector3{5.0f, 0.0f, 0.0f, 0.0f}, at);
    EXPECT_NEAR(at.x, 35.0f, 1e-5f);
    EXPECT_NEAR(at.z, 30.0f, 1e-5f);
    // This point lies 10 units from the pivot. After a quarter turn it has the pivot's x and is 10
    // away in z; fabs leaves the direction of the turn open.
    pivoted.TransformPoint(cVector3{15.0f, 0.0f, 0.0f, 0.0f}, at);
    EXPECT_NEAR(std::fabs(at.x - 35.0f), 0.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(at.z - 30.0f), 10.0f, 1e-4f);
}

}  // namespace
