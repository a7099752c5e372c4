#pragma once
// The container of the widget tree: a grid of cells, each a ring of widgets
// drawn over each other (the head first). It measures its cells, may stretch
// its rows and columns into the rectangle it is given, may clip and scroll
// its content, and hands every per-frame call, enable and visibility change,
// accept and back on to its children. Main thread only.
#include "cCore/cArray.h"
#include "cCore/cObjectHandle.h"
#include "game/ui/gcUIWidget.h"

#include <cstdint>

class gcUIWidgetGroup : public gcUIWidget {
public:
    static constexpr uint32_t kVersion = 9;
    static constexpr uint32_t kOldestVersion = 8;
    static constexpr uint32_t kInitialGroupFlags = 0x21;
    // Group flag bits.
    static constexpr uint32_t kNoColumnStretch = 0x1;
    // Accept and back on a cell's widget also reach the group's own handlers.
    static constexpr uint32_t kForwardsAccept = 0x2;
    static constexpr uint32_t kForwardsBack = 0x4;
    static constexpr uint32_t kOwnFrame = 0x8;
    // A clipped view of exactly the group size, scrolled by the scroll offset.
    static constexpr uint32_t kExactSize = 0x10;
    static constexpr uint32_t kNoRowStretch = 0x20;
    static constexpr uint32_t kStretchDue = 0x10000000u;
    static constexpr uint32_t kNoChildTick = 0x40000000u;
    static constexpr uint32_t kNoChildFocusedTick = 0x80000000u;
    // Cells address 16-bit rows and columns, and a dialog holds at most
    // 65535 widgets: no grid holds more cells.
    static constexpr int64_t kMaxCells = 65535;
    // Groups stored inside groups deeper than this fail the read.
    static constexpr int32_t kMaxDepth = 64;

    uint32_t groupFlags = kInitialGroupFlags;
    int16_t scroll[2] = {};       // quarter units
    cArray<gcUIWidget*> cells;    // ring heads, row-major; null for an empty cell
    cArray<float> rowHeights;     // its count is the row count
    cArray<float> columnWidths;   // its count is the column count
    cArray<cObjectHandle> frameSprites;
    float groupSize[2] = {};

    explicit gcUIWidgetGroup(cBase* owner = nullptr) : gcUIWidget(owner) {}
    // Every child destroyed, without removal from the dialog.
    ~gcUIWidgetGroup() override;

    BRZ_DECLARE_CLASS(gcUIWidgetGroup);
    void Write(cObjectStream& stream) const override;                         // 4
    // Versions 8 and 9. A negative grid, one of more than 65535 cells or of
    // more cells than the chunk holds, or groups nested too deep fail it;
    // widgets without a key, or of a key already used, are dropped.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                            // 11
    void CopyFrom(const cBase* other) override;                               // 12

    void SetDialog(gcUIDialog* owner) override;                               // 14
    const cArray<cObjectHandle>* GetFrameSprites() const override;            // 15
    bool IsEffectRunning() const override;                                    // 16
    void Update(int32_t ticks, const struct gcEventParams& params) override;  // 20
    void Tick(int32_t ticks, const struct gcEventParams& params) override;    // 21
    float Accept(const struct gcEventParams& params) override;                // 22
    float Back(const struct gcEventParams& params) override;                  // 23
    // Every child, then the group.
    void SetFocus(bool focus, bool notify) override;                          // 25
    // Its own bit without notifying, then (when it changed) every child's,
    // then one notification for the group.
    bool UpdateEffectiveEnabled(bool notify) override;                        // 26
    bool UpdateEffectiveVisible(bool notify) override;                        // 27
    void AdjustLayout(float size[2], float contentSize[2], uint32_t layoutFlags) override;  // 29
    void Draw(eCamera* camera, const cTransform& parentTransform, const eScreenRectF* parent,
              const eScreenRectF& clip, float opacity, float scale, float angle,
              uint32_t layoutFlags) override;                                 // 31
    bool IsIdle(bool everyFrame, bool includeSelf) override;                  // 32
    // Its own cache, then group bit 31 (30) from whether every child is idle.
    bool RefreshFocusedTickHandler() override;                                // 18
    bool RefreshTickHandler() override;                                       // 19

