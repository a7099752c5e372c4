// A camera state as bits, so a host hands its cameras to the other machines
// and a save keeps them: the settings, the smoothed values, the effect slots
// and the top mode only.
#include "cCore/cBitStream.h"
#include "game/flow/gcCameraState.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcServices.h"

#include <cmath>

namespace {

// What a stream holds, read before anything is applied.
struct StateBits {
    int32_t castMask = -1, eyeCastMask = -1;
    float shake = 0.0f;
    cSmoothedFloat fieldOfView, orthoSize, fogStart, fogEnd;
    cSmoothedVector fogColour;
    cSmoothedFloat fogAmount;
    cSmoothedVector tintColour;
    float farDistance = 0.0f;
    uint8_t orthographic = 0, noTargetEvent = 0;
    eCameraEffectSlot slots[kCameraEffectSlots];
    gcCameraMode mode;
    cObjectHandle ownerEntity;

    // One NaN in a smoothed value would carry through all later arithmetic on it, so a single bad
    // number rejects the whole stream.
    bool IsFinite() const {
        return std::isfinite(shake) && fieldOfView.IsFinite() && orthoSize.IsFinite() && fogStart.IsFinite() &&
               fogEnd.IsFinite() && fogColour.IsFinite() && fogAmount.IsFinite() && tintColour.IsFinite() &&
               std::isfinite(farDistance) && mode.IsFinite();
    }
};

}  // namespace

// The order and widths here are the format: nothing tags or versions the fields, so ReadBits must
// take them in the same order. A field added on one side alone would shift whatever follows it.
void gcCameraState::WriteBits(cBitStream& stream) const {
    stream.WriteInt(castMask, 32, false);
    stream.WriteInt(eyeCastMask, 32, false);
    stream.WriteFloat(shake, false);
    fieldOfView.WriteBits(stream);
    orthoSize.WriteBits(stream);
    fogStart.WriteBits(stream);
    fogEnd.WriteBits(stream);
    fogColour.WriteBits(stream);
    fogAmount.WriteBits(stream);
    tintColour.WriteBits(stream);
    // The near distance is not sent; the reader keeps its own and pairs it with this far distance.
    stream.WriteFloat(FarDistance(), false);
    stream.WriteBit(orthographic != 0);
    stream.WriteBit(noTargetEvent != 0);
    camera.WriteEffectSlots(stream);
    // Index 0 stands in when the stack is empty, where modeCount - 1 would fall outside the array.
    // With three modes, modes[2] is written.
    modes[modeCount > 0 ? modeCount - 1 : 0].WriteBits(stream);
    ownerEntity.WriteBits(stream);
    // No bit says whether this part follows, so the reading state must have an interface exactly
    // when the writing one had.
    if (interface != nullptr) Call(FlowServices().interface.writeStateBits, interface, stream);
}

bool gcCameraState::ReadBits(cBitStream& stream) {
    StateBits bits;
    bool ok = stream.ReadInt(&bits.castMask, 32, false);
    // The read stands left of && so that it runs even after an earlier failure; the outcome is
    // judged once, below.
    ok = stream.ReadInt(&bits.eyeCastMask, 32, false) && ok;
    ok = stream.ReadFloat(&bits.shake, false) && ok;
    ok = bits.fieldOfView.ReadBits(stream) && ok;
    ok = bits.orthoSize.ReadBits(stream) && ok;
    ok = bits.fogStart.ReadBits(stream) && ok;
    ok = bits.fogEnd.ReadBits(stream) && ok;
    ok = bits.fogColour.ReadBits(stream) && ok;
    ok = bits.fogAmount.ReadBits(stream) && ok;
    ok = bits.tintColour.ReadBits(stream) && ok;
    ok = stream.ReadFloat(&bits.farDistance, false) && ok;
    ok = ReadFlagBit(stream, &bits.orthographic) && ok;
    ok = ReadFlagBit(stream, &bits.noTargetEvent) && ok;
    for (eCameraEffectSlot& slot : bits.slots) ok = slot.ReadBits(stream) && ok;
    ok = bits.mode.ReadBits(stream) && ok;
    ok = bits.ownerEntity.ReadBits(stream) && ok;
    if (interface != nullptr) ok = Call(FlowServices().interface.readStateBits, true, interface, stream) && ok;
    // The fields of this state are assigned only past these two checks, so a short stream or a bad
    // number leaves them as they were.
    if (!ok || stream.overflow != 0) return false;
    if (!bits.IsFinite()) {
        FlowLog("camera state: a value that is not a number, not applied");
        return false;
    }
    castMask = bits.castMask;
    eyeCastMask = bits.eyeCastMask;
    shake = bits.shake;
    fieldOfView = bits.fieldOfView;
    orthoSize = bits.orthoSize;
    fogStart = bits.fogStart;
    fogEnd = bits.fogEnd;
    fogColour = bits.fogColour;
    fogAmount = bits.fogAmount;
    tintColour = bits.tintColour;
    orthographic = bits.orthographic;
    noTargetEvent = bits.noTargetEvent;
    for (uint32_t i = 0; i < kCameraEffectSlots; ++i) camera.effects.slots[i] = bits.slots[i];
    // The received far distance rebuilds the projection.
    if (orthographic != 0) {
        const float nearDistance = NearDistance();
        // SetOrthographic takes a size and no distances, so the perspective call goes first to put
        // the near and far distances in place.
        camera.SetPerspective(fieldOfView.current, nearDistance, bits.farDistance);
        camera.SetOrthographic(orthoSize.current);
    } else {
        camera.SetPerspective(fieldOfView.current, NearDistance(), bits.farDistance);
    }
    snap = 1;
    modes[0] = bits.mode;
    modeCount = 1;
    // A handle that names no entity counts as none.
    ownerEntity = ResolveEntity(bits.ownerEntity) != nullptr ? bits.ownerEntity : cObjectHandle{};
    if (ResolveEntity(modes[0].target.entity) == nullptr) modes[0].target.entity = {};
    // The fields read above hold no pose of their own; it comes from the received mode's eye and
    // angles, so modes[0] must be in place first.
    SetPose(modes[0].eye, modes[0].angles, true);
    return true;
}
