// Particle simulation: the step of one simulation (update, removal of the
// dead, emission), the emission and update of one particle, the instance's
// update of its own or its template's shared simulation, and the submission
// of the instance to the render queue.
#include "engine/geometry/eParticleSystem.h"

#include "cCore/cFloatConvert.h"
#include "cCore/cGUID.h"
#include "cCore/cRandom.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/geometry/eParticleSystem_Local.h"
#include "engine/geometry/eWeatherSystem.h"
#include "engine/geometry/eHeightmap.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eVideoPresent.h"
#include "engine/video/materials/eMaterial.h"

#include <cmath>

BRZ_IMPLEMENT_CLASS(eParticleSystem, eDynamicGeom, TypeId::eParticleSystem);

namespace {

eParticleWindSource windSource = nullptr;

constexpr float kTicksPerSecond = 600.0f;
constexpr float kGravity = -9.8f;
// The largest finite float. Starting min at plus and max at minus this value lets the first Grow
// replace both on every axis.
constexpr float kEmptyBox = 3.4028235e38f;

float Unit() { return UnitFromWord(NewUniqueWord()); }

// v + v * p / 100 * (1 - 2u) for a fresh u.
float Vary(float value, float percent) { return value + value * percent / 100.0f * (1.0f - 2.0f * Unit()); }

// Gathers particle centres and the largest size separately; BoundsRadius widens the box once at
// the end instead of for each particle.
struct Bounds {
    cVector3 min{kEmptyBox, kEmptyBox, kEmptyBox, 0.0f};
    cVector3 max{-kEmptyBox, -kEmptyBox, -kEmptyBox, 0.0f};
    float largestSize = 0.0f;

