/*
 * Owns the single input records and globals, built on first use and shared by reference; Reset
 * restores mouse defaults around the three fields it saves.
 */
#include "engine/audio_input/eInputState.h"

void eMouseState::Reset() {
    const int32_t keptCapture = captureCount;
    const int32_t keptSecond = secondCounter;
    const cObjectHandle keptSprite = cursorSprite;
    *this = eMouseState{};
    captureCount = keptCapture;
    secondCounter = keptSecond;
    cursorSprite = keptSprite;
}

eInputRecords& GetInputRecords() {
    static eInputRecords records;
    return records;
}

eInputGlobals& GetInputGlobals() {
    static eInputGlobals globals;
    return globals;
}
