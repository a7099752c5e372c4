#pragma once
// Type records: one per class, in a table of 750 indexed by class id, linked
// into a tree of parents and children. Each record is filled once, on its
// class's first use; the first registration of an id wins. No lock: classes
// register on the main thread before other threads exist. Each record also
// keeps its depth and its chain of ancestors by depth, so the class test is
// one comparison instead of a walk up the parents.
#include "cCore/cMemPool.h"

#include <cstdint>

class cBase;

class cType {
public:
    using Factory = cBase* (*)(cMemPool* pool, cBase* owner);
    static constexpr uint32_t kStandalone = 0x1;  // stored as object files of their own
    static constexpr uint32_t kTypeCount = 750;
    static constexpr uint32_t kAncestorDepth = 16;  // deeper classes fall back to the walk

    uint32_t flags = 0;
    uint32_t id = 0;
    const char* name = nullptr;
    const char* displayName = nullptr;
    Factory factory = nullptr;
    const char* folder = nullptr;
    const char* extension = nullptr;
    cType* parent = nullptr;
    cType* firstChild = nullptr;
    cType* nextSibling = nullptr;
    cType* prevSibling = nullptr;
    uint32_t depth = 0;                           // parents above this record
    const cType* ancestors[kAncestorDepth] = {this};  // [d]: the ancestor at depth d, [depth]: this

    virtual ~cType() = default;
    static void operator delete(void* address) { MemFree(address); }

    // Registers a class in the global table; see cTypeRegistry::Register.
    static cType* Register(const char* name, const char* displayName, uint32_t id, cType* parent,
                           Factory factory, const char* folder, const char* extension, uint32_t flags);
    // The registered record of id in the global table, or null.
    static cType* Find(uint32_t id);

    bool IsStandalone() const { return (flags & kStandalone) != 0; }
    // True when type is this record or one of its ancestors; false for null.
    bool IsDerivedFrom(const cType* type) const {
        if (type == nullptr) {
            return false;
        }
        const uint32_t at = type->depth;
        if (depth < kAncestorDepth && at < kAncestorDepth) {
            return at <= depth && ancestors[at] == type;
        }
        return IsDerivedFromByWalk(type);
    }

private:
    friend class cTypeRegistry;
    bool hasEarlyChildren = false;  // a record was registered under this one before it was

    bool IsDerivedFromByWalk(const cType* type) const;
    // Sets the depth and ancestor chain from the parent links.
    void FillAncestors();
};

// A table of type records. The program has one (GlobalTypeRegistry); tests may
// build their own beside it.
class cTypeRegistry {
public:
    // Fills the record of id unless it is already registered, links it under
    // its parent right after the parent's first child, and returns it. Flags 0,
    // a null folder and a null extension take the parent's. Null for id 0 or
    // an id of 750 or more.
    cType* Register(const char* name, const char* displayName, uint32_t id, cType* parent,
                    cType::Factory factory, const char* folder, const char* extension, uint32_t flags);
    // The registered record of id, or null (id 0, unregistered, out of range).
    cType* Find(uint32_t id);
    // The record at index id, registered or not; null out of range.
    cType* Record(uint32_t id);

private:
    cType records[cType::kTypeCount];
};

cTypeRegistry& GlobalTypeRegistry();
