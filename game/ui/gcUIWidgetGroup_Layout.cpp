// A group's measure, stretch and draw: rows and columns from the cells'
// widgets, the stretch into the given rectangle, and the cells drawn from
// the last row (the lowest) up, culled against the area and the clip, a
// clipped view under its own scissor rectangle.
#include "cCore/cMath.h"
#include "cCore/cTransform.h"
#include "engine/geometry/eSprite.h"
#include "engine/video/eCamera.h"
#include "engine/video/eVideoDevice.h"
#include "game/ui/gcUI.h"
#include "game/ui/gcUIDialog.h"
#include "game/ui/gcUIWidgetGroup.h"

#include <algorithm>

namespace {

// An empty array sums to zero, so a group without rows or columns has no content extent in that
// direction.
float Sum(const cArray<float>& values) {
    float sum = 0.0f;
    for (int32_t i = 0, n = values.GetCount(); i < n; ++i) sum += values[i];
    return sum;
}

// Extents lower than their share of available grow to the share of what
// the others leave; the new sum.
float StretchExtents(cArray<float>& extents, float available) {
    // With extents 10, 50, 20 and 120 available, the share is 40: the 50 keeps its extent and
    // leaves 70 for the two lower ones, which become 35 each, 120 in all. The count must not be
    // zero, since it divides; Stretch returns early for an empty grid.
    const int32_t count = extents.GetCount();
    const float share = available / static_cast<float>(count);
    int32_t lower = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (extents[i] < share) {
            ++lower;
        } else {
            // Only available shrinks here; share stays as computed, so the second loop picks out
            // the same lower extents as this one counted.
            available -= extents[i];
        }
    }
    if (lower > 0) {
        const float rest = available / static_cast<float>(lower);
        for (int32_t i = 0; i < count; ++i) {
            // The second test keeps an extent from shrinking. With 30, 100, 10 and 120 available,
            // the share is 40 and the rest is 20 / 2 = 10, so nothing grows and the sum stays 140,
            // more than was available.
            if (extents[i] < share && extents[i] < rest) extents[i] = rest;
        }
    }
    return Sum(extents);
}

// R overlaps B: touching B's right or top edge counts, touching its left or
// bottom edge does not.
bool Overlaps(const eScreenRectF& r, const eScreenRectF& b) {
    return r.x + r.width > b.x && r.y + r.height > b.y && r.x <= b.x + b.width && r.y <= b.y + b.height;
}

}  // namespace

// Starting again from zero drops an earlier stretch as well as old widget sizes, which is why the
// stretch is marked due again at the end. The cell count must equal rows times columns, because
// the cell index alone yields the row and the column.
void gcUIWidgetGroup::MeasureCells(uint32_t layoutFlags) {
    for (int32_t r = 0; r < GetRowCount(); ++r) rowHeights[r] = 0.0f;
    for (int32_t c = 0; c < GetColumnCount(); ++c) columnWidths[c] = 0.0f;
    // An empty cell counts as the group's own margins.
    const bool present = (layoutFlags & kLayoutForce) != 0 || (flags & kEffectivelyVisible) != 0 || KeepsLayoutSpace();
    // Stays zero for a group that takes no space or is measured without margins, so its empty
    // cells then add nothing to their row and column.
    float empty[2] = {};
    if (present && (layoutFlags & kLayoutNoMargins) == 0) {
        empty[0] = static_cast<float>(margins[0]) + static_cast<float>(margins[2]);
        empty[1] = static_cast<float>(margins[1]) + static_cast<float>(margins[3]);
    }
    const int32_t columns = GetColumnCount();
    for (int32_t i = 0, n = cells.GetCount(); i < n; ++i) {
        // Cells are stored row by row: with 3 columns, cell 7 lies in row 2, column 1.
        float& height = rowHeights[i / columns];
        float& width = columnWidths[i % columns];
        if (cells[i] == nullptr) {
            height = std::max(height, empty[1]);
            width = std::max(width, empty[0]);
            continue;
        }
        // Widgets of a ring lie over each other, so the cell needs the largest of their sizes, not
        // the sum.
        ForEachInRing(cells[i], [&](gcUIWidget* widget) {
            float size[2], content[2];
            widget->ComputeSize(size, content, layoutFlags);
            height = std::max(height, size[1]);
            width = std::max(width, size[0]);
        });
    }
    groupFlags |= kStretchDue;
}

