#pragma once
// "<source>.???…": the state of one input controller's control, or of all
// controllers together, chosen by the default controller, a target entity's
// player, a controller or player number, or the current dialog.
#include "game/data/gcDesiredEntity.h"
#include "game/script/gcValue.h"

#include <cstdint>
#include <string>

class gcValControllerState final : public gcValue {
public:
    static constexpr uint32_t kVersion = 3;
    static constexpr uint32_t kOldestVersion = 2;
    enum Source : int32_t { kDefault = 0, kTarget = 1, kNumber = 2, kAll = 3, kPlayer = 4, kDialog = 5 };

    int32_t source = kTarget;
    int32_t query = 0;
    int32_t control = 14;
    gcDesiredEntity target{this};
    gcOperand number{this};  // the controller (source 2) or the player (source 4)

    explicit gcValControllerState(cBase* owner = nullptr) : gcValue(owner) {}

    BRZ_DECLARE_CLASS(gcValControllerState);
    void Write(cObjectStream& stream) const override;                          // 4
    // Versions 2 and 3; version 2 has neither source nor number.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24

    // The device the source names; -1 for all.
    int32_t ResolveDevice();
};
