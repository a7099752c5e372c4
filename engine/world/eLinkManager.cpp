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
    for (uint32_t i = 0; i < count; ++i) Return(::new (&records[i]) eSceneLink());
    return true;
}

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
    link->roomPrevious = link->roomNext = nullptr;
    --freeCount;
    return link;
}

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

eLinkManager& GetGeomLinkManager() {
    return geomLinks;
}

eLinkManager& GetVolumeLinkManager() {
    return volumeLinks;
}
