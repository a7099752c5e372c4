/*
 * Holds one float and returns it unchanged on each evaluation, without consulting a frame or an
 * operand.
 */
#pragma once
// A literal number.
#include "game/script/gcValue.h"

class gcValNumber final : public gcValue {
public:
    static constexpr uint32_t kVersion = 1;

    float value = 0.0f;

    // The kNumber kind is passed to the base at construction, before a value is read or copied in.
    explicit gcValNumber(cBase* owner = nullptr) : gcValue(owner, gcEvaluationKind::kNumber) {}

    BRZ_DECLARE_CLASS(gcValNumber);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override { return value; }                                // 13
    void ToScriptText(std::string& text) const override;                       // 24
};
