#pragma once
// The record through which the game, a map or a region names a streamed
// cinematic it can play: the id of the streamed cinematic's file, the object
// its events are given, whether it is local to this machine's part of a
// network game and whether it loads into the alternating cinematic pools.
// Kept in gcStreamedCinematicConfigGroup. Main thread only.
#include "cCore/cBase.h"
#include "cCore/cGUID.h"
#include "cCore/cObjectHandle.h"

#include <cstdint>

class gcStreamedCinematicConfig final : public cBase {
public:
    static constexpr uint32_t kVersion = 3;

    cGUID cinematicId;                // the streamed cinematic to load
    cGUID secondId;                   // stored and copied only
    cObjectHandle object;             // given to the events and the instance
    bool local = false;               // mirrored into map flag 0x4000 while current
    bool usesCinematicPools = false;  // 1: the alternating pools; 0: the loading pools

    explicit gcStreamedCinematicConfig(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(gcStreamedCinematicConfig);
    void Write(cObjectStream& stream) const override;                        // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override; // 5
    // The name of the slot object with the id (slot 1's when both), else the
    // name the "Cinematics" folder gives the id.
    void GetDisplayName(char* buffer) const override;                        // 7
    // The streamed cinematics whose owner chain reaches it stop and go; the
    // current map forgets it as its current one.
    ~gcStreamedCinematicConfig() override;                                   // 9
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                           // 11
    void CopyFrom(const cBase* other) override;                              // 12
};

// The first configuration of a gcStreamedCinematicConfigGroup with the
// cinematic id, and its index in *index when given; null and -1 when none.
gcStreamedCinematicConfig* FindConfigInGroup(cBase* group, const cGUID& id, int32_t* index = nullptr);