// Adds to what the caller already has in size and contentSize, so both must be initialized; a
// hidden group that keeps no layout space leaves them untouched. Without kLayoutMeasureText the
// sums use the extents as they stand, stretched ones included.
void gcUIWidgetGroup::AdjustLayout(float size[2], float contentSize[2], uint32_t layoutFlags) {
    if ((layoutFlags & kLayoutForce) == 0 && (flags & kEffectivelyVisible) == 0 && !KeepsLayoutSpace()) return;
    if ((layoutFlags & kLayoutMeasureText) != 0) MeasureCells(layoutFlags);
    float content[2] = {Sum(columnWidths), Sum(rowHeights)};
    const bool exact = (groupFlags & kExactSize) != 0;
    for (int32_t i = 0; i < 2; ++i) {
        // Unless the size is exact, the group size is a minimum. Cells of 180 x 90 with a group
        // size of 200 x 50 add 200 x 90 to both results; with kExactSize the content adds 180 x 90
        // and the size 200 x 50.
        if (!exact) content[i] = std::max(content[i], groupSize[i]);
        contentSize[i] += content[i];
        size[i] += exact ? groupSize[i] : content[i];
    }
}

void gcUIWidgetGroup::Stretch(const eScreenRectF& rect, uint32_t layoutFlags) {
    if (GetRowCount() == 0 || GetColumnCount() == 0) return;
    float size[2], content[2];
    ComputeSize(size, content, layoutFlags);
    // What the size has beyond the content is held back from the cells: a rectangle 100 high with
    // a border of 12 leaves 88 for the rows.
    const float border[2] = {size[0] - content[0], size[1] - content[1]};
    if ((groupFlags & kNoRowStretch) == 0) {
        const float sum = StretchExtents(rowHeights, rect.height - border[1]);
        // The cached sizes are corrected by hand because the rows have just changed without a new
        // measurement.
        cachedSize[1] = border[1] + sum;
        cachedContentSize[1] = sum;
    }
    if ((groupFlags & kNoColumnStretch) == 0) {
        const float sum = StretchExtents(columnWidths, rect.width - border[0]);
        cachedSize[0] = border[0] + sum;
        cachedContentSize[0] = sum;
    }
    // One stretch lasts until MeasureCells marks the next one due, even if the rectangle changes
    // in between.
    groupFlags &= ~kStretchDue;
}

