#pragma once
// Plays a custom animation on an entity's current controller, or on one of
// its partial-body controllers: one the controller's animation sets hold for
// an entry, or a custom animation named directly. The answer is the seconds
// the animation will take (-1.0 for a looping one), for a script to wait.
#include "game/data/gcDesiredEntity.h"
#include "game/data/gcDesiredEnumerationEntry.h"
#include "game/data/gcDesiredObjectKinds.h"
#include "game/script/gcAction.h"

#include <cstdint>
#include <string>

class gcEntityAnimationConfig;

class gcDoEntityPlayAnimation final : public gcAction {
public:
    static constexpr uint32_t kVersion = 5;

    gcDesiredEntity entity{this};  // "<Initiator>"
    int32_t custom = 0;            // 0: Animation through the sets; else CustomAnimation
    gcDesiredEnumerationEntry animation{this};
    gcDesiredCustomAnimation customAnimation{this};
    gcOperand offset{this};  // the start as a fraction 0 to 1 of the length

    explicit gcDoEntityPlayAnimation(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoEntityPlayAnimation);
    // Version 5: the base chunk, Entity, Animation, Custom, CustomAnimation, Offset in a sub-chunk.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0 without an entity this machine controls; one tick without a
    // controller, a valid entry or an animation that resolves.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24

    // The start in ticks for an offset value on the configuration's
    // animation: the fraction (clamped to 1) of its length in seconds, each
    // step in single precision; -600 for a negative or NaN value.
    static int32_t OffsetTicks(float value, const gcEntityAnimationConfig& config);
};

class gcDoEntityPlayPartialBodyAnimation final : public gcAction {
public:
    static constexpr uint32_t kVersion = 4;

    gcDesiredEntity entity{this};                // "<Initiator>"; any machine's
    gcDesiredEnumerationEntry controller{this};  // names the partial-body controller
    int32_t custom = 0;
    gcDesiredEnumerationEntry animation{this};
    gcDesiredCustomAnimation customAnimation{this};

    explicit gcDoEntityPlayPartialBodyAnimation(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoEntityPlayPartialBodyAnimation);
    // Version 4: the base chunk, Entity, Controller, Animation, Custom, CustomAnimation.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0 without an entity; one tick without a matching partial-body
    // controller or an animation. The controller is not activated.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

// The configuration a custom animation reference names, or null.
gcEntityAnimationConfig* CustomAnimationConfig(gcDesiredCustomAnimation& reference);
