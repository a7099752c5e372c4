#pragma once
// Three operands combined by an operation code: clamps, interpolation (plain,
// inverse, of angles, smooth), range tests and a choice that evaluates only
// the chosen operand.
#include "game/script/gcValue.h"

class gcValTrinaryOp final : public gcValue {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kOperandCount = 3;
    static constexpr uint32_t kExcludeLow = 0x1;   // range test: above, not at, the low bound
    static constexpr uint32_t kExcludeHigh = 0x2;  // range test: below, not at, the high bound

    uint32_t rangeFlags = 0;
    int32_t operation = 0;
    cObjectArray operands{this};

    explicit gcValTrinaryOp(cBase* owner = nullptr);

    BRZ_DECLARE_CLASS(gcValTrinaryOp);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    uint32_t GetChildCount() const override { return kOperandCount; }          // 14
    void SetChild(uint32_t index, gcExpression* child) override;               // 16
    gcExpression* GetChild(uint32_t index) const override;                     // 17
    uint32_t GetTextFlags() const override;                                    // 22
    const char* GetSeparator(uint32_t index) const override;                   // 23
    void ToScriptText(std::string& text) const override;                       // 24
};
