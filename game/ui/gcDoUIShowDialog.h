#pragma once
// The statement that shows or hides a dialog: the operands a dialog reads
// while it opens, runs its transitions and closes. Running it from a script
// (choosing the interface and the dialog) is not built yet.
#include "cCore/cObjectHandle.h"
#include "cCore/cOwnedPtr.h"
#include "game/script/gcAction.h"
#include "game/script/gcEvent.h"

#include <cstdint>

class gcDoUIShowDialog final : public gcAction {
public:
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

    uint32_t flags = kDefaultFlags;
    uint32_t transitionKind = 0;
    cOwnedPtr transitionTime{this};  // seconds; empty for none
    cObjectHandle fade;
    float slideStart[2] = {};
    float slideEnd[2] = {};
    gcEvent onShown{this, "OnShown"};
    gcEvent onHidden{this, "OnHidden"};

    explicit gcDoUIShowDialog(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoUIShowDialog);
    // The statement's own run is not built: it does nothing and gives 0.0.
    float Evaluate() override { return 0.0f; }  // 13
    // Every operand: values, the time expression and the events cloned.
    void CopyFrom(const cBase* other) override;  // 12

    // The time expression's value in ticks; 0 without one.
    int32_t GetTransitionTicks() const;
};

// truncate(600 x seconds); NaN, negative and out-of-range times give 0.
int32_t TransitionTicks(float seconds);