    void Grow(const eParticle& p) {
        min.SetMin(min, p.position);
        max.SetMax(max, p.position);
        if (p.size > largestSize) largestSize = p.size;
    }
    // Only an untouched box is inverted on all axes; a single particle gives min equal to max,
    // which is not empty.
    bool IsEmpty() const { return min.x > max.x && min.y > max.y && min.z > max.z; }
};

// The largest distance from centre to the box widened by the largest size.
float BoundsRadius(const Bounds& b, const cVector3& centre) {
    // Widening by the largest size covers every particle's extent. One particle of size 1 at the
    // centre gives corners at 1 on each axis and a radius of sqrt(3), about 1.73.
    cVector3 lo = b.min, hi = b.max;
    const cVector3 widen{b.largestSize, b.largestSize, b.largestSize, 0.0f};
    lo.Subtract(widen);
    hi.Add(widen);
    float largest = 0.0f;
    for (int corner = 0; corner < 8; ++corner) {
        // The bits of corner pick the side for x, y and z: corner 5 is hi.x, lo.y, hi.z.
        cVector3 c{(corner & 1) != 0 ? hi.x : lo.x, (corner & 2) != 0 ? hi.y : lo.y, (corner & 4) != 0 ? hi.z : lo.z,
                   0.0f};
        c.Subtract(centre);
        const float d = c.LengthSquared();
        if (d > largest) largest = d;
    }
    return largest == 0.0f ? -1.0f : std::sqrt(largest);
}

// Counts the particles due since emissionMark. While none is due the mark stays, so short steps
// add up: at rate 30 the period is 20 ticks, and a 10-tick step emits nothing but still counts
// towards the next call.
int32_t EmissionCount(eParticleSystemTemplate& t, eParticleEmitterState& s) {
    if (t.emissionRate < 0) {
        if (!t.negativeRateLogged) {
            GeometryLog("eParticleSystemTemplate \"%s\": emission rate %d below 0, nothing emitted", t.name.text,
                        t.emissionRate);
            t.negativeRateLogged = true;
        }
        return 0;
    }
    // Asks for the full maximum; the limit in Simulate cuts this to the free places, so the system
    // is refilled at each step.
    if (t.emissionRate == 0) return t.maxParticles;
    const float period = 1.0f / float(t.emissionRate);
    // Above 100 % a step could be negative and the count endless.
    const float jitter = ClampToRange(t.emissionJitter, -100.0f, 100.0f);
    float e = float(s.time - s.emissionMark) / kTicksPerSecond;
    int32_t k = 0;
    // With rate 30, no jitter and 50 ticks elapsed, e falls from 0.083 to 0.050 to 0.017 and k
    // ends at 2. Full jitter can make a step 0, which would not shrink e, so the step cap bounds
    // the loop.
    while (e > period && k < eParticleSystem::kMaxEmissionSteps) {
        ++k;
        float step = period + period * jitter / 100.0f * (1.0f - 2.0f * Unit());
        if (step < 0.0f) step = 0.0f;
        e -= step;
    }
    if (k > 0) s.emissionMark = s.time + FloatToInt32(double(e > 0.0f ? e : 0.0f) * kTicksPerSecond);
    return k;
}

// The colour ramp's float forms, worked out once a step: a stored colour
// could share memory with the template's, so the loop would read them anew.
struct ColourRamp {
    bool ramps;
    float a0, r0, g0, b0, da, dr, dg, db;
    // Compares the packed colours, so equal ends skip the lerp for the whole step.
    explicit ColourRamp(const eParticleSystemTemplate& t) : ramps(t.startColour.value != t.endColour.value) {
        float a1, r1, g1, b1;
        t.startColour.GetFloat(a0, r0, g0, b0);
        t.endColour.GetFloat(a1, r1, g1, b1);
        da = a1 - a0, dr = r1 - r0, dg = g1 - g0, db = b1 - b0;
    }
};

// The update of one particle, inline in the simulation's loop.
[[gnu::always_inline]] inline void StepParticle(eParticle& p, const eParticleSystemTemplate& t, const ColourRamp& ramp,
                                                const cTransform& world, int32_t ticks, const cVector3& acceleration,
                                                bool kick, const cVector3& target) {
    const float dt = float(ticks) / kTicksPerSecond;
    // The inverse lifetime in seconds: 1200 ticks is 2 s, so k is 0.5, and at age 600 the colour
    // is halfway. Particles that never die get 0, which freezes the colour, speed and size ramps
    // at their start.
    const float k = p.lifetime != 0 ? 1.0f / (float(p.lifetime) / kTicksPerSecond) : 0.0f;
    // As cColor::SetLerp; equal colours give the start colour's bits (the time is finite): no lerp.
    if (ramp.ramps) {
        const float at = float(p.age) / kTicksPerSecond * k;
        p.colour.SetFloat(ramp.a0 + ramp.da * at, ramp.r0 + ramp.dr * at, ramp.g0 + ramp.dg * at, ramp.b0 + ramp.db * at);
    } else {
        // The colour is rebuilt at each step because the fade below multiplies its alpha; keeping
        // the last step's result would compound the fade.
        p.colour = t.startColour;
    }

    float fade = 1.0f;
    // Fade-in wins where the two overlap, and a lifetime of 0 never fades out. With lifetime 1200
    // and fadeOut 300, age 1050 gives 150 / 300 = 0.5.
    if (t.fadeIn > 0 && p.age < t.fadeIn) {
        fade = float(p.age) / float(t.fadeIn);
    } else if (p.lifetime > 0 && t.fadeOut != 0 && p.age > p.lifetime - t.fadeOut) {
        fade = float(p.lifetime - p.age) / float(t.fadeOut);
    }
    float blink = 1.0f;
    if (t.blinkPeriod > 0) {
        // Even periods are lit and odd ones dark, each opening with a ramp. With period 100 and
        // ramp 20, age 10 gives 0.5, age 50 gives 1, age 110 gives 0.5 and age 150 gives 0.
        // Ramping implies a ramp above 0, so the division is defined.
        const int32_t q = p.age / t.blinkPeriod, m = p.age % t.blinkPeriod;
        const bool ramping = m < t.blinkRamp;
        if (q % 2 == 0) blink = ramping ? float(m) / float(t.blinkRamp) : 1.0f;
        else blink = ramping ? 1.0f - float(m) / float(t.blinkRamp) : 0.0f;
    }
    const uint32_t scaled = uint32_t(FloatToInt32(double(fade * blink * 255.0f))) & 0xFFu;
    // Scales the ramp's own alpha rather than replacing it: a scale of 51 on alpha 100 gives 5100
    // / 255 = 20.
    p.colour.value = (p.colour.value & 0x00FFFFFFu) | (scaled * p.colour.Alpha() / 255u) << 24;

    cVector3 pull{0.0f, 0.0f, 0.0f, 0.0f};
    if (t.attract != 0) {
        cVector3 point = target;
        // The target is kept in the system's axes, so unshared world-space particles need it
        // carried into the world at each step; it therefore follows the system.
        if (t.localSpace == 0 && t.shared == 0) point.SetTransformed(target, world);
        cVector3 away;
        away.SetSubtract(p.position, point);
        ParticleClearW(away);
        (void)ParticleNormalise(away);
        pull.SetAddScaled(p.velocity, away, -t.maxSpeed);
    }
    p.velocity.AddScaled(acceleration, dt);
    p.velocity.AddScaled(pull, t.attraction * dt);
    ParticleClearW(p.velocity);

    // The speed changes only by its ramp or the limit: without a ramp and below the limit (the squares
    // compared exactly in double) the velocity stands as it is.
    const double limit = double(t.maxSpeed) * double(t.maxSpeed);
    // Squaring loses the sign, so a negative limit is tested by itself. The negated comparison
    // also sends a NaN speed through the branch.
    if (t.endSpeed != t.startSpeed || t.maxSpeed < 0.0f || !(double(p.velocity.LengthSquared()) <= limit)) {
        cVector3 direction = p.velocity;
        float speed = ParticleNormalise(direction);
        // The ramp adds to the current speed, so the variation given at emission survives. From 1
        // to 3 over 2 s, a step of 0.1 s adds 2 * 0.5 * 0.1 = 0.1.
        speed += (t.endSpeed - t.startSpeed) * k * dt;
        if (speed <= 0.0f) speed = 0.0f;
        else if (speed > t.maxSpeed) speed = t.maxSpeed;
        p.velocity.SetScaled(direction, speed);
    }
    p.position.AddScaled(p.velocity, dt);

    // The kick comes after the move, so it first shifts the particle in the next step, where the
    // speed limit applies to it too.
    if (kick && t.turbulence != 0) {
        p.velocity.x += t.turbulenceAmplitude.x * (1.0f - 2.0f * Unit());
        p.velocity.y += t.turbulenceAmplitude.y * (1.0f - 2.0f * Unit());
        p.velocity.z += t.turbulenceAmplitude.z * (1.0f - 2.0f * Unit());
    }
    p.angle += p.spin * dt;
    // A huge angle would take the loops below for ever.
    if (std::fabs(p.angle) > 3600.0f) p.angle = std::fmod(p.angle, 360.0f);
    while (p.angle < 0.0f) p.angle += 360.0f;
    while (p.angle > 360.0f) p.angle -= 360.0f;
    // Added rather than set from the age, so the start size variation carries through the whole
    // life.
    p.size += (t.endSize - t.startSize) * k * dt;
    // Last, because the colour, fade and blink above use the age at the start of the step.
    p.age += ticks;
}

}  // namespace

