#pragma once
// The abstract controllers of creatures and their templates: the bipeds
// walk on the ground, the flyers steer freely in three dimensions. The
// concrete kinds derive from these.
#include "cCore/cVector3.h"
#include "game/entity/gcEntityController.h"

class gcCreatureController : public gcEntityController {
public:
    explicit gcCreatureController(cBase* owner = nullptr) : gcEntityController(owner) {}
    BRZ_DECLARE_CLASS(gcCreatureController);

protected:
    // What a creature's movement form begins with.
    struct MovementHead {
        cVector3 position{0.0f, 0.0f, 0.0f, 0.0f};
        cVector3 angles{0.0f, 0.0f, 0.0f, 0.0f};
        float speedScale = 0.0f;
        bool steers = false;  // the speed scale was not written as 0
        float steeringYaw = 0.0f;
        float steeringPitch = 0.0f;
    };
    // The position (14.11), the angles (9.2, compact: the current ones or
    // the movement state's targets), the speed scale (3.8, compact) and,
    // when it is not written as 0, the steering angles; true when a field
    // had to be clamped.
    bool WriteMovementHead(cBitStream& stream, bool useCurrentRotation);
    // False when the stream ran short.
    static bool ReadMovementHead(cBitStream& stream, MovementHead& head);
    // The speed scale and, when sent, the steering angles into the movement state.
    void TakeSpeedAndSteering(const MovementHead& head);
    // The creature kinds' chunks: one empty chunk of version 1 per name
    // (the kind's own class first), around the base controller's chunk.
    void WriteNestedChunks(cObjectStream& stream, int32_t levels) const;
    bool ReadNestedChunks(cObjectStream& stream, cMemPool* pool, const char* const* names, int32_t levels);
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

// The two abstract records without a class (under the creature template and
// the creature controller), registered with the rest.
void RegisterCreatureRecords();
