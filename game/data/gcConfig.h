#pragma once
// The game configuration: 28 sizes of the game object's allocators, maps,
// regions and save data. Fourteen are stored; the rest are derived from them
// and from K, the engine configuration's rate factor for this platform
// (88200 without one). Derivation runs in 64 bits: a size that does not fit
// 32 bits, or a negative stored size, fails it. The record last made is the
// current one. Main thread only.
#include "cCore/cBase.h"

#include <cstdint>

class gcConfig final : public cBase {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kFieldCount = 28;
    static constexpr uint32_t kDefaultRateFactor = 88200;
    static constexpr uint32_t kRatePlatform = 5;

    uint32_t fields[kFieldCount];  // field n at index n - 1

    // The defaults, derived; becomes the current game configuration.
    explicit gcConfig(cBase* owner = nullptr);
    // Stops being current when it still is.
    ~gcConfig() override;

    BRZ_DECLARE_CLASS(gcConfig);
    // Version 1: the u32 fields 1, 2, 3, 5, 6, 7, 9, 14, 19, 24, 25, then
    // the i32 fields 26, 27, 28.
    void Write(cObjectStream& stream) const override;                          // 4
    // Version 1 only. The read values take effect only when they derive;
    // otherwise (one line naming the field) the read fails and nothing changes.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // Apply.
    void Initialise(cMemPool* pool, uint32_t flag) override;                   // 6
    void CopyFrom(const cBase* other) override;                                // 12

    // Field 1 to 28; 0 for any other number.
    uint32_t GetField(uint32_t number) const;
    void SetField(uint32_t number, uint32_t value);
    // Recomputes the derived fields; false (nothing changed, one line) when
    // one does not fit or a stored one is negative.
    [[nodiscard]] bool Derive();
    // Derive, then the game's time scale back to 1.0.
    [[nodiscard]] bool Apply();

    // K: the engine configuration's rate factor, or the default without one.
    static uint32_t GetRateFactor();
};

// The current game configuration, or null.
gcConfig* GetGameConfig();
