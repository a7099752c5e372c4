/*
 * Provides a widget that draws a sprite and records its layout, a list source with generated
 * items, and helpers that build dialogs. A dialog is set up from the outside in: ShowRoot sizes
 * the root grid, AddGroup and AddSpriteWidget fill cells through PlaceWidget, and Aim refers to a
 * widget already in a dialog. Draw leaves its results in members for a test to inspect.
 */
#include "tests/kit/kitUI.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMath.h"
#include "cCore/cTransform.h"
#include "engine/geometry/eSprite.h"
#include "tests/kit/kitClasses.h"

namespace kit {

KIT_IMPLEMENT_CLASS(SpriteWidget, gcUIWidget, nullptr, nullptr, 0);
KIT_IMPLEMENT_CLASS(ItemListSource, cListSubscriber, nullptr, nullptr, 0);

void SpriteWidget::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    // The base writes its own part first, inside this chunk, and Read has to follow the same
    // order. The sprite handle is not stored.
    gcUIWidget::Write(stream);
    chunk.WriteFloat(natural[0]);
    chunk.WriteFloat(natural[1]);
    chunk.End();
}

bool SpriteWidget::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    bool ok = gcUIWidget::Read(stream, pool);
    natural[0] = chunk.ReadFloat();
    natural[1] = chunk.ReadFloat();
    // End is called first, so it runs even when the base part failed.
    return chunk.End() && ok;
}

void SpriteWidget::CopyFrom(const cBase* other) {
    const SpriteWidget* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyWidgetFrom(*source);
    natural[0] = source->natural[0];
    natural[1] = source->natural[1];
    sprite = source->sprite;
}

void SpriteWidget::AdjustLayout(float size[2], float contentSize[2], uint32_t) {
    for (int32_t i = 0; i < 2; ++i) {
        // Added to what the caller already has: a size of 4 with a natural size of 32 becomes 36.
        size[i] += natural[i];
        contentSize[i] += natural[i];
    }
}

void SpriteWidget::Draw(eCamera* camera, const cTransform& parentTransform, const eScreenRectF* parent,
                        const eScreenRectF&, float opacityIn, float scaleIn, float angleIn, uint32_t layoutFlags) {
    if ((layoutFlags & kLayoutForce) == 0 && (flags & kEffectivelyVisible) == 0) return;
    if (dialog == nullptr) return;
    const float alpha = GetEffectiveOpacity() * opacityIn;
    const float size = GetScale() * ((flags & kStillEffect) != 0 ? 1.0f : scaleIn);
    if (alpha == 0.0f || size == 0.0f) return;
    float position[2], extent[2], contentPosition[2], contentSize[2];
    Layout(camera, parent, layoutFlags, position, extent, contentPosition, contentSize);
    TrackPointer(position, extent);
    // Recorded and counted before the sprite is looked up, so a widget without one still counts as
    // drawn, while the early returns above leave no trace.
    drawn = {contentPosition[0], contentPosition[1], contentSize[0], contentSize[1]};
    ++draws;
    const eSprite* image = eSprite::Cast(sprite.Get());
    if (image == nullptr) return;
    const float turned = WrapAngleDegrees(angle + angleIn);
    // The offset is negated and divided by 32: an offset of 64 puts the pivot at -2. It is used
    // only when the image is turned or scaled.
    const cVector2 pivot{-static_cast<float>(offset[0]) / 32.0f, -static_cast<float>(offset[1]) / 32.0f};
    const bool turns = turned != 0.0f || size != 1.0f;
    box = {contentSize[0], contentSize[1]};
    cTransform cell;
    BuildSpriteTransform(cVector2{contentPosition[0], contentPosition[1]}, box, turned, size, turns ? &pivot : nullptr,
                         &cell);
    placement.SetProduct(cell, parentTransform);
    image->Draw(camera, placement, &box, nullptr, alpha);
}

void ItemListSource::CopyFrom(const cBase* other) {
    const ItemListSource* source = Cast(other);
    if (source == nullptr || source == this) return;
    items.Assign(source->items);
    selection = source->selection;
    firstVisible = source->firstVisible;
    count = source->count;
    visibleRows = source->visibleRows;
}

void ItemListSource::Activate() {
    // A further call while active keeps the current selection. Otherwise the selection becomes 0,
    // or -1 when the list is empty.
    if (active != 0) return;
    cListSubscriber::Activate();
    count = items.GetCount();
    selection = count > 0 ? 0 : -1;
    firstVisible = selection;
}

int32_t ItemListSource::GetItemPosition(uint32_t item) {
    for (int32_t i = 0; i < items.GetCount(); ++i) {
        if (items[i] == item) return i;
    }
    return -1;
}

uint32_t ItemListSource::GetItemAt(int32_t position) {
    // Items from Fill start at 100, so the 0 for a position out of range can't be mistaken for one
    // of them.
    return position >= 0 && position < items.GetCount() ? items[position] : 0;
}

void ItemListSource::Fill(int32_t itemCount) {
    if (!items.Resize(itemCount)) return;
    for (int32_t i = 0; i < itemCount; ++i) items[i] = 100u + static_cast<uint32_t>(i);
    // Activate returns at once while active is set, so the source is deactivated first to have the
    // count and selection taken anew.
    Deactivate();
    Activate();
}

void PlaceWidget(gcUIWidgetGroup& group, int32_t row, int32_t column, gcUIWidget* widget) {
    // Cells are numbered row by row: row 1, column 2 of a 3-column grid is cell 5.
    group.InsertIntoCell(row * group.GetColumnCount() + column, widget, nullptr);
    if (group.dialog != nullptr) static_cast<void>(group.dialog->RegisterWidget(widget));
    static_cast<void>(widget->UpdateEffectiveEnabled(false));
    static_cast<void>(widget->UpdateEffectiveVisible(false));
}

void Aim(gcDesiredUIWidget& reference, const gcUIWidget* widget) {
    if (widget == nullptr || widget->dialog == nullptr) {
        // Only the kind is set here; the dialog and key keep their old values.
        reference.widgetKind = gcDesiredUIWidget::kNone;
        return;
    }
    reference.widgetKind = gcDesiredUIWidget::kExplicit;
    reference.dialog = cObjectHandle::FromObject(widget->dialog);
    reference.widgetKey = widget->key;
}

SpriteWidget* AddSpriteWidget(gcUIWidgetGroup& group, int32_t row, int32_t column, float w, float h,
                              cObjectHandle sprite) {
    auto* widget = new SpriteWidget(&group);
    widget->natural[0] = w;
    widget->natural[1] = h;
    widget->sprite = sprite;
    PlaceWidget(group, row, column, widget);
    return widget;
}

gcUIWidgetGroup* AddGroup(gcUIWidgetGroup& parent, int32_t row, int32_t column, int32_t rows, int32_t columns) {
    auto* group = new gcUIWidgetGroup(&parent);
    static_cast<void>(group->ResizeGrid(rows, columns));
    PlaceWidget(parent, row, column, group);
    return group;
}

void ShowRoot(gcUIDialog& dialog, int32_t rows, int32_t columns) {
    // The root grid has to be sized before widgets are placed in it, as PlaceWidget works out cell
    // numbers from the column count.
    static_cast<void>(dialog.root.ResizeGrid(rows, columns));
    dialog.root.SetVisible(true);
    static_cast<void>(dialog.root.UpdateEffectiveEnabled(false));
    static_cast<void>(dialog.root.UpdateEffectiveVisible(false));
}

}  // namespace kit
