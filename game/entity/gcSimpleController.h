#pragma once
// Controllers of entities that are not creatures, without physics: the
// simple controller moves its entity by free root motion alone, the
// stationary one never moves it and only plays its animations, attacks
// and animation events.
#include "game/entity/gcEntityController.h"

class gcSimpleController final : public gcEntityController {
public:
    explicit gcSimpleController(cBase* owner = nullptr) : gcEntityController(owner) {}
    BRZ_DECLARE_CLASS(gcSimpleController);
    // Two empty chunks of version 1 around the name.
    void Write(cObjectStream& stream) const override { WriteKindChunk(stream); }
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override {
        return ReadKindChunk(stream, pool, "gcSimpleController");
    }
    void CopyFrom(const cBase* other) override;
    // The movement step; without a parent, free root motion placed by the
    // transform step (a position within 1e-10 squared kept exactly).
    void Move(int32_t ticks) override;
};

class gcStationaryController final : public gcEntityController {
public:
    explicit gcStationaryController(cBase* owner = nullptr) : gcEntityController(owner) {}
    BRZ_DECLARE_CLASS(gcStationaryController);
    void Write(cObjectStream& stream) const override { WriteKindChunk(stream); }
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override {
        return ReadKindChunk(stream, pool, "gcStationaryController");
    }
    void CopyFrom(const cBase* other) override;
    // The movement step only.
    void Move(int32_t ticks) override { MoveStep(ticks); }
};

// Sweeps triggers.
class gcSimpleControllerTemplate final : public gcEntityControllerTemplate {
public:
    explicit gcSimpleControllerTemplate(cBase* owner = nullptr) : gcEntityControllerTemplate(owner) {
        templateFlags |= kSweepsTriggers;
    }
    BRZ_DECLARE_CLASS(gcSimpleControllerTemplate);
    // Version 1 around the base template's chunk.
    void Write(cObjectStream& stream) const override { WriteKindChunk(stream); }
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override {
        return ReadKindChunk(stream, pool, "gcSimpleControllerTemplate");
    }
    void CopyFrom(const cBase* other) override;
    cType* GetControllerType() const override { return gcSimpleController::GetStaticType(); }
};

// Leaves the trigger sweep off.
class gcStationaryControllerTemplate final : public gcEntityControllerTemplate {
public:
    explicit gcStationaryControllerTemplate(cBase* owner = nullptr) : gcEntityControllerTemplate(owner) {}
    BRZ_DECLARE_CLASS(gcStationaryControllerTemplate);
    void Write(cObjectStream& stream) const override { WriteKindChunk(stream); }
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override {
        return ReadKindChunk(stream, pool, "gcStationaryControllerTemplate");
    }
    void CopyFrom(const cBase* other) override;
    cType* GetControllerType() const override { return gcStationaryController::GetStaticType(); }
};
