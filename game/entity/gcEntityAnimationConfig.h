#pragma once
// What an entity plays: an animation with the sounds started with it, flags
// for its root motion and physics, four lifecycle events and events timed to
// animation ticks. Held by animation sets, attacks and custom animations.
// Main thread only.
#include "cCore/cArray.h"
#include "cCore/cBase.h"
#include "cCore/cObjectArray.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cOwnedPtr.h"
#include "game/script/gcEvent.h"

#include <cstdint>

class eAnimation;
class gcEntity;

// "OnStarted", "OnUpdated", "OnCompleted", "OnStopped".
class gcAnimationEvents final : public cBase {
public:
    static constexpr uint32_t kVersion = 1;

    gcEvent onStarted{this, "OnStarted"};
    gcEvent onUpdated{this, "OnUpdated"};
    gcEvent onCompleted{this, "OnCompleted"};
    gcEvent onStopped{this, "OnStopped"};

    explicit gcAnimationEvents(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(gcAnimationEvents);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    // The statements of each of the four.
    void CopyFrom(const cBase* other) override;                                // 12

    bool HoldsStatements() const;
};

// An event fired when the animation passes its tick.
class gcAnimationEvent final : public cBase {
public:
    static constexpr uint32_t kVersion = 1;

    uint32_t tick = 0;
    gcEvent event{this, "Animation Event"};

    explicit gcAnimationEvent(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(gcAnimationEvent);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // "<empty>", or the script text of the statements, cut short.
    void GetDisplayName(char* buffer) const override;                          // 7
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
};

class gcEntityAnimationConfig final : public cBase {
public:
    static constexpr uint32_t kVersion = 5;
    static constexpr uint32_t kChannelVersion = 1;
    // Flag bits.
    static constexpr uint32_t kOwnVerticalMotion = 0x1;  // gravity off, airborne queries 0
    static constexpr uint32_t kSecondBipedFlag = 0x2;
    static constexpr uint32_t kNoLeadTime = 0x4;         // ends at the full length, not 80 ticks before
    static constexpr uint32_t kStartAlone = 0x8;         // the other layers stop first
    static constexpr uint32_t kModelAxes = 0x10;         // root motion in the model's axes, unscaled
    static constexpr uint32_t kRootRotation = 0x20;      // the facing follows the root rotation
    static constexpr int32_t kLeadTicks = 80;
    static constexpr int32_t kLoopingTicksLeft = -600;

    cObjectHandle animation;
    cArray<cObjectHandle> sounds;
    cOwnedPtr soundChannel{this};  // gcExpression: the entity's sound object index; 0 without
    cOwnedPtr events{this};        // gcAnimationEvents, or empty
    uint32_t configFlags = 0;
    cObjectArray timedEvents{this};  // gcAnimationEvent

    explicit gcEntityAnimationConfig(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(gcEntityAnimationConfig);
    // The events object is written as none unless it holds a statement.
    void Write(cObjectStream& stream) const override;                          // 4
    // Version 5 only.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    // Handles and flags as they are, clones of what it owns.
    void CopyFrom(const cBase* other) override;                                // 12

    // The animation when it resolves to one, else null (one line per configuration).
    eAnimation* GetAnimation() const;
    bool Loops() const;
    // The animation's length minus the lead time (none with kNoLeadTime), at
    // least 0; 0 when the animation does not resolve.
    int32_t GetEndTick() const;
    // One of the sounds, chosen without touching the shared random sequence,
    // played on the entity's sound object the channel names. Nothing for a
    // channel outside the entity's sounds or that is not a number.
    void PlaySound(gcEntity& entity) const;
    // Runs one of the four lifecycle events with the entity as initiator.
    void RunEvent(gcEvent gcAnimationEvents::*which, gcEntity& entity) const;

private:
    mutable bool missingLogged = false;
};
