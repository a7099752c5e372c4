#pragma once
// A loop with a hard bound: the body runs while the condition is non-zero, at
// most 10000 times per evaluation, with the iterator hidden inside it. A break
// ends the loop; a return ends it and the event.
#include "game/script/gcAction.h"
#include "game/script/gcStatementList.h"

class gcDoWhile final : public gcAction {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kMaxPasses = 10000;

    gcOperand condition{this};
    gcStatementList body{this};

    explicit gcDoWhile(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoWhile);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    uint32_t GetChildCount() const override { return 1; }                      // 14
    uint32_t GetStatementListCount() const override { return 1; }              // 15
    void SetChild(uint32_t index, gcExpression* child) override;               // 16
    gcExpression* GetChild(uint32_t index) const override;                     // 17
    gcStatementList* GetStatementList(uint32_t index) const override;          // 18
    void SetStatementList(uint32_t index, gcAction* head) override;            // 19
    void ToScriptText(std::string& text) const override;                       // 24
};
