#pragma once
// Particle systems: the loadable template with every emission, motion and
// look parameter (and, when shared, the one simulation all its instances
// draw), the 64-byte particle record, the emitter state, and the instance
// that simulates its particles and draws them as quads of the shared dynamic
// vertex buffer. Ticks are 1/600 second. Main thread only.
#include "cCore/cArray.h"
#include "cCore/cColor.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cVector3.h"
#include "engine/geometry/eDynamicGeom.h"
#include "engine/geometry/eEffectGeomTemplate.h"

#include <cstdint>

class eParticleSystemMtl;
struct eDynamicVertBatch;
struct eRenderQueueItem;

struct alignas(16) eParticle {
    cVector3 position;  // world, or the system's axes for local-space and shared simulations
    cVector3 velocity;  // units per second, in the position's space
    float size;
    int32_t age;       // ticks since emission
    int32_t lifetime;  // ticks; 0 never dies
    float spin;        // degrees per second
    float angle;       // degrees, 0..360
    cColor colour;
    int16_t startFrame;
};
static_assert(sizeof(eParticle) == 64 && alignof(eParticle) == 16);

struct alignas(16) eParticleEmitterState {
    int32_t count = 0;  // live particles, at the front of the array
    int32_t time = 0;   // ticks simulated
    int32_t emissionMark = 0;
    int32_t turbulenceTimer = 0;
    cVector3 target{0.0f, 0.0f, 0.0f, 0.0f};  // in the system's axes
};

// The stored parameters, with their defaults. Percentages vary a value v by
// v * p / 100 * (1 - 2u).
struct alignas(16) eParticleParameters {
    float nearDistance = 0.0f;  // 0: no near test
    uint8_t shared = 0;
    uint8_t localSpace = 0;
    int32_t maxParticles = 10;
    int32_t emissionDuration = 0;  // ticks; 0 emits for ever
    cVector3 emitterSize{0.0f, 0.0f, 0.0f, 0.0f};
    float gravityFactor = 0.0f;
    float windFactor = 0.0f;
    cObjectHandle material;  // eParticleSystemMtl
    uint8_t framesAnimated = 0;
    uint8_t randomStartFrame = 0;
    int32_t frameColumns = 1;
    int32_t frameRows = 1;
    int32_t frameRate = 1;
    int32_t firstFrame = 0;
    int32_t lastFrame = 0;
    uint8_t attract = 0;
    float attraction = 0.0f;
    cVector3 target{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t orientation = 0;  // 0 camera, 1 flat, 2 upright, 3 system axes, 4 stretched, 5 y-z plane
    uint8_t faceMotion = 0;
    float reservedAngle = 90.0f;  // stored and copied only
    float stretchFactor = 1.0f;
    float minStretch = 0.1f;
    float maxStretch = 10.0f;
    int32_t lifetime = 1200;
    float lifetimeVariation = 0.0f;
    int32_t emissionRate = 30;  // per second; 0 fills to the maximum
    float emissionJitter = 0.0f;
    float headingSpread = 180.0f;
    float pitchSpread = 90.0f;
    float startSpeed = 1.0f;
    float endSpeed = 1.0f;
    float startSpeedVariation = 0.0f;
    float maxSpeed = 1.0f;
    uint8_t randomStartAngle = 0;
    float spin = 0.0f;
    float spinVariation = 0.0f;
    int32_t spinDirection = 2;  // 1 negated, 2 negated at random
    int32_t blinkPeriod = 0;
    int32_t blinkRamp = 0;
    cColor startColour{0xFFFFFFFFu};
    cColor endColour{0xFFFFFFFFu};
    float startSize = 1.0f;
    float endSize = 1.0f;
    float startSizeVariation = 0.0f;
    float aspect = 1.0f;
    int32_t fadeIn = 0;
    int32_t fadeOut = 0;
    uint8_t turbulence = 0;
    cVector3 turbulenceAmplitude{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t turbulencePeriod = 0;
};

class eParticleSystemTemplate : public eEffectGeomTemplate<eParticleParameters> {
public:
    static constexpr uint32_t kVersion = 7;
    static constexpr uint32_t kOldestVersion = 5;
    static constexpr int32_t kMaxStoredParticles = 65536;

    cArray<eParticle> sharedParticles;
    eParticleEmitterState sharedState;
    float sharedRadius = -1.0f;
    uint32_t sharedFrame = 0;    // video frame of the last shared step
    bool negativeRateLogged = false;

    explicit eParticleSystemTemplate(cBase* owner = nullptr) : eEffectGeomTemplate(owner, 300.0f) {}

    BRZ_DECLARE_CLASS(eParticleSystemTemplate);
    void Write(cObjectStream& stream) const override;                         // 4
    // Versions 5 to 7; a failed read keeps the parameters as they were.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void Initialise(cMemPool* pool, uint32_t flag) override;                  // 6
    void CopyFrom(const cBase* other) override;                               // 12
    cType* GetInstanceType() const override;                                  // 19

    eParticleSystemMtl* GetMaterial() const;
};

// The weather's wind as the particles feel it: strength times unit direction.
// False: no wind.
using eParticleWindSource = bool (*)(float* outStrength, cVector3* outDirection);
void SetParticleWindSource(eParticleWindSource source);  // null: no wind
// The source the start-up installs: the current weather system's wind.
bool CurrentWeatherWind(float* outStrength, cVector3* outDirection);

class eParticleSystem : public eDynamicGeom {
public:
    static constexpr uint16_t kItemFlags = 0x80;
    static constexpr int32_t kMaxEmissionSteps = 65536;  // emission steps counted in one update

    cArray<eParticle> particles;
    eParticleEmitterState state;

    explicit eParticleSystem(cBase* owner = nullptr) : eDynamicGeom(owner) {}

    BRZ_DECLARE_CLASS(eParticleSystem);
    void Initialise(cMemPool* pool, uint32_t flag) override;  // 6
    void CopyFrom(const cBase* other) override;               // 12
    void Submit(const eSubmitArgs& args) override;            // 18
    void Draw(const void* item) override;                     // 19
    void Update(int32_t ticks) override;                      // 25

    eParticleSystemTemplate* GetTemplate() const;
    // The attraction point from world space into the system's axes; only for
    // a template that is neither shared nor local-space.
    void SetTarget(const cVector3& worldPoint);

    // One step of a simulation; the bounding radius about the system, or -1
    // when no particle is left (or for 0 ticks).
    static float Simulate(eParticleSystemTemplate& t, const cTransform& world, cArray<eParticle>& simulated,
                          eParticleEmitterState& s, int32_t ticks);
    static void EmitParticle(const eParticleSystemTemplate& t, const cTransform& world, eParticle& p);
    static void UpdateParticle(eParticle& p, const eParticleSystemTemplate& t, const cTransform& world, int32_t ticks,
                               const cVector3& acceleration, bool kick, const cVector3& target);
    // The live particles as quads in the batch; false (nothing reserved) when
    // none is live or the buffer cannot hold them.
    bool BuildVertices(eDynamicVertBatch& batch, const eRenderQueueItem& item, const eParticleSystemTemplate& t,
                       const cArray<eParticle>& simulated, const eParticleEmitterState& s, cColor tint);
};

// Registers the particle classes.
void RegisterParticleClasses();
