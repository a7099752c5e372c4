#pragma once
// World statements: change the physics world's step settings or the gravity,
// and leave a decal at the running event's location in the current map.
#include "cCore/cObjectHandle.h"
#include "game/script/gcAction.h"

#include <cstdint>
#include <string>

class gcDoPhysicsOp final : public gcAction {
public:
    static constexpr uint32_t kVersion = 1;
    enum Op : int32_t { kSubsteps = 0, kSolverPasses = 1, kReservedPasses = 2, kGravity = 3 };
    // The most a script may ask for: beyond these a frame would never end.
    static constexpr int32_t kMaxSubsteps = 64;
    static constexpr int32_t kMaxPasses = 1000;

    int32_t op = kSubsteps;
    gcOperand value{this};

    explicit gcDoPhysicsOp(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoPhysicsOp);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // Counts become max(1, trunc(value)), clipped to their maximum with one
    // line; the gravity sets the current map's vector (0, 0, value) and the
    // world's magnitude |value|, neither for a value that is not finite
    // (one line). Always 1.0.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcDoDecalSpawn final : public gcAction {
public:
    static constexpr uint32_t kVersion = 3;

    float size = 0.1f;
    uint8_t randomRotation = 1;
    cObjectHandle decal;   // the decal's material
    gcOperand angle{this}; // degrees, without the random rotation

    explicit gcDoDecalSpawn(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoDecalSpawn);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0 in an event without a location, else 1.0 (also without a map or
    // its decal system, where nothing is left).
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};
