// Interface geometry drawn through the software device, 64 x 48, by an
// orthographic camera 4 units across looking along +y: 16 pixels a unit.
// A geometry of size 2.0 spreads the 640 x 480 interface units over 2 x 1.5
// units centred on the origin, so a dialog whose background covers its
// area fills pixels 16..47 across and rows 12..35; at the item's opacity
// 0.5 the background blends half over the clear.
#include "cCore/cTransform.h"
#include "engine/video/eRenderQueue.h"
#include "game/ui/gcUIDialog.h"
#include "game/ui/gcUIGeom.h"
#include "tests/game/ui/UIGoldenKit.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kClear = 0xFF000000u, kBlue = 0xFF0000FFu;

class GeomGolden : public uikit::InterfaceGolden {
protected:
    gcUIGeomTemplate geomTemplate;
    gcUIDialog dialog;

    // The camera 4 units across, half a unit in front of the plane y = 0.
    void Aim() {
        camera.SetOrthographic(4.0f);
        cTransform view = TransformIdentity();
        view.translation = {0.0f, -0.5f, 0.0f, 0.0f};
        camera.SetViewTransform(view, true);
        camera.ApplyToDevice();
    }
    // The geometry's interface shows the dialog, drawn as an item of opacity.
    void DrawAt(float opacity) {
        gcUIGeom geom;
        geomTemplate.size = 2.0f;
        geom.geomTemplate = &geomTemplate;
        geom.Initialise(nullptr, 1);
        ASSERT_NE(geom.ui.ShowDialog(&dialog, nullptr, {}, {}, nullptr), nullptr);
        eRenderQueueItem item;
        item.camera = &camera;
        item.opacity = opacity;
        geom.Draw(&item);
        // The screen centre lands on the interface's origin.
        float origin[2] = {99.0f, 99.0f};
        const float centre[2] = {0.0f, 0.0f};
        ProjectScreenPointToUIPlane(centre, camera, geom.GetDrawTransform(geomTemplate.GetUnitScale()), origin);
        EXPECT_NEAR(origin[0], 0.0f, 1e-3f);
        EXPECT_NEAR(origin[1], 0.0f, 1e-3f);
    }
    void SetUp() override {
        InterfaceGolden::SetUp();
        dialog.flags = gcUIDialog::kSizedToArea | gcUIDialog::kBackground | gcUIDialog::kNoMargins;
        dialog.backgroundOpacity = 1.0f;
        dialog.id.Generate();
        ASSERT_TRUE(dialog.RegisterHandle());
    }
};

uint32_t Covered(int i, int j, uint32_t inside) {
    return i >= 16 && i < 48 && j >= 12 && j < 36 ? inside : kClear;
}

TEST_F(GeomGolden, TheInterfaceCoversTheGeometrysRectangle) {
    Start(kClear);
    dialog.background = Solid(kBlue)->GetHandle();
    Aim();
    float width = 0.0f, height = 0.0f;
    camera.localFrustum.GetOrthographicSize(width, height);
    ASSERT_EQ(width, 4.0f);
    ASSERT_EQ(height, 3.0f);
    DrawAt(1.0f);
    ExpectPixels(Finish("ui_geom_full.png"), "full", [](int i, int j) { return Covered(i, j, kBlue); });
}

TEST_F(GeomGolden, TheItemsOpacityFadesTheInterface) {
    Start(kClear);
    dialog.background = Solid(kBlue)->GetHandle();
    Aim();
    DrawAt(0.5f);
    ExpectPixels(Finish("ui_geom_half.png"), "half", [](int i, int j) { return Covered(i, j, 0xFF000080u); }, 1);
}

}  // namespace
