#pragma once
// A typed group: the ring of the objects of one kind that a factory holds.
// The group is each member's owner; it links the member into its ring,
// registers its handle and writes the listed members as references. A member
// leaves the ring when it is destroyed. Concrete groups name their element
// class through cGroupOf.
#include "cCore/cBase.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"

#include <cstdint>

struct cGUID;
class cFactory;
class cObject;

class cGroup : public cBase {
public:
    static constexpr uint32_t kVersion = 2;
    // The chunk a typed group writes around this one.
    static constexpr uint32_t kTypedVersion = 1;

    // The embedded flag: the members are stored inside their owner's file, so
    // every member is listed, never skipped by marking, never purged.
    uint8_t listsAll = 0;
    cObject* firstMember = nullptr;  // head of the ring, or null

    explicit cGroup(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(cGroup);
    void Write(cObjectStream& stream) const override;                        // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override; // 5
    ~cGroup() override;                                                      // 9
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                           // 11
    virtual cType* GetElementType() const = 0;                               // 13
    virtual const char* GetElementFolder() const = 0;                        // 14
    virtual const char* GetElementExtension() const = 0;                     // 15
    virtual bool IsElementStandalone() const = 0;                            // 16

    // Links object at the end of the ring, gives it the id and this group as
    // owner, flag 0x0002 when platform, 0x0004 when listed or the group lists
    // all, and registers its handle. False when the handle table is full: the
    // object stays linked and unregistered for the caller to unlink and destroy.
    [[nodiscard]] bool AddItem(cObject* object, const cGUID* id, bool platform, bool listed);
    // The first member from the head whose id equals id; null when none.
    cObject* FindById(const cGUID* id) const;
    // Removes a linked member from the ring.
    void Unlink(cObject* object);
    // A new object of type made in pool and added to the group; null when the
    // class has no factory, is not a cObject, or the handle table is full.
    cObject* CreateItem(cType* type, const cGUID* id, cMemPool* pool, bool platform, bool listed);
    // Destroys every member, in ring order, except those carrying one of keepFlags.
    void DeleteAllItems(uint16_t keepFlags = 0);
    // Groups of standalone elements that do not list all: unless keep, clears
    // the bits mask & 0xFE00 of every member and destroys those left without
    // any reference mark. Other groups are left alone.
    bool PurgeUnreferenced(uint32_t mask, bool keep);

    uint32_t GetCount() const;
    cFactory* GetFactory() const;

protected:
    // The typed groups' Write and Read: a chunk of version 1 around this
    // class's own; Read takes version 1 only and skips any other.
    void WriteTyped(cObjectStream& stream) const;
    bool ReadTyped(cObjectStream& stream, cMemPool* pool);
};

// The group of the objects of class T (a class with a static record, or
// cTableElement of its id while the class is not built). A new group is
// embedded exactly when T's elements are not stored in files of their own.
template <class T>
class cGroupOf : public cGroup {
public:
    explicit cGroupOf(cBase* owner = nullptr) : cGroup(owner) {
        listsAll = T::GetStaticType()->IsStandalone() ? 0 : 1;
    }
    void Write(cObjectStream& stream) const override { WriteTyped(stream); }                // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override { return ReadTyped(stream, pool); }  // 5
    // From a group of the same class, the embedded flag only: the members
    // stay with the group that holds them, which alone destroys them.
    void CopyFrom(const cBase* other) override {                                            // 12
        if (other != nullptr && other != this && other->IsKindOf(GetType())) {
            listsAll = static_cast<const cGroup*>(other)->listsAll;
        }
    }
    cType* GetElementType() const override { return T::GetStaticType(); }                  // 13
    const char* GetElementFolder() const override { return T::GetStaticType()->folder; }   // 14
    const char* GetElementExtension() const override { return T::GetStaticType()->extension; }  // 15
    bool IsElementStandalone() const override { return T::GetStaticType()->IsStandalone(); }    // 16
};

// The element of a group whose class is not built yet: the record of its id,
// registered on first use with the id table's folder, extension and flags,
// under cObject and without a factory. The class, once built, takes its place.
template <uint32_t Id>
struct cTableElement {
    static cType* GetStaticType() {
        static cType* type = RegisterTableType(Id, cObject::GetStaticType(), nullptr);
        return type;
    }
};

// The object as group class G when its record is G's or derives from it, else null.
template <class G>
G* CastToGroup(cBase* object) {
    return G::Cast(object);
}

// Destroys object in a release scope on itself, so that an object gathered
// into one block frees that block once. Null is ignored.
void DeleteInReleaseScope(cBase* object);
