#include "engine/world/eConfigBase.h"

const int32_t kResolutionWidths[kResolutionCount] = {640, 800, 1024, 1280, 640, 800, 1024, 1280, 480, 1920, 1600};
const int32_t kResolutionHeights[kResolutionCount] = {480, 600, 768, 1024, 360, 450, 576, 720, 272, 1080, 1200};

namespace {

eConfigBase* configuration = nullptr;
double framePeriod = kFramePeriod30;
int32_t ticksPerFrame = 20;

}  // namespace

eConfigBase::eConfigBase(void* owner) : owner(owner) {
    for (uint32_t i = 0; i < kResolutionCount; ++i) {
        if (uint32_t(kResolutionWidths[i]) == width2D && uint32_t(kResolutionHeights[i]) == height2D) {
            resolutionIndex = i;
            break;
        }
    }
    configuration = this;
}

eConfigBase::~eConfigBase() {
    if (configuration == this) configuration = nullptr;
}

void eConfigBase::ApplyFrameSettings() {
    SetFrameMode(frameMode);
}

eConfigBase* GetEngineConfiguration() {
    return configuration;
}

double GetFramePeriod() {
    return framePeriod;
}

int32_t GetTicksPerFrame() {
    return ticksPerFrame;
}

void SetFrameMode(uint32_t mode) {
    framePeriod = mode == 1 ? kFramePeriod60 : kFramePeriod30;
    ticksPerFrame = mode == 1 ? 10 : 20;
}
