#pragma once
// Link records tie a geometry or a volume to each room its sphere touches.
// They come only from two fixed free rings made at start-up: 1000 records for
// geometry (in the pool "GeomLinkManager") and 200 for volumes (in
// "VolumeLinkManager"). A record taken leaves the free ring; a record
// returned is cleared and appended to it. Main thread only.
#include <cstdint>

class cBase;
class cMemPool;
class eRoom;
struct eSceneLink;

// The heads of a room's two rings of link records; eRoom holds them.
struct eRoomLinkRings {
    eSceneLink* geomLinks = nullptr;   // head of the ring of geometry link records
    eSceneLink* volumeLinks = nullptr; // head of the ring of volume link records
};
// One of the two rings: &eRoom::geomLinks or &eRoom::volumeLinks.
using eRoomRing = eSceneLink* eRoomLinkRings::*;

struct eSceneLink {
    cBase* item = nullptr;  // the geometry or the volume
    eRoomLinkRings* room = nullptr;  // the eRoom
    eSceneLink* roomPrevious = nullptr;  // the room's ring; the free ring while free
    eSceneLink* roomNext = nullptr;
    eSceneLink* itemPrevious = nullptr;  // the item's ring of its room links
    eSceneLink* itemNext = nullptr;
};

inline constexpr uint32_t kGeomLinkCount = 1000;
inline constexpr uint32_t kVolumeLinkCount = 200;
// Bytes a link pool reserves beyond its records.
inline constexpr uint32_t kLinkPoolMargin = 256;

// A pool reservation that holds count records.
constexpr uint32_t LinkPoolBytes(uint32_t count) {
    return count * static_cast<uint32_t>(sizeof(eSceneLink)) + kLinkPoolMargin;
}

class eLinkManager {
public:
    // Takes room for count records from the pool, clears them and rings them
    // all as free. False (and no records) when the pool has no room; a
    // manager that holds records already keeps them.
    [[nodiscard]] bool Create(cMemPool* pool, uint32_t count);
    // Gives the block back to its pool and forgets it.
    void Destroy();

    // The head of the free ring, taken out of it; null when none is free.
    eSceneLink* PopHead();
    // Clears the record and appends it to the free ring.
    void Return(eSceneLink* link);

    // A record for (item, room), appended to the room's ring (the room field
    // roomRing heads) and to the item's ring; null when none is free.
    eSceneLink* Link(cBase* item, eRoomLinkRings* room, eSceneLink*& itemRing, eRoomRing roomRing);
    // Takes the record out of the item's ring and its room's ring (heads move
    // on) and returns it; a record of another block is only cleared.
    void Unlink(eSceneLink* link, eSceneLink*& itemRing, eRoomRing roomRing);
    // Unlink for every record of the item's ring.
    void UnlinkAll(eSceneLink*& itemRing, eRoomRing roomRing);

    uint32_t GetCapacity() const { return capacity; }
    uint32_t GetFreeCount() const { return freeCount; }
    // Counts every Link and Unlink: whoever holds items of the rings can tell
    // whether the rings still stand as they were.
    uint32_t GetChangeCount() const { return changes; }
    const eSceneLink* GetRecords() const { return records; }

private:
    eSceneLink* records = nullptr;
    uint32_t capacity = 0;
    uint32_t freeCount = 0;
    uint32_t changes = 0;
    eSceneLink* freeHead = nullptr;
};

eLinkManager& GetGeomLinkManager();
eLinkManager& GetVolumeLinkManager();
