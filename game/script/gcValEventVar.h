#pragma once
// The running event's numbers: its arguments Param1 to Param4, its scratch
// numbers Temp1 to Temp5, and the EventHandled byte of its context, read and
// assigned through the current frame. Outside a run, without the record it
// needs, or with an index outside its kind's range, it yields 0.0 and takes
// no assignment.
#include "game/script/gcScriptFrame.h"
#include "game/script/gcValue.h"

class gcValEventVar final : public gcLValue {
public:
    static constexpr uint32_t kVersion = 1;
    enum Kind : int32_t { kParam = 0, kTemp = 1, kEventHandled = 2 };

    int32_t kind = kTemp;
    int32_t index = 0;

    explicit gcValEventVar(cBase* owner = nullptr) : gcLValue(owner, gcEvaluationKind::kEventVar) {}

    BRZ_DECLARE_CLASS(gcValEventVar);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
    void Assign(float value) override;                                         // 27

    // The parameter or scratch number this node names in the current frame;
    // null outside a run, for EventHandled and for an index out of range.
    float* Slot() const;
};

// Inline: the interpreter reads event numbers directly (gcEvaluateNode.h).
inline float* gcValEventVar::Slot() const {
    gcEventParams* params = gcScriptFrame::GetParams();
    if (params == nullptr) {
        return nullptr;
    }
    const uint32_t i = static_cast<uint32_t>(index);  // a negative index is out of range
    switch (kind) {
        case kParam: return i < gcEventParams::kParamCount ? &params->param[i] : nullptr;
        case kTemp: return i < gcEventParams::kTempCount ? &params->temp[i] : nullptr;
        default: return nullptr;
    }
}

inline float gcValEventVar::Evaluate() {
    if (kind == kEventHandled) {
        const gcEventContext* context = gcScriptFrame::GetContext();
        return context != nullptr && context->eventHandled != 0 ? 1.0f : 0.0f;
    }
    const float* slot = Slot();
    return slot != nullptr ? *slot : 0.0f;
}
