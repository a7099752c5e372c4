/*
 * Checks DrawLensFlare through the draw calls it leaves on a recording sprite material. The
 * fixture builds a flare of three sprites and a source that refers to it by handle. Each test
 * changes the source, the elements or the scene, draws, and compares the recorded calls with
 * values worked out from the view camera's own projection. Recorded calls pile up from one draw to
 * the next, so a test that draws more than once clears them in between.
 */
#include "engine/physics/eLensFlareDrawing.h"

#include "engine/geometry/eLensFlare.h"
#include "engine/video/eCamera.h"
#include "tests/kit/kitQueries.h"
#include "tests/kit/kitShapes.h"
#include "tests/kit/kitSprites.h"
#include "tools/meshbuild/CollisionMeshBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// The camera at the origin looking along +y over a 640 x 480 viewport, and
// the 2-D camera of that viewport. A source of heading 180 - a and pitch 0
// lies a degrees to the right of straight ahead.
class LensFlares : public testing::Test {
protected:
    void SetUp() override {
        const eScreenRect rect{0, 0, 640, 480};
        view.SetViewport(&rect, true);
        view.SetViewTransform(TransformIdentity(), true);
        view.scene = scene.Scene();
        screen.Setup2D(&view);
        for (const float offset : {0.0f, 0.5f, 1.0f}) {
            auto* element = new eLensFlareSprite;
            element->sprite = sprite.sprite->GetHandle();
            element->offset = offset;
            element->scale = 2.0f;
            const uint32_t index = flare.sprites.GetCount();
            EXPECT_TRUE(flare.sprites.Resize(index + 1));
            flare.sprites.SetElement(index, element);
        }
        EXPECT_TRUE(flare.RegisterHandle());
        source.flare = flare.GetHandle();
        source.enabled = 1;
        source.heading = 180.0f;
    }
    const std::vector<kit::SpriteDrawRecorder::DrawCall>& Draws() { return sprite.material->draws; }
    eLensFlareSprite* Element(uint32_t i) { return eLensFlareSprite::Cast(flare.sprites.GetElement(i)); }
    // Where the view camera projects the source.
    cVector3 Projected() {
        cVector3 u, point, projected;
        u.SetFromHeadingPitch(source.heading, source.pitch);
        // The heading points from the source back toward the camera, hence the negative length: at
        // heading 180 the point lies 1024 units straight ahead on +y.
        point.SetScaled(u, -1024.0f);
        EXPECT_TRUE(view.WorldToScreen(point, &projected, 640, 480));
        return projected;
    }

    kit::QueryScene scene;
    kit::SpriteFixture sprite;
    eLensFlare flare;
    eLensFlareSource source;
    eCamera view, screen;
};

TEST_F(LensFlares, ASourceAtTheScreenCentreDrawsEverySpriteThereAtFullAlpha) {
    DrawLensFlare(source, &screen, view);
    ASSERT_EQ(Draws().size(), 3u);
    for (const auto& draw : Draws()) {
        EXPECT_EQ(draw.camera, &screen);
        // A sprite's position is the projected source times its offset. A source at the centre
        // projects to 0, so offsets 0, 0.5 and 1 all land on the same spot.
        EXPECT_NEAR(draw.world.m[3][0], 0.0f, 1e-3f);
        EXPECT_NEAR(draw.world.m[3][2], 0.0f, 1e-3f);
        EXPECT_FLOAT_EQ(draw.opacity, 1.0f);
        EXPECT_FLOAT_EQ(draw.world.m[0][0], 2.0f);  // the sprite's size as its scale
    }
}

