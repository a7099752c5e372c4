/*
 * Three script nodes that nest: a switch holds a list of cases, a case holds a few values and a
 * body, and a range can stand among those values. They have no pointers to each other; the switch
 * value reaches cases and ranges through a global, so both give a useful answer only while a
 * switch is running. Expressions and statement lists are reached by separate indices, each
 * starting at 0, and the counts returned here must agree with the indices the accessors accept.
 */
#pragma once
// A multi-way branch: the switch stores its value as the one current switch
// value and evaluates the statements of its case list until one answers
// non-zero (a matching case, or a break), else runs its default body. A case
// matches when one of its values equals the switch value; a range value
// answers the switch value itself when it lies within its bounds.
#include "game/script/gcAction.h"
#include "game/script/gcStatementList.h"
#include "game/script/gcValue.h"

// Knows nothing of the case class: it sees its list as plain actions and judges them by whether
// they answer non-zero.
class gcDoSwitch final : public gcAction {
public:
    static constexpr uint32_t kVersion = 1;

    gcOperand value{this};
    // Tried in list order, so of two cases that would both match, only the first one runs.
    gcStatementList cases{this};
    // Kept apart from the cases, so it runs last wherever the script shows it.
    gcStatementList defaultBody{this};

    explicit gcDoSwitch(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoSwitch);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    // Gives 1.0 when a statement of the case list ended the search, and 0.0 after the default body
    // or outside a run.
    float Evaluate() override;                                                 // 13
    uint32_t GetChildCount() const override { return 1; }                      // 14
    // List 0 holds the cases and list 1 the default body.
    uint32_t GetStatementListCount() const override { return 2; }              // 15
    void SetChild(uint32_t index, gcExpression* child) override;               // 16
    gcExpression* GetChild(uint32_t index) const override;                     // 17
    gcStatementList* GetStatementList(uint32_t index) const override;          // 18
    void SetStatementList(uint32_t index, gcAction* head) override;            // 19
    void ToScriptText(std::string& text) const override;                       // 24
};

// One branch of a switch. Its body does not fall through into the next case, since a match ends
// the switch's walk.
class gcDoSwitchCase final : public gcAction {
public:
    static constexpr uint32_t kVersion = 1;
    // Sizes the value array and also bounds the search and the child count, so all three change
    // together.
    static constexpr uint32_t kValueCount = 3;
    static constexpr uint32_t kTextColour = 0xFF808000u;

    // Must be filled from the front, because the search stops at the first empty slot.
    cObjectArray values{this};
    gcStatementList body{this};

    explicit gcDoSwitchCase(cBase* owner = nullptr);

    BRZ_DECLARE_CLASS(gcDoSwitchCase);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    // Runs the body as part of the test, so evaluating a case is not free of side effects.
    float Evaluate() override;                                                 // 13
    uint32_t GetChildCount() const override { return kValueCount; }            // 14
    uint32_t GetStatementListCount() const override { return 1; }              // 15
    void SetChild(uint32_t index, gcExpression* child) override;               // 16
    gcExpression* GetChild(uint32_t index) const override;                     // 17
    gcStatementList* GetStatementList(uint32_t index) const override;          // 18
    void SetStatementList(uint32_t index, gcAction* head) override;            // 19
    uint32_t GetTextFlags() const override;                                    // 22
    void ToScriptText(std::string& text) const override;                       // 24
    void AppendText(std::string& text) const override;                         // 25
    uint32_t* GetTextColour(uint32_t* colour) const override;                  // 26
};

// Answers a number and not a yes or no: outside its bounds it gives the bound that was crossed,
// which differs from the switch value and so fails the case's equality test.
class gcValCaseRange final : public gcValue {
public:
    static constexpr uint32_t kVersion = 1;

    // Bounds in reverse order match nothing: with 6 and 2, a switch value of 4 gives 6.
    cObjectArray bounds{this};  // low, high

    explicit gcValCaseRange(cBase* owner = nullptr);

    BRZ_DECLARE_CLASS(gcValCaseRange);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    uint32_t GetChildCount() const override { return 2; }                      // 14
    void SetChild(uint32_t index, gcExpression* child) override;               // 16
    gcExpression* GetChild(uint32_t index) const override;                     // 17
    uint32_t GetTextFlags() const override;                                    // 22
    void ToScriptText(std::string& text) const override;                       // 24
    // Uses the case's colour, so a range looks like part of its case line.
    uint32_t* GetTextColour(uint32_t* colour) const override;                  // 26
};
