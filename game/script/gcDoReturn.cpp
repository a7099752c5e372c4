/*
 * Ends statement lists early by raising flags in the running event's parameter block instead of
 * unwinding the call stack. The return node also leaves its operand's value there as the result,
 * while the break node only raises its flag. The lists and loops that are running test these flags
 * between statements, so a statement already under way still finishes.
 */
#include "game/script/gcDoReturn.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "game/script/gcEvaluateNode.h"
#include "game/script/gcScriptFrame.h"

BRZ_IMPLEMENT_CLASS(gcDoReturn, gcAction, TypeId::gcDoReturn);
BRZ_IMPLEMENT_CLASS(gcDoBreak, gcAction, TypeId::gcDoBreak);

void gcDoReturn::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    value.Write(chunk);
    chunk.End();
}

bool gcDoReturn::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) {
        return chunk.Abandon();
    }
    bool ok = value.Read(chunk);
    return chunk.End() && ok;
}

void gcDoReturn::CopyFrom(const cBase* other) {
    if (const gcDoReturn* source = Cast(other)) {
        CopyActionFlags(*source);
        value.Assign(source->value);
    }
}

float gcDoReturn::Evaluate() {
    // Outside a run the operand is not evaluated at all, so its side effects do not happen either.
    gcEventParams* params = gcScriptFrame::GetParams();
    if (params == nullptr) {
        return 0.0f;
    }
    // The operand runs before the flag is raised; the other way round, a list run by the operand
    // on the same block would stop at once.
    const float v = EvaluateOperand(value);
    params->result = v;
    // The flag is added to those already set, and the switch and while nodes leave it standing, so
    // it ends the lists around them too.
    params->flags |= gcEventParams::kReturnFlag;
    return v;
}

void gcDoReturn::SetChild(uint32_t index, gcExpression* child) {
    if (index == 0) {
        value.SetChild(child);
    }
}

gcExpression* gcDoReturn::GetChild(uint32_t index) const {
    return index == 0 ? value.Get() : nullptr;
}

uint32_t gcDoReturn::GetTextFlags() const {
    return kTextLabelFirst | kTextLeadingSpace;
}

void gcDoReturn::ToScriptText(std::string& text) const {
    text += "return";
}

uint32_t* gcDoReturn::GetTextColour(uint32_t* colour) const {
    *colour = kTextColour;
    return colour;
}

void gcDoBreak::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.End();
}

bool gcDoBreak::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) {
        return chunk.Abandon();
    }
    return chunk.End();
}

void gcDoBreak::CopyFrom(const cBase* other) {
    if (const gcDoBreak* source = Cast(other)) {
        CopyActionFlags(*source);
    }
}

float gcDoBreak::Evaluate() {
    gcEventParams* params = gcScriptFrame::GetParams();
    if (params == nullptr) {
        return 0.0f;
    }
    params->flags |= gcEventParams::kBreakFlag;
    // The non-zero answer matters when a break stands directly in a switch's case list: the switch
    // takes it as a match and skips its default body.
    return 1.0f;
}

void gcDoBreak::ToScriptText(std::string& text) const {
    text += "break";
}