    int32_t GetRowCount() const { return rowHeights.GetCount(); }
    int32_t GetColumnCount() const { return columnWidths.GetCount(); }
    int32_t GetCellCount() const { return cells.GetCount(); }
    bool HasWidgets() const;
    static uint32_t PackCell(int32_t row, int32_t column) {
        return static_cast<uint32_t>(row & 0xFFFF) | static_cast<uint32_t>(column & 0xFFFF) << 16;
    }
    // The cell's index, or -1 outside the grid.
    int32_t CellIndex(uint32_t cell) const;
    uint32_t ClampCell(uint32_t cell) const;
    // The cell whose ring holds the widget; kNoCell.
    uint32_t FindCellOf(const gcUIWidget* widget) const;
    // The same for the dialog's widget of the key.
    uint32_t FindCellOfKey(uint32_t key) const;
    // (scroll x, scroll y) in units.
    void GetScrollOffset(float out[2]) const {
        out[0] = static_cast<float>(scroll[0]) * 0.25f;
        out[1] = static_cast<float>(scroll[1]) * 0.25f;
    }
    // The dialog's widget of key into the cell, after the widget of
    // afterKey (at the ring's end without one); nothing for an unknown key.
    void MoveWidgetToCell(uint32_t cell, uint32_t key, uint32_t afterKey);

    // The widget leaves the cell's ring (its successor heads it when it was
    // the head) and the group.
    void RemoveFromCell(uint32_t cell, gcUIWidget* widget);
    // Detached from where it was, then linked after after (at the ring's end
    // without one) into the cell; nothing outside the grid.
    void InsertIntoCell(int32_t index, gcUIWidget* widget, gcUIWidget* after);
    // Each widget of the cell's ring unlinked, then removed from the dialog
    // as the dialog removes a widget, or only destroyed.
    void ClearCell(uint32_t cell, bool removeFromDialog);
    void ClearCells(bool removeFromDialog);
    // The grid becomes rows x columns unless it already has that many cells;
    // the cells inside both keep their widgets, the others' are removed.
    [[nodiscard]] bool ResizeGrid(int32_t rows, int32_t columns);
    // Rows and columns as high and wide as their tallest and widest widgets.
    void MeasureCells(uint32_t layoutFlags);
    // Rows (unless bit 5) and columns (unless bit 0) lower than their share
    // of the rectangle grow to the share of what the others leave.
    void Stretch(const eScreenRectF& rect, uint32_t layoutFlags);
    // Steps the running effects of the children (lists run them here).
    void StepChildEffects(int32_t ticks);
    // The widget part, the grid, the group's fields and clones of the other's
    // widgets, which keep their keys.
    void CopyGroupFrom(const gcUIWidgetGroup& other);
    // Takes over the other's grid and its widgets (a read root's).
    void TakeCellsFrom(gcUIWidgetGroup& other);
    // Group flags, frame sprites, scroll offset and group size.
    void CopyGroupFields(const gcUIWidgetGroup& other);

    // Calls visit on every child: rows in order, columns in order, each ring
    // from its head. The next widget is taken before each call.
    template <typename Visit>
    void ForEachChild(Visit&& visit) const {
        for (int32_t i = 0, n = cells.GetCount(); i < n; ++i) ForEachInRing(cells[i], visit);
    }
    template <typename Visit>
    static void ForEachInRing(gcUIWidget* head, Visit&& visit) {
        if (head == nullptr) return;
        gcUIWidget* widget = head;
        do {
            gcUIWidget* following = widget->next;
            visit(widget);
            widget = following;
        } while (widget != nullptr && widget != head);
    }

protected:
    // Empty cells of exactly rows x columns, the widgets removed.
    bool Reshape(int32_t rows, int32_t columns);
    bool ReadGroup(class cChunkReader& chunk, cObjectStream& stream, cMemPool* pool);
    void WriteGroup(class cChunkWriter& chunk, cObjectStream& stream) const;
    // One cell's ring as stored; false on damage.
    bool ReadCell(class cChunkReader& chunk, cMemPool* pool, int32_t index);
    // The rows from the last to the first, from the content position up; a
    // cell is drawn when it overlaps the area and the clip, unless forced or
    // in a world-space interface. childClip goes to the widgets.
    void DrawCells(eCamera* camera, const cTransform& parentTransform, const eScreenRectF& area,
                   const eScreenRectF& clip, const eScreenRectF& childClip, const float contentPosition[2],
                   float opacity, float scale, float angle, uint32_t layoutFlags);
};
