#pragma once
// How the interpreter's own nodes evaluate operands and run statements. The
// classes most trees are made of (literal numbers, event numbers, binary
// operations, assignments) are reached by their evaluation kind with a direct
// call to the final class, inlined for the leaves, instead of through the
// virtual slot; every other node through its slot. The value is always the
// one the node's Evaluate gives.
#include "game/script/gcDoSetValue.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcStatementList.h"
#include "game/script/gcValBinaryOp.h"
#include "game/script/gcValEventVar.h"
#include "game/script/gcValNumber.h"

inline float EvaluateNode(gcExpression& node) {
    switch (node.GetEvaluationKind()) {
        case gcEvaluationKind::kNumber: return static_cast<gcValNumber&>(node).gcValNumber::Evaluate();
        case gcEvaluationKind::kEventVar: return static_cast<gcValEventVar&>(node).gcValEventVar::Evaluate();
        case gcEvaluationKind::kBinaryOp: return static_cast<gcValBinaryOp&>(node).gcValBinaryOp::Evaluate();
        case gcEvaluationKind::kSetValue: return static_cast<gcDoSetValue&>(node).gcDoSetValue::Evaluate();
        default: return node.Evaluate();
    }
}

// The operand's value; 0.0 when empty.
inline float EvaluateOperand(const gcOperand& operand) {
    gcExpression* child = operand.Get();
    return child != nullptr ? EvaluateNode(*child) : 0.0f;
}

// The element's value; 0.0 when it is empty or beyond the array.
inline float EvaluateAt(const cObjectArray& array, uint32_t index) {
    gcExpression* element = ExpressionAt(array, index);
    return element != nullptr ? EvaluateNode(*element) : 0.0f;
}

// gcStatementList::Execute, inline for the loop that runs its body each pass.
inline float ExecuteStatements(const gcStatementList& list) {
    gcScriptFrame* frame = CurrentScriptFrame;
    if (frame == nullptr || frame->params == nullptr) {
        return 0.0f;
    }
    gcEventParams* params = frame->params;
    gcAction* previous = frame->statement;
    // The next words are followed directly: no statement class links itself otherwise.
    for (gcAction* statement = list.head; statement != nullptr; statement = statement->gcAction::GetNext()) {
        if ((params->flags & (gcEventParams::kReturnFlag | gcEventParams::kBreakFlag)) != 0) {
            break;
        }
        frame->statement = statement;
        if (!statement->IsDisabled()) {
            EvaluateNode(*statement);
        }
    }
    frame->statement = previous;
    return params->result;
}
