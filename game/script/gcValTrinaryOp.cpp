/*
 * Computes a float from three operands under an operation code, and stores, copies and describes
 * that node. Evaluate fetches operands one at a time, because the choice and the range test may
 * finish without needing all three; the remaining codes use all of them in a switch.
 */
#include "game/script/gcValTrinaryOp.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cMath.h"
#include "cCore/cTypeTable.h"
#include "game/script/gcEvaluateNode.h"

BRZ_IMPLEMENT_CLASS(gcValTrinaryOp, gcValue, TypeId::gcValTrinaryOp);

namespace {

constexpr int32_t kChoice = 8;

}  // namespace

gcValTrinaryOp::gcValTrinaryOp(cBase* owner) : gcValue(owner) {
    // The three slots exist from construction on, matching the count GetChildCount reports.
    operands.Resize(kOperandCount);
}

void gcValTrinaryOp::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    chunk.WriteUInt32(rangeFlags);
    chunk.WriteInt32(operation);
    WriteElements(chunk, operands);
    chunk.End();
}

bool gcValTrinaryOp::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) {
        return chunk.Abandon();
    }
    rangeFlags = chunk.ReadUInt32();
    operation = chunk.ReadInt32();
    bool ok = ReadElements(chunk, operands);
    return chunk.End() && ok;
}

void gcValTrinaryOp::CopyFrom(const cBase* other) {
    if (const gcValTrinaryOp* source = Cast(other)) {
        rangeFlags = source->rangeFlags;
        operation = source->operation;
        operands.CopyFrom(source->operands);
    }
}

float gcValTrinaryOp::Evaluate() {
    // Unknown codes leave before an operand is evaluated, so a random draw inside one does not
    // happen.
    if (operation < 0 || operation > 10) {
        return 0.0f;
    }
    const float a = EvaluateAt(operands, 0);
    if (operation == kChoice) {
        // The other branch is never evaluated. A NaN condition compares unequal to 0 and picks
        // operand 1.
        return EvaluateAt(operands, a != 0.0f ? 1 : 2);
    }
    const float b = EvaluateAt(operands, 1);
    if (operation == 2) {
        const bool aboveLow = (rangeFlags & kExcludeLow) != 0 ? a > b : a >= b;
        // Below the low bound the high operand stays unevaluated. With a and b both 5, kExcludeLow
        // fails the test here; without it the high bound decides.
        if (!aboveLow) {
            return 0.0f;
        }
        const float c = EvaluateAt(operands, 2);
        const bool belowHigh = (rangeFlags & kExcludeHigh) != 0 ? a < c : a <= c;
        return belowHigh ? 1.0f : 0.0f;
    }
    const float c = EvaluateAt(operands, 2);
    switch (operation) {
        case 0: return ClampToRange(a, b, c);
        // Not clamped: b = 10, c = 20 and a = 2 give 30.
        case 1: return b + (c - b) * a;
        case 3: return IsNearZero(AngleDifferenceDegrees(a, b), c) ? 1.0f : 0.0f;
        // Steps round to the opposite bound rather than wrapping by the excess: for 0 to 10, 12
        // gives 0 and -1 gives 10.
        case 4: return a < b ? c : (a > c ? b : a);
        case 5: {
            const float t = ClampToRange(a, 0.0f, 1.0f);
            // The weight runs opposite to case 1, with t = 1 giving b: for 10, 20 and t = 0.25 the
            // result is 17.5, where case 1 gives 12.5.
            return b * t + c * (1.0f - t);
        }
        // The inverse of case 1, clamped: a = 15 between 10 and 20 gives 0.5.
        case 6: return ClampToRange((a - b) / (c - b), 0.0f, 1.0f);
        case 7: {
            const float t = ClampToRange(a, 0.0f, 1.0f);
            return WrapAngleDegrees(b + AngleDifferenceDegrees(b, c) * (1.0f - t));
        }
        case 9: return SmoothStep(a, b, c);
        // Codes 2 and 8 returned earlier and the first check bounds the rest, so only 10 arrives
        // here.
        default: return SmoothLerp(a, b, c);  // 10
    }
}

void gcValTrinaryOp::SetChild(uint32_t index, gcExpression* child) {
    SetArrayChild(operands, index, child);
}

gcExpression* gcValTrinaryOp::GetChild(uint32_t index) const {
    return ExpressionAt(operands, index);
}

uint32_t gcValTrinaryOp::GetTextFlags() const {
    return operation == kChoice ? 0 : kTextOpenBracket | kTextCloseBracket | kTextLabelFirst;
}

const char* gcValTrinaryOp::GetSeparator(uint32_t index) const {
    if (operation == kChoice) {
        return index == 2 ? " : " : "";
    }
    return gcValue::GetSeparator(index);
}

void gcValTrinaryOp::ToScriptText(std::string& text) const {
    text += "???";
}
