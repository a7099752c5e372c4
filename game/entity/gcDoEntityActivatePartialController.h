#pragma once
// Switches on or off the partial controllers of an entity that an
// enumeration entry names (key 0: every one of the enumeration), telling
// their state machines. Only entities this machine controls.
#include "game/data/gcDesiredEntity.h"
#include "game/data/gcDesiredEnumerationEntry.h"
#include "game/script/gcAction.h"

#include <cstdint>
#include <string>

class gcDoEntityActivatePartialController final : public gcAction {
public:
    static constexpr uint32_t kVersion = 2;

    gcDesiredEntity entity{this};                // "<Initiator>"
    int32_t op = 0;                              // 0 activates, any other value deactivates
    gcDesiredEnumerationEntry controller{this};  // names the partial controllers

    explicit gcDoEntityActivatePartialController(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoEntityActivatePartialController);
    // Version 2: the base chunk, Entity, Op, Controller.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0 without an entity this machine controls, else 1.0.
    float Evaluate() override;                                                 // 13
    // The Entity's text, ".???PartialController( ", the entry (key 0 "<any>"), " )".
    void ToScriptText(std::string& text) const override;                       // 24
};
