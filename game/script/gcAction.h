#pragma once
// A statement: an expression that acts when evaluated and is linked into a
// statement list through its next word. Bit 0 of that word marks a disabled
// statement, which lists skip but still store, copy and render as a comment;
// bit 1 is carried with it and never set.
#include "game/script/gcExpression.h"

class gcAction : public gcExpression {
public:
    static constexpr uintptr_t kDisabledBit = 0x1;
    static constexpr uintptr_t kFlagBits = 0x3;
    static constexpr uint32_t kBaseVersion = 3;
    static constexpr uint32_t kTextColourDisabled = 0xFF808080u;

    uintptr_t nextWord = 0;  // next statement, flags in bits 0 and 1

    explicit gcAction(cBase* owner = nullptr) : gcExpression(owner) {}

    BRZ_DECLARE_CLASS(gcAction);
    // The statement base: a chunk of version 3 around the expression part and
    // the disabled byte.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    gcAction* GetNext() const override {                                       // 20
        return reinterpret_cast<gcAction*>(nextWord & ~kFlagBits);
    }
    void SetNext(gcAction* next) override {                                    // 21
        nextWord = reinterpret_cast<uintptr_t>(next) | (nextWord & kFlagBits);
    }
    uint32_t GetTextFlags() const override;                                    // 22
    void AppendText(std::string& text) const override;                         // 25
    uint32_t* GetTextColour(uint32_t* colour) const override;                  // 26

    bool IsDisabled() const { return (nextWord & kDisabledBit) != 0; }
    void SetDisabled(bool disabled) { nextWord = disabled ? nextWord | kDisabledBit : nextWord & ~kDisabledBit; }

protected:
    gcAction(cBase* owner, gcEvaluationKind kind) : gcExpression(owner, kind) {}

    // The flag bits of source's next word; this statement's own next stays.
    void CopyActionFlags(const gcAction& source) {
        nextWord = (nextWord & ~kFlagBits) | (source.nextWord & kFlagBits);
    }
};
