#pragma once
// The lighting configuration: seven values of its own versioned chunk, held
// by the engine configuration's set and embedded in every map. What each one
// controls belongs to the renderer that reads it; here they are only kept,
// stored and read.
#include "cCore/cBase.h"

#include <cstdint>

class gcLightingConfig final : public cBase {
public:
    static constexpr uint32_t kVersion = 5;

    int32_t value1 = 8;
    float value2 = 1.5f;
    int32_t value3 = 1;
    float value4 = 2.0f;
    int32_t value5 = 5000;
    float value6 = 1.0f;  // 1.0 after every read
    uint32_t value7 = 0;

    explicit gcLightingConfig(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(gcLightingConfig);
    void Write(cObjectStream& stream) const override;                          // 4
    // Versions 1 to 5, each with the values it holds; another version is
    // reported with its offset and skipped, and the values stay.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
};
