/*
 * Evaluates a condition and runs one of two statement lists, and gives editors and savers access
 * to the three parts by index. The condition is child 0, the then-body is list 0 and the else-body
 * list 1. The stored order is condition, then-body, else-body.
 */
#include "game/script/gcDoEvaluation.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "game/script/gcEvaluateNode.h"

BRZ_IMPLEMENT_CLASS(gcDoEvaluation, gcAction, TypeId::gcDoEvaluation);

void gcDoEvaluation::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    condition.Write(chunk);
    thenBody.Write(chunk);
    elseBody.Write(chunk);
    chunk.End();
}

bool gcDoEvaluation::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) {
        return chunk.Abandon();
    }
    bool ok = condition.Read(chunk);
    // Each part is read before the earlier result is looked at, so one failure does not leave the
    // following part unread.
    ok = thenBody.Read(chunk) && ok;
    ok = elseBody.Read(chunk) && ok;
    return chunk.End() && ok;
}

void gcDoEvaluation::CopyFrom(const cBase* other) {
    if (const gcDoEvaluation* source = Cast(other)) {
        // Only the flag bits are taken; the statement stays linked where it is.
        CopyActionFlags(*source);
        condition.Assign(source->condition);
        thenBody.Assign(source->thenBody);
        elseBody.Assign(source->elseBody);
    }
}

float gcDoEvaluation::Evaluate() {
    // Any non-zero value, a NaN included, is true.
    return EvaluateOperand(condition) != 0.0f ? ExecuteStatements(thenBody) : ExecuteStatements(elseBody);
}

void gcDoEvaluation::SetChild(uint32_t index, gcExpression* child) {
    // Other indices are ignored, and the child passed with them is not stored.
    if (index == 0) {
        condition.SetChild(child);
    }
}

gcExpression* gcDoEvaluation::GetChild(uint32_t index) const {
    return index == 0 ? condition.Get() : nullptr;
}

gcStatementList* gcDoEvaluation::GetStatementList(uint32_t index) const {
    switch (index) {
        // The cast lets this const getter hand out a list that can be changed, which
        // SetStatementList depends on.
        case 0: return const_cast<gcStatementList*>(&thenBody);
        case 1: return const_cast<gcStatementList*>(&elseBody);
        default: return nullptr;
    }
}

void gcDoEvaluation::SetStatementList(uint32_t index, gcAction* head) {
    if (gcStatementList* list = GetStatementList(index)) {
        list->SetHead(head);
    }
}

void gcDoEvaluation::ToScriptText(std::string& text) const {
    const gcDoEvaluation* outer = Cast(owner);
    // The first statement of the outer else-body with nothing after it reads as "else if". With a
    // second statement behind it, it stays a plain "if" inside the else-body.
    const bool soleElse = outer != nullptr && outer->elseBody.head == this && GetNext() == nullptr;
    text += soleElse ? "else if" : "if";
}
