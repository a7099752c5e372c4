#pragma once
// The fade statement: starts the script fade or the transition fade of the
// full-screen interface or of a viewport's, drawing a texture (or letterbox
// bars of a height), and runs its event with its one child's value when the
// fade completes.
#include "cCore/cObjectHandle.h"
#include "cCore/cOwnedPtr.h"
#include "game/data/gcDesiredCamera.h"
#include "game/script/gcAction.h"
#include "game/script/gcEvent.h"

#include <cstdint>
#include <string>

class gcUI;
struct gcUIFade;

class gcDoUIFade final : public gcAction {
public:
    static constexpr uint32_t kVersion = 4;
    static constexpr uint32_t kOldestVersion = 3;
    // Flag bits.
    static constexpr uint32_t kFullScreen = 0x1;
    static constexpr uint32_t kFadeIn = 0x2;
    static constexpr uint32_t kResetLevel = 0x4;
    static constexpr uint32_t kPauseGame = 0x8;
    static constexpr uint32_t kDefaultFlags = kFullScreen | kFadeIn;
    // Layers: 1 the script fade, 0 the transition fade.
    static constexpr int32_t kTransitionLayer = 0;
    static constexpr int32_t kScriptLayer = 1;

    int32_t layer = kTransitionLayer;
    uint32_t flags = kDefaultFlags;
    gcDesiredCamera camera{this};
    cObjectHandle texture;
    cOwnedPtr time{this};       // seconds; empty: 0 ticks
    cOwnedPtr barHeight{this};  // empty: 0.0
    gcEvent onCompleted{this, "OnCompleted"};
    cOwnedPtr initiator{this};  // any gcDesiredObject
    gcOperand argument{this};   // the child: the event's first parameter

    explicit gcDoUIFade(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoUIFade);
    // Version 4; 3 has no bar height.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0 without texture, interface or a known layer; else 1.0.
    float Evaluate() override;                                                 // 13
    uint32_t GetChildCount() const override { return 1; }                      // 14
    void SetChild(uint32_t index, gcExpression* child) override;               // 16
    gcExpression* GetChild(uint32_t index) const override;                     // 17
    uint32_t GetTextFlags() const override { return kTextCloseBracket | kTextLabelFirst; }  // 22
    void ToScriptText(std::string& text) const override;                       // 24

    // The layer's fade of ui; null for another layer.
    gcUIFade* FindFade(gcUI& ui) const;
};
