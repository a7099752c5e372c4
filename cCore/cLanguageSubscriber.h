#pragma once
// The subscriber of the list of languages the product offers. Its items are
// language indices plus 1 as single-precision values, carried as the float's
// bits in the item word (English is 1.0f). Active subscribers form one global
// ring.
#include "cCore/cListSubscriber.h"

#include <cstdint>

class cLanguageSubscriber : public cListSubscriber {
public:
    static constexpr uint32_t kVersion = 1;

    explicit cLanguageSubscriber(cBase* owner = nullptr) : cListSubscriber(owner) {}

    BRZ_DECLARE_CLASS(cLanguageSubscriber);
    // A chunk of version 1 around the list subscriber's chunk.
    void Write(cObjectStream& stream) const override;                        // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override; // 5
    // Leaves the ring, so the ring never names a destroyed subscriber.
    ~cLanguageSubscriber() override;                                         // 9
    // Takes the other's state (active flag, selection, first visible row,
    // count, visible rows), not its place in the ring.
    void CopyFrom(const cBase* other) override;                              // 12
    // Joins the ring and adds each offered language in index order.
    void Activate() override;                                                // 14
    void Deactivate() override;                                              // 15
    // How many offered languages lie below the item's language, when that one
    // is offered; else -1 (also without a configuration).
    int32_t GetItemPosition(uint32_t item) override;                         // 16
    // The item of the offered language at that position; 0 when none.
    uint32_t GetItemAt(int32_t position) override;                           // 17
};

// The item word of a language index and back (-1 for an item that names none).
uint32_t LanguageItem(uint32_t languageIndex);
int32_t LanguageOfItem(uint32_t item);

// The ring of active language subscribers.
cListSubscriber** GetLanguageSubscriberRing();
