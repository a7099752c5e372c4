#pragma once
// Two operands combined by an operation code: logic with short-circuit,
// comparisons, arithmetic, minimum and maximum, power, remainder and the
// angle between two headings.
#include "game/script/gcValue.h"

class gcValBinaryOp final : public gcValue {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kOperandCount = 2;
    // The operation codes, as stored.
    enum Operation : int32_t {
        kAnd, kOr, kLess, kLessOrEqual, kEqual, kGreaterOrEqual, kGreater, kNotEqual,
        kAdd, kSubtract, kMultiply, kDivide, kMinimum, kMaximum, kPower, kRemainder, kAngleDifference,
    };

    int32_t operation = 0;
    cObjectArray operands{this};

    explicit gcValBinaryOp(cBase* owner = nullptr);

    BRZ_DECLARE_CLASS(gcValBinaryOp);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    uint32_t GetChildCount() const override { return kOperandCount; }          // 14
    void SetChild(uint32_t index, gcExpression* child) override;               // 16
    gcExpression* GetChild(uint32_t index) const override;                     // 17
    uint32_t GetTextFlags() const override;                                    // 22
    void ToScriptText(std::string& text) const override;                       // 24
};

// std::fmod(a, b), to the bit, without the library call when |a / b| < 2^20.
// A quotient of two floats that is not whole lies at least 2^-24 from every
// whole number, far beyond the rounding of the double division below 2^20, so
// the truncated quotient is the true one; the product and the difference then
// fit a double's 53 bits and are exact. Larger quotients, NaNs and infinite a
// go to std::fmod.
float FloatRemainder(float a, float b);
