#pragma once
// "Input.???( … )": gamepad calibration and binding learning on a controller
// chosen by the default, a target entity's player, a number or a player
// number; the pads' pointer cursors; and the two global input switches.
// Always answers 0.0.
#include "game/data/gcDesiredEntity.h"
#include "game/data/gcDesiredObjectKinds.h"
#include "game/script/gcAction.h"

#include <cstdint>
#include <string>

class gcDoInputOp final : public gcAction {
public:
    static constexpr uint32_t kVersion = 5;
    static constexpr uint32_t kOldestVersion = 2;
    enum Source : int32_t { kDefault = 0, kTarget = 1, kNumber = 2, kPlayer = 3 };
    enum Op : int32_t {
        kCalibrate = 0,
        kLearnAxis = 1,
        kLearnButton = 2,
        kClearButton = 3,
        kResetBindings = 4,
        kShowCursor = 9,
        kOldShowCursor = 11,
        kSetCursorSprite = 12,
        kOldSetCursorSprite = 13,
        kEnableCursors = 14,
        kEnableInput = 15,
    };

    gcDesiredEntity target{this};   // the entity whose controller source 1 uses
    int32_t source = kTarget;
    int32_t op = kCalibrate;
    int32_t a = 0, b = 0, c = 0;    // LearnAxis: stick, component, end
    int32_t control = 14;           // LearnButton, ClearButton
    gcOperand number{this};         // the controller or player of sources 2 and 3
    gcOperand first{this};          // B
    gcOperand second{this};         // C
    gcDesiredSprite cursorSprite{this};

    explicit gcDoInputOp(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoInputOp);
    void Write(cObjectStream& stream) const override;                          // 4
    // Versions 2 to 5; older ones convert the cursor operations 11 and 13.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24

    // The controller the source names.
    int32_t ResolveDevice();
};
