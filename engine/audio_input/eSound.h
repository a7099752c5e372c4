#pragma once
// A sound of the world. For now only the channel index the sound channels
// use to find a sound's channel.
#include "cCore/cBase.h"

#include <cstdint>

class eSound : public cBase {
public:
    int16_t channelIndex = -1;  // -1: no channel

    explicit eSound(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(eSound);
    void CopyFrom(const cBase* other) override;  // 12
};
