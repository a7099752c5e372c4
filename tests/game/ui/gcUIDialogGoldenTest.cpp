// A framed dialog drawn through the software device with the standard sprite
// material, 64 x 48 through a 2-D camera of one unit per pixel: every pixel
// is checked against the rectangles the test computes from the anchor rule
// and the frame metrics, then the frame against its golden.
#include "cCore/cTransform.h"
#include "game/ui/gcUIDialog.h"
#include "tests/game/ui/UIGoldenKit.h"
#include "tests/kit/kitUI.h"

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

// Two dialogs in one frame. The left one's root (group flags 0) is a 2 x 2
// grid of solid widgets of natural sizes 10 x 6, 14 x 6 (upper row) and
// 10 x 12, 14 x 12, in a 40 x 24 content rectangle anchored middle left:
// the rows measure 6 and 12, the columns 10 and 14; stretched into 24, the
// share is 12, the 12 row keeps it and the 6 row takes the 12 left; into 40
// the share is 20 and both columns, lower, become 20. Each widget sits
// centred in its cell. The right one's root is a clipped 16 x 16 view
// anchored middle right (x 16..32, y -8..8) over two 12 x 16 widgets, its
// 24 units of content centred (x 12..36) and moved 4 left by the scroll:
// x 8..20 and 20..32, cut to the view.
TEST_F(DialogGolden, AStretchedGridAndAClippedViewScrolledByFour) {
    Start(kClear);
    const uint32_t colours[6] = {kRed, kGreen, kBlue, kYellow, 0xFFFF00FFu, 0xFF00FFFFu};
    const float naturals[4][2] = {{10.0f, 6.0f}, {14.0f, 6.0f}, {10.0f, 12.0f}, {14.0f, 12.0f}};
    gcUIDialog grid;
    grid.flags = gcUIDialog::kNoMargins;
    grid.alignment = 4;
    grid.designSize[0] = 40.0f;
    grid.designSize[1] = 24.0f;
    kit::ShowRoot(grid, 2, 2);
    grid.root.groupFlags = 0;
    for (int32_t i = 0; i < 4; ++i) {
        kit::AddSpriteWidget(grid.root, i / 2, i % 2, naturals[i][0], naturals[i][1], Solid(colours[i])->GetHandle());
    }
    gcUIDialog clipped;
    clipped.flags = gcUIDialog::kNoMargins;
    clipped.alignment = 6;
    clipped.designSize[0] = clipped.designSize[1] = 16.0f;
    kit::ShowRoot(clipped, 1, 2);
    clipped.root.groupFlags = gcUIWidgetGroup::kExactSize;
    clipped.root.groupSize[0] = clipped.root.groupSize[1] = 16.0f;
    clipped.root.scroll[0] = 16;
    for (int32_t i = 0; i < 2; ++i) {
        kit::AddSpriteWidget(clipped.root, 0, i, 12.0f, 16.0f, Solid(colours[4 + i])->GetHandle());
    }

    const float area[4] = {-32.0f, -24.0f, 64.0f, 48.0f};
    grid.Draw(&camera, TransformIdentity(), area, 0);
    clipped.Draw(&camera, TransformIdentity(), area, 0);
    const std::vector<uint32_t> frame = Finish("ui_widget_grid_clipped.png");
    ASSERT_EQ(grid.root.rowHeights[0], 12.0f);
    ASSERT_EQ(grid.root.columnWidths[1], 20.0f);

    // The cells: columns x -32..-12, -12..8; rows y 0..12 (first), -12..0.
    std::vector<std::pair<Rect, uint32_t>> expected;
    const float columnLeft[2] = {-32.0f, -12.0f}, rowBottom[2] = {0.0f, -12.0f};
    for (int32_t i = 0; i < 4; ++i) {
        const float cx = columnLeft[i % 2] + 10.0f, cy = rowBottom[i / 2] + 6.0f;
        const float w = naturals[i][0] / 2.0f, h = naturals[i][1] / 2.0f;
        expected.push_back({Rect{cx - w, cy - h, cx + w, cy + h}, colours[i]});
    }
    // The view's scissor: its corners at pixel coordinates x + 31.5 and
    // 24.5 - y, truncated: columns 47..62 and rows 16..31, so that the
    // pixel left of the view (x 15.5) shows the first cell and the view's
    // last column and lowest row are cut.
    const auto scissored = [](int i, int j) {
        return i >= int(16.0f + 31.5f) && i < int(32.0f + 31.5f) && j >= int(24.5f - 8.0f) && j < int(24.5f + 8.0f);
    };
    const Rect cells[2] = {{8.0f, -8.0f, 20.0f, 8.0f}, {20.0f, -8.0f, 32.0f, 8.0f}};
    ExpectPixels(frame, "grid and view", [&](int i, int j) {
        uint32_t want = kClear;
        for (const auto& [rect, colour] : expected) {
            if (rect.Covers(i, j)) want = colour;
        }
        for (int32_t k = 0; k < 2; ++k) {
            if (scissored(i, j) && cells[k].Covers(i, j)) want = colours[4 + k];
        }
        return want;
    });
}

}  // namespace
