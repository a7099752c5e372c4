#pragma once
// Attacks: an animation configuration with hit points, spheres around named
// bones swept from frame to frame inside a window of ticks; what they touch
// gets the attack's "OnHit". Attacks are grouped into sets indexed by the
// entries of an enumeration (held by controller templates), or stand alone
// as custom attacks that script can play. Main thread only.
#include "cCore/cGroup.h"
#include "cCore/cNameKey.h"
#include "cCore/cObject.h"
#include "cCore/cObjectArray.h"
#include "cCore/cOwnedPtr.h"
#include "cCore/cVector3.h"
#include "game/data/gcDesiredEnumerationEntry.h"
#include "game/data/gcNamedSet.h"
#include "game/entity/gcEntityAnimationSets.h"
#include "game/entity/gcEntityAnimationConfig.h"
#include "game/script/gcEvent.h"

#include <cstdint>

struct gcAttackState;

// A swept sphere around a bone.
class gcEntityAttackHelper final : public cBase {
public:
    static constexpr uint32_t kVersion = 2;

    cNameKey bone;
    float radius = 0.2f;
    uint8_t helperFlag = 0;

    explicit gcEntityAttackHelper(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(gcEntityAttackHelper);
    void Write(cObjectStream& stream) const override;                          // 4
    // Version 2 only; the flag reads as 0 or 1.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
};

class gcEntityAttack final : public cBase {
public:
    static constexpr uint32_t kVersion = 6;
    static constexpr uint32_t kOldestVersion = 5;

    gcEntityAnimationConfig config{this};
    int32_t windowStart = 0;  // ticks into the animation after which hits count
    int32_t windowEnd = 0;    // up to which they count
    uint32_t collisionMask = 0xFFFFFFFFu;
    gcEvent onHit{this, "OnHit"};
    uint8_t sweepMode = 0;     // the sweep query's skip-sensors byte is its negation
    uint8_t surfaceEvent = 0;  // a hit surface also runs its "OnTouchedAttack"
    gcDesiredEnumerationEntry entry{this};
    cObjectArray hitPoints{this};  // gcEntityAttackHelper

    explicit gcEntityAttack(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(gcEntityAttack);
    void Write(cObjectStream& stream) const override;                          // 4
    // Versions 5 and 6; 5 holds neither the two bytes nor the entry. An
    // attack with more hit points than the state keeps logs one line.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12

    gcEntityAttackHelper* GetHitPoint(int32_t index) const;
    // The hit points the state keeps positions for (the first 8).
    int32_t SweptPointCount() const;
    // Whether the window holds the animation time, the window rounded to
    // whole frames of ticksPerFrame.
    bool WindowHolds(int32_t time, int32_t ticksPerFrame) const;

    // The world position of each swept point's bone on the entity's model,
    // for the state's current attack, into out (16-byte slots).
    static void PlaceHitPoints(const gcAttackState& state, gcEntity& entity, cVector3* out);
    // The first untaken queued attack becomes pending and its configuration
    // is returned; everything else is cleared. Null when none is queued.
    static gcEntityAnimationConfig* TakeNextQueued(gcAttackState& state);
    // The sweeps of the current attack from the positions placed before
    // physics to those at the animation time, frames of ticksPerFrame.
    static void TestHits(gcAttackState& state, gcEntity& entity, int32_t time, int32_t ticksPerFrame);
};

class gcEntityAttackSet final : public gcEntitySetOf<gcEntityAttack> {
public:
    explicit gcEntityAttackSet(cBase* owner = nullptr) : gcEntitySetOf(owner) {}
    BRZ_DECLARE_CLASS(gcEntityAttackSet);
    gcEntityAttack* GetAttack(int32_t index) const { return Get(index); }
};

class gcEntityCustomAttack final : public cObject {
public:
    static constexpr uint32_t kVersion = 1;

    cOwnedPtr attack{this};  // gcEntityAttack, made with the resource

    explicit gcEntityCustomAttack(cBase* owner = nullptr);

    BRZ_DECLARE_CLASS(gcEntityCustomAttack);
    void Write(cObjectStream& stream) const override;                          // 4
    // Version 1 only.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // Without a name it takes its animation's.
    void Initialise(cMemPool* pool, uint32_t flag) override;                   // 6
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12

    gcEntityAttack* GetAttack() const;
};

class gcEntityCustomAttackGroup final : public cGroupOf<gcEntityCustomAttack> {
public:
    explicit gcEntityCustomAttackGroup(cBase* owner = nullptr) : cGroupOf<gcEntityCustomAttack>(owner) {}
    BRZ_DECLARE_CLASS(gcEntityCustomAttackGroup);
};

// The first place (set, element) where the attack is an element; false when none.
bool FindAttackInSets(const cObjectArray& attackSets, const gcEntityAttack* attack, int32_t* set, int32_t* element);
