#pragma once
// One operand combined by an operation code: logic, rounding, roots,
// trigonometry in degrees, angle wrapping and clock parts of a time in seconds.
#include "game/script/gcValue.h"

class gcValUnaryOp final : public gcValue {
public:
    static constexpr uint32_t kVersion = 1;

    int32_t operation = 0;
    gcOperand operand{this};

    explicit gcValUnaryOp(cBase* owner = nullptr) : gcValue(owner) {}

    BRZ_DECLARE_CLASS(gcValUnaryOp);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    uint32_t GetChildCount() const override { return 1; }                      // 14
    void SetChild(uint32_t index, gcExpression* child) override;               // 16
    gcExpression* GetChild(uint32_t index) const override;                     // 17
    uint32_t GetTextFlags() const override;                                    // 22
    void ToScriptText(std::string& text) const override;                       // 24

    // The operation's result for x; 0.0 for unknown codes.
    static float Apply(int32_t operation, float x);
};
