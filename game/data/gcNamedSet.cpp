/*
 * Stores, loads and copies value arrays whose positions follow the entries of an enumeration. The
 * base class handles the enumeration and its nested chunk, and the template adds the values for
 * each element type. Reading opens the chunk, takes the values as stored, sets the enumeration and
 * only then calls Initialise, which fits the array to the entry count.
 */
#include "game/data/gcNamedSet.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcDataLog.h"
#include "game/data/gcDesiredObject.h"
#include "game/data/gcEnumeration.h"

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(gcNamedSet, cBase, TypeId::gcNamedSet);
BRZ_IMPLEMENT_CLASS(gcFloatSet, gcNamedSet, TypeId::gcFloatSet);
BRZ_IMPLEMENT_CLASS(gcBoolSet, gcNamedSet, TypeId::gcBoolSet);
BRZ_IMPLEMENT_CLASS(gcStringSet, gcNamedSet, TypeId::gcStringSet);

void gcNamedSet::Initialise(cMemPool*, uint32_t) {
    const gcEnumeration* keys = gcEnumeration::Cast(enumeration.Get());
    // A placeholder's entry count is not used, so the stored values keep their length until the
    // real enumeration is there.
    if (keys != nullptr && (keys->flags & cObject::kPlaceholder) == 0 && !Resize(keys->GetEntryCount())) {
        DataLog("%s: no room for %i values", gcDesiredObject::TypeName(GetType()), keys->GetEntryCount());
    }
}

void gcNamedSet::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                 void* context2) {
    cBase::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(enumeration, mask, this, callback, context, context2);
}

void gcNamedSet::BeginSetChunk(cChunkWriter& chunk, cObjectStream& stream) const {
    chunk.Begin(stream, kVersion);
    cChunkWriter key;
    key.Begin(stream, kKeyVersion);
    enumeration.Write(key);
    // The inner chunk is closed before the caller adds its values, which therefore belong to the
    // outer chunk alone.
    key.End();
}

bool gcNamedSet::OpenSetChunk(cChunkReader& chunk, cObjectStream& stream, cObjectHandle& key) {
    const char* className = gcDesiredObject::TypeName(GetType());
    if (!chunk.BeginVersion(stream, kVersion, className)) {
        return false;
    }
    cChunkReader inner;
    if (!inner.Begin(stream, kKeyVersion, 0)) {
        chunk.Skip();
        return false;
    }
    bool ok = inner.version == kKeyVersion;
    if (!ok) {
        DataLog("%s: enumeration chunk version %u unknown", className, inner.version);
    } else {
        ok = key.Read(inner, cMemPool::FindOwner(this));
    }
    // End stands first so that the inner chunk is closed even when its version was refused.
    ok = inner.End() && ok;
    if (!ok) {
        chunk.Skip();
    }
    return ok;
}

template <class T>
void gcNamedSetOf<T>::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    BeginSetChunk(chunk, stream);
    values.Write(chunk);
    chunk.End();
}

template <class T>
bool gcNamedSetOf<T>::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    // The enumeration is read into a local handle, so a failed read leaves the set's own one
    // unchanged.
    cObjectHandle key;
    if (!OpenSetChunk(chunk, stream, key)) {
        return false;
    }
    // Read in place, so that references find the pool of the set.
    bool ok = values.Read(chunk);
    ok = chunk.End() && ok;
    if (!ok) {
        values.Clear();
        return false;
    }
    enumeration = key;
    // Needs the new enumeration in place: 3 stored values with 5 entries become 5, the last two
    // zero.
    Initialise(pool, 0);
    return true;
}

template <class T>
void gcNamedSetOf<T>::CopyFrom(const cBase* other) {
    // The exact type match is what makes the static_cast below valid.
    if (other != nullptr && other != this && other->GetType() == GetType()) {
        const auto* source = static_cast<const gcNamedSetOf<T>*>(other);
        enumeration = source->enumeration;
        values.Assign(source->values);
    }
}

// The member bodies are defined in this source file, so each element type in use has to be
// instantiated here.
template class gcNamedSetOf<float>;
template class gcNamedSetOf<uint8_t>;
template class gcNamedSetOf<cEntryRef>;
