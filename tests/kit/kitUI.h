#pragma once
// Interface fixtures: a leaf widget of a fixed natural size that draws one
// sprite, a list source over a plain item array, and a builder of widget
// grids in a dialog.
#include "cCore/cArray.h"
#include "cCore/cListSubscriber.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cTransform.h"
#include "engine/video/eCamera.h"
#include "game/ui/gcUIDialog.h"
#include "game/data/gcDesiredUIWidget.h"
#include "game/ui/gcUIWidgetGroup.h"
#include "tests/kit/kitScript.h"

#include <cstdint>

namespace kit {

// Measures as its natural size (added in AdjustLayout), tracks the pointers
// and draws its sprite over its content rectangle through eSprite::Draw.
class SpriteWidget final : public gcUIWidget {
public:
    static constexpr uint32_t kVersion = 1;

    float natural[2] = {};
    cObjectHandle sprite;
    // The last draw: its content rectangle, the sprite's placement and box,
    // and how many draws ran.
    eScreenRectF drawn;
    cTransform placement;
    cVector2 box;
    int32_t draws = 0;

    explicit SpriteWidget(cBase* owner = nullptr) : gcUIWidget(owner) {}
    BRZ_DECLARE_CLASS(SpriteWidget);
    // The widget chunk, then the natural size, in a chunk of version 1.
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    void AdjustLayout(float size[2], float contentSize[2], uint32_t layoutFlags) override;
    void Draw(eCamera* camera, const cTransform& parentTransform, const eScreenRectF* parent,
              const eScreenRectF& clip, float opacity, float scale, float angle, uint32_t layoutFlags) override;
};

// Items are plain words; activation takes their count and selects the first.
class ItemListSource final : public cListSubscriber {
public:
    cArray<uint32_t> items;

    explicit ItemListSource(cBase* owner = nullptr) : cListSubscriber(owner) {}
    BRZ_DECLARE_CLASS(ItemListSource);
    void CopyFrom(const cBase* other) override;
    void Activate() override;
    int32_t GetItemPosition(uint32_t item) override;
    uint32_t GetItemAt(int32_t position) override;
    // Items 100, 101, ... count of them, activated.
    void Fill(int32_t count);
};

// A sprite widget of natural size w x h in cell (row, column) of group,
// registered in the group's dialog, effective bits from its group.
SpriteWidget* AddSpriteWidget(gcUIWidgetGroup& group, int32_t row, int32_t column, float w, float h,
                              cObjectHandle sprite = {});
// A group in cell (row, column) of parent with a grid of rows x columns,
// registered.
gcUIWidgetGroup* AddGroup(gcUIWidgetGroup& parent, int32_t row, int32_t column, int32_t rows, int32_t columns);
// The dialog's root shown and enabled, resized to rows x columns.
void ShowRoot(gcUIDialog& dialog, int32_t rows, int32_t columns);
// widget into cell (row, column) of group, registered in the group's dialog,
// effective bits from its group.
void PlaceWidget(gcUIWidgetGroup& group, int32_t row, int32_t column, gcUIWidget* widget);
// A new widget of class T in that cell.
template <class T>
T* AddWidget(gcUIWidgetGroup& group, int32_t row, int32_t column) {
    T* widget = new T(&group);
    PlaceWidget(group, row, column, widget);
    return widget;
}

// The reference names the widget explicitly: its dialog (whose handle must
// be registered) and its key; null names nothing (kind 0).
void Aim(gcDesiredUIWidget& reference, const gcUIWidget* widget);
// A widget statement or interface value of class T made in the kit's pool,
// its widget reference aimed at widget.
template <class T>
T* UINode(ScriptKit& kit, const gcUIWidget* widget) {
    T* node = kit.Make<T>();
    Aim(node->widget, widget);
    return node;
}

}  // namespace kit
