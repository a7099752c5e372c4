#pragma once
// The statements that start and stop timers, switch triggers and open or
// close portals from scripts. Timer and trigger statements act only with
// authority: outside a network game, on the host, or on a client while the
// current map plays its streamed cinematic locally; otherwise they return
// 0.0 before resolving their target. The portal statement always acts.
#include "game/data/gcDesiredObjectKinds.h"
#include "game/script/gcAction.h"

#include <cstdint>
#include <string>

// Whether this machine may start timers and switch triggers.
bool HasActivationAuthority();

class gcDoTimerActivate final : public gcAction {
public:
    static constexpr uint32_t kVersion = 1;

    gcDesiredTimer timer{this};
    uint8_t activate = 1;
    uint8_t reset = 0;

    explicit gcDoTimerActivate(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoTimerActivate);
    // Version 1: the statement base, the timer reference, activate, reset.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 1.0 when a timer was started or stopped.
    float Evaluate() override;                                                 // 13
    // The timer's text, ".ActivateReset( )", ".Activate( )" or ".Deactivate( )".
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcDoTriggerActivate final : public gcAction {
public:
    static constexpr uint32_t kVersion = 1;

    gcDesiredTrigger trigger{this};
    uint8_t activate = 1;

    explicit gcDoTriggerActivate(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoTriggerActivate);
    // Version 1: the statement base, the trigger reference, activate.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 1.0 when a trigger was switched.
    float Evaluate() override;                                                 // 13
    // The trigger's text, ".Activate( )" or ".Deactivate( )".
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcDoPortalActivate final : public gcAction {
public:
    static constexpr uint32_t kVersion = 1;

    gcDesiredPortal portal{this};
    uint8_t activate = 1;

    explicit gcDoPortalActivate(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoPortalActivate);
    // Version 1: the statement base, activate, then the portal reference.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 1.0, whether or not a portal was found.
    float Evaluate() override;                                                 // 13
    // "ActivatePortal( P )" or "DeactivatePortal( P )".
    void ToScriptText(std::string& text) const override;                       // 24
};
