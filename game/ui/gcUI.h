#pragma once
// The interface object: the stack of open dialogs one screen area shows
// (at most 32, index 0 the bottom), the two fades drawn over them and the
// dialog instances that wait to be deleted. One lives in every viewport and
// one covers the full screen. Dialogs are not built yet: the stack stays
// empty, and a step that would need a dialog does nothing, with one line the
// first time. Main thread only; times are ticks of 1/600 second.
#include "cCore/cBase.h"
#include "cCore/cObjectHandle.h"

#include <cstdint>

class cBitStream;
class eCamera;
class gcStatementList;
class gcSyncContext;

// A full-area fade (or letterbox bars) over the interface.
struct gcUIFade {
    static constexpr int32_t kIdleLength = 600;

    uint8_t active = 0;
    uint8_t rising = 0;  // 1: towards full cover
    uint8_t hold = 0;    // the next update only clears this byte
    uint8_t pause = 0;   // the interface's dialogs wait, and the game counts it as blocking
    int32_t length = kIdleLength;
    int32_t remaining = 0;
    float level = 0.0f;  // 0 clear to 1 fully covered
    cObjectHandle texture;
    float barHeight = 0.0f;
    gcStatementList* completion = nullptr;  // run once when the fade ends
    cObjectHandle completionInitiator;
    float completionArgument = 0.0f;

    // Idle: every byte 0, length 600, nothing to run.
    void Reset();
    // True while the fade holds the screen.
    bool Update(int32_t ticks);
};

class gcUI final : public cBase {
public:
    static constexpr int32_t kStackSize = 32;
    static constexpr int32_t kCursorCount = 5;  // the mouse, then players 0 to 3
    static constexpr uint32_t kWorldSpace = 0x1;
    static constexpr uint32_t kPointerActive = 0x80000000u;

    gcUIFade scriptFade;
    gcUIFade transitionFade;
    uint32_t flags = 0;
    cBase* dialogStack[kStackSize] = {};  // gcUIDialog
    int32_t topIndex = -1;
    int32_t modalCount = 0;
    cBase* closingList[kStackSize] = {};  // dialog instances waiting for deletion
    int32_t closingCount = 0;
    float cursorPositions[kCursorCount][2] = {};

    // The owner is the viewport, or null for the full-screen interface.
    // Copies share the dialog pointers, so destruction deletes none of them:
    // instances still waiting go with their pool.
    explicit gcUI(cBase* owner = nullptr, uint32_t flags = 0);

    BRZ_DECLARE_CLASS(gcUI);
    void ClearReferences(cMemPool* pool, uint32_t mask) override;  // 10
    void CopyFrom(const cBase* other) override;                    // 12

    // The dialog actually opened, or null.
    cBase* ShowDialog(cObjectHandle dialog);
    void HideDialog(cBase* dialog);
    // Every open dialog closes at once, with scripts held.
    void HideAllDialogs();
    void DeleteClosedDialogs();
    // The highest dialog that takes input; null.
    cBase* GetTopInputDialog() const;
    bool IsBusy() const;
    void ResetFades();
    // The fades, then (unless a fade pauses it) the dialogs; the transition fade's result.
    bool Update(int32_t ticks);
    // The interface's dialogs and fades through the camera, inside the area.
    void Draw(eCamera* camera);
    // The open template instances through a saved game state.
    void SaveState(gcSyncContext& context);
    void WriteStateBits(cBitStream& stream) const;
    [[nodiscard]] bool ReadStateBits(cBitStream& stream);
};

// The full-screen interface.
gcUI& FullScreenUI();
// The interface scripts run on behalf of; null outside interface operations.
extern gcUI* CurrentUI;
// The one-time line is due again (tests).
void ResetUISeams();
