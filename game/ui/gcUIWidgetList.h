#pragma once
// A group whose cells show a window of a list source's items: every frame
// each cell's widgets get their item index in their tick, one selected cell
// holds the focus, and keys, pointers and the wheel move the selection.
// Main thread only.
#include "cCore/cOwnedPtr.h"
#include "game/ui/gcUIWidgetGroup.h"

#include <cstdint>

class cListSubscriber;

class gcUIWidgetList final : public gcUIWidgetGroup {
public:
    static constexpr uint32_t kVersion = 3;
    // List flag bits.
    static constexpr uint32_t kOwnKeys = 0x1;
    static constexpr uint32_t kRowMajor = 0x2;
    static constexpr uint32_t kWraps = 0x4;
    static constexpr uint32_t kNoPagingKeys = 0x8;
    static constexpr uint32_t kNoWheel = 0x10;
    static constexpr uint32_t kSelectOnPress = 0x20;
    static constexpr uint32_t kSkipNavigation = 0x40000000u;
    static constexpr uint32_t kAllCellsFilled = 0x80000000u;
    // Page Up and Page Down move the selection by this many items.
    static constexpr int32_t kPageStep = 6;

    cOwnedPtr source{this};
    uint32_t selectedItem = 0;
    int16_t selectedRow = -1;
    int16_t selectedColumn = -1;
    uint32_t listFlags = 0;

    explicit gcUIWidgetList(cBase* owner = nullptr) : gcUIWidgetGroup(owner) {}
    // The source deactivated, then destroyed with the group.
    ~gcUIWidgetList() override;

    BRZ_DECLARE_CLASS(gcUIWidgetList);
    void Write(cObjectStream& stream) const override;                         // 4
    // Version 3 only; a source of another class is skipped.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                            // 11
    void CopyFrom(const cBase* other) override;                               // 12
    void StartEffect(uint8_t) override {}                                     // 17
    void Update(int32_t ticks, const struct gcEventParams& params) override;  // 20
    void Tick(int32_t ticks, const struct gcEventParams& params) override;    // 21
    float Accept(const struct gcEventParams& params) override;                // 22
    float Back(const struct gcEventParams& params) override;                  // 23
    void SetFocus(bool focus, bool notify) override;                          // 25
    // The source activated or deactivated for the coming visibility, the
    // cells' focus cleared; shown again, the remembered item re-selected.
    bool UpdateEffectiveVisible(bool notify) override;                        // 27
    bool IsIdle(bool everyFrame, bool includeSelf) override;                  // 32

    cListSubscriber* GetSource() const;
    // Each cell's widgets, in fill order from the first visible item, tick
    // with their item index as Param1 (-1 past the items). Only with a
    // source and every cell filled.
    void BindItems();
    // Selects index in the source (wrapping with flag 2) and the cell that
    // shows it; message 29 when the selected item changed.
    bool Select(int32_t index);
    void SetSelectedCell(uint32_t cell);
    // Every widget of the selected cell; unfocusing also forgets the cell.
    void FocusSelectedCell(bool focus);
    // The item index the cell shows; -1 without a source or outside the grid.
    int32_t GetItemIndexOfCell(uint32_t cell) const;
    bool AllCellsFilled() const;
    // The pointer (-1 the mouse, 0 to 3 the cursors): selection by the
    // widget under it on movement (or, with flag 5, on a press), then the
    // mouse wheel.
    void HandlePointer(int32_t pointer);
    // Moves the selection by a navigation direction of the dialog: by one
    // item along the fill order, by a row or column across it. At the edge
    // the fill order leaves by (row-major: the first row going up, the last
    // going down; column-major: the first column going left, the last going
    // right) the dialog's focus moves on instead and the result is false.
    bool Navigate(int32_t direction);

private:
    uint32_t SelectedCell() const { return PackCell(selectedRow, selectedColumn); }
    bool HasSelectedCell() const { return selectedRow >= 0 && selectedColumn >= 0; }
    // Page Up, Page Down, Home and End while focused.
    void HandlePagingKeys();
    // The selected cell's widgets get Accept (Back) with the selected index.
    void OfferSelectedCell(bool accept);
};
