/*
 * Draws a random number from two operands, and stores, copies, visits and prints the node that
 * does so. Evaluate computes both operands first, then either scales a draw in floating point or
 * hands whole bounds to ScriptRandomIntInRange.
 */
#include "game/script/gcValRandomNumber.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cMath.h"
#include "cCore/cRandom.h"
#include "cCore/cTypeTable.h"
#include "game/script/gcEvaluateNode.h"

#include <cmath>

BRZ_IMPLEMENT_CLASS(gcValRandomNumber, gcValue, TypeId::gcValRandomNumber);

int64_t ScriptRandomIntInRange(int64_t lo, int64_t hi) {
    // Drawn before the bounds are compared, so a reversed range uses up a number of the generator
    // too.
    const double unit = static_cast<double>(RandomUnit());
    if (lo > hi) {
        return hi;
    }
    // The 1.0 makes hi reachable: for 1 to 6 the width is 6, and a unit of 0.5 gives 3 + 1 = 4.
    const double width = static_cast<double>(hi) - static_cast<double>(lo) + 1.0;
    const int64_t value = static_cast<int64_t>(std::trunc(unit * width)) + lo;
    // Keeps the result at hi should the unit reach 1.0, which would give 7 for 1 to 6.
    return value < hi ? value : hi;
}

void gcValRandomNumber::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    chunk.WriteInt32(mode);
    chunk.WriteUInt8(integer ? 1 : 0);
    first.WriteInChunk(chunk);
    second.WriteInChunk(chunk);
    chunk.End();
}

bool gcValRandomNumber::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) {
        return chunk.Abandon();
    }
    mode = chunk.ReadInt32();
    integer = chunk.ReadUInt8() != 0;
    bool ok = first.ReadInChunk(chunk);
    // The read stands before ok, so the second operand is read even when the first one failed.
    ok = second.ReadInChunk(chunk) && ok;
    return chunk.End() && ok;
}

void gcValRandomNumber::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                        void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(first.Get(), mask, this, callback, context, context2);
    VisitOperand(second.Get(), mask, this, callback, context, context2);
}

void gcValRandomNumber::CopyFrom(const cBase* other) {
    if (const gcValRandomNumber* source = Cast(other)) {
        mode = source->mode;
        first.Assign(source->first);
        second.Assign(source->second);
        integer = source->integer;
    }
}

float gcValRandomNumber::Evaluate() {
    const float a = EvaluateOperand(first);
    const float b = EvaluateOperand(second);
    if (mode != kModeRange && mode != kModeTolerance) {
        return 0.0f;
    }
    if (!integer) {
        // A range of 10 to 20 with a unit of 0.25 gives 12.5. Reversed float bounds still
        // interpolate, unlike whole ones.
        return mode == kModeRange ? a + (b - a) * RandomUnit() : a + b * RandomFloatSigned();
    }
    // Held in 64 bits so that whole - spread and whole + spread cannot overflow. A negative spread
    // reverses the bounds: 10 with -2 asks for 12 to 8 and gives 8.
    const int64_t whole = FloatToInt32(a);
    const int64_t spread = FloatToInt32(b);
    const int64_t drawn = mode == kModeRange ? ScriptRandomIntInRange(whole, spread)
                                             : ScriptRandomIntInRange(whole - spread, whole + spread);
    // A whole number already; the rounding half away from zero changes nothing.
    return static_cast<float>(drawn);
}

void gcValRandomNumber::ToScriptText(std::string& text) const {
    text += "RandomNumber ";
    if (mode == kModeRange) {
        text += "Range( ";
    } else if (mode == kModeTolerance) {
        text += "Tol( ";
    }
    AppendOptionalText(first, text);
    text += ", ";
    AppendOptionalText(second, text);
    text += " )";
}
