#pragma once
// A factory: an object that owns a memory pool of its own and, in it, a fixed
// set of groups, one per kind of object it holds. Its constructor records it
// as the owner factory of the pool that contains it, so references read with
// that pool are looked up and created here. Factories nest through their
// owner chain; they run the mark-and-purge cycle that frees what nothing
// reaches any more.
#include "cCore/cObject.h"

#include <cstdint>

class cGroup;
struct cObjectInfo;

class cFactory : public cObject {
public:
    static constexpr uint32_t kVersion = 1;

    uint32_t factoryFlags = 1;       // bits belong to the concrete factories
    uint32_t referenceMask = 0x0800;  // the one mark bit of 0xFE00 this factory sets on what it reaches

    explicit cFactory(cBase* owner = nullptr);

    BRZ_DECLARE_CLASS(cFactory);
    void Write(cObjectStream& stream) const override;                        // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override; // 5
    ~cFactory() override;                                                    // 9
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                           // 11
    void OnNameChanged() override;                                           // 13: the pool takes the name
    bool LoadFromFile() override;                                            // 15
    virtual bool SearchesParent() const;                                     // 19
    virtual cGroup** GetGroups(uint32_t* count) = 0;                         // 20: entries may be null
    virtual cFactory** GetChildFactories(uint32_t* count);                   // 21
    virtual void CollectGarbage(bool keep);                                  // 22

    // The first group whose element class is type or one of its ancestors;
    // when none and SearchesParent, the enclosing factory's.
    cGroup* FindGroup(const cType* type);
    // The member of FindGroup(type) with the id; with searchParents, the same
    // in each enclosing factory in turn.
    cObject* FindObjectById(const cType* type, const cGUID* id, bool searchParents);
    // Creation steps of a reference read: the object is made in its group's
    // pool inside a block scope of loadSize, then loaded from its own file
    // (fromFile) or read from the stream's inline chunk, and marked loaded.
    cObject* CreateFromReference(cType* type, const cGUID& id, uint32_t loadSize, cObjectStream& stream,
                                 bool fromFile);
    // An object not loaded yet, made in its group's pool inside a block scope
    // of the header's load size and loaded from its own file; marked loaded.
    // Null when the factory has no group for the class.
    cObject* CreateObjectFromFile(cType* type, const cGUID& id, const cObjectInfo& header);
    // A listed placeholder (flag 0x0008) in the type's group, not read.
    cObject* CreatePlaceholder(cType* type, const cGUID& id, uint32_t loadSize);

    // Group count (u32), then per group a present byte and, when 1, the
    // group's class id and its chunk.
    void WriteGroups(cObjectStream& stream);
    // Reads stored groups into the factory's groups, matched by position.
    bool ReadGroups(cObjectStream& stream, cMemPool* pool);
    // Destroys every group and clears its entry (concrete destructors call it).
    void DeleteGroups();
    bool PurgeUnreferenced(uint32_t mask, bool keep);
    // Clears the marks 0xFE00 of the factory and of every member of its groups.
    void ClearMarks();
};

// The first cFactory along the owner chain, starting with object's owner.
cFactory* FindEnclosingFactory(cBase* object);
// The owner factory recorded in pool, or null (no pool, or none recorded).
cFactory* GetOwnerFactory(cMemPool* pool);
// The factories whose objects a stored reference finds when the reading
// factory and its parents hold none of that id: the game's globals (their
// built-in enumerations) and the current game (what it lists for its maps'
// objects to name). A slot holds one factory or null.
enum class cSharedFactory : uint32_t { Globals = 0, Game = 1, Count = 2 };
void SetSharedFactory(cSharedFactory slot, cFactory* factory);
cFactory* GetSharedFactory(cSharedFactory slot);
// The object of the type and id in a shared factory other than except; null.
cObject* FindSharedObject(const cType* type, const cGUID& id, const cFactory* except);
