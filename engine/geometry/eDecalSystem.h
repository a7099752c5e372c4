#pragma once
// A map's decals: textured squares laid flat on surfaces, each living ten
// seconds and fading out during its last. One fixed ring of 500 places holds
// every decal; each of 16 material slots keeps its decals in a circular list,
// oldest first, and draws them in one batch. Decals exist only at run time.
// The system sits in the scene's third geometry list. Main thread only.
#include "cCore/cArray.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cTransform.h"
#include "cCore/cVector3.h"
#include "engine/geometry/eGeom.h"

#include <cstdint>

inline constexpr int32_t kDecalRingSize = 500;
inline constexpr int32_t kDecalSlotCount = 16;
inline constexpr int32_t kDecalLifeTicks = 6000;
inline constexpr int32_t kDecalFadeTicks = 600;

// One ring place.
struct alignas(16) eDecal {
    cVector3 corners[4];       // (+,+), (-,+), (+,-), (-,-) of (side axis, up axis), world space
    int32_t slotIndex = 0;     // -1 once its material has gone
    int32_t life = 0;          // ticks left
    eDecal* next = nullptr;    // the slot's circular list
    eDecal* previous = nullptr;
};

struct eDecalSlot {
    cObjectHandle material;    // 0 while the slot is free
    int32_t count = 0;
    eDecal* first = nullptr;   // the oldest decal, null when empty
};

class eDecalSystem final : public eGeom {
public:
    cArray<eDecal> decals;     // the ring
    cArray<eDecalSlot> slots;
    int32_t ringStart = 0;     // the oldest place
    uint32_t decalCount = 0;   // places in use

    // The empty ring and slot table; material flags 1.
    explicit eDecalSystem(cBase* owner = nullptr);

    BRZ_DECLARE_CLASS(eDecalSystem);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    // Every place and slot cleared.
    void Initialise(cMemPool* pool, uint32_t flag) override;                  // 6
    // The copy's links point into its own ring.
    void CopyFrom(const cBase* other) override;                               // 12
    void Submit(const eSubmitArgs& args) override;                            // 18
    void Draw(const void* item) override;                                     // 19
    void OnAddedToScene() override;                                           // 23
    void OnRemovedFromScene() override;                                       // 24

    // One decal at the transform's translation, flat on the plane of its rows
    // 0 and 2 (row 1 is the surface normal), size units across, turned by
    // angle degrees about the normal or at random. False, with nothing
    // changed, when the ring or the slot table is full, or (with one line)
    // when a value is not finite.
    bool AddDecal(const cTransform& transform, float size, bool randomAngle, float angle,
                  const cObjectHandle& material);
    // Ages the decals by ticks and retires the expired ones, oldest first.
    void Update(int32_t ticks);
};
