#pragma once
// Root of every class that is created by type, stored, or owned by another
// object. Virtual operations keep their fixed slot order. Objects are created
// by their record's factory in a pool and destroyed through delete, which
// returns the memory to the pool that contains it.
#include "cCore/cMemPool.h"
#include "cCore/cType.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

class cBase;
class cObjectStream;

// The checked cast behind every class's X::Cast: the object as X when its
// type is X's record or derives from it, else null; null for null. The
// record comes from X's own static getter, which registers it once.
template <class X, class From>
auto CheckedCast(From* object) -> std::conditional_t<std::is_const_v<From>, const X*, X*> {
    using Result = std::conditional_t<std::is_const_v<From>, const X*, X*>;
    if (object == nullptr || !object->IsKindOf(X::GetStaticType())) {
        return nullptr;
    }
    return static_cast<Result>(object);
}

// The per-class boilerplate of the object model, written once. Inside the
// class body (it opens a public section):
//     BRZ_DECLARE_CLASS(eSkin);
// declares the type record getter, the two checked casts and slot 0
// (GetType). In the class's source, BRZ_IMPLEMENT_CLASS(eSkin, cObject,
// TypeId::eSkin) (cCore/cTypeTable.h) defines the getter, which registers
// the record from the class id table on first use.
#define BRZ_DECLARE_CLASS(Class)                                                          \
public:                                                                                   \
    static cType* GetStaticType();                                                        \
    static Class* Cast(cBase* object) { return CheckedCast<Class>(object); }              \
    static const Class* Cast(const cBase* object) { return CheckedCast<Class>(object); }  \
    cType* GetType() const override { return GetStaticType(); }                          \
    static_assert(true, "")

// Callback of VisitReferences: (parent, object reached, context).
using cVisitCallback = void (*)(cBase* parent, cBase* object, void* context);

class cBase {
public:
    cBase* owner = nullptr;  // the object that contains this one, or null

    explicit cBase(cBase* owner = nullptr) : owner(owner) {}
    cBase(const cBase&) = delete;
    cBase& operator=(const cBase&) = delete;

    static cType* GetStaticType();
    static cBase* Cast(cBase* object) { return CheckedCast<cBase>(object); }
    static const cBase* Cast(const cBase* object) { return CheckedCast<cBase>(object); }

    virtual cType* GetType() const;                                          // 0
    virtual cBase* Clone(cMemPool* pool, cBase* owner) const;                // 1
    virtual void ReservedSlot2();                                            // 2
    virtual bool CanSave() const;                                            // 3
    virtual void Write(cObjectStream& stream) const;                         // 4
    [[nodiscard]] virtual bool Read(cObjectStream& stream, cMemPool* pool);  // 5
    virtual void Initialise(cMemPool* pool, uint32_t flag);                  // 6
    virtual void GetDisplayName(char* buffer) const;                         // 7
    virtual uint32_t ReservedSlot8();                                        // 8
    virtual ~cBase();                                                        // 9
    virtual void ClearReferences(cMemPool* pool, uint32_t mask);             // 10
    virtual void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                 void* context2);                            // 11
    virtual void CopyFrom(const cBase* other) = 0;                           // 12

    bool IsKindOf(const cType* type) const {
        const cType* own = GetType();
        return own != nullptr && own->IsDerivedFrom(type);
    }
    bool IsExactly(const cType* type) const { return GetType() == type; }

    // Objects outside pools (tests, tools) come from the C heap; delete always
    // goes through MemFree, which finds the owning pool by address.
    static void* operator new(size_t size) { return PoolAllocAligned(size, alignof(std::max_align_t), nullptr); }
    static void* operator new(size_t size, std::align_val_t alignment) {
        return PoolAllocAligned(size, static_cast<size_t>(alignment), nullptr);
    }
    static void operator delete(void* address) { MemFree(address); }
};

// Creates a default instance of T in pool, owned by owner; the memory has T's alignment.
template <class T>
cBase* CreateInPool(cMemPool* pool, cBase* owner) {
    void* memory = PoolAllocAligned(sizeof(T), alignof(T), pool);
    return memory != nullptr ? ::new (memory) T(owner) : nullptr;
}

// The factory of T: none for abstract classes.
template <class T>
constexpr cType::Factory FactoryOf() {
    if constexpr (std::is_abstract_v<T>) {
        return nullptr;
    } else {
        return &CreateInPool<T>;
    }
}
