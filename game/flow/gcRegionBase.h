#pragma once
// What a map and a region share: the factory of the objects of a part of the
// world, its room set in the scene, its streamed cinematic configurations,
// its activation (its content put into the running world and taken out
// again) and the replication of its triggers, portals and timers. Main
// thread, except reading on the background loader's thread.
#include "cCore/cFactory.h"
#include "cCore/cObjectArray.h"
#include "cCore/cObjectHandle.h"
#include "game/flow/gcSyncContext.h"

#include <cstdint>

class cGroup;
class cType;
class eScene;

class gcRegionBase : public cFactory {
public:
    static constexpr uint32_t kVersion = 6;
    static constexpr uint32_t kOldestVersion = 3;
    static constexpr uint32_t kActive = 0x1;  // the state word's bit: the content is in the world

    uint32_t state = 0;
    eScene* scene = nullptr;             // a map's own, a region's that of its map
    cObjectHandle roomSet;               // eRoomSet
    cObjectHandle worldReference;        // the second world reference: the room set's environment
    cObjectArray streamedCinematicConfigs{this};  // gcStreamedCinematicConfigGroup
    gcSyncRecord syncRecords[3];         // triggers, portals, timers

    // Records itself as the owner of the pool that contains it.
    explicit gcRegionBase(cBase* owner = nullptr) : cFactory(owner) {}
    ~gcRegionBase() override;

    BRZ_DECLARE_CLASS(gcRegionBase);
    void Write(cObjectStream& stream) const override;                          // 4
    // Versions 3 to 6; any other skips the chunk and fails.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void ClearReferences(cMemPool* pool, uint32_t mask) override;             // 10
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    cGroup** GetGroups(uint32_t* count) override;                              // 20: none
    // Puts the content into the world; false when it is active already.
    virtual bool Activate();                                                   // 23
    // Takes it out again; false when it is not active.
    virtual bool Deactivate();                                                 // 24
    virtual int32_t SyncState(gcSyncContext& context);                         // 25
    // What the region-state buffer stores: slot 25.
    virtual int32_t SyncStateForStore(gcSyncContext& context);                 // 26

    bool IsActive() const { return (state & kActive) != 0; }
    // The group holding objects of the class of the id, or null.
    cGroup* FindGroupOf(uint32_t typeId);
    // Destroys the entities of the pool's owner's entity group, then the
    // active entities whose template lies in the pool, then removes the
    // destroyed entities from the world.
    void DestroyEntities(cMemPool* pool);

protected:
    // The room set resolved, or null.
    class eRoomSet* GetRoomSet() const;
};

// Calls visit for each member of the group, in ring order; members may leave
// the group during the walk.
template <class Visit>
void ForEachMember(cGroup* group, Visit&& visit);

#include "cCore/cGroup.h"

template <class Visit>
void ForEachMember(cGroup* group, Visit&& visit) {
    if (group == nullptr) return;
    cObject* member = group->firstMember;
    for (uint32_t left = group->GetCount(); left > 0 && member != nullptr; --left) {
        cObject* next = member->groupNext;
        visit(member);
        member = next;
    }
}
