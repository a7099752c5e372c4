#include "game/flow/gcMap.h"

#include "cCore/cTypeTable.h"
#include "engine/video/eScene.h"

#include <new>

namespace {

gcMap* current = nullptr;

}  // namespace

BRZ_IMPLEMENT_CLASS(gcMap, gcRegionBase, TypeId::gcMap);

gcMap::gcMap(cBase* owner, int32_t mapKind) : gcRegionBase(owner), kind(mapKind) {
    current = this;
    if (void* memory = PoolAllocAligned(sizeof(eScene), alignof(eScene), cMemPool::FindOwner(this))) {
        scene = ::new (memory) eScene();
    }
}

gcMap::~gcMap() {
    if (scene != nullptr) {
        scene->~eScene();
        MemFree(scene);
        scene = nullptr;
    }
    if (current == this) current = nullptr;
    for (gcEvent& event : events) event.list.Clear();
}

void gcMap::CopyFrom(const cBase*) {}

uint32_t gcMap::GetInfoTag() const {
    return static_cast<uint32_t>(kind);
}

cGroup** gcMap::GetGroups(uint32_t* count) {
    // TODO: the map's 42 asset groups come with the world's maps.
    if (count != nullptr) *count = 0;
    return nullptr;
}

void gcMap::SetFlags(uint32_t bits, bool on) {
    mapFlags = on ? (mapFlags | bits) : (mapFlags & ~bits);
}

bool gcMap::IsCinematicPlaying() const {
    return (mapFlags & (kCinematicLocal | kStreamedCinematicRuns)) == (kCinematicLocal | kStreamedCinematicRuns) ||
           (mapFlags & kQueuedCinematicLocal) != 0;
}

gcMap* GetCurrentMap() {
    return current;
}
