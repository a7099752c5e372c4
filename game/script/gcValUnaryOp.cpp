/*
 * Applies one operation to one operand, and stores, copies and describes the node holding both.
 * Evaluate computes the operand and passes the number to Apply, which is static and depends only
 * on its code and argument, so it can be used without a node.
 */
#include "game/script/gcValUnaryOp.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cMath.h"
#include "cCore/cTypeTable.h"
#include "game/script/gcEvaluateNode.h"

#include <cmath>

BRZ_IMPLEMENT_CLASS(gcValUnaryOp, gcValue, TypeId::gcValUnaryOp);

void gcValUnaryOp::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    chunk.WriteInt32(operation);
    // Read must use the matching operand.Read; gcValRandomNumber stores its operands through a
    // different pair, WriteInChunk and ReadInChunk.
    operand.Write(chunk);
    chunk.End();
}

bool gcValUnaryOp::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) {
        return chunk.Abandon();
    }
    operation = chunk.ReadInt32();
    bool ok = operand.Read(chunk);
    // End comes first in the expression so that the chunk is closed even when the operand failed
    // to read.
    return chunk.End() && ok;
}

void gcValUnaryOp::CopyFrom(const cBase* other) {
    if (const gcValUnaryOp* source = Cast(other)) {
        operation = source->operation;
        operand.Assign(source->operand);
    }
}

namespace {

// The nearest whole number, halves away from zero, computed in floating point
// so that no value is lost to an integer range; +0.0f turns -0 into 0. A value
// with no nearest integer (infinity, NaN) gives the float-to-integer rule's result.
float RoundHalfAway(float x) {
    if (!std::isfinite(x)) {
        return static_cast<float>(FloatToInt32(x));
    }
    // 2.5 gives 3 and -2.5 gives -3; -0.4 rounds to -0, which the addition turns into 0.
    return std::round(x) + 0.0f;
}

}  // namespace

float gcValUnaryOp::Apply(int32_t code, float x) {
    switch (code) {
        // Logical not: a NaN is not equal to 0, so it counts as true and gives 0.0.
        case 0: return x == 0.0f ? 1.0f : 0.0f;
        case 1: return std::fabs(x);
        case 2: return FloorFloat(x);
        case 3: return CeilFloat(x);
        case 4: return RoundHalfAway(x);
        case 5: return std::sqrt(x);
        case 6: return SinDegrees(x);
        case 7: return CosDegrees(x);
        case 8: return x + 1.0f;
        case 9: return x - 1.0f;
        case 10: return -x;
        case 11: return WrapAngleDegrees(x);
        // Codes 12 to 14 split seconds into hours, minutes and seconds: 3725 gives 1, then 2
        // (62.08 less 60), then 5.
        case 12: return FloorFloat(x / 3600.0f);
        case 13: return FloorFloat(std::fmod(x / 60.0f, 60.0f));
        case 14: return FloorFloat(std::fmod(x, 60.0f));
        // Tests for even. Comparing with 0 also suits negative numbers, since -3 % 2 is -1 in C++.
        case 15: return FloatToInt32(x) % 2 == 0 ? 1.0f : 0.0f;
        case 16: return AsinDegrees(x);
        case 17: return AcosDegrees(x);
        case 18: return x * x;
        case 19: return x * x * x;
        case 20: return Sign(x);
        default: return 0.0f;
    }
}

float gcValUnaryOp::Evaluate() {
    // The operand is evaluated before the code is looked at, so it runs even for an unknown code.
    return Apply(operation, EvaluateOperand(operand));
}

void gcValUnaryOp::SetChild(uint32_t index, gcExpression* child) {
    // There is one slot; a child offered at another index is ignored.
    if (index == 0) {
        operand.SetChild(child);
    }
}

gcExpression* gcValUnaryOp::GetChild(uint32_t index) const {
    return index == 0 ? operand.Get() : nullptr;
}

uint32_t gcValUnaryOp::GetTextFlags() const {
    // Not and negation stand directly before their operand.
    if (operation == 0 || operation == 10) {
        return kTextLabelFirst;
    }
    return kTextOpenBracket | kTextCloseBracket | kTextLabelFirst;
}

void gcValUnaryOp::ToScriptText(std::string& text) const {
    text += "???";
}
