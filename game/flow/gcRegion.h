#pragma once
// A region: a piece of a map loaded into one of the map's two region slots
// and unloaded again while the map runs, with twelve asset groups in its
// slot's pool and two events. Main thread, except reading on the background
// loader's thread.
#include "game/flow/gcRegionBase.h"
#include "game/script/gcEvent.h"

#include <cstdint>

class gcRegion final : public gcRegionBase {
public:
    static constexpr uint32_t kVersion = 4;
    static constexpr uint32_t kOldestVersion = 3;
    static constexpr uint32_t kGroupCount = 12;
    static const uint32_t kGroupTypes[kGroupCount];

    cGroup* groups[kGroupCount] = {};  // owned; null for a class that is not registered
    gcEvent onRegionLoaded{this, "OnRegionLoaded"};
    gcEvent onRegionUnloading{this, "OnRegionUnloading"};

    // The groups in the region's pool; the pool's video and sound properties
    // are the game's map video and map audio pools.
    explicit gcRegion(cBase* owner = nullptr);
    // Leaves whichever slot of the current map holds it.
    ~gcRegion() override;

    BRZ_DECLARE_CLASS(gcRegion);
    void Write(cObjectStream& stream) const override;                          // 4
    // Versions 3 and 4.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    cGroup** GetGroups(uint32_t* count) override;                              // 20
    // "OnRegionUnloading", then the base's steps.
    bool Deactivate() override;                                                // 24

    // Sends the region's id and the byte to each listed connection that
    // exists, with the region's filter bit; nothing on a client.
    static void BroadcastStateUpdate(gcRegion* region, int32_t connectionCount, const uint32_t* connections,
                                     uint8_t value);
};

// The filter bit of a region's index in the current map: 2 << i for
// 0 <= i <= 14 (bit 0 is the map's, bit 16 up are not the regions'), else 0:
// an index without a bit is neither required nor a filter.
uint32_t RegionFilterBit(int32_t regionIndex);

// The video and sound properties of a pool read into by a map or region.
void SetMapSubPools(cMemPool* pool);
