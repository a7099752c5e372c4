#pragma once
// A streamed cinematic: a cinematic kept in a file of its own with everything
// it needs (its 27 asset groups), loaded into one of the game's cinematic
// pools while the game goes on. It takes the cinematic slot that is not
// current when made, and empties it when destroyed. Main thread only, except
// its file's read on the background loader: the main thread makes it outside
// the slots, the loader fills it, and the main thread puts it in its slot
// once the loader is idle.
#include "cCore/cFactory.h"
#include "game/flow/gcCinematic.h"

#include <cstdint>

class cGroup;
class gcCinematicInstance;
class gcSyncContext;

class gcStreamedCinematic final : public cFactory {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr uint32_t kOldestVersion = 1;  // no groups
    static constexpr uint32_t kGroupCount = 27;
    static constexpr uint32_t kEntityGroupSlot = 24;
    static const uint32_t kGroupTypes[kGroupCount];

    gcCinematic cinematic{this};
    gcCinematicInstance* instance = nullptr;  // the playing instance
    bool usesCinematicPools = false;          // from the configuration
    cGroup* groups[kGroupCount] = {};         // owned; null for a class that is not registered
    uint8_t purgeEntities = 0;                // teardown: the entities of its pool go first
    uint8_t releaseMemory = 0;                // then its memory; the slot counts as empty for replication
    int32_t slotIndex = 0;

    // Takes the slot that is not current unless told to only record it.
    explicit gcStreamedCinematic(cBase* owner = nullptr, bool usesCinematicPools = false, bool takeSlot = true);

    BRZ_DECLARE_CLASS(gcStreamedCinematic);
    void Write(cObjectStream& stream) const override;                        // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override; // 5
    // Its instance, its groups and its slot go; the loader forgets it as its result.
    ~gcStreamedCinematic() override;                                         // 9
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                           // 11
    // The stored fields; the groups, the instance and the slot stay this object's own.
    void CopyFrom(const cBase* other) override;                              // 12
    cGroup** GetGroups(uint32_t* count) override;                            // 20
    // The playing instance's state, then its entities' own.
    virtual int32_t SyncState(gcSyncContext& context);                       // 23
};

class gcBackgroundLoader;
class gcStreamedCinematicConfig;

// A new streamed cinematic for the configuration, owned by it, in the next
// cinematic pool set (pool byte set) or the released loading pools, which
// can delete both slots' objects; null for no configuration, a zero id or no
// room. It takes its slot when asked, else only records it. Main thread.
gcStreamedCinematic* CreateStreamedCinematic(gcStreamedCinematicConfig* config, bool takeSlot = true);
// Main thread, before the loader's streamed-cinematic round: the current
// slot's object becomes the result when it has the configuration's id (false:
// no round is needed); else a new one is made outside the slots for the
// round to read its file into (true).
bool PrepareStreamedCinematicLoad(gcBackgroundLoader& loader);
// Loader thread: the prepared object read from its file becomes the result;
// false when there was none or the read failed. Writes only the result.
bool LoadStreamedCinematicJob(gcBackgroundLoader& loader);
// Main thread, the loader idle, once per round: the prepared object takes
// its slot when it was loaded, else it is deleted.
void CollectStreamedCinematicLoad(gcBackgroundLoader& loader);
// The streamed cinematic lives in the loading pools.
bool UsesLoadingPools(cObject* object);

// The id of the slot's streamed cinematic through the context: written as
// the zero id for an empty slot or one that counts as empty; a differing id
// read is loaded into that slot at once (the current slot index is kept when
// the load fails).
void SyncCinematicSlotId(gcSyncContext& context, int32_t slot);

class gcMap;
// The current slot's streamed cinematic goes: the entities in its pool are
// destroyed, the map's references into that pool dropped when asked, its
// playing instance stopped with delete, the object deleted.
void DeleteCurrentStreamedCinematic(gcMap* map, bool clearReferences);

// The object's owner is a streamed cinematic.
bool IsStreamedCinematicOwner(const cBase* object);
// The streamed cinematic whose playing instance is the instance (the slot
// object it plays in) forgets it and gets both teardown bytes set.
void ReleaseStreamedCinematicSlot(const gcCinematicInstance* instance);
