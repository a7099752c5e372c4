#pragma once
// A map's weather: the wind and one weather effect per effect template. The
// wind turns and changes speed towards targets drawn from the clock-seeded
// word generator at random intervals; every step blends towards them and
// moves the effects' particles. The last weather system constructed is the
// program's current one, whose wind particle systems read through
// GetCurrentWind. Main thread only.
#include "cCore/cArray.h"
#include "cCore/cBase.h"
#include "cCore/cObjectArray.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cVector3.h"

#include <cstdint>

class eScene;

class eWeatherSystem final : public cBase {
public:
    static constexpr uint32_t kVersion = 2;

    cArray<cObjectHandle> effectTemplates;  // eWeatherEffectTemplate
    cObjectArray effects{this};             // eGeom, one per template
    float headingCentre = 0.0f;             // degrees
    float headingRange = 45.0f;             // half-range of the random heading
    float pitchCentre = -45.0f;
    float pitchRange = 30.0f;
    float speed = 5.0f;                     // world units per second
    float speedVariation = 0.0f;            // percent by which the speed may rise
    uint32_t changeInterval = 0;            // ticks between new wind targets
    float intervalVariation = 0.5f;         // percent by which the interval may grow
    // Not stored.
    int32_t countdown = 0;                  // ticks to the next target
    cVector3 windDirection{0.0f, 0.0f, 0.0f, 0.0f};
    cVector3 targetDirection{0.0f, 0.0f, 0.0f, 0.0f};
    float windStrength = 0.0f;
    float targetStrength = 0.0f;

    // Becomes the current weather system.
    explicit eWeatherSystem(cBase* owner = nullptr);

    BRZ_DECLARE_CLASS(eWeatherSystem);
    void Write(cObjectStream& stream) const override;                         // 4
    // Version 2, then Initialise (the pool, 0).
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    // The effects from their templates, the wind at its centre direction and base speed.
    void Initialise(cMemPool* pool, uint32_t flag) override;                  // 6
    // No longer current, unless another system has become current since.
    ~eWeatherSystem() override;                                               // 9
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                           // 11
    void CopyFrom(const cBase* other) override;                               // 12

    // One game step: a new target when the countdown has run out, the wind
    // blended towards it (per step, whatever the ticks) and every effect advanced.
    void Update(int32_t ticks);
    // The effects join the scene's second geometry list.
    void AttachToScene(eScene* scene);
    void DetachFromScene();
};

// The wind of the current weather system: speed (world units per second) and unit direction.
struct eWind {
    float strength = 0.0f;
    cVector3 direction{0.0f, 0.0f, 0.0f, 0.0f};
};
// False, and a calm wind, when there is no current weather system.
bool GetCurrentWind(eWind* out);
// The current weather system, or null.
eWeatherSystem* GetCurrentWeatherSystem();
