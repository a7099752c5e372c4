/*
 * Fills the table of type records and links them into the class tree behind the inheritance tests.
 * The static calls go to the one global registry, whose Register writes a record, hangs it into
 * its parent's ring of children and computes its ancestor chain. A record's id equals its index
 * once it is registered, and Register and Find both rely on that mark.
 */
#include "cCore/cType.h"

#include <new>

cType* cType::Register(const char* name, const char* displayName, uint32_t id, cType* parent,
                       Factory factory, const char* folder, const char* extension, uint32_t flags) {
    return GlobalTypeRegistry().Register(name, displayName, id, parent, factory, folder, extension, flags);
}

cType* cType::Find(uint32_t id) {
    return GlobalTypeRegistry().Find(id);
}

bool cType::IsDerivedFromByWalk(const cType* type) const {
    for (const cType* record = this; record != nullptr; record = record->parent) {
        if (record == type) {
            return true;
        }
    }
    return false;
}

void cType::FillAncestors() {
    depth = 0;
    for (const cType* record = parent; record != nullptr; record = record->parent) {
        ++depth;
    }
    // At depth 2 the record itself goes to slot 2, its parent to slot 1 and the root to slot 0. In
    // a deeper chain the entries from slot 16 up are skipped, and IsDerivedFrom walks the parents
    // instead.
    uint32_t at = depth;
    for (const cType* record = this; record != nullptr; record = record->parent, --at) {
        if (at < kAncestorDepth) {
            ancestors[at] = record;
        }
    }
}

cType* cTypeRegistry::Register(const char* name, const char* displayName, uint32_t id, cType* parent,
                               cType::Factory factory, const char* folder, const char* extension,
                               uint32_t flags) {
    if (id == 0 || id >= cType::kTypeCount) {
        return nullptr;
    }
    cType* record = &records[id];
    if (record->id == id) {
        return record;
    }
    // A parent with id 0 is not registered yet, so the chain computed below ends at it. The mark
    // makes the parent's own registration compute that chain again.
    if (parent != nullptr && parent->id == 0) {
        parent->hasEarlyChildren = true;
    }
    record->name = name;
    record->displayName = displayName;
    record->id = id;
    record->parent = parent;
    record->factory = factory;
    // Inherited values are copied at this moment; a later change to the parent does not reach the
    // record.
    record->folder = folder != nullptr ? folder : (parent != nullptr ? parent->folder : nullptr);
    record->extension = extension != nullptr ? extension : (parent != nullptr ? parent->extension : nullptr);
    record->flags |= flags != 0 ? flags : (parent != nullptr ? parent->flags : 0);
    record->firstChild = nullptr;
    record->nextSibling = record;
    record->prevSibling = record;
    if (parent != nullptr) {
        // Children A, B and C registered in that order form the ring A, C, B, since each newcomer
        // goes directly behind the first.
        cType* first = parent->firstChild;
        if (first == nullptr) {
            parent->firstChild = record;
        } else {
            record->prevSibling = first;
            record->nextSibling = first->nextSibling;
            first->nextSibling->prevSibling = record;
            first->nextSibling = record;
        }
    }
    record->FillAncestors();
    if (record->hasEarlyChildren) {
        // Records linked under this one before it was registered: their
        // chains just grew at the top.
        record->hasEarlyChildren = false;
        for (cType& other : records) {
            if (&other != record && other.id != 0 && other.IsDerivedFromByWalk(record)) {
                other.FillAncestors();
            }
        }
    }
    return record;
}

cType* cTypeRegistry::Find(uint32_t id) {
    if (id == 0 || id >= cType::kTypeCount || records[id].id != id) {
        return nullptr;
    }
    return &records[id];
}

cType* cTypeRegistry::Record(uint32_t id) {
    return id < cType::kTypeCount ? &records[id] : nullptr;
}

cTypeRegistry& GlobalTypeRegistry() {
    // Never destroyed: records stay valid for objects torn down at exit.
    alignas(cTypeRegistry) static unsigned char storage[sizeof(cTypeRegistry)];
    static cTypeRegistry* registry = ::new (storage) cTypeRegistry();
    return *registry;
}
