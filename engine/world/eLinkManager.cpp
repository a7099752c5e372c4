/*
 * Hands out link records from one fixed block and threads each used record into two circular rings
 * at once, its room's and its item's. Link pops a free record and appends it to both; Unlink
 * undoes both and gives the record back. The free ring runs through the same two fields as a
 * room's ring, so a record can be in only one of those at a time. Until Create has succeeded the
 * free ring is empty and Link returns null.
 */
#include "engine/world/eLinkManager.h"

#include "cCore/cMemPool.h"

#include <new>

namespace {

eLinkManager geomLinks;
eLinkManager volumeLinks;

}  // namespace

bool eLinkManager::Create(cMemPool* pool, uint32_t count) {
    if (records != nullptr) return true;
    if (pool == nullptr || pool->allocator == nullptr || count == 0) return false;
    void* block = pool->allocator->Alloc(sizeof(eSceneLink) * count, alignof(eSceneLink), nullptr, -1);
    if (block == nullptr) return false;
    records = static_cast<eSceneLink*>(block);
    capacity = count;
    freeCount = 0;
    freeHead = nullptr;
    // Return appends, so a fresh manager hands its records out in index order.
    for (uint32_t i = 0; i < count; ++i) Return(::new (&records[i]) eSceneLink());
    return true;
}

// Rings are not walked here: a room or item still linked would keep pointers into the freed block,
// so unlink everything first.
void eLinkManager::Destroy() {
    MemFree(records);
    records = nullptr;
    capacity = 0;
    freeCount = 0;
    freeHead = nullptr;
}

eSceneLink* eLinkManager::PopHead() {
    eSceneLink* link = freeHead;
    if (link == nullptr) return nullptr;
    if (link->roomNext == link) {
        freeHead = nullptr;
    } else {
        link->roomPrevious->roomNext = link->roomNext;
        link->roomNext->roomPrevious = link->roomPrevious;
        freeHead = link->roomNext;
    }
    // The item links need no clearing, since Return blanked the whole record when it was freed.
    link->roomPrevious = link->roomNext = nullptr;
    --freeCount;
    return link;
}

// The record must already be out of its rings, because blanking it does not mend its neighbours.
// Joining at the tail means the record freed last is reused last.
void eLinkManager::Return(eSceneLink* link) {
    if (link == nullptr) return;
    *link = eSceneLink{};
    if (freeHead == nullptr) {
        link->roomPrevious = link->roomNext = link;
        freeHead = link;
    } else {
        eSceneLink* tail = freeHead->roomPrevious;
        link->roomPrevious = tail;
        link->roomNext = freeHead;
        tail->roomNext = link;
        freeHead->roomPrevious = link;
    }
    ++freeCount;
}

eSceneLink* eLinkManager::Link(cBase* item, eRoomLinkRings* room, eSceneLink*& itemRing, eRoomRing roomRing) {
    eSceneLink* link = PopHead();
    // With no free record neither ring nor the change count is touched.
    if (link == nullptr) return nullptr;
    ++changes;
    link->item = item;
    link->room = room;
    // A reference to the head inside the room, so the assignment below updates the room itself.
    eSceneLink*& roomHead = room->*roomRing;
    if (roomHead == nullptr) {
        roomHead = link->roomPrevious = link->roomNext = link;
    } else {
        link->roomNext = roomHead;
        link->roomPrevious = roomHead->roomPrevious;
        roomHead->roomPrevious->roomNext = link;
        roomHead->roomPrevious = link;
    }
    if (itemRing == nullptr) {
        itemRing = link->itemPrevious = link->itemNext = link;
    } else {
        link->itemNext = itemRing;
        link->itemPrevious = itemRing->itemPrevious;
        itemRing->itemPrevious->itemNext = link;
        itemRing->itemPrevious = link;
    }
    return link;
}

void eLinkManager::Unlink(eSceneLink* link, eSceneLink*& itemRing, eRoomRing roomRing) {
    ++changes;
    // A null or self-pointing next means there are no neighbours to mend; the head is cleared only
    // if it is this record.
    if (link->itemNext == nullptr || link->itemNext == link) {
        if (itemRing == link) itemRing = nullptr;
    } else {
        if (itemRing == link) itemRing = link->itemNext;
        link->itemPrevious->itemNext = link->itemNext;
        link->itemNext->itemPrevious = link->itemPrevious;
    }
    if (eRoomLinkRings* linked = link->room) {
        eSceneLink*& roomHead = linked->*roomRing;
        if (link->roomNext == nullptr || link->roomNext == link) {
            if (roomHead == link) roomHead = nullptr;
        } else {
            if (roomHead == link) roomHead = link->roomNext;
            link->roomPrevious->roomNext = link->roomNext;
            link->roomNext->roomPrevious = link->roomPrevious;
        }
    }
    // Only this manager's own records join its free ring.
    if (link >= records && link < records + capacity) {
        Return(link);
    } else {
        *link = eSceneLink{};
    }
}

// Ends because each Unlink of the head moves the head on, or nulls it after the last record.
void eLinkManager::UnlinkAll(eSceneLink*& itemRing, eRoomRing roomRing) {
    while (eSceneLink* link = itemRing) Unlink(link, itemRing, roomRing);
}

eLinkManager& GetGeomLinkManager() {
    return geomLinks;
}

eLinkManager& GetVolumeLinkManager() {
    return volumeLinks;
}
