/*
 * Repeats a statement list while a condition holds, up to a fixed number of passes. The event's
 * parameter block carries the flags that end the loop early and the iterator, which is saved
 * before the first pass and put back after the last.
 */
#include "game/script/gcDoWhile.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "game/script/gcEvaluateNode.h"
#include "game/script/gcScriptFrame.h"

BRZ_IMPLEMENT_CLASS(gcDoWhile, gcAction, TypeId::gcDoWhile);

void gcDoWhile::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    condition.Write(chunk);
    body.Write(chunk);
    chunk.End();
}

bool gcDoWhile::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) {
        return chunk.Abandon();
    }
    bool ok = condition.Read(chunk);
    ok = body.Read(chunk) && ok;
    return chunk.End() && ok;
}

void gcDoWhile::CopyFrom(const cBase* other) {
    if (const gcDoWhile* source = Cast(other)) {
        CopyActionFlags(*source);
        condition.Assign(source->condition);
        body.Assign(source->body);
    }
}

float gcDoWhile::Evaluate() {
    gcEventParams* params = gcScriptFrame::GetParams();
    gcExpression* test = condition.Get();
    // An empty condition means no pass at all, and this exit comes before the iterator is touched.
    if (test == nullptr || params == nullptr) {
        return 0.0f;
    }
    cBase* iterator = params->iterator;
    float result = 0.0f;
    // Reaching the bound ends the loop just as a false condition does, and nothing tells the
    // caller which it was.
    for (uint32_t passes = 0; passes < kMaxPasses; ++passes) {
        if (EvaluateNode(*test) == 0.0f) {
            break;  // a NaN goes on
        }
        // Cleared on each pass, after the test, so the first test still sees the outer iterator.
        params->iterator = nullptr;
        // The result is that of the last pass; a loop whose first test fails gives 0.0.
        result = ExecuteStatements(body);
        // Tested before the condition is evaluated again, so a break or return also skips the
        // condition's side effects.
        if ((params->flags & (gcEventParams::kReturnFlag | gcEventParams::kBreakFlag)) != 0) {
            break;
        }
    }
    params->iterator = iterator;
    // Only the break is used up; a return flag stays set for the enclosing lists.
    params->flags &= ~gcEventParams::kBreakFlag;
    return result;
}

void gcDoWhile::SetChild(uint32_t index, gcExpression* child) {
    if (index == 0) {
        condition.SetChild(child);
    }
}

gcExpression* gcDoWhile::GetChild(uint32_t index) const {
    return index == 0 ? condition.Get() : nullptr;
}

// The index is ignored, so every index gives the body.
gcStatementList* gcDoWhile::GetStatementList(uint32_t) const {
    return const_cast<gcStatementList*>(&body);
}

void gcDoWhile::SetStatementList(uint32_t, gcAction* head) {
    body.SetHead(head);
}

void gcDoWhile::ToScriptText(std::string& text) const {
    text += "while";
}
