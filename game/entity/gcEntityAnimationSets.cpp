/*
 * Implements sets of owned elements keyed by an enumeration, and the custom animation resource
 * that owns a single configuration. The set code is one template shared by configurations and
 * attacks; it loads the elements, takes over the enumeration and then initialises itself. Scripts'
 * indices reach elements through Get, and IndexOf goes the other way from an element to its index.
 * The custom animation creates its configuration in its constructor and may borrow its name from
 * it in Initialise.
 */
#include "game/entity/gcEntityAnimationSets.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"
#include "game/entity/gcEntityAnimationConfig.h"
#include "game/entity/gcEntityAttack.h"

// The registered base is gcNamedSet, since the template between the two declares no class type of
// its own.
BRZ_IMPLEMENT_CLASS(gcEntityAnimationConfigSet, gcNamedSet, TypeId::gcEntityAnimationConfigSet);
BRZ_IMPLEMENT_CLASS(gcEntityCustomAnimation, cObject, TypeId::gcEntityCustomAnimation);
BRZ_IMPLEMENT_CLASS(gcEntityCustomAnimationGroup, cGroup, TypeId::gcEntityCustomAnimationGroup);

// ---- Sets ----

template <class T>
void gcEntitySetOf<T>::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    BeginSetChunk(chunk, stream);
    elements.Write(chunk);
    chunk.End();
}

template <class T>
bool gcEntitySetOf<T>::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    cObjectHandle key;
    // The enumeration goes into a local key first, and the member changes only once the whole
    // chunk has loaded.
    if (!OpenSetChunk(chunk, stream, key)) return false;
    bool ok = elements.Read(chunk, T::GetStaticType());
    ok = chunk.End() && ok;
    if (!ok) {
        // Drops elements that loaded before the failure, so a broken chunk does not leave a
        // half-filled set.
        elements.Clear();
        return false;
    }
    enumeration = key;
    // Must follow the assignment of the enumeration, so that initialisation sees the new one
    // together with the loaded elements.
    this->Initialise(pool, 0);
    return true;
}

template <class T>
void gcEntitySetOf<T>::GetDisplayName(char* buffer) const {
    StrCopyN(buffer, enumeration.GetName(), cNameKey::kTextSize);
}

template <class T>
void gcEntitySetOf<T>::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                       void* context2) {
    // The base part is visited with the caller's parent, the elements with this set as theirs.
    gcNamedSet::VisitReferences(mask, parent, callback, context, context2);
    for (uint32_t i = 0; i < elements.GetCount(); ++i) {
        if (cBase* element = elements.GetElement(i)) element->VisitReferences(mask, this, callback, context, context2);
    }
}

template <class T>
void gcEntitySetOf<T>::CopyFrom(const cBase* other) {
    // Requires exactly the same class, which is what makes the static_cast below valid: a
    // configuration set and an attack set are different instantiations of the template.
    if (other == nullptr || other == this || other->GetType() != this->GetType()) return;
    const auto* source = static_cast<const gcEntitySetOf*>(other);
    enumeration = source->enumeration;
    elements.CopyFrom(source->elements);
}

template <class T>
T* gcEntitySetOf<T>::Get(int32_t index) const {
    // An index outside the set gives null, and so does an element that is not a T, so callers must
    // test the result.
    if (index < 0 || uint32_t(index) >= elements.GetCount()) return nullptr;
    return T::Cast(elements.GetElement(uint32_t(index)));
}

template <class T>
int32_t gcEntitySetOf<T>::IndexOf(const T* element) const {
    if (element == nullptr) return -1;
    for (uint32_t i = 0; i < elements.GetCount(); ++i) {
        // Compares addresses, not contents: a clone of an element, such as one made by CopyFrom,
        // gives -1.
        if (elements.GetElement(i) == element) return int32_t(i);
    }
    return -1;
}

// The template bodies live in this source file, so other files can link only against the
// instantiations listed here. A set of a new element type needs its own line.
template class gcEntitySetOf<gcEntityAnimationConfig>;
template class gcEntitySetOf<gcEntityAttack>;

// ---- Custom animations ----

gcEntityCustomAnimation::gcEntityCustomAnimation(cBase* owner) : cObject(owner) {
    // The configuration is created in the pool found for this resource, with the resource as its
    // owner.
    config.Set(CreateInPool<gcEntityAnimationConfig>(cMemPool::FindOwner(this), this));
}

void gcEntityCustomAnimation::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    // The base part goes inside this chunk and ahead of the configuration; Read expects the same
    // nesting.
    cObject::Write(stream);
    config.Write(chunk);
    chunk.End();
}

bool gcEntityCustomAnimation::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcEntityCustomAnimation")) return false;
    bool ok = cObject::Read(stream, pool);
    ok = ok && config.Read(chunk, gcEntityAnimationConfig::GetStaticType());
    return chunk.End() && ok;
}

void gcEntityCustomAnimation::Initialise(cMemPool* pool, uint32_t flag) {
    cObject::Initialise(pool, flag);
    const gcEntityAnimationConfig* own = GetConfig();
    // An existing name is kept, and an animation that does not resolve lends none, so the resource
    // can stay unnamed.
    if (name.text[0] != '\0' || own == nullptr || own->animation.Get() == nullptr) return;
    SetName(own->animation.GetName());
}

void gcEntityCustomAnimation::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                              void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    if (cBase* own = config.Get()) own->VisitReferences(mask, this, callback, context, context2);
}

void gcEntityCustomAnimation::CopyFrom(const cBase* other) {
    const gcEntityCustomAnimation* source = Cast(other);
    if (source == nullptr || source == this) return;
    cObject::CopyFrom(source);
    config.Assign(source->config);
}

gcEntityAnimationConfig* gcEntityCustomAnimation::GetConfig() const {
    return gcEntityAnimationConfig::Cast(config.Get());
}
