#pragma once
// A named placement that scripts and the game flow refer to, one file each.
#include "cCore/cObject.h"
#include "cCore/cTransform.h"

class ePoint : public cObject {
public:
    static constexpr uint32_t kVersion = 2;

    cTransform transform;
    uint32_t value = 0x00FF4000;  // stored and copied, never read

    explicit ePoint(cBase* owner = nullptr);

    BRZ_DECLARE_CLASS(ePoint);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12
};
