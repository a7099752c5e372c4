/*
 * Wraps a single enumeration entry reference as a script value: saving, visiting, copying and text
 * are handed on to the entry member, and evaluation gives the entry's index as a float.
 */
#include "game/data/gcValEnumerationEntry.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"

BRZ_IMPLEMENT_CLASS(gcValEnumerationEntry, gcValue, TypeId::gcValEnumerationEntry);

void gcValEnumerationEntry::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    entry.Write(stream);
    chunk.End();
}

bool gcValEnumerationEntry::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    // When the chunk does not open, the base part is not read; either failure leaves through
    // Abandon with the entry untouched.
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) {
        return chunk.Abandon();
    }
    bool ok = entry.Read(stream, pool);
    return chunk.End() && ok;
}

void gcValEnumerationEntry::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                            void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    entry.VisitReferences(mask, this, callback, context, context2);
}

// Null, another type or the object itself as source leaves the entry as it is.
void gcValEnumerationEntry::CopyFrom(const cBase* other) {
    if (const gcValEnumerationEntry* source = Cast(other); source != nullptr && source != this) {
        entry.CopyFrom(&source->entry);
    }
}

float gcValEnumerationEntry::Evaluate() {
    return static_cast<float>(GetEntry().GetIndex(0));
}

void gcValEnumerationEntry::ToScriptText(std::string& text) const {
    entry.AppendTextWithIndex(text, false);
}
