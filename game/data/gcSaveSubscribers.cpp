/*
 * Offers the settings' profile or save slots as the items of an interface list. Activate joins a
 * ring of the settings that are current at that time and keeps them in joined; Deactivate and the
 * destructor leave through joined, because other settings may be current by then.
 */
#include "game/data/gcSaveSubscribers.h"

#include "cCore/cTypeTable.h"
#include "game/data/gcDataServices.h"
#include "game/data/gcGameSettings.h"

BRZ_IMPLEMENT_CLASS(gcProfileSubscriber, cListSubscriber, TypeId::gcProfileSubscriber);
BRZ_IMPLEMENT_CLASS(gcSaveGameSubscriber, cListSubscriber, TypeId::gcSaveGameSubscriber);

gcSlotSubscriber::~gcSlotSubscriber() {
    if (IsInRing() && joined != nullptr) LeaveRing(Ring(*joined));
}

// Only the view state is copied. The list kind, joined and the ring membership stay, so a copy
// must be activated itself.
void gcSlotSubscriber::CopyFrom(const cBase* other) {
    const gcSlotSubscriber* source = dynamic_cast<const gcSlotSubscriber*>(other);
    if (source == nullptr || source == this) return;
    active = source->active;
    selection = source->selection;
    firstVisible = source->firstVisible;
    count = source->count;
    visibleRows = source->visibleRows;
}

cListSubscriber** gcSlotSubscriber::Ring(gcGameSettings& settings) const {
    return list == List::Profiles ? &settings.profileSlotSubscribers : &settings.saveSlotSubscribers;
}

int32_t gcSlotSubscriber::RecordCount() const {
    const gcGameSettings* settings = IsInRing() ? joined : gcFlowServices::CurrentSettings();
    if (settings == nullptr) return 0;
    return list == List::Profiles ? settings->profileSlots.GetCount() : settings->saveSlots.GetCount();
}

void gcSlotSubscriber::Activate() {
    cListSubscriber::Activate();
    gcGameSettings* settings = gcFlowServices::CurrentSettings();
    // A second Activate stops here, so no slot is reported twice.
    if (settings == nullptr || IsInRing()) return;
    joined = settings;
    JoinRing(Ring(*settings));
    const int32_t slots = list == List::Profiles ? settings->profileSlotCount : settings->saveSlots.GetCount();
    for (int32_t i = 0; i < slots; ++i) OnItemAdded(static_cast<uint32_t>(i) + 1);
}

void gcSlotSubscriber::Deactivate() {
    if (IsInRing() && joined != nullptr) LeaveRing(Ring(*joined));
    joined = nullptr;
    cListSubscriber::Deactivate();
}

int32_t gcSlotSubscriber::GetItemPosition(uint32_t item) {
    return static_cast<int32_t>(item) - 1;
}

uint32_t gcSlotSubscriber::GetItemAt(int32_t position) {
    // The position is tested against the joined settings while in a ring, else against the current
    // ones.
    return position >= 0 && position < RecordCount() ? static_cast<uint32_t>(position) + 1 : 0;
}
