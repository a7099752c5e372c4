#pragma once
// Values that read one entity's state: whether the reference names an entity
// (of a template), whether it is switched on, controlled here or attacking,
// whether a point of it is in fluid, whether its controller has an
// animation, whether it carries a partial controller, its controller index
// and its velocity. An entity that does not resolve gives 0.0 (-1.0 for the
// controller index). None is assignable.
#include "cCore/cNameKey.h"
#include "game/data/gcDesiredEnumerationEntry.h"
#include "game/entity/gcEntityValue.h"

#include <cstdint>
#include <string>

// Declares the slots every value of this family overrides.
#define BRZ_ENTITY_VALUE_SLOTS                                                                   \
    void Write(cObjectStream& stream) const override;                        /* 4 */             \
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override; /* 5 */             \
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,   \
                         void* context2) override;                           /* 11 */            \
    void CopyFrom(const cBase* other) override;                              /* 12 */            \
    float Evaluate() override;                                               /* 13 */            \
    void ToScriptText(std::string& text) const override                      /* 24 */

class gcValEntityIsValid final : public gcEntityValue {
public:
    static constexpr uint32_t kVersion = 2;

    bool matchTemplate = false;
    gcDesiredEntityTemplate entityTemplate{this};

    explicit gcValEntityIsValid(cBase* owner = nullptr) : gcEntityValue(owner) {}
    BRZ_DECLARE_CLASS(gcValEntityIsValid);
    // 1.0 for any entity; matching, when the entity's template is the one
    // the reference names (two nulls match). The target resolves with word 0.
    BRZ_ENTITY_VALUE_SLOTS;
};

class gcValEntityIsActive final : public gcEntityValue {
public:
    static constexpr uint32_t kVersion = 1;

    explicit gcValEntityIsActive(cBase* owner = nullptr) : gcEntityValue(owner) {}
    BRZ_DECLARE_CLASS(gcValEntityIsActive);
    // The entity's own activation wish (a parent may still keep it off).
    BRZ_ENTITY_VALUE_SLOTS;
};

class gcValEntityIsLocallyControlled final : public gcEntityValue {
public:
    static constexpr uint32_t kVersion = 1;

    explicit gcValEntityIsLocallyControlled(cBase* owner = nullptr) : gcEntityValue(owner) {}
    BRZ_DECLARE_CLASS(gcValEntityIsLocallyControlled);
    BRZ_ENTITY_VALUE_SLOTS;
};

class gcValEntityIsAttacking final : public gcEntityValue {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kPartialBody = 0x2;

    gcDesiredEnumerationEntry controller{this};  // the partial-body controller's name
    uint32_t attackFlags = 1;

    explicit gcValEntityIsAttacking(cBase* owner = nullptr) : gcEntityValue(owner) {}
    BRZ_DECLARE_CLASS(gcValEntityIsAttacking);
    // Whether the current controller, or with kPartialBody the named
    // partial-body controller, holds a current attack. Word 0.
    BRZ_ENTITY_VALUE_SLOTS;
};

class gcValEntityIsInFluid final : public gcEntityValue {
public:
    static constexpr uint32_t kVersion = 1;

    cNameKey bone;  // empty: the entity's position

    explicit gcValEntityIsInFluid(cBase* owner = nullptr) : gcEntityValue(owner) {}
    BRZ_DECLARE_CLASS(gcValEntityIsInFluid);
    // A bone the model lacks gives 0.0.
    BRZ_ENTITY_VALUE_SLOTS;
};

class gcValEntityHasAnimation final : public gcEntityValue {
public:
    static constexpr uint32_t kVersion = 2;

    gcDesiredEnumerationEntry animation{this};

    explicit gcValEntityHasAnimation(cBase* owner = nullptr) : gcEntityValue(owner) {}
    BRZ_DECLARE_CLASS(gcValEntityHasAnimation);
    // The current controller's template has a set for the entry's
    // enumeration and, unless the entry is the bare enumeration, a
    // configuration at the entry's index.
    BRZ_ENTITY_VALUE_SLOTS;
};

class gcValHasPartialController final : public gcEntityValue {
public:
    static constexpr uint32_t kVersion = 2;

    gcDesiredEnumerationEntry controller{this};
    bool activeOnly = false;

    explicit gcValHasPartialController(cBase* owner = nullptr) : gcEntityValue(owner) {}
    BRZ_DECLARE_CLASS(gcValHasPartialController);
    BRZ_ENTITY_VALUE_SLOTS;
};

class gcValEntityPrimaryController final : public gcEntityValue {
public:
    static constexpr uint32_t kVersion = 1;
    enum Mode : uint32_t { kCurrent = 0, kPrevious = 1 };

    uint32_t mode = kCurrent;

    explicit gcValEntityPrimaryController(cBase* owner = nullptr) : gcEntityValue(owner) {}
    BRZ_DECLARE_CLASS(gcValEntityPrimaryController);
    // The controller index (-1 none); -1.0 without an entity or for another mode.
    BRZ_ENTITY_VALUE_SLOTS;
};

class gcValEntityVelocity final : public gcEntityValue {
public:
    static constexpr uint32_t kVersion = 1;
    enum Component : uint32_t {
        kX, kY, kZ, kHeading, kPitch, kSideways, kForward, kUpward, kSpeed, kHorizontalSpeed, kComponentCount
    };

    uint32_t component = kSpeed;

    explicit gcValEntityVelocity(cBase* owner = nullptr) : gcEntityValue(owner) {}
    BRZ_DECLARE_CLASS(gcValEntityVelocity);
    // The movement record's velocity (zero without one) by component;
    // sideways, forward and upward along the entity's rotation rows.
    BRZ_ENTITY_VALUE_SLOTS;
};
