#pragma once
// The interface's list sources over the current settings' slot records: the
// profile slots and the save slots. Item n is slot n - 1; item 0 names none.
// Activating joins the settings' ring of that list and reports every slot
// found so far as added. Main thread only.
#include "cCore/cListSubscriber.h"

#include <cstdint>

class gcGameSettings;

class gcSlotSubscriber : public cListSubscriber {
public:
    enum class List { Profiles, Saves };

    gcSlotSubscriber(cBase* owner, List list) : cListSubscriber(owner), list(list) {}
    // Leaves the ring, so the settings never name a destroyed subscriber.
    ~gcSlotSubscriber() override;
    void CopyFrom(const cBase* other) override;         // 12
    void Activate() override;                           // 14
    void Deactivate() override;                         // 15
    int32_t GetItemPosition(uint32_t item) override;    // 16: item - 1; -1 for item 0
    uint32_t GetItemAt(int32_t position) override;      // 17: position + 1 inside the records, else 0

private:
    cListSubscriber** Ring(gcGameSettings& settings) const;
    int32_t RecordCount() const;

    List list;
    gcGameSettings* joined = nullptr;  // the settings whose ring holds this one
};

class gcProfileSubscriber final : public gcSlotSubscriber {
public:
    explicit gcProfileSubscriber(cBase* owner = nullptr) : gcSlotSubscriber(owner, List::Profiles) {}
    BRZ_DECLARE_CLASS(gcProfileSubscriber);
};

class gcSaveGameSubscriber final : public gcSlotSubscriber {
public:
    explicit gcSaveGameSubscriber(cBase* owner = nullptr) : gcSlotSubscriber(owner, List::Saves) {}
    BRZ_DECLARE_CLASS(gcSaveGameSubscriber);
};