// The stretch has to come before the layout and the cells, since it changes the extents that
// DrawCells places them by. A forced draw gets past the visibility test but still ends at zero
// opacity or zero scale.
void gcUIWidgetGroup::Draw(eCamera* camera, const cTransform& parentTransform, const eScreenRectF* parent,
                           const eScreenRectF& clip, float opacityIn, float scaleIn, float angleIn,
                           uint32_t layoutFlags) {
    const bool forced = (layoutFlags & kLayoutForce) != 0;
    if (!forced && (flags & kEffectivelyVisible) == 0) return;
    const float alpha = GetEffectiveOpacity() * opacityIn;
    if (alpha == 0.0f) return;
    const float size = GetScale() * ((flags & kStillEffect) != 0 ? 1.0f : scaleIn);
    if (size == 0.0f) return;
    constexpr uint32_t kNoStretch = kNoColumnStretch | kNoRowStretch;
    // Only both bits together rule the stretch out; with one set, Stretch still handles the other
    // direction. The initial flags 0x21 hold both, so a new group does not stretch.
    if ((groupFlags & kStretchDue) != 0 && (groupFlags & kExactSize) == 0 && (groupFlags & kNoStretch) != kNoStretch) {
        eScreenRectF view;
        if (parent != nullptr) {
            // For a group inside another group this is the rectangle of its cell, as DrawCells
            // passes it; without a parent the screen takes its place.
            view = *parent;
        } else if (camera != nullptr) {
            camera->GetScreenRect(&view);
        }
        Stretch(view, layoutFlags);
    }
    float position[2], extent[2], contentPosition[2], contentSize[2];
    Layout(camera, parent, layoutFlags, position, extent, contentPosition, contentSize);
    TrackPointer(position, extent);
    const float turned = WrapAngleDegrees(angle + angleIn);
    const float outer[4] = {position[0], position[1], extent[0], extent[1]};
    const float inner[4] = {contentPosition[0], contentPosition[1], contentSize[0], contentSize[1]};
    DrawOwnFrame(camera, parentTransform, outer, inner, alpha, size, turned);
    // Replaced only now, so that the pointer tracking and the frame above still use the extent the
    // layout gave.
    if (forced) {
        float unused[2];
        ComputeSize(extent, unused, layoutFlags | kLayoutNoMargins);
    }
    const eScreenRectF area{position[0], position[1], extent[0], extent[1]};
    if ((groupFlags & kExactSize) == 0) {
        DrawCells(camera, parentTransform, area, clip, clip, contentPosition, alpha, size, turned, layoutFlags);
        return;
    }
    // The clipped view: the content anchored in the area, moved against the
    // scroll offset, under the area's scissor rectangle (with a camera to
    // find it through).
    eScreenRect saved;
    // Put back after the cells, so that whatever is drawn next is not cut to this view.
    GetDeviceScissorRect(&saved);
    if (camera != nullptr) {
        const eScreenRect scissor = ComputeScreenClipRect(camera, area);
        SetDeviceScissorRect(&scissor);
    }
    cVector2 corner{};
    // A scroll value of 40 is 10 units and moves the content by -10.
    const cVector2 moved{-static_cast<float>(scroll[0]) * 0.25f, -static_cast<float>(scroll[1]) * 0.25f};
    ComputeAnchoredPosition(camera, static_cast<uint32_t>(anchor), moved, cVector2{contentSize[0], contentSize[1]},
                            &corner, &area);
    const float scrolled[2] = {corner.x, corner.y};
    // Cells are culled against the caller's clip as well as the area, while the widgets receive
    // the area as their clip, so groups nested in this view cull against it.
    DrawCells(camera, parentTransform, area, clip, area, scrolled, alpha, size, turned, layoutFlags);
    SetDeviceScissorRect(&saved);
}

void gcUIWidgetGroup::DrawCells(eCamera* camera, const cTransform& parentTransform, const eScreenRectF& area,
                                const eScreenRectF& clip, const eScreenRectF& childClip,
                                const float contentPosition[2], float alpha, float size, float turned,
                                uint32_t layoutFlags) {
    const bool worldSpace = dialog != nullptr && dialog->ui != nullptr && (dialog->ui->flags & gcUI::kWorldSpace) != 0;
    const bool culls = (layoutFlags & kLayoutForce) == 0 && !worldSpace;
    const int32_t columns = GetColumnCount();
    float y = contentPosition[1];
    // Y grows upward from the content position. With heights 20, 30, 40 and a start at 100, row 2
    // is drawn at 100, row 1 at 140 and row 0 at 170.
    for (int32_t r = GetRowCount() - 1; r >= 0; --r) {
        float x = contentPosition[0];
        for (int32_t c = 0; c < columns; ++c) {
            const eScreenRectF cell{x, y, columnWidths[c], rowHeights[r]};
            // Advanced before the culling test, so a skipped cell still takes up its width and the
            // next one keeps its place.
            x += columnWidths[c];
            if (culls && !(Overlaps(cell, area) && Overlaps(cell, clip))) continue;
            ForEachInRing(cells[r * columns + c], [&](gcUIWidget* widget) {
                widget->Draw(camera, parentTransform, &cell, childClip, alpha, size, turned, layoutFlags);
            });
        }
        y += rowHeights[r];
    }
}
