#pragma once
// Values compute a float (their record carries flag 0x80); assignable values
// also take one. Each writes its class chunk around the value part (and the
// assignable part).
#include "game/script/gcExpression.h"

class gcValue : public gcExpression {
public:
    explicit gcValue(cBase* owner = nullptr) : gcExpression(owner) {}

    BRZ_DECLARE_CLASS(gcValue);
    // A chunk of version 1 around the expression part.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5

protected:
    gcValue(cBase* owner, gcEvaluationKind kind) : gcExpression(owner, kind) {}
};

class gcLValue : public gcValue {
public:
    explicit gcLValue(cBase* owner = nullptr) : gcValue(owner) {}

    BRZ_DECLARE_CLASS(gcLValue);
    // A chunk of version 1 around the value part.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    virtual void Assign(float value) = 0;                                      // 27

protected:
    gcLValue(cBase* owner, gcEvaluationKind kind) : gcValue(owner, kind) {}
};
