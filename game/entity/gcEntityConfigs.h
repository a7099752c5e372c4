#pragma once
// The small records an entity template lists beside its controllers: extra
// geometry hung on bones of the model, sounds on bones, and rumble with
// camera shake around the entity. Each starts some ticks into the entity's
// life. Main thread only.
#include "cCore/cBase.h"
#include "cCore/cNameKey.h"
#include "cCore/cObjectHandle.h"

#include <cstdint>

class gcEntity;
class gcPlayer;

class alignas(16) gcEntityGeomConfig : public cBase {
public:
    static constexpr uint32_t kVersion = 2;

    cObjectHandle geometryTemplate;
    cNameKey bone;
    int32_t start = 0;  // entity age in ticks at which the geometry starts
    float offset[3] = {};
    float angles[3] = {};  // degrees
    uint8_t controllable = 0;

    explicit gcEntityGeomConfig(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(gcEntityGeomConfig);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    // The geometry template's name, with " [Controllable]" when controllable.
    void GetDisplayName(char* buffer) const override;                         // 7
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                            // 11
    void CopyFrom(const cBase* other) override;                               // 12
    // The class of the controller that drives the geometry; none here.
    virtual cType* GetControllerType() const { return nullptr; }              // 13
};

class gcEntitySoundConfig final : public cBase {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr uint16_t kReplicated = 0x1;

    cObjectHandle soundData;
    cNameKey bone;
    int32_t start = 0;
    uint16_t soundFlags = kReplicated;

    explicit gcEntitySoundConfig(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(gcEntitySoundConfig);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void GetDisplayName(char* buffer) const override;                         // 7: the sound data's name
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                            // 11
    void CopyFrom(const cBase* other) override;                               // 12
};

class gcEntityRumbleConfig final : public cBase {
public:
    static constexpr uint32_t kVersion = 1;

    int32_t start = 0;
    int32_t end = 0;  // entity age after which it stops; 0: no end
    float radius = 10.0f;
    float rumbleStrength = 1.0f;
    float shakeStrength = 0.0f;

    explicit gcEntityRumbleConfig(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(gcEntityRumbleConfig);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12

    // One player's share of the rumble for one frame: the pad's rumble
    // amount and, with a viewport, its camera state's shake grow by the
    // weight of the distance times the strengths.
    static void Apply(gcEntity& entity, const gcEntityRumbleConfig& config, int32_t playerIndex);
    // 1 - min(1, distance / radius), never below 0; 0 for a radius that is
    // not above 0 or not finite.
    static float DistanceWeight(float distance, float radius);
};
