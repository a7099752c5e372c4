/*
 * Gives the root of the object model its default behaviour: nothing is saved, read or named until
 * a derived class overrides it. Clone does real work: it builds an object through the factory in
 * the type record and then fills it with CopyFrom.
 */
#include "cCore/cBase.h"

cType* cBase::GetStaticType() {
    static cType* type = cType::Register("cBase", "Base", 1, nullptr, nullptr, nullptr, nullptr, 0);
    return type;
}

cType* cBase::GetType() const {
    return GetStaticType();
}

cBase* cBase::Clone(cMemPool* pool, cBase* owner) const {
    cType* type = GetType();
    if (type == nullptr || type->factory == nullptr) {
        return nullptr;
    }
    cBase* copy = type->factory(pool, owner);
    if (copy != nullptr) {
        copy->CopyFrom(this);
    }
    return copy;
}

void cBase::ReservedSlot2() {}

bool cBase::CanSave() const {
    return false;
}

void cBase::Write(cObjectStream&) const {}

bool cBase::Read(cObjectStream&, cMemPool*) {
    return true;
}

void cBase::Initialise(cMemPool*, uint32_t) {}

void cBase::GetDisplayName(char* buffer) const {
    buffer[0] = '\0';
}

uint32_t cBase::ReservedSlot8() {
    return 0;
}

cBase::~cBase() = default;

void cBase::ClearReferences(cMemPool*, uint32_t) {}

// Reports this object alone, whatever the mask.
void cBase::VisitReferences(uint32_t, cBase* parent, cVisitCallback callback, void* context, void*) {
    if (callback != nullptr) {
        callback(parent, this, context);
    }
}
