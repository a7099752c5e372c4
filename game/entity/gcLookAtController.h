#pragma once
// A partial controller that turns one look slot of the entity's model toward
// a target: a point of another entity's model, a point object of the world,
// a point far ahead of one of its own model points, or explicit angles.
// Main thread only.
#include "game/entity/gcEntityController.h"

#include <cstdint>

class eDynamicModel;

class gcLookAtControllerTemplate final : public gcPartialEntityControllerTemplate {
public:
    static constexpr uint32_t kVersion = 1;

    int8_t slotIndex = -1;  // the model's look slot

    explicit gcLookAtControllerTemplate(cBase* owner = nullptr) : gcPartialEntityControllerTemplate(owner) {}

    BRZ_DECLARE_CLASS(gcLookAtControllerTemplate);
    // The partial template's chunk, then the slot byte.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    cType* GetControllerType() const override;                                 // 13
};

class gcLookAtController final : public gcPartialEntityController {
public:
    enum Mode : uint16_t { kAngles = 0, kEntityPoint = 1, kWorldPoint = 2, kAhead = 3 };
    static constexpr float kAheadDistance = 1000000.0f;

    cObjectHandle pointTarget;   // mode 2: an ePoint
    cObjectHandle entityTarget;  // mode 1: a gcEntity
    uint16_t mode = kAngles;
    int16_t pointIndex = -1;
    gcSyncRecord lookRecord;

    explicit gcLookAtController(cBase* owner = nullptr) : gcPartialEntityController(owner) {}

    BRZ_DECLARE_CLASS(gcLookAtController);
    // Two nested empty chunks of version 1.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    // The machine, then the slot aimed by mode.
    void Update(int32_t ticks) override;                                       // 13
    // The partial block, then, when the model has the slot, the mode and its
    // target or angles; received angles snap in the full walks.
    int32_t SyncState(gcSyncContext& context) override;                        // 15
    void OnActivated() override;                                               // 16: slot on
    void OnDeactivated() override;                                             // 17: slot off

    // Mode 1 at the named point of the target's model (-1 when the target
    // does not resolve to an entity).
    void SetTarget(const cObjectHandle& target, const char* pointName);
    // Mode 2 at a point object.
    void SetPointTarget(const cObjectHandle& point);
    // Mode 3 along the named point of the own model.
    void SetAheadOf(const char* pointName);
    // The model template names the slot and its entry is present.
    bool HasSlot() const;
    // Mode 0, both targets none; the slot gets the angles (snapped at once).
    void SetAngles(float yaw, float pitch, bool snap);
    // Mode 0 with one angle (0 yaw, 1 pitch) set, keeping the other.
    void SetLookAngle(int32_t which, float value);

private:
    int32_t SlotIndex() const;
    // The model whose slot is driven, when it has the slot.
    eDynamicModel* SlotModel() const;
};
