/*
 * Evaluates one numbered operation on two child expressions held in an array, operand 0 on the
 * left and operand 1 on the right. Truth is a float: any value other than 0 counts as true, and
 * comparisons and logic answer 1.0 or 0.0. Storage, child access and text all work on the same
 * array and operation number.
 */
#include "game/script/gcValBinaryOp.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cMath.h"
#include "cCore/cTypeTable.h"
#include "game/script/gcEvaluateNode.h"

#include <cmath>

BRZ_IMPLEMENT_CLASS(gcValBinaryOp, gcValue, TypeId::gcValBinaryOp);

gcValBinaryOp::gcValBinaryOp(cBase* owner) : gcValue(owner, gcEvaluationKind::kBinaryOp) {
    // Both places exist from construction on, so operands 0 and 1 can be addressed before any
    // child is set.
    operands.Resize(kOperandCount);
}

void gcValBinaryOp::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    chunk.WriteInt32(operation);
    WriteElements(chunk, operands);
    chunk.End();
}

bool gcValBinaryOp::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) {
        return chunk.Abandon();
    }
    operation = chunk.ReadInt32();
    bool ok = ReadElements(chunk, operands);
    return chunk.End() && ok;
}

void gcValBinaryOp::CopyFrom(const cBase* other) {
    if (const gcValBinaryOp* source = Cast(other)) {
        operation = source->operation;
        operands.CopyFrom(source->operands);
    }
}

float gcValBinaryOp::Evaluate() {
    const float a = EvaluateAt(operands, 0);
    // b is evaluated after a, and by logic only when it decides.
    auto b = [this] { return EvaluateAt(operands, 1); };
    switch (operation) {
        // With a at 0 the second operand is not evaluated at all, so its side effects do not
        // happen; kOr skips it in the same way when a is not 0.
        case kAnd: return a == 0.0f ? 0.0f : (b() != 0.0f ? 1.0f : 0.0f);
        case kOr: return a != 0.0f ? 1.0f : (b() != 0.0f ? 1.0f : 0.0f);
        case kLess: return a < b() ? 1.0f : 0.0f;
        case kLessOrEqual: return a <= b() ? 1.0f : 0.0f;
        case kEqual: return a == b() ? 1.0f : 0.0f;
        case kGreaterOrEqual: return a >= b() ? 1.0f : 0.0f;
        case kGreater: return a > b() ? 1.0f : 0.0f;
        case kNotEqual: return a != b() ? 1.0f : 0.0f;
        case kAdd: return a + b();
        case kSubtract: return a - b();
        case kMultiply: return a * b();
        case kDivide: {
            const float divisor = b();
            // A zero divisor gives 0 instead of an infinity or NaN; -0.0 compares equal to 0 and
            // is caught as well.
            return divisor == 0.0f ? 0.0f : a / divisor;
        }
        case kMinimum: return ClampToMaximum(a, b());
        case kMaximum: return ClampToMinimum(a, b());
        case kPower: return std::pow(a, b());
        case kRemainder: {
            const float divisor = b();
            return divisor == 0.0f ? 0.0f : FloatRemainder(a, divisor);
        }
        case kAngleDifference: return AngleDifferenceDegrees(a, b());
        default: return 0.0f;
    }
}

// The remainder takes the sign of a: 7.5 by 2 has the quotient 3 and gives 1.5, and -7.5 by 2
// gives -1.5.
float FloatRemainder(float a, float b) {
    const double x = std::fabs(static_cast<double>(a));
    const double y = std::fabs(static_cast<double>(b));
    // The negated test also sends NaN and a zero b to fmod. Below the limit the quotient fits an
    // int32_t, and its product with y is exact in a double.
    if (!(x < y * 0x1p20)) {
        return std::fmod(a, b);
    }
    if (x < y) {
        return a;  // signed zeros included
    }
    const double quotient = static_cast<double>(static_cast<int32_t>(x / y));
    return std::copysign(static_cast<float>(x - quotient * y), a);
}

void gcValBinaryOp::SetChild(uint32_t index, gcExpression* child) {
    SetArrayChild(operands, index, child);
}

gcExpression* gcValBinaryOp::GetChild(uint32_t index) const {
    return ExpressionAt(operands, index);
}

uint32_t gcValBinaryOp::GetTextFlags() const {
    // Minimum, maximum, power and angle difference read as calls.
    switch (operation) {
        case kMinimum: case kMaximum: case kPower: case kAngleDifference:
            return kTextOpenBracket | kTextCloseBracket | kTextLabelFirst;
        // An unknown operation is bracketed like an infix one.
        default: return kTextOpenBracket | kTextCloseBracket;
    }
}

void gcValBinaryOp::ToScriptText(std::string& text) const {
    text += "???";
}