void SetParticleWindSource(eParticleWindSource source) { windSource = source; }

// The outputs are written only when there is wind; on false the caller's values stay as they were.
bool CurrentWeatherWind(float* outStrength, cVector3* outDirection) {
    eWind wind;
    if (!GetCurrentWind(&wind)) return false;
    *outStrength = wind.strength;
    *outDirection = wind.direction;
    return true;
}

// Null both without a template and when the template is of another class, so callers need a single
// test.
eParticleSystemTemplate* eParticleSystem::GetTemplate() const {
    return geomTemplate != nullptr ? eParticleSystemTemplate::Cast(static_cast<cBase*>(geomTemplate)) : nullptr;
}

void eParticleSystem::Initialise(cMemPool*, uint32_t) {
    state.count = 0;
    state.time = 0;
    state.emissionMark = 0;
    state.turbulenceTimer = 0;
    eParticleSystemTemplate* t = GetTemplate();
    // A shared template holds the particles itself, so its instances get an empty array.
    const int32_t capacity = t != nullptr && t->shared == 0 && t->maxParticles > 0 ? t->maxParticles : 0;
    eParticle zero{};
    if (!particles.Resize(capacity, zero)) {
        GeometryLog("eParticleSystem: no block for %d particles", capacity);
        // Simulate takes its capacity from the array, so after a failed allocation the system
        // keeps running with no particles.
        particles.Clear();
    }
    // Each instance has its own copy of the target, which lets SetTarget move one system without
    // touching the template.
    if (t != nullptr) state.target = t->target;
    eParticleSystemMtl* material = t != nullptr ? t->GetMaterial() : nullptr;
    materialFlags = material != nullptr ? material->passMask : 0;
}

