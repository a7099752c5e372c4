/*
 * Declares a statement that picks between two lists of statements by the value of one expression.
 * The parts are reached through the indexed accessors that gcDoEvaluation overrides.
 */
#pragma once
// Conditional bodies: "if", shown as "else if" when it is the whole else-body
// of another. A missing condition counts as 0.0.
#include "game/script/gcAction.h"
#include "game/script/gcStatementList.h"

class gcDoEvaluation final : public gcAction {
public:
    static constexpr uint32_t kVersion = 1;

    // The three members are built with this statement, and ToScriptText looks at a nested
    // statement's owner to find the outer one.
    gcOperand condition{this};
    gcStatementList thenBody{this};
    gcStatementList elseBody{this};

    explicit gcDoEvaluation(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoEvaluation);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    // Has to agree with GetChild and SetChild, which answer to index 0 only.
    uint32_t GetChildCount() const override { return 1; }                      // 14
    // Index 0 is thenBody and index 1 elseBody, as GetStatementList maps them.
    uint32_t GetStatementListCount() const override { return 2; }              // 15
    void SetChild(uint32_t index, gcExpression* child) override;               // 16
    gcExpression* GetChild(uint32_t index) const override;                     // 17
    gcStatementList* GetStatementList(uint32_t index) const override;          // 18
    void SetStatementList(uint32_t index, gcAction* head) override;            // 19
    void ToScriptText(std::string& text) const override;                       // 24
};
