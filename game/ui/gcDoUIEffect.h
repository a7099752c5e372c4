#pragma once
// The effect statement: starts an effect on a widget, or moves the widget
// along its cell's ring (one place, or as far as it goes).
#include "game/data/gcDesiredUIWidget.h"
#include "game/script/gcAction.h"

#include <cstdint>
#include <string>

class gcDoUIEffect final : public gcAction {
public:
    static constexpr uint32_t kVersion = 3;
    static constexpr uint32_t kOldestVersion = 2;
    enum Mode : int32_t {
        kStartEffect = 0,
        kAwayFromHead = 1,
        kTowardsHead = 2,
        kToEnd = 3,
        kToHead = 4,
    };

    gcDesiredUIWidget widget{this};  // held inline: only its selector is stored
    int32_t effect = 0;              // the effect mode StartEffect takes
    int32_t mode = kStartEffect;

    explicit gcDoUIEffect(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoUIEffect);
    // Version 3; 2 has no mode (mode 0).
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0 when the widget does not resolve, else 1.0.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};
