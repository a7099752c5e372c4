// The bit form of an event context.
#include "cCore/cBitStream.h"
#include "cCore/cObject.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cTransform.h"
#include "game/script/gcScriptFrame.h"

#include <cmath>

namespace {

// A single NaN or infinity among the six values makes the whole location unusable, and the writer
// then sends none at all.
bool IsFinite(const cTransform& transform, const float (&angles)[3]) {
    for (int32_t i = 0; i < 3; ++i) {
        if (!std::isfinite(transform.translation.Get(i)) || !std::isfinite(angles[i])) return false;
    }
    return true;
}

}  // namespace

void gcEventContext::WriteBits(cBitStream& stream) const {
    // Each of the four slots writes a handle whatever it holds, because the reader takes four in
    // this same order.
    for (const cBase* object : {initiator, participant1, participant2, participant3}) {
        cObjectHandle::FromObject(cObject::Cast(object)).WriteBits(stream);
    }
    float angles[3] = {};
    if (eventLocation != nullptr) eventLocation->rotation.GetEuler(angles[0], angles[1], angles[2]);
    // The pointer is tested first, so IsFinite never sees a null location. When this is false, a
    // lone 0 bit goes out and no numbers follow it.
    const bool located = eventLocation != nullptr && IsFinite(*eventLocation, angles);
    stream.WriteBit(located);
    if (located) {
        for (int32_t i = 0; i < 3; ++i) stream.WriteFixedSaturated(eventLocation->translation.Get(i), 14, 11, false);
        for (float angle : angles) stream.WriteFixedSaturated(angle, 9, 2, true);
    }
    // The reader keeps no more than this; a longer string would only crowd the stream.
    char16_t kept[kBitsTextKept + 1] = {};
    // The loop ends once the terminator is copied. A longer text fills kBitsTextKept units and is
    // ended by the extra zeroed element; a null eventString sends the empty text.
    for (int32_t i = 0; eventString != nullptr && i < kBitsTextKept; ++i) {
        if ((kept[i] = eventString[i]) == 0) break;
    }
    stream.WriteWideString(kept);
}

// The context keeps pointers to the caller's location and text, so both must outlive its use.
// Without a location bit, the caller's transform is left untouched.
bool gcEventContext::ReadBits(cBitStream& stream, cTransform& location, char16_t* text, int32_t textSize) {
    bool ok = true;
    for (cBase** object : {&initiator, &participant1, &participant2, &participant3}) {
        cObjectHandle handle;
        // The read stands left of the && so that it runs even after an earlier failure; the other
        // way round, a failed handle would stop the later ones from being read.
        ok = handle.ReadBits(stream) && ok;
        *object = handle.Get();
    }
    uint8_t located = 0;
    ok = stream.ReadBit(&located) && ok;
    if (located != 0) {
        float position[3] = {}, angles[3] = {};
        for (float& value : position) ok = stream.ReadFixed(&value, 14, 11, false) && ok;
        for (float& value : angles) ok = stream.ReadFixed(&value, 9, 2, true) && ok;
        location.rotation.SetFromEulerVector(cVector3{angles[0], angles[1], angles[2], 0.0f});
        location.translation = cVector3{position[0], position[1], position[2], 0.0f};
    }
    eventLocation = located != 0 ? &location : nullptr;
    ok = stream.ReadWideString(text, textSize) && ok;
    eventString = text;
    return ok && stream.overflow == 0;
}