void eParticleSystem::CopyFrom(const cBase* other) {
    const eParticleSystem* source = Cast(other);
    if (source == nullptr) return;
    eDynamicGeom::CopyFrom(source);
    // The array and the state go together: state.count says how many entries at the front of the
    // array are live.
    particles.Assign(source->particles);
    state = source->state;
}

void eParticleSystem::SetTarget(const cVector3& worldPoint) {
    const eParticleSystemTemplate* t = GetTemplate();
    if (t == nullptr || t->shared != 0 || t->localSpace != 0) return;
    // The inverse below needs the current world matrix; a stale one would store the wrong point.
    if (IsDirty()) UpdateTransform();
    // Stored relative to the system, so the point moves along with it; to hold a fixed world
    // point, call this again after the system moves.
    state.target.SetInverseTransformed(worldPoint, worldMatrix);
    state.target.w = 0.0f;
}

void eParticleSystem::Update(int32_t ticks) {
    eParticleSystemTemplate* t = GetTemplate();
    // No time passed: nothing moves, and the radius stays as it is.
    if (t == nullptr || ticks <= 0) return;
    float r = -1.0f;
    if (t->shared == 0) {
        if (IsDirty()) UpdateTransform();
        r = Simulate(*t, worldMatrix, particles, state, ticks);
    } else {
        const uint32_t frame = uint32_t(GetVideoFrameState().frameCounter);
        // The first instance updated in a video frame steps the shared simulation with its own
        // matrix and ticks. The others find the frame already marked and take the stored radius,
        // so the particles do not advance once per instance.
        if (frame != t->sharedFrame) {
            if (IsDirty()) UpdateTransform();
            r = Simulate(*t, worldMatrix, t->sharedParticles, t->sharedState, ticks);
            // The shared radius only grows here; a smaller result leaves it alone.
            if (r > t->sharedRadius) t->sharedRadius = r;
            t->sharedFrame = frame;
        } else {
            r = t->sharedRadius;
        }
    }
    // At scale 1 a radius of 5 stays when r is 4 and rises when r is 6, so the bounds do not
    // change with every small shrink. A negative r, meaning no particles, is taken over at once.
    if ((scale * radius < r || r < 0.0f) && r != radius) {
        radius = r;
        // Marks the transform dirty so that the refresh below also runs when only the radius
        // changed.
        SetFlags(geomflags::TransformDirty, 0);
    }
    if (IsDirty()) UpdateTransform();
}

