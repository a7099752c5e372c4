/*
 * Runs a switch by publishing its value in the global CurrentSwitchValue and walking the case
 * list, where each case compares its own values with that global. A case answers 1.0 once its body
 * has run, which stops the walk; if nothing answers, the default body runs. The range node reads
 * the same global and turns a test for lying between two bounds into the equality test the case
 * already makes. Because nested switches share the one global, the order in which it is read and
 * operands are evaluated matters throughout.
 */
#include "game/script/gcDoSwitch.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "game/script/gcEvaluateNode.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcScriptGlobals.h"

BRZ_IMPLEMENT_CLASS(gcDoSwitch, gcAction, TypeId::gcDoSwitch);
BRZ_IMPLEMENT_CLASS(gcDoSwitchCase, gcAction, TypeId::gcDoSwitchCase);
BRZ_IMPLEMENT_CLASS(gcValCaseRange, gcValue, TypeId::gcValCaseRange);

void gcDoSwitch::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    value.Write(chunk);
    cases.Write(chunk);
    defaultBody.Write(chunk);
    chunk.End();
}

bool gcDoSwitch::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) {
        return chunk.Abandon();
    }
    bool ok = value.Read(chunk);
    ok = cases.Read(chunk) && ok;
    ok = defaultBody.Read(chunk) && ok;
    return chunk.End() && ok;
}

void gcDoSwitch::CopyFrom(const cBase* other) {
    if (const gcDoSwitch* source = Cast(other)) {
        CopyActionFlags(*source);
        value.Assign(source->value);
        cases.Assign(source->cases);
        defaultBody.Assign(source->defaultBody);
    }
}

float gcDoSwitch::Evaluate() {
    gcScriptFrame* frame = gcScriptFrame::Current();
    // Without a running frame and its parameter block nothing is evaluated, not even the value
    // operand.
    if (frame == nullptr || frame->params == nullptr) {
        return 0.0f;
    }
    gcEventParams* params = frame->params;
    // The operand is evaluated in full before the store, so a switch nested inside it cannot
    // overwrite this one's value. The global is not put back when the switch ends.
    CurrentSwitchValue = EvaluateOperand(value);
    gcAction* previous = frame->statement;
    float result = 0.0f;
    bool matched = false;
    for (gcAction* statement = cases.head; statement != nullptr; statement = statement->GetNext()) {
        // The flags are tested before each statement. A return of 0.0 placed directly in the list
        // answers zero, yet the flag it raised stops the walk here and counts as a match.
        if ((params->flags & (gcEventParams::kReturnFlag | gcEventParams::kBreakFlag)) != 0) {
            matched = true;
            break;
        }
        frame->statement = statement;
        // Any non-zero answer ends the walk, not only that of a case: an assignment of 3 placed in
        // this list answers 3.0 and keeps later cases from being tried. Disabled statements are
        // passed over.
        if (!statement->IsDisabled() && EvaluateNode(*statement) != 0.0f) {
            matched = true;
            break;
        }
    }
    if (matched) {
        // A match gives 1.0 whatever the case answered, and the default body leaves the result at
        // 0.0.
        result = 1.0f;
    } else {
        defaultBody.Execute();
    }
    // The frame points at the enclosing statement again only after the default body has run.
    frame->statement = previous;
    // The break is used up here, so a loop around the switch goes on; a return flag is kept and
    // ends the outer lists.
    params->flags &= ~gcEventParams::kBreakFlag;
    return result;
}

void gcDoSwitch::SetChild(uint32_t index, gcExpression* child) {
    if (index == 0) {
        value.SetChild(child);
    }
}

gcExpression* gcDoSwitch::GetChild(uint32_t index) const {
    return index == 0 ? value.Get() : nullptr;
}

gcStatementList* gcDoSwitch::GetStatementList(uint32_t index) const {
    switch (index) {
        case 0: return const_cast<gcStatementList*>(&cases);
        case 1: return const_cast<gcStatementList*>(&defaultBody);
        default: return nullptr;
    }
}

void gcDoSwitch::SetStatementList(uint32_t index, gcAction* head) {
    // An index above 1 finds no list, and the head is then ignored.
    if (gcStatementList* list = GetStatementList(index)) {
        list->SetHead(head);
    }
}

void gcDoSwitch::ToScriptText(std::string& text) const {
    text += "switch";
}

gcDoSwitchCase::gcDoSwitchCase(cBase* owner) : gcAction(owner) {
    values.Resize(kValueCount);
}

