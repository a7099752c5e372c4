#pragma once
// Triggers: a placed volume and three events, OnEnter, OnInside and OnExit,
// that the entity pass runs for the entities moving into, inside and out of
// the volume while the trigger is active. The mode chooses the movers the
// volume reports: 1, one object (2), or player-controlled entities (4).
// Main thread only.
#include "cCore/cArray.h"
#include "cCore/cEntryRef.h"
#include "cCore/cGroup.h"
#include "cCore/cObject.h"
#include "engine/world/eVolume.h"
#include "game/script/gcEvent.h"

#include <cstdint>

class eScene;

// The events of a trigger.
enum class gcTriggerEvent : int32_t { OnExit = 0, OnEnter = 1, OnInside = 2 };

class gcTrigger final : public cObject {
public:
    static constexpr uint32_t kVersion = 4;
    // Modes: the volume's query mask.
    static constexpr int32_t kModeOne = 1, kModeObject = 2, kModePlayers = 4;

    gcEvent onEnter{this, "OnEnter"};
    gcEvent onInside{this, "OnInside"};
    gcEvent onExit{this, "OnExit"};
    cArray<cEntryRef> categories;  // empty: every entity
    uint32_t spareWord = 0xFFFFFFFFu;
    bool startsActive = true;
    int32_t mode = kModePlayers;
    cObjectHandle object;          // for kModeObject
    eVolume volume{this};          // flag bit 0: active

    explicit gcTrigger(cBase* owner = nullptr) : cObject(owner) {}
    BRZ_DECLARE_CLASS(gcTrigger);
    // Version 4: the object part, starts active, the events, the volume,
    // mode, object, categories and the spare word.
    void Write(cObjectStream& stream) const override;                          // 4
    // Versions 3 (the spare word stays all ones) and 4.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12

    bool IsActive() const { return (volume.flags & eVolume::kActive) != 0; }
    // Switches the volume into or out of the current map's scene, then
    // re-tests the active entities, so those inside get OnEnter or OnExit.
    void SetActive(bool active);
    gcEvent* GetEvent(int32_t which);  // 0 exit, 1 enter, 2 inside
};

class gcTriggerGroup final : public cGroupOf<gcTrigger> {
public:
    explicit gcTriggerGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(gcTriggerGroup);
};
