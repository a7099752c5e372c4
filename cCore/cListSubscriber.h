#pragma once
// The cursor of one view onto a list of items kept elsewhere: the item count,
// the selection and the first visible row, kept right as items come and go.
// A list keeps a ring of its subscribers (a pointer to the head of a circular
// ring) and notifies each of every change. Items are 32-bit values; a
// concrete subscriber turns an item into its position and back. A list
// should notify a removal before it drops the item, so that the item's
// position can still be found. Main thread only.
#include "cCore/cBase.h"

#include <cstdint>

class cListSubscriber : public cBase {
public:
    static constexpr uint32_t kVersion = 1;

    cListSubscriber* ringPrev = nullptr;  // null when not in a ring
    cListSubscriber* ringNext = nullptr;
    uint8_t active = 0;
    int32_t selection = -1;               // -1: none
    int32_t firstVisible = -1;            // -1: none
    int32_t count = 0;
    int32_t visibleRows = 0;

    explicit cListSubscriber(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(cListSubscriber);
    // An empty chunk of version 1.
    void Write(cObjectStream& stream) const override;                        // 4
    // Version 1 only; others are skipped and give false.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override; // 5
    // The class record's display name (empty without one), at most 19
    // characters into a name-sized buffer.
    void GetDisplayName(char* buffer) const override;                        // 7
    void CopyFrom(const cBase* other) override = 0;                          // 12
    // Whether scripts may fill the list: false here; the generic list's
    // subscriber answers true.
    virtual bool ReservedSlot13();                                           // 13
    virtual void Activate();                                                 // 14
    // When active: no selection, no first row, no items, inactive.
    virtual void Deactivate();                                               // 15
    // -1 when the item is not in the list.
    virtual int32_t GetItemPosition(uint32_t item) = 0;                      // 16
    virtual uint32_t GetItemAt(int32_t position) = 0;                        // 17
    virtual void OnItemAdded(uint32_t item);                                 // 18
    // An item that is no longer listed (position -1) moves neither the first
    // visible row nor the selection.
    virtual void OnItemRemoved(uint32_t item);                               // 19
    virtual void OnListCleared();                                            // 20

    void SetVisibleRows(int32_t rows) { visibleRows = rows; }
    // Clamps index into the list and scrolls so that the selection is visible.
    void Select(int32_t index);

    // Joins the ring at its end, just before the head; nothing when already in a ring.
    void JoinRing(cListSubscriber** ring);
    // Leaves the ring: the neighbours are joined, the head moves on when this
    // was the head, and the ring empties when this was its only member.
    void LeaveRing(cListSubscriber** ring);
    bool IsInRing() const { return ringNext != nullptr; }
};

// Call slot 18, 19 or 20 on every subscriber of the ring from the head on.
// The next subscriber is taken before each call, so a subscriber may leave
// the ring while it is notified. An empty ring does nothing.
void NotifyItemAdded(cListSubscriber** ring, uint32_t item);
void NotifyItemRemoved(cListSubscriber** ring, uint32_t item);
void NotifyListCleared(cListSubscriber** ring);
