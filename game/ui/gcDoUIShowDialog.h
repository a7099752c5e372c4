#pragma once
// The statement that shows or hides a dialog (or hides every dialog of an
// interface): it chooses the interface and the dialog, gathers parameters and
// participants and calls the interface, which also reads its transition
// operands while the dialog opens, runs its transitions and closes.
#include "cCore/cObjectHandle.h"
#include "cCore/cOwnedPtr.h"
#include "game/data/gcDesiredCamera.h"
#include "game/data/gcDesiredObjectKinds.h"
#include "game/script/gcAction.h"
#include "game/script/gcEvent.h"

#include <cstdint>
#include <string>

class gcUI;

class gcDoUIShowDialog final : public gcAction {
public:
    static constexpr uint32_t kVersion = 12;
    static constexpr uint32_t kOldestVersion = 9;
    // The running parameter block's object pointers: the Iterator, then the
    // five temporary objects.
    static constexpr int32_t kObjectSlotCount = 6;
    // Flag bits.
    static constexpr uint32_t kShow = 0x1;
    static constexpr uint32_t kEased = 0x4;
    static constexpr uint32_t kNoInput = 0x8;
    static constexpr uint32_t kFocusDefault = 0x10;
    static constexpr uint32_t kFullScreen = 0x20;
    static constexpr uint32_t kCurrentInterface = 0x40;
    static constexpr uint32_t kHideAll = 0x80;
    static constexpr uint32_t kOwnTransition = 0x100;
    static constexpr uint32_t kKeepArguments = 0x200;
    static constexpr uint32_t kDefaultFlags = kShow | kFocusDefault | kCurrentInterface;
    static constexpr uint32_t kFadeTransition = 1;

    gcDesiredCamera camera{this};  // the viewport, without an interface flag
    gcDesiredUIDialog dialog{this};
    uint32_t flags = kDefaultFlags;
    uint32_t transitionKind = 0;
    cOwnedPtr transitionTime{this};  // seconds; empty for none
    cObjectHandle fade;
    float slideStart[2] = {};
    float slideEnd[2] = {};
    gcOperand params[3] = {gcOperand{this}, gcOperand{this}, gcOperand{this}};  // the first is the hide's return value
    cOwnedPtr participants[2] = {cOwnedPtr{this}, cOwnedPtr{this}};              // any gcDesiredObject
    bool storeDialog = false;
    int32_t objectSlot = 0;  // the running block's object pointer that receives the dialog
    gcEvent onShown{this, "OnShown"};
    gcEvent onHidden{this, "OnHidden"};

    explicit gcDoUIShowDialog(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoUIShowDialog);
    // Version 12; 9 to 11 without the second participant, 9 without the
    // store flag and slot; 9 and 10 with a transition kind own their transition.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // The dialog reference's text.
    void GetDisplayName(char* buffer) const override;                          // 7
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    // Every operand: references copied, expressions and events cloned.
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24

    // The time expression's value in ticks; 0 without one.
    int32_t GetTransitionTicks() const;
    // Current (flag 64, the full-screen one without a current), full screen
    // (flag 32), else the camera's viewport interface or the full-screen one.
    gcUI* ChooseInterface();

private:
    // The running block's object pointer for slot; null outside 0..5 or
    // without a running block.
    cBase** FindObjectSlot() const;
};

// The interface of the viewport whose camera state the reference names; null.
gcUI* CameraInterface(gcDesiredCamera& camera);

// truncate(600 x seconds); NaN, negative and out-of-range times give 0.
int32_t TransitionTicks(float seconds);
