#pragma once
// The statements that act on the state machine whose message is being
// dispatched: a state change, a call of a state function, the hand-on to the
// overridden state, and the state timer in seconds. Outside a dispatch they
// do nothing and give 0 (a state function needs none).
#include "cCore/cObjectArray.h"
#include "cCore/cOwnedPtr.h"
#include "game/data/gcStateMachine.h"
#include "game/script/gcAction.h"
#include "game/script/gcValue.h"

#include <cstdint>
#include <string>

class gcDesiredEventParams;

// The operands the three statements share: four parameter expressions and
// optional event parameters, stored last.
class gcStateStatement : public gcAction {
public:
    static constexpr uint32_t kParamCount = 4;
    static constexpr uint32_t kEventStringSize = 256;

    cObjectArray params{this};
    cOwnedPtr eventParams{this};  // gcDesiredEventParams

    uint32_t GetChildCount() const override { return kParamCount; }            // 14
    void SetChild(uint32_t index, gcExpression* child) override;               // 16
    gcExpression* GetChild(uint32_t index) const override;                     // 17
    uint32_t GetTextFlags() const override;                                    // 22
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11

protected:
    explicit gcStateStatement(cBase* owner);
    gcDesiredEventParams* GetEventParams() const;
    void WriteOperands(cChunkWriter& chunk) const;
    // The array is 4 long afterwards.
    bool ReadOperands(cChunkReader& chunk);
    void CopyOperands(const gcStateStatement& source);
    // Param1..Param4 of block from the expressions; absent ones keep block's values.
    void EvaluateParams(gcEventParams& block) const;
    // The event parameters' text and the separator before the operands.
    void AppendTail(std::string& text, bool writtenBefore) const;
};

class gcDoChangeState final : public gcStateStatement {
public:
    static constexpr uint32_t kVersion = 4;

    gcStateRef target;
    cOwnedPtr nextTimer{this};  // seconds for the new state's timer
    bool force = false;

    explicit gcDoChangeState(cBase* owner = nullptr) : gcStateStatement(owner) {}
    BRZ_DECLARE_CLASS(gcDoChangeState);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // Asks the dispatching instance for the change; 1, or 0 outside a dispatch.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcDoStateFunction final : public gcStateStatement {
public:
    static constexpr uint32_t kVersion = 2;

    gcStateRef function;  // machine handle and function key

    explicit gcDoStateFunction(cBase* owner = nullptr) : gcStateStatement(owner) {}
    BRZ_DECLARE_CLASS(gcDoStateFunction);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // The function's result with fresh parameters; 0 when it does not resolve.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcDoStateParentHandler final : public gcStateStatement {
public:
    static constexpr uint32_t kVersion = 1;

    explicit gcDoStateParentHandler(cBase* owner = nullptr) : gcStateStatement(owner) {}
    BRZ_DECLARE_CLASS(gcDoStateParentHandler);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    // The dispatch of the current message from the overridden state; 0
    // outside a dispatch or without a parent.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcValStateTimer final : public gcLValue {
public:
    static constexpr uint32_t kVersion = 1;

    explicit gcValStateTimer(cBase* owner = nullptr) : gcLValue(owner) {}
    BRZ_DECLARE_CLASS(gcValStateTimer);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    // The dispatching instance's state timer in seconds; 0 outside a dispatch.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
    // Seconds into ticks, 0 ticks made 1; nothing outside a dispatch.
    void Assign(float value) override;                                         // 27
};
