/*
 * Stores, loads, copies and prints a literal number, with the value part and one float in a
 * versioned chunk that Read takes back in the same order.
 */
#include "game/script/gcValNumber.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"

BRZ_IMPLEMENT_CLASS(gcValNumber, gcValue, TypeId::gcValNumber);

void gcValNumber::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    chunk.WriteFloat(value);
    chunk.End();
}

bool gcValNumber::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) {
        return chunk.Abandon();
    }
    value = chunk.ReadFloat();
    return chunk.End();
}

void gcValNumber::CopyFrom(const cBase* other) {
    if (const gcValNumber* source = Cast(other)) {
        value = source->value;
    }
}

void gcValNumber::ToScriptText(std::string& text) const {
    // Rounding to three decimals affects the text alone: 0.0004 prints as 0.000 while value keeps
    // it.
    text += cString256("%.3f", static_cast<double>(value)).c_str();
}
