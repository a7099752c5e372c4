/*
 * Wraps each level of the value hierarchy in its own chunk. A gcLValue chunk holds a gcValue
 * chunk, which holds the expression part, and reading unwraps them in the same order.
 */
#include "game/script/gcValue.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"

BRZ_IMPLEMENT_CLASS(gcValue, gcExpression, TypeId::gcValue);
BRZ_IMPLEMENT_CLASS(gcLValue, gcValue, TypeId::gcLValue);

namespace {

// A chunk of version 1 around the part that Part writes and reads.
template <class Part>
void WriteWrapped(const Part& node, cObjectStream& stream) {
    cChunkWriter chunk;
    chunk.Begin(stream, 1);
    // The qualified name turns off virtual dispatch; a plain node.Write would call the derived
    // class's Write again and recurse without end.
    node.Part::Write(stream);
    chunk.End();
}

template <class Part>
bool ReadWrapped(Part& node, cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, 1, 0)) {
        return false;
    }
    // With the chunk open, a refusal goes through Skip; a failed Begin returns without it.
    if (chunk.version != 1 || !node.Part::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

}  // namespace

void gcValue::Write(cObjectStream& stream) const {
    WriteWrapped<gcExpression>(*this, stream);
}

bool gcValue::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadWrapped<gcExpression>(*this, stream, pool);
}

void gcLValue::Write(cObjectStream& stream) const {
    WriteWrapped<gcValue>(*this, stream);
}

bool gcLValue::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadWrapped<gcValue>(*this, stream, pool);
}
