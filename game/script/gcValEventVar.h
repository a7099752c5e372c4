#pragma once
// The running event's numbers: its arguments Param1 to Param4, its scratch
// numbers Temp1 to Temp5, and the EventHandled byte of its context, read and
// assigned through the current frame. Outside a run, without the record it
// needs, or with an index outside its kind's range, it yields 0.0 and takes
// no assignment.
#include "game/script/gcValue.h"

class gcValEventVar final : public gcLValue {
public:
    static constexpr uint32_t kVersion = 1;
    enum Kind : int32_t { kParam = 0, kTemp = 1, kEventHandled = 2 };

    int32_t kind = kTemp;
    int32_t index = 0;

    explicit gcValEventVar(cBase* owner = nullptr) : gcLValue(owner) {}

    BRZ_DECLARE_CLASS(gcValEventVar);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
    void Assign(float value) override;                                         // 27

private:
    // The number this node names in the current frame, or null.
    inline float* Slot() const;
};
