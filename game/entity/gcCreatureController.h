#pragma once
// The abstract controllers of creatures and their templates: the bipeds
// walk on the ground, the flyers steer freely in three dimensions. The
// concrete kinds derive from these.
#include "game/entity/gcEntityController.h"

class gcCreatureController : public gcEntityController {
public:
    explicit gcCreatureController(cBase* owner = nullptr) : gcEntityController(owner) {}
    BRZ_DECLARE_CLASS(gcCreatureController);

protected:
    // The creature kinds' chunks: one empty chunk of version 1 per name
    // (the kind's own class first), around the base controller's chunk.
    void WriteNestedChunks(cObjectStream& stream, int32_t levels) const;
    bool ReadNestedChunks(cObjectStream& stream, cMemPool* pool, const char* const* names, int32_t levels);
};

class gcFlyingController : public gcCreatureController {
public:
    explicit gcFlyingController(cBase* owner = nullptr) : gcCreatureController(owner) {}
    BRZ_DECLARE_CLASS(gcFlyingController);
};

class gcCreatureControllerTemplate : public gcEntityControllerTemplate {
public:
    static constexpr uint32_t kVersion = 2;
    // The creature kinds' defaults: every factor 0.85, no speed smoothing,
    // sweeping triggers.
    explicit gcCreatureControllerTemplate(cBase* owner = nullptr) : gcEntityControllerTemplate(owner) {
        templateFlags |= kSweepsTriggers;
    }
    BRZ_DECLARE_CLASS(gcCreatureControllerTemplate);
    // Version 2 around the base template's chunk.
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
};

class gcFlyingControllerTemplate : public gcCreatureControllerTemplate {
public:
    explicit gcFlyingControllerTemplate(cBase* owner = nullptr) : gcCreatureControllerTemplate(owner) {}
    BRZ_DECLARE_CLASS(gcFlyingControllerTemplate);
};

// The two abstract records without a class (under the creature template and
// the creature controller), registered with the rest.
void RegisterCreatureRecords();
