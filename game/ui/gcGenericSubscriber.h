#pragma once
// The list source of plain numbers: one float per list entry, which scripts
// may fill (a widget list shows them through its cells). Without values the
// items are the 1-based positions as floats. Main thread only.
#include "cCore/cArray.h"
#include "cCore/cListSubscriber.h"

#include <cstdint>

class gcGenericSubscriber final : public cListSubscriber {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr int32_t kMaxValues = 65535;

    cArray<float> values;

    explicit gcGenericSubscriber(cBase* owner = nullptr) : cListSubscriber(owner) {}

    BRZ_DECLARE_CLASS(gcGenericSubscriber);
    // Version 2: the list part and the number of values (not the values).
    void Write(cObjectStream& stream) const override;                        // 4
    // A negative number, or one above 65535, fails the chunk; otherwise the
    // array takes that many entries, new ones 0.0.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override; // 5
    void CopyFrom(const cBase* other) override;                              // 12
    bool ReservedSlot13() override { return true; }                          // 13
    // Without values the item's float less one; with values the first of
    // the counted values equal to it, else -1.
    int32_t GetItemPosition(uint32_t item) override;                         // 16
    // Without values position + 1 as a float; the value's bits, 0 outside.
    uint32_t GetItemAt(int32_t position) override;                           // 17
    // With a full value array nothing; else counted, and stored as a value.
    void OnItemAdded(uint32_t item) override;                                // 18
    // Counted down (never below 0); the values after the item move down.
    void OnItemRemoved(uint32_t item) override;                              // 19

    bool HasValues() const { return values.GetCount() > 0; }
};
