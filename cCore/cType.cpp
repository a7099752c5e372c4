#include "cCore/cType.h"

#include <new>

cType* cType::Register(const char* name, const char* displayName, uint32_t id, cType* parent,
                       Factory factory, const char* folder, const char* extension, uint32_t flags) {
    return GlobalTypeRegistry().Register(name, displayName, id, parent, factory, folder, extension, flags);
}

cType* cType::Find(uint32_t id) {
    return GlobalTypeRegistry().Find(id);
}

bool cType::IsDerivedFrom(const cType* type) const {
    if (type == nullptr) {
        return false;
    }
    for (const cType* record = this; record != nullptr; record = record->parent) {
        if (record == type) {
            return true;
        }
    }
    return false;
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
    record->name = name;
    record->displayName = displayName;
    record->id = id;
    record->parent = parent;
    record->factory = factory;
    record->folder = folder != nullptr ? folder : (parent != nullptr ? parent->folder : nullptr);
    record->extension = extension != nullptr ? extension : (parent != nullptr ? parent->extension : nullptr);
    record->flags |= flags != 0 ? flags : (parent != nullptr ? parent->flags : 0);
    record->firstChild = nullptr;
    record->nextSibling = record;
    record->prevSibling = record;
    if (parent != nullptr) {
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
