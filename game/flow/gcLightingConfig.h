#pragma once
// The map's seven lighting settings, embedded in the map; their meaning is
// the lighting code's. Stored, read, written and copied only.
#include "cCore/cBase.h"

#include <cstdint>

class gcLightingConfig final : public cBase {
public:
    static constexpr uint32_t kVersion = 5;

    int32_t first = 8;
    float second = 1.5f;
    int32_t third = 1;
    float fourth = 2.0f;
    int32_t fifth = 5000;
    float sixth = 1.0f;
    uint32_t seventh = 0;

    explicit gcLightingConfig(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(gcLightingConfig);
    void Write(cObjectStream& stream) const override;                          // 4
    // Versions 1 to 5; the sixth value is forced to 1.0 afterwards.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
};
