/*
 * Answers small questions about ids, pads and the mouse straight from the shared input globals and
 * records, changing none of them.
 */
#include "game/flow/gcGameRoutines.h"

#include "engine/audio_input/eInputState.h"

namespace {

// The pointer byte of a pad; no pad of this platform sets it.
constexpr bool kPadsDrivePointers = false;

}  // namespace

bool IsObjectIdSet(const cGUID& id) {
    return id.word0 != 0 || id.word1 != 0;
}

bool IsObjectIdDifferent(const cGUID& a, const cGUID& b) {
    return a.word0 != b.word0 || a.word1 != b.word1;
}

bool IsPadConnected(int32_t pad) {
    // The range test stands before the index, so a pad of -1 or kGamepadCount is refused without
    // touching the array.
    return GetInputGlobals().enabled != 0 && pad >= 0 && pad < kGamepadCount &&
           GetInputRecords().gamepads[pad].present != 0;
}

bool IsPadPointerAvailable(int32_t pad) {
    return IsPadConnected(pad) && kPadsDrivePointers;
}

// Either pointer may be null; that coordinate is then left out.
void GetMousePosition(float* outX, float* outY) {
    const eMouseState& mouse = GetInputRecords().mouse;
    if (outX != nullptr) *outX = static_cast<float>(mouse.cursorX);
    if (outY != nullptr) *outY = static_cast<float>(mouse.cursorY);
}

const cQuaternion& IdentityQuaternion() {
    static const cQuaternion identity = {0.0f, 0.0f, 0.0f, 1.0f};
    return identity;
}