// Live particles are stepped and the dead removed first, then time advances, then new ones are
// emitted. A new particle is thus placed in this call and first moved in the next.
float eParticleSystem::Simulate(eParticleSystemTemplate& t, const cTransform& world, cArray<eParticle>& simulated,
                                eParticleEmitterState& s, int32_t ticks) {
    if (ticks <= 0) return -1.0f;
    cVector3 gravity{0.0f, 0.0f, kGravity, 0.0f};
    cVector3 wind{0.0f, 0.0f, 0.0f, 0.0f};
    float strength = 0.0f;
    cVector3 direction{0.0f, 0.0f, 0.0f, 0.0f};
    if (windSource != nullptr && t.windFactor > 0.0f && windSource(&strength, &direction)) {
        wind.SetScaled(direction, strength);
        wind.w = 0.0f;
    }
    const bool local = t.localSpace != 0;
    // These particles move in the system's axes, so the world's gravity and wind are turned into
    // them. A shared simulation is drawn by instances with different orientations and keeps the
    // forces unrotated.
    if (local && t.shared == 0) {
        gravity.SetInverseRotated(gravity, world);
        wind.SetInverseRotated(wind, world);
    }
    cVector3 acceleration;
    acceleration.SetWeightedSum(gravity, t.gravityFactor, wind, t.windFactor);

    Bounds bounds;
    bool kick = false;
    if (t.turbulence != 0 && s.turbulenceTimer >= t.turbulencePeriod) {
        // Subtracting keeps the excess: a timer of 130 with period 100 leaves 30. One call gives
        // at most one kick.
        s.turbulenceTimer -= t.turbulencePeriod;
        kick = true;
    } else {
        s.turbulenceTimer += ticks;
    }
    const int32_t capacity = simulated.GetCount();
    // Guards the indexing below when the array is smaller than the stored count.
    if (s.count > capacity) s.count = capacity;
    const ColourRamp ramp(t);
    int32_t i = 0;
    // Removal does not keep the order. With 5 live and number 1 dead, number 4 is copied into its
    // place, the count drops to 4 and index 1 is visited again; the moved particle had not been
    // stepped yet, so it gets exactly one step.
    while (i < s.count) {
        eParticle& p = simulated[i];
        StepParticle(p, t, ramp, world, ticks, acceleration, kick, s.target);
        // Only survivors widen the bounds, so a particle that dies in this step does not enlarge
        // the radius.
        if (p.lifetime == 0 || p.age < p.lifetime) {
            bounds.Grow(p);
            ++i;
            continue;
        }
        // The last live particle takes the dead one's place and is processed here.
        p = simulated[s.count - 1];
        --s.count;
    }
    // Before the emission, so that EmissionCount sees the ticks of this step.
    s.time += ticks;

    if (t.emissionDuration == 0 || s.time < t.emissionDuration) {
        const int32_t limit = t.maxParticles < capacity ? t.maxParticles : capacity;
        const int32_t k = EmissionCount(t, s);
        // Emissions that find no free place are dropped, not carried over to a later step.
        for (int32_t n = 0; n < k && s.count < limit; ++n) {
            ++s.count;
            eParticle& p = simulated[s.count - 1];
            EmitParticle(t, world, p);
            bounds.Grow(p);
        }
    }
    if (bounds.IsEmpty()) return -1.0f;
    const cVector3 origin{0.0f, 0.0f, 0.0f, 0.0f};
    // Local particles are measured from the origin of their own axes, the others from the system's
    // world position.
    return BoundsRadius(bounds, local ? origin : world.translation);
}