TEST_F(LensFlares, SpritesLieAlongTheLineAndFadeTowardTheEdge) {
    source.heading = 180.0f - 20.0f;
    Element(2)->value = eLensFlareSprite::kFlagTurns;
    Element(2)->angle = 90.0f;
    const cVector3 q = Projected();
    ASSERT_GT(q.x, 50.0f);
    DrawLensFlare(source, &screen, view);
    ASSERT_EQ(Draws().size(), 3u);
    // The fade runs over half the screen's height, 480 / 2 = 240, in both directions: a source 60
    // units from the centre draws at 1 - 60 / 240 = 0.75.
    const float fade = 1.0f - std::hypot(q.x, q.y) / 240.0f;
    for (uint32_t i = 0; i < 3; ++i) {
        const auto& draw = Draws()[i];
        EXPECT_NEAR(draw.world.m[3][0], q.x * Element(i)->offset, 1e-3f) << i;
        EXPECT_NEAR(draw.world.m[3][2], q.y * Element(i)->offset, 1e-3f) << i;
        EXPECT_NEAR(draw.opacity, fade, 1e-4f) << i;
    }
    EXPECT_FLOAT_EQ(Draws()[1].world.m[0][0], 2.0f);  // no turn without the flag
    // Turned about the view axis by x / (w / 2) x the turn factor.
    const float turn = q.x / 320.0f * 90.0f * std::numbers::pi_v<float> / 180.0f;
    // At q.x = 160 the turn would be half of 90 degrees, and the scale of 2 would show here as 2 x
    // cos 45 = 1.41. The sine below is compared without its sign, which leaves the direction of
    // the turn open.
    EXPECT_NEAR(Draws()[2].world.m[0][0], 2.0f * std::cos(turn), 1e-4f);
    EXPECT_NEAR(std::fabs(Draws()[2].world.m[0][2]), 2.0f * std::sin(turn), 1e-4f);
}

TEST_F(LensFlares, NothingIsDrawnOffTheFadeBehindAWallOrWithoutAFlare) {
    // Puts the heading back to 180 after drawing, so each following case starts with the source
    // straight ahead and stays empty for its own reason alone.
    const auto drawsNothing = [&](const char* what) {
        sprite.material->draws.clear();
        DrawLensFlare(source, &screen, view);
        EXPECT_TRUE(Draws().empty()) << what;
        source.heading = 180.0f;
    };
    // On screen, but half the screen's height or more from its centre.
    float edge = 20.0f;
    while (edge < 60.0f && Projected().x < 250.0f) source.heading = 180.0f - (edge += 0.5f);
    // Past 250 the source is beyond the 240 where the fade reaches zero, yet short of 320, half
    // the width, so it is still on the screen.
    ASSERT_LT(Projected().x, 320.0f);
    ASSERT_GE(Projected().x, 250.0f);
    drawsNothing("at the screen edge");
    source.heading = 0.0f;
    drawsNothing("behind the camera");
    source.enabled = 0;
    drawsNothing("disabled");
    source.enabled = 1;
    source.flare = cObjectHandle{};
    drawsNothing("unresolved");
    source.flare = sprite.sprite->GetHandle();
    drawsNothing("another class");
    source.flare = flare.GetHandle();
    eCamera empty;
    const eScreenRect none{0, 0, 0, 0};
    empty.SetViewport(&none, true);
    empty.Setup2D(&empty);
    sprite.material->draws.clear();
    DrawLensFlare(source, &empty, view);
    EXPECT_TRUE(Draws().empty()) << "zero-sized screen";

    sprite.material->draws.clear();
    DrawLensFlare(source, &screen, view);
    ASSERT_EQ(Draws().size(), 3u);  // all restored: the flare draws
    // The draw just above proved that everything else is in order, so this grid 10 units ahead is
    // the one thing that can stop the flare.
    scene.AddStaticMesh(meshbuild::MakeGridBuilder(8, 8, 1.0f, nullptr, 8), kit::Placed(0, 10, 0, 0, 90));
    drawsNothing("a wall between");
}

TEST_F(LensFlares, AFlareWithoutSpritesOrWithUnresolvedOnesDrawsNothing) {
    // An element whose sprite does not resolve is skipped by itself; the other two still draw.
    Element(0)->sprite = cObjectHandle{};
    DrawLensFlare(source, &screen, view);
    EXPECT_EQ(Draws().size(), 2u);
    flare.sprites.Clear();
    sprite.material->draws.clear();
    DrawLensFlare(source, &screen, view);
    EXPECT_TRUE(Draws().empty());
}

}  // namespace
