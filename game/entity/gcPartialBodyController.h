#pragma once
// A partial controller that plays animation configurations (and attacks) in
// one partial slot of the entity's model, on top of what the main
// controller plays. Main thread only.
#include "game/entity/gcEntityController.h"

#include <cstdint>

class gcEntityAttack;
struct ePartialSlot;

class gcPartialBodyControllerTemplate final : public gcPartialEntityControllerTemplate {
public:
    static constexpr uint32_t kVersion = 3;

    cObjectArray animationSets{this};  // gcEntityAnimationConfigSet
    int16_t slotIndex = 0;             // the model's partial slot
    cObjectArray attackSets{this};     // gcEntityAttackSet

    explicit gcPartialBodyControllerTemplate(cBase* owner = nullptr) : gcPartialEntityControllerTemplate(owner) {}

    BRZ_DECLARE_CLASS(gcPartialBodyControllerTemplate);
    // The partial template's chunk, the animation sets, the slot (16 bits), the attack sets.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void Initialise(cMemPool* pool, uint32_t flag) override;                   // 6
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    cType* GetControllerType() const override;                                 // 13

    // The element at the entry's index in the set of its enumeration, when
    // the enumeration holds the entry; null otherwise.
    gcEntityAnimationConfig* FindAnimationConfig(const cEntryRef& entry) const;
    gcEntityAttack* FindAttack(const cEntryRef& entry) const;
};

class gcPartialBodyController final : public gcPartialEntityController {
public:
    gcEntityAnimationConfig* currentConfig = nullptr;
    gcEntityAnimationConfig* pendingConfig = nullptr;
    void* attackState = nullptr;  // owned; while the template lists attack sets
    uint32_t animationStartCount = 0;
    float weight = 1.0f;  // given to the slot every update
    gcSyncRecord bodyRecord;

    explicit gcPartialBodyController(cBase* owner = nullptr) : gcPartialEntityController(owner) {}
    ~gcPartialBodyController() override;                                       // 9

    BRZ_DECLARE_CLASS(gcPartialBodyController);
    // Two nested empty chunks of version 1.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // The partial set-up, then an attack state only while the template lists attack sets.
    void Initialise(cMemPool* pool, uint32_t flag) override;                   // 6
    void ClearReferences(cMemPool* pool, uint32_t mask) override;              // 10
    // The partial fields and its own; never the attack state.
    void CopyFrom(const cBase* other) override;                                // 12
    // The machine, the configuration step in the slot, the hit points, the weight.
    void Update(int32_t ticks) override;                                       // 13
    // The hit test at the slot's time.
    void PostUpdate(int32_t ticks) override;                                   // 14
    // The partial block, then its own: the attack state, the current
    // configuration with its start count, the slot's time and the weight,
    // with force the pending one.
    int32_t SyncState(gcSyncContext& context) override;                        // 15
    // The slot off, "OnStopped" of the current configuration, both configurations dropped.
    void OnDeactivated() override;                                             // 17

    // Pending unless already; a non-looping new one counts a start. The
    // ticks left (-600 looping, 0 for none).
    int32_t PlayAnimationConfig(gcEntityAnimationConfig* config, bool resetAttack);

private:
    const gcPartialBodyControllerTemplate* BodyTemplate() const;
    // The slot the template names when the model template has it, else -1.
    int32_t SlotIndex() const;
    void WriteBodyBlock(gcSyncContext& context);
    void ReadBodyBlock(gcSyncContext& context);
};