// Writes every field of the record, because the slot may still hold a dead particle's data.
void eParticleSystem::EmitParticle(const eParticleSystemTemplate& t, const cTransform& world, eParticle& p) {
    p.spin = Vary(t.spin, t.spinVariation);
    p.angle = t.randomStartAngle != 0 ? Unit() * 360.0f : 0.0f;
    if (t.spinDirection == 2) {
        if (Unit() > 0.5f) p.spin = -p.spin;
    } else if (t.spinDirection == 1) {
        p.spin = -p.spin;
    }
    p.size = Vary(t.startSize, t.startSizeVariation);
    // A variation above 100 % can turn the size negative: size 1 with 150 % and u = 1 gives -0.5,
    // which becomes 0.
    if (p.size < 0.0f) p.size = 0.0f;
    if (t.lifetime == 0) {
        p.lifetime = 0;
    } else {
        const float seconds = float(t.lifetime) / kTicksPerSecond;
        const float varied = seconds + seconds * t.lifetimeVariation / 100.0f * (1.0f - 2.0f * Unit());
        const int32_t life = FloatToInt32(double(kTicksPerSecond * varied));
        p.lifetime = life > 0 ? life : 0;
    }
    p.age = 0;
    if (t.randomStartFrame != 0) {
        // The + 1 gives the last frame its share of the range. At the upper end the pick can pass
        // it, as with frames 0 to 3 and u = 1, which gives 4 and is cut to 3 below.
        const int32_t pick = t.firstFrame + FloatToInt32(double(Unit() * float(t.lastFrame - t.firstFrame + 1)));
        p.startFrame = int16_t(pick < t.lastFrame ? pick : t.lastFrame);
    } else {
        p.startFrame = int16_t(t.firstFrame);
    }
    // Drawn in separate statements because C++ leaves the order of evaluating arguments open; the
    // first value always goes to the pitch.
    const float u1 = Unit();
    const float u2 = Unit();
    cVector3 direction{0.0f, 0.0f, 0.0f, 0.0f};
    direction.SetFromHeadingPitch(t.headingSpread * (1.0f - 2.0f * u2), t.pitchSpread * (1.0f - 2.0f * u1));
    float speed = Vary(t.startSpeed, t.startSpeedVariation);
    if (speed < 0.0f) speed = 0.0f;
    p.velocity.SetScaled(direction, speed);
    ParticleClearW(p.velocity);
    // The emitter size is a full extent centred on the system: a size of 4 places particles from
    // -2 to 2.
    const float x = t.emitterSize.x * (1.0f - 2.0f * Unit()) * 0.5f;
    const float y = t.emitterSize.y * (1.0f - 2.0f * Unit()) * 0.5f;
    const float z = t.emitterSize.z * (1.0f - 2.0f * Unit()) * 0.5f;
    // _mm_set_ps takes the highest lane first, so x ends in the lowest lane and w is 0.
    p.position.Store(_mm_set_ps(0.0f, z, y, x));
    // World-space particles leave the system's axes here, once. The velocity is only rotated,
    // since a translation has no meaning for it.
    if (t.localSpace == 0) {
        p.position.SetTransformed(p.position, world);
        p.velocity.SetRotated(p.velocity, world);
        ParticleClearW(p.position);
        ParticleClearW(p.velocity);
    }
    p.colour = t.startColour;
    // A new particle can be drawn before its first step works out a fade, so it must start
    // transparent or it would flash at full alpha.
    if (t.fadeIn > 0) p.colour.value &= 0x00FFFFFFu;
}

void eParticleSystem::UpdateParticle(eParticle& p, const eParticleSystemTemplate& t, const cTransform& world,
                                     int32_t ticks, const cVector3& acceleration, bool kick, const cVector3& target) {
    // Builds the colour ramp anew for each call, whereas Simulate builds it once for all its
    // particles.
    StepParticle(p, t, ColourRamp(t), world, ticks, acceleration, kick, target);
}

void eParticleSystem::Submit(const eSubmitArgs& args) {
    if (args.stamp == visitStamp) return;
    visitStamp = args.stamp;
    // Particles are left out of override walks, so the passes of lights, projectors and shadows do
    // not draw them.
    if (lodScale == 0.0f || args.overrideCount != 0 || args.overrides != nullptr || args.queue == nullptr) return;
    eParticleSystemTemplate* t = GetTemplate();
    eParticleSystemMtl* material = t != nullptr ? t->GetMaterial() : nullptr;
    if (material == nullptr) return;
    float fade = ComputeLod(args.camera, args.argument);
    if (fade == 0.0f) return;
    const float d = GeomCameraDistance(args.camera, worldMatrix.translation);
    const float nearDistance = t->nearDistance;
    // The camera's flag switches the near test off; without a camera the test applies.
    const bool nearTest = args.camera == nullptr || (args.camera->flags & eCamera::kFlagNearFade) == 0;
    if (nearDistance != 0.0f && nearTest) {
        if (d < nearDistance) return;
        const float extent = scale * radius;
        // With near distance 10 and extent 5, a distance of 9 is skipped, 12 scales the fade by 2
        // / 5 = 0.4, and 15 or more leaves it whole. An extent of 0 or less never reaches the
        // division, as the distance is already at least nearDistance.
        if (d < nearDistance + extent) fade = fade * (d - nearDistance) / extent;
    }
    args.queue->Add(material, material->vertexFormat, materialFlags, kItemFlags, args.camera, this, 0, d, fade, 1.0f);
}

void RegisterParticleClasses() {
    // Called for the registration alone; the returned types are not needed.
    eParticleSystemTemplate::GetStaticType();
    eParticleSystem::GetStaticType();
}
