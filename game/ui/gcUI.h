#pragma once
// The interface object: the stack of open dialogs one screen area shows (at
// most 32, index 0 the bottom), the two fades drawn over them and the dialog
// instances that wait to be deleted. One lives in every viewport and one
// covers the full screen. An interface owns the instances it opened: it
// deletes them after they close, and when it is destroyed; a copy owns
// nothing. Main thread only; times are ticks of 1/600 second.
#include "cCore/cArray.h"
#include "cCore/cBase.h"
#include "cCore/cObjectHandle.h"

#include <cstdint>

class cBitStream;
class eCamera;
class gcDoUIShowDialog;
class gcStatementList;
class gcSyncContext;
class gcUIDialog;
struct gcEventContext;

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
    // Runs over ticks towards full cover (rising) or clear; the level reaches
    // its end two frames before the fade ends.
    void Start(bool rising, int32_t ticks);
    // The texture's sprite over the area with the level times opacity as its
    // opacity, or as two bars of the bar height (a tenth of the area without one).
    void Draw(eCamera* camera, const struct cTransform& transform, const float area[4], bool letterbox,
              float opacity = 1.0f) const;
};

class gcUI final : public cBase {
public:
    static constexpr int32_t kStackSize = 32;
    static constexpr int32_t kCursorCount = 5;  // the mouse, then players 0 to 3
    static constexpr int32_t kHidePasses = 10;
    static constexpr int32_t kFrameTicks = 20;  // one frame at 30 frames a second
    static constexpr uint32_t kWorldSpace = 0x1;
    static constexpr uint32_t kPointerActive = 0x80000000u;

    gcUIFade scriptFade;
    gcUIFade transitionFade;
    uint32_t flags = 0;
    gcUIDialog* dialogStack[kStackSize] = {};
    int32_t topIndex = -1;
    int32_t modalCount = 0;
    gcUIDialog* closingList[kStackSize] = {};  // instances waiting for deletion
    int32_t closingCount = 0;
    float cursorPositions[kCursorCount][2] = {};
    // Instances closed while the list was full inside an update pass.
    cArray<gcUIDialog*> closingOverflow;
    int32_t updateDepth = 0;  // update passes running; deletion waits for the last
    bool ownsInstances = true;

    // The owner is the viewport, or null for the full-screen interface.
    explicit gcUI(cBase* owner = nullptr, uint32_t flags = 0);
    // Closes its dialogs at once and deletes the instances it owns.
    ~gcUI() override;

    BRZ_DECLARE_CLASS(gcUI);
    void ClearReferences(cMemPool* pool, uint32_t mask) override;  // 10
    // Copies the fades, flags, both lists and the cursors; no ownership.
    void CopyFrom(const cBase* other) override;                    // 12

    // The dialog actually opened (a template's instance), or null.
    gcUIDialog* ShowDialog(gcUIDialog* dialog, gcDoUIShowDialog* statement, cObjectHandle first,
                           cObjectHandle second, const float values[3]);
    // The stack rules; only gcUIDialog::Open pushes.
    bool PushDialog(gcUIDialog* dialog);
    bool CloseDialog(gcUIDialog* dialog);
    void HideDialog(gcUIDialog* dialog, gcDoUIShowDialog* statement, const float* value);
    // Every open dialog closes at once, with scripts held.
    void HideAllDialogs();
    gcUIDialog* GetTopInputDialog() const;
    bool IsDialogOnStack(const gcUIDialog* dialog) const;
    void RemoveDialogAt(int32_t index);
    void RemoveFromClosingList(gcUIDialog* dialog);
    // Waits while an update pass runs; the pass's own call does the work.
    void DeleteClosedDialogs();
    bool IsBusy() const;
    void ResetFades();
    // The fades, then (unless a fade pauses it) the dialogs; the transition fade's result.
    bool Update(int32_t ticks);
    // The dialogs in four layers, the script fade as bars under them and the
    // transition fade above layer 1, in area (x, y, width, height); each
    // dialog's and fade's opacity times opacity (a world-space interface's fade).
    void Draw(eCamera* camera, const struct cTransform& transform, const float area[4], float opacity = 1.0f);
    // The same over the camera's whole orthographic view, untransformed.
    void Draw(eCamera* camera);
    // While a pointer is active: the mouse's position (when present) and each
    // player's shown pad cursor, else (0, 0); a world-space interface carries
    // each through ProjectScreenPointToUIPlane.
    void UpdateCursorPositions(const eCamera* camera, const struct cTransform& transform);
    // The open template instances through a saved game state.
    void SaveState(gcSyncContext& context);
    void WriteStateBits(cBitStream& stream) const;
    [[nodiscard]] bool ReadStateBits(cBitStream& stream);

    // Closes every instance of the template, on every interface, and deletes it.
    static void DeleteInstancesOf(const gcUIDialog* source);

private:
    void AppendClosing(gcUIDialog* dialog);
    // Whether a modal dialog counts: bit 14 only in single-controller, non-network play.
    static bool CountsAsModal(const gcUIDialog* dialog);
    void RenewInput() const;
    // Closes the dialog as the hide-all pass does.
    void CloseAtOnce(gcUIDialog* dialog);

    gcUI* nextLive = nullptr;
    gcUI* previousLive = nullptr;
};

// The full-screen interface.
gcUI& FullScreenUI();
// The interface and the dialog scripts run on behalf of; null outside interface operations.
extern gcUI* CurrentUI;
extern gcUIDialog* CurrentDialog;

// The dialog's open instance in the current interface: null for null; the
// dialog without a current interface; the current dialog when made from it;
// else the highest entry made from it; else the dialog.
gcUIDialog* FindOpenDialog(gcUIDialog* dialog);
// Entries of the current interface made from the dialog; 0 without one.
int32_t CountDialogInstances(const gcUIDialog* dialog);

// Makes an interface and a dialog current for its lifetime.
class gcUICurrentScope {
public:
    gcUICurrentScope(gcUI* ui, gcUIDialog* dialog);
    explicit gcUICurrentScope(gcUI* ui);
    ~gcUICurrentScope();
    gcUICurrentScope(const gcUICurrentScope&) = delete;
    gcUICurrentScope& operator=(const gcUICurrentScope&) = delete;

private:
    gcUI* previousUI;
    gcUIDialog* previousDialog;
};

// Holds scripts (ScriptEnableCount lowered by one) for its lifetime.
class gcUIScriptsHeld {
public:
    gcUIScriptsHeld();
    ~gcUIScriptsHeld();
    gcUIScriptsHeld(const gcUIScriptsHeld&) = delete;
    gcUIScriptsHeld& operator=(const gcUIScriptsHeld&) = delete;
};

// A player's virtual cursor drives the interface: the pad is present and its
// cursor shown. False outside 0..3.
bool IsVirtualCursorActive(int32_t slot);
// The camera's ray through the screen point (pixels from the viewport centre,
// y up), carried into the interface's space and met with its plane y = 0:
// out receives the hit's x and z; unchanged without a hit.
void ProjectScreenPointToUIPlane(const float point[2], const eCamera& camera, const struct cTransform& transform,
                                 float out[2]);

// Scripts, messages and timed transitions run only while the count is exactly 1.
bool ScriptsRun();
// Runs the list under a frame of its own while scripts run; its result, or 0.0.
float RunUIList(const gcStatementList* list, gcEventContext& context, float p1, float p2, float p3, float p4);
