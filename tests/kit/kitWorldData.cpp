#include "tests/kit/kitWorldData.h"

#include "tests/kit/kit.h"

namespace kit {

std::vector<uint8_t> ConfigChunk(uint32_t version, const eConfigValues& v, uint32_t resolutionIndex2D) {
    const bool newest = version >= 11 || version < 1;
    Bytes b;
    b.Open(version).U32(v.frameMode).U32(v.bufferSize).U32(v.dynamicVertexCount).U8(v.flag);
    b.U32(v.resolutionIndex).U32(v.marginX).U32(v.marginY);
    if (newest || version >= 9) b.U32(v.reservedCount);
    if (newest || version >= 4) {
        b.U8(v.sizeEnabled2D).U8(v.sizeAdapted2D).U8(v.thirdFlag2D);
        if (newest) b.U32(v.width2D).U32(v.height2D);
        else b.U32(resolutionIndex2D);
    }
    b.F32(v.cameraValue).F32(v.fieldOfView).F32(v.nearPlane).F32(v.farPlane).F32(v.cameraDistance);
    b.U8(v.stickDeadZone).U8(v.buttonDeadZone);
    if (newest || version >= 4) b.F32(v.pointerValue);
    if (newest || version >= 10) b.F32(v.idleTimeout);
    if (newest || version >= 2) b.U32(v.soundChannels1).U32(v.soundChannels2).U32(v.soundChannels3);
    if (newest || version >= 3) b.U32(v.physicsNodes).U32(v.physicsPairs).U32(v.physicsContactPoints);
    return b.Close().Get();
}

}  // namespace kit