void gcDoSwitchCase::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    body.Write(chunk);
    WriteElements(chunk, values);
    chunk.End();
}

bool gcDoSwitchCase::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) {
        return chunk.Abandon();
    }
    bool ok = body.Read(chunk);
    ok = ReadElements(chunk, values) && ok;
    return chunk.End() && ok;
}

void gcDoSwitchCase::CopyFrom(const cBase* other) {
    if (const gcDoSwitchCase* source = Cast(other)) {
        CopyActionFlags(*source);
        values.CopyFrom(source->values);
        body.Assign(source->body);
    }
}

float gcDoSwitchCase::Evaluate() {
    for (uint32_t i = 0; i < kValueCount; ++i) {
        gcExpression* candidate = ExpressionAt(values, i);
        // With the values 1, empty and 3, a switch value of 3 finds no match, because the search
        // ends at the second slot.
        if (candidate == nullptr) {
            return 0.0f;  // values after the first missing one are ignored
        }
        // Copied before the candidate runs, so the comparison uses this value even if evaluating
        // the candidate changes the global.
        const float switchValue = CurrentSwitchValue;
        // The comparison is exact, with no tolerance, and a NaN on either side does not match.
        if (EvaluateNode(*candidate) == switchValue) {
            body.Execute();
            // The answer is a fixed 1.0 and not the body's result, since a body giving 0.0 would
            // otherwise let the switch try further cases. A break raised in the body stays set for
            // the switch to clear.
            return 1.0f;
        }
    }
    return 0.0f;
}

void gcDoSwitchCase::SetChild(uint32_t index, gcExpression* child) {
    SetArrayChild(values, index, child);
}

gcExpression* gcDoSwitchCase::GetChild(uint32_t index) const {
    return ExpressionAt(values, index);
}

gcStatementList* gcDoSwitchCase::GetStatementList(uint32_t index) const {
    return index == 0 ? const_cast<gcStatementList*>(&body) : nullptr;
}

void gcDoSwitchCase::SetStatementList(uint32_t index, gcAction* head) {
    if (index == 0) {
        body.SetHead(head);
    }
}

uint32_t gcDoSwitchCase::GetTextFlags() const {
    return kTextLabelFirst | kTextLeadingSpace;
}

void gcDoSwitchCase::ToScriptText(std::string& text) const {
    text += "case";
}

void gcDoSwitchCase::AppendText(std::string& text) const {
    // The base class writes the node first, so the colon lands behind everything it appended.
    gcAction::AppendText(text);
    text += ":";
}

uint32_t* gcDoSwitchCase::GetTextColour(uint32_t* colour) const {
    *colour = kTextColour;
    return colour;
}

gcValCaseRange::gcValCaseRange(cBase* owner) : gcValue(owner) {
    bounds.Resize(2);
}

void gcValCaseRange::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    WriteElements(chunk, bounds);
    chunk.End();
}

bool gcValCaseRange::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) {
        return chunk.Abandon();
    }
    bool ok = ReadElements(chunk, bounds);
    return chunk.End() && ok;
}

void gcValCaseRange::CopyFrom(const cBase* other) {
    if (const gcValCaseRange* source = Cast(other)) {
        bounds.CopyFrom(source->bounds);
    }
}

// Limits the switch value to the bounds, so the answer equals it exactly when it lies inside, ends
// included. For 4 and the bounds 2 and 6 the answer is 4, a match; for 4 and the bounds 5 and 9 it
// is 5, no match.
float gcValCaseRange::Evaluate() {
    // The switch value is read again after each bound, which may run a nested switch.
    const float low = EvaluateAt(bounds, 0);
    // When this is taken the high bound is not evaluated. A NaN bound fails its comparison and so
    // does not limit the value.
    if (low > CurrentSwitchValue) {
        return low;
    }
    const float high = EvaluateAt(bounds, 1);
    const float x = CurrentSwitchValue;
    if (high < x) {
        return high;
    }
    return x;
}

void gcValCaseRange::SetChild(uint32_t index, gcExpression* child) {
    SetArrayChild(bounds, index, child);
}

gcExpression* gcValCaseRange::GetChild(uint32_t index) const {
    return ExpressionAt(bounds, index);
}

uint32_t gcValCaseRange::GetTextFlags() const {
    return kTextOpenBracket | kTextCloseBracket;
}

void gcValCaseRange::ToScriptText(std::string& text) const {
    text += "-";
}

uint32_t* gcValCaseRange::GetTextColour(uint32_t* colour) const {
    *colour = gcDoSwitchCase::kTextColour;
    return colour;
}
