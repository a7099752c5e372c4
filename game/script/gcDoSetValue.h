#pragma once
// Assignment of a number to an assignable value: plain, or combined with the
// target's current value (add, subtract, multiply, divide). The statement's
// value is the value operand's, whatever the target took.
#include "game/script/gcAction.h"

class gcLValue;

class gcDoSetValue final : public gcAction {
public:
    static constexpr uint32_t kVersion = 2;
    enum Operation : int32_t { kAssign = 0, kAdd = 1, kSubtract = 2, kMultiply = 3, kDivide = 4 };

    int32_t operation = kAssign;
    gcOperand target{this};  // an assignable value
    gcOperand value{this};

    explicit gcDoSetValue(cBase* owner = nullptr) : gcAction(owner, gcEvaluationKind::kSetValue) {}

    BRZ_DECLARE_CLASS(gcDoSetValue);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    uint32_t GetChildCount() const override { return 2; }                      // 14
    void SetChild(uint32_t index, gcExpression* child) override;               // 16
    gcExpression* GetChild(uint32_t index) const override;                     // 17
    uint32_t GetTextFlags() const override;                                    // 22
    void ToScriptText(std::string& text) const override;                       // 24

private:
    // The target as an assignable value, or null.
    gcLValue* Assignable();

    gcKindCheck assignableCheck;
};
