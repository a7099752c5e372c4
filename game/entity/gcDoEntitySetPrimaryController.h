#pragma once
// How an entity is driven and collides: switch its current controller (or
// back to the previous one), pick the collision body of its biped physics,
// and set the collision mask of its active physics controller, to a fixed
// mask or to another entity's.
#include "game/data/gcDesiredEntity.h"
#include "game/script/gcAction.h"

#include <cstdint>
#include <string>

class gcDoEntitySetPrimaryController final : public gcAction {
public:
    static constexpr uint32_t kVersion = 4;

    gcDesiredEntity entity{this};  // "<Initiator>"
    gcOperand index{this};
    uint8_t force = 0;
    uint8_t previous = 0;  // 1: back to the previous controller, index ignored

    explicit gcDoEntitySetPrimaryController(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoEntitySetPrimaryController);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0 without a local entity, else 1.0; an index outside -1 to the
    // controller count less one requests nothing.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcDoEntityBipedSetShape final : public gcAction {
public:
    static constexpr uint32_t kVersion = 4;
    static constexpr uint32_t kOldestVersion = 1;

    gcDesiredEntity entity{this};  // "<Initiator>"
    gcOperand shape{this};         // the biped's body index
    float offset[3] = {0.0f, 0.0f, 0.0f};

    explicit gcDoEntityBipedSetShape(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoEntityBipedSetShape);
    void Write(cObjectStream& stream) const override;                          // 4
    // Versions 1 to 3 store the body index as an integer, read as a constant
    // number; version 2 stores no offset.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 1.0 when the biped physics took the body; 0.0 without a local entity
    // running a biped controller, without biped physics or for a body the
    // biped lacks.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcDoEntitySetCollisionMask final : public gcAction {
public:
    static constexpr uint32_t kVersion = 7;

    uint32_t mask = 0;
    uint32_t fromEntity = 0;  // not 0: Source's mask in place of mask
    gcDesiredEntity entity{this};  // "<Initiator>"
    gcDesiredEntity source{this};  // "<Initiator>"

    explicit gcDoEntitySetCollisionMask(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoEntitySetCollisionMask);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0, changing nothing, when the entity (or, from an entity, the
    // source) lacks a current controller or an active physics controller.
    // Neither is tested for control.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};
