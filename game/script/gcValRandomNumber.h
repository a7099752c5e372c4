#pragma once
// A random number from the program's one generator, drawn anew on every
// evaluation: within a range (mode 1) or a tolerance around a value (mode 2),
// as a float or a whole number.
#include "game/script/gcValue.h"

#include <cstdint>

// A whole number from lo to hi inclusive (hi when lo > hi), from one draw of
// RandomUnit. The width is taken in double so that no range overflows.
int64_t ScriptRandomIntInRange(int64_t lo, int64_t hi);

class gcValRandomNumber final : public gcValue {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr int32_t kModeRange = 1;
    static constexpr int32_t kModeTolerance = 2;

    int32_t mode = kModeRange;
    gcOperand first{this};
    gcOperand second{this};
    bool integer = false;

    explicit gcValRandomNumber(cBase* owner = nullptr) : gcValue(owner) {}

    BRZ_DECLARE_CLASS(gcValRandomNumber);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};
