#pragma once
// The aim settings of one aim node of a skinned mesh: heading and pitch
// limits in degrees and the smoothing of the aim. The node name comes from
// the mesh and is not stored.
#include "cCore/cBase.h"
#include "cCore/cNameKey.h"

#include <cstdint>

class eDynamicModelLookAtTemplate final : public cBase {
public:
    static constexpr uint32_t kVersion = 2;

    uint8_t limitsEnabled = 1;
    float headingMin = 0.0f;
    float headingMax = 0.0f;
    float pitchMin = 0.0f;
    float pitchMax = 0.0f;
    float smoothing = 0.0f;
    cNameKey nodeName;

    explicit eDynamicModelLookAtTemplate(cBase* owner = nullptr) : cBase(owner) {}
    BRZ_DECLARE_CLASS(eDynamicModelLookAtTemplate);

    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void GetDisplayName(char* buffer) const override;                         // 7
    void CopyFrom(const cBase* other) override;                               // 12
};
