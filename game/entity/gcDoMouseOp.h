#pragma once
// "Mouse.???( … )": the mouse's selection rectangle (begun, moved and ended
// at the cursor, drawn with a material or a sprite) and the mouse cursor's
// sprite. Always answers 0.0.
#include "cCore/cObjectHandle.h"
#include "game/data/gcDesiredObjectKinds.h"
#include "game/script/gcAction.h"

#include <cstdint>
#include <string>

class gcDoMouseOp final : public gcAction {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr uint32_t kOldestVersion = 1;
    enum Op : int32_t {
        kBeginSelection = 0,
        kUpdateSelection = 1,
        kEndSelection = 2,
        kSetCursorSprite = 3,
        kResetCursorSprite = 4,
    };

    int32_t op = kBeginSelection;
    uint32_t drawValue = 0xFFFFFFFFu;  // the rectangle's colour
    cObjectHandle material;            // the rectangle's material (or sprite)
    gcDesiredSprite cursorSprite{this};

    explicit gcDoMouseOp(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoMouseOp);
    void Write(cObjectStream& stream) const override;                          // 4
    // Versions 1 and 2; version 1 has no cursor sprite.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};
