// A framed dialog drawn through the software device with the standard sprite
// material, 64 x 48 through a 2-D camera of one unit per pixel: every pixel
// is checked against the rectangles the test computes from the anchor rule
// and the frame metrics, then the frame against its golden.
#include "cCore/cTransform.h"
#include "game/ui/gcUIDialog.h"
#include "tests/game/ui/UIGoldenKit.h"

#include <gtest/gtest.h>

using uikit::Rect;

namespace {

constexpr uint32_t kClear = 0xFF000000u;
constexpr uint32_t kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u, kRed = 0xFFFF0000u, kYellow = 0xFFFFFF00u;

// The root group is 36 x 20 and each frame sprite 2 x 2, so the frame's
// columns are 2, 36, 2 and its rows 2, 20, 2: the dialog is 40 x 24, and
// alignment 5 centres it in the 64 x 48 view: x -20..20, y -12..12. The
// frame's centre entry does not resolve, so the panel shows inside the
// border: its first row (red) on top, its second (yellow) below. The
// background covers the view's area at half opacity over the black clear;
// the top row of pixels, half a unit above it, stays clear.
uint32_t Expected(int i, int j) {
    if (!Rect{-32.0f, -24.0f, 32.0f, 24.0f}.Covers(i, j)) return kClear;
    const Rect dialog{-20.0f, -12.0f, 20.0f, 12.0f};
    const Rect inside{-18.0f, -10.0f, 18.0f, 10.0f};
    if (!dialog.Covers(i, j)) return 0xFF000080u;  // blue at half opacity over black
    if (!inside.Covers(i, j)) return kGreen;
    return Rect{-20.0f, 0.0f, 20.0f, 12.0f}.Covers(i, j) ? kRed : kYellow;
}

class DialogGolden : public uikit::InterfaceGolden {};

TEST_F(DialogGolden, AFramedDialogWithAPanelOverAHalfOpaqueBackground) {
    Start(kClear);
    gcUIDialog dialog;
    dialog.flags = gcUIDialog::kFramed | gcUIDialog::kBackground | gcUIDialog::kNoMargins;
    dialog.alignment = 5;
    dialog.root.groupSize[0] = 36.0f;
    dialog.root.groupSize[1] = 20.0f;
    dialog.background = Solid(kBlue)->GetHandle();
    dialog.backgroundOpacity = 0.5f;
    const cObjectHandle green = Solid(kGreen)->GetHandle();
    ASSERT_TRUE(dialog.frameSprites.Resize(9));
    for (int32_t k = 0; k < 9; ++k) dialog.frameSprites[k] = k == 4 ? cObjectHandle{} : green;
    dialog.panelRows = dialog.panelColumns = 2;
    ASSERT_TRUE(dialog.panelSprites.Resize(4));
    const cObjectHandle red = Solid(kRed)->GetHandle(), yellow = Solid(kYellow)->GetHandle();
    dialog.panelSprites[0] = dialog.panelSprites[1] = red;
    dialog.panelSprites[2] = dialog.panelSprites[3] = yellow;

    float width = 0.0f, height = 0.0f;
    camera.localFrustum.GetOrthographicSize(width, height);
    ASSERT_EQ(width, float(uikit::kGoldenWidth));
    ASSERT_EQ(height, float(uikit::kGoldenHeight));
    const float area[4] = {-width / 2.0f, -height / 2.0f, width, height};
    dialog.Draw(&camera, TransformIdentity(), area, 0);
    // The half-opaque blend may round either way in each channel.
    ExpectPixels(Finish("ui_dialog_framed.png"), "framed", Expected, 1);
}

}  // namespace
