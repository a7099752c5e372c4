/*
 * Simulates and draws a cloud of weather particles set up by a template. Initialise scatters them
 * through a box centred on zero, Advance moves them and wraps them back into it, Submit queues the
 * effect, and Draw turns the particles into camera-facing or streaked quads. The stored positions
 * are relative to the box, not to the world: Draw finds the tile the camera is in and shifts
 * copies of the particles by a box edge where needed, so a moving camera leaves the stored
 * positions alone.
 */
#include "engine/geometry/eWeatherEffect.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMatrix4.h"
#include "cCore/cObjectStream.h"
#include "cCore/cRandom.h"
#include "cCore/cTypeTable.h"
#include "cCore/cVertexWriter.h"
#include "engine/geometry/eDynamicGeom.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eMaterial.h"

#include <cmath>

// ---- eWeatherEffectTemplate ----

BRZ_IMPLEMENT_CLASS(eWeatherEffectTemplate, eGeomTemplate, TypeId::eWeatherEffectTemplate);

void eWeatherEffectTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eGeomTemplate::Write(stream);
    material.Write(chunk);
    chunk.WriteUInt32(count);
    for (float value : {depth, heading, pitch, fallSpeed, nearDistance, farFade, nearFade, size, windFactor,
                        windVariation}) {
        chunk.WriteFloat(value);
    }
    chunk.WriteUInt8(streak);
    for (float value : {streakScale, streakStart, streakFull, streakLimit}) chunk.WriteFloat(value);
    chunk.End();
}

// The values go into locals first and reach the fields only once the chunk has read without error,
// so a short chunk leaves this class's own settings as they were. The base class's part has
// already been read by then.
bool eWeatherEffectTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eWeatherEffectTemplate", stream);
    cChunkReader chunk;
    if (!OpenGeomChunk(chunk, stream, kVersion, kVersion, "eWeatherEffectTemplate")) return false;
    cObjectHandle readMaterial;
    if (!eGeomTemplate::Read(stream, pool) || !readMaterial.Read(chunk, pool)) {
        chunk.Skip();
        return false;
    }
    const uint32_t readCount = chunk.ReadUInt32();
    // In the stored order: depth before the direction, far fade before near fade.
    float* const floats[] = {&depth, &heading, &pitch, &fallSpeed, &nearDistance, &farFade, &nearFade, &size,
                             &windFactor, &windVariation};
    float values[10];
    for (float& value : values) value = chunk.ReadFloat();
    const uint8_t readStreak = chunk.ReadBool() ? 1 : 0;
    float streakValues[4];
    for (float& value : streakValues) value = chunk.ReadFloat();
    if (!chunk.IsOk()) {
        chunk.Skip();
        return false;
    }
    material = readMaterial;
    count = readCount;
    if (count > kMaxWeatherParticles) {
        GeometryLog("eWeatherEffectTemplate \"%s\": %u particles asked, %u kept", name.text, count,
                    kMaxWeatherParticles);
        count = kMaxWeatherParticles;
    }
    for (int i = 0; i < 10; ++i) *floats[i] = values[i];
    streak = readStreak;
    streakScale = streakValues[0];
    streakStart = streakValues[1];
    streakFull = streakValues[2];
    streakLimit = streakValues[3];
    return chunk.End();
}

void eWeatherEffectTemplate::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                             void* context2) {
    eGeomTemplate::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(material, mask, this, callback, context, context2);
}

void eWeatherEffectTemplate::CopyFrom(const cBase* other) {
    const eWeatherEffectTemplate* source = Cast(other);
    if (source == nullptr || source == this) return;
    eGeomTemplate::CopyFrom(source);
    count = source->count;
    heading = source->heading;
    pitch = source->pitch;
    fallSpeed = source->fallSpeed;
    size = source->size;
    nearDistance = source->nearDistance;
    nearFade = source->nearFade;
    depth = source->depth;
    farFade = source->farFade;
    windFactor = source->windFactor;
    windVariation = source->windVariation;
    material = source->material;
    streak = source->streak;
    streakScale = source->streakScale;
    streakStart = source->streakStart;
    streakFull = source->streakFull;
    streakLimit = source->streakLimit;
}

cType* eWeatherEffectTemplate::GetInstanceType() const { return eWeatherEffect::GetStaticType(); }

// ---- eWeatherEffect ----

namespace {

// The position is relative to the centre of the camera's tile, after the shift into the box ahead
// of the camera; the fade runs from 0 to 1 and is later multiplied by the opacity of the queue
// item.
struct VisibleParticle {
    cVector3 position;
    float fade;
};
// The draw's gathering list; drawing runs on the main thread only.
VisibleParticle visibleParticles[kMaxWeatherParticles];

// The camera's place inside its tile on one axis, between -h and h (fmod
// keeps the sign of its first operand).
float TileOffset(float position, float h, float e) {
    // At a depth of 50, e is 70.71 and h is 35.355. An eye at 100 gives fmod(135.355, 70.71) -
    // 35.355 = 29.29. An eye at -50 gives -14.645 - 35.355 = -50, which the next line raises by e
    // to 20.71. Eye minus offset is then a whole number of edges, 70.71 and -70.71.
    float offset = std::fmod(position + h, e) - h;
    if (position + h < 0.0f) offset += e;
    return offset;
}

eGeomMtl* ResolveMaterial(const eWeatherEffectTemplate* weather) {
    return weather != nullptr ? eGeomMtl::Cast(weather->material.Get()) : nullptr;
}

// The quad's axes: the camera's right and up, or with streaks the motion of
// the particles relative to the camera, blended in from the streak start.
void QuadAxes(const eWeatherEffectTemplate& t, const eCamera& camera, cVector3& a, cVector3& b) {
    const cMatrix3& rows = camera.view.rotation;
    a = rows.row0;
    b = rows.row2;
    if (t.streak == 0) return;
    cVector3 fall;
    fall.SetFromHeadingPitch(t.heading, t.pitch);
    // The vector v is the camera's movement less the fall, so it lies along the line on which the
    // particles seem to move; with a still camera that is the line of the fall.
    const cVector3& moved = camera.smoothedMovement;
    cVector3 v{(moved.x - fall.x * t.fallSpeed * 0.033f) * t.streakScale,
               (moved.y - fall.y * t.fallSpeed * 0.033f) * t.streakScale,
               (moved.z - fall.z * t.fallSpeed * 0.033f) * t.streakScale, 0.0f};
    const float length = v.Length();
    // The limit shortens only v. The variable length keeps the unlimited value, and the thresholds
    // below are compared with that.
    if (length > t.streakLimit) v.Scale(t.streakLimit / length);
    // With the default start of 2.5 and full of 10, a length of 5 gives a share of 2.5 / 7.5, one
    // third motion and two thirds camera right. Testing streakFull first keeps the divisor above
    // zero. v is not normalised, so its length is what stretches the quad.
    if (length > t.streakStart) {
        if (length >= t.streakFull) {
            a = v;
        } else {
            const float share = (length - t.streakStart) / (t.streakFull - t.streakStart);
            a.SetWeightedSum(v, share, rows.row0, 1.0f - share);
        }
    }
    cVector3 across;
    // Crossing with the view direction puts b at right angles to both the streak and the view,
    // which turns the quad towards the camera. Normalising b keeps the width at the particle size,
    // while a alone carries the stretch.
    across.SetCross(a, rows.row1);
    // A streak along the view direction (within rounding) has no cross
    // product to speak of: the camera's up is the second axis then.
    const float acrossLength = across.Length();
    if (std::isfinite(acrossLength) && acrossLength > a.Length() * 1e-5f) {
        across.Normalise();
        b = across;
    } else {
        b = rows.row2;
    }
}

}  // namespace

BRZ_IMPLEMENT_CLASS(eWeatherEffect, eGeom, TypeId::eWeatherEffect);

void eWeatherEffect::Write(cObjectStream& stream) const { WriteDynamicGeomForm(*this, stream); }

bool eWeatherEffect::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadDynamicGeomForm(*this, stream, pool, "eWeatherEffect");
}

void eWeatherEffect::Initialise(cMemPool*, uint32_t) {
    const eWeatherEffectTemplate* t = GetWeatherTemplate();
    if (t != nullptr && particles.Resize(int32_t(t->count))) {
        // The draws come from the generator seeded by the template's id, and
        // its state is put back after: the clock seeds it at start-up and a
        // session seeds it only once the map has loaded, so this is what
        // lays the same weather on every run and every peer.
        uint32_t seed = 0, counter = 0;
        GetRandomState(seed, counter);
        SeedRandom(t->id.word0 ^ t->id.word1, 0);
        const float e = t->BoxEdge();
        for (int32_t i = 0; i < particles.GetCount(); ++i) {
            const float r1 = RandomFloatSigned();
            const float r2 = RandomFloatSigned();
            const float r3 = RandomFloatSigned();
            // Scaling by half the edge spreads the particles over the box, up to 35.355 either way
            // at a depth of 50. The first draw goes to z and the third to x; changing that order
            // would change the layout that each template id produces.
            particles[i] = {r3 * e / 2.0f, r2 * e / 2.0f, r1 * e / 2.0f, 0.0f};
        }
        SeedRandom(seed, counter);
    }
    // Set even when the particle array could not be resized and nothing was placed.
    const eGeomMtl* material = ResolveMaterial(t);
    materialFlags = material != nullptr ? material->passMask : 0;
}

void eWeatherEffect::CopyFrom(const cBase* other) {
    const eWeatherEffect* source = Cast(other);
    if (source == nullptr || source == this) return;
    eGeom::CopyFrom(source);
    particles = source->particles;
}

const eWeatherEffectTemplate* eWeatherEffect::GetWeatherTemplate() const {
    return eWeatherEffectTemplate::Cast(geomTemplate);
}

void eWeatherEffect::Advance(int32_t ticks, const cVector3& windMovement) {
    const eWeatherEffectTemplate* t = GetWeatherTemplate();
    if (t == nullptr) return;
    cVector3 fall;
    fall.SetFromHeadingPitch(t->heading, t->pitch);
    fall.w = 0.0f;
    // A second has 600 ticks, so 60 ticks at a fall speed of 1 move each particle by 0.1 units.
    // The wind movement arrives already scaled by the elapsed time and must not be multiplied by
    // the ticks again.
    fall.Scale(float(ticks) / 600.0f * t->fallSpeed);
    const float e = t->BoxEdge();
    const float h = e / 2.0f;
    // One draw serves the whole call, so the wind shifts the cloud as one body. The variation is a
    // percentage of the factor: 25 with a factor of 2 and a draw of 0.5 gives 2 + 25 * 0.02 * 0.5
    // = 2.25.
    const float windScale = t->windFactor + t->windVariation * (t->windFactor * 0.01f) * RandomUnit();
    // Without a box (a depth of 0 or less) there is nothing to wrap into.
    const bool wraps = e > 0.0f;
    for (int32_t i = 0; i < particles.GetCount(); ++i) {
        cVector3& p = particles[i];
        p.Add(fall);
        p.AddScaled(windMovement, windScale);
        if (!wraps) continue;
        for (int axis = 0; axis < 3; ++axis) {
            const float value = p.Get(axis);
            // Moving by a whole edge lands on the same place in the tiling, so the wrap does not
            // show: with h at 35.355, a value of 36 becomes -34.71. A single shift is enough while
            // a step is shorter than the edge.
            if (value > h) {
                p.Set(axis, value - e);
            } else if (value < -h) {
                p.Set(axis, value + e);
            }
        }
    }
}

void eWeatherEffect::Submit(const eSubmitArgs& args) {
    // The stamp is recorded before the other tests, so a repeated submit with the same stamp ends
    // here even if the first one queued nothing.
    if (args.stamp == visitStamp) return;
    visitStamp = args.stamp;
    if (args.overrideCount != 0 || args.overrides != nullptr) return;  // no part in special passes
    eGeomMtl* material = ResolveMaterial(GetWeatherTemplate());
    if (material == nullptr || args.camera == nullptr || args.queue == nullptr) return;
    const float strength = args.camera->weatherFactor * args.argument;
    if (strength == 0.0f) return;
    args.queue->Add(material, material->vertexFormat, material->passMask, 0, args.camera, this, 0, 0.0f, strength,
                    1.0f);
}

void eWeatherEffect::Draw(const void* data) {
    const auto* item = static_cast<const eRenderQueueItem*>(data);
    const eWeatherEffectTemplate* t = GetWeatherTemplate();
    if (item == nullptr || item->camera == nullptr || t == nullptr) return;
    eWeatherEffectMtl* material = eWeatherEffectMtl::Cast(item->material);
    const float e = t->BoxEdge();
    // Written as a negated comparison so that a NaN edge is refused together with zero and
    // negative ones; with an edge of zero, the fmod in TileOffset would yield NaN.
    if (material == nullptr || !(e > 0.0f)) return;
    const eCamera& camera = *item->camera;
    const float h = e / 2.0f;
    const float halfSize = t->size / 2.0f;
    cVector3 a, b;
    QuadAxes(*t, camera, a, b);

    const cVector3& forward = camera.view.rotation.row1;
    const cVector3& eye = camera.view.translation;
    cVector3 offset{TileOffset(eye.x, h, e), TileOffset(eye.y, h, e), TileOffset(eye.z, h, e), 0.0f};
    cVector3 origin;
    // This is the world position of the centre of the camera's tile. Vertices are written relative
    // to it and the world matrix adds it back, so their coordinates stay small however far the
    // camera is from the world's origin.
    origin.SetSubtract(eye, offset);
    origin.w = 0.0f;
    cVector3 boxCentre;
    boxCentre.SetAddScaled(offset, forward, t->depth / 2.0f);

    uint32_t visible = 0;
    for (int32_t i = 0; i < particles.GetCount() && visible < kMaxWeatherParticles; ++i) {
        cVector3 p = particles[i];
        for (int axis = 0; axis < 3; ++axis) {
            const float value = p.Get(axis), centre = boxCentre.Get(axis);
            // The box centre is at most h + depth / 2 from zero on an axis, 60.355 at a depth of
            // 50 and so less than one edge, which is why one shift is enough for a wrapped
            // particle. With a centre of 20, a particle at -30 lies below -15.355 and moves to
            // 40.71.
            if (value < centre - h) {
                p.Set(axis, value + e);
            } else if (value > centre + h) {
                p.Set(axis, value - e);
            }
        }
        cVector3 fromEye;
        fromEye.SetSubtract(p, offset);
        const float d = fromEye.Dot(forward);
        if (d < t->nearDistance || d > t->depth) continue;
        float fade = 1.0f;
        // Particles outside the near distance and the depth are already dropped, so a fade
        // distance of 0 never reaches its division. With a depth of 50 and a far fade of 10, d =
        // 45 gives 1 - 5 / 10 = 0.5. Where the two ranges overlap, the far fade replaces the near
        // one.
        if (d < t->nearDistance + t->nearFade) fade = (d - t->nearDistance) / t->nearFade;
        if (d > t->depth - t->farFade) fade = 1.0f - (d - (t->depth - t->farFade)) / t->farFade;
        visibleParticles[visible++] = {p, fade};
    }

    eDynamicVertBatch batch;
    if (!batch.Begin(visible * 4)) return;
    cVertexWriter writer;
    writer.Start(batch.position);
    for (uint32_t i = 0; i < visible; ++i) {
        const VisibleParticle& particle = visibleParticles[i];
        // The colour is white for every particle; only the alpha in the top byte differs.
        const cColor colour{uint32_t(RenderAlphaByte(particle.fade * item->opacity)) << 24 | 0xFFFFFFu};
        cVector3 corner;
        // Four vertices per particle, matching the visible * 4 asked of the batch.
        corner.SetWeightedSum(particle.position, 1.0f, a, -halfSize, b, -halfSize);
        writer.Add(corner, colour, cVector2{0.0f, 1.0f});
        corner.SetWeightedSum(particle.position, 1.0f, a, halfSize, b, -halfSize);
        writer.Add(corner, colour, cVector2{1.0f, 1.0f});
        corner.SetWeightedSum(particle.position, 1.0f, a, -halfSize, b, halfSize);
        writer.Add(corner, colour, cVector2{0.0f, 0.0f});
        corner.SetWeightedSum(particle.position, 1.0f, a, halfSize, b, halfSize);
        writer.Add(corner, colour, cVector2{1.0f, 0.0f});
    }
    // The buffer is unlocked after the last vertex is written and before the batch draws from it.
    DynamicVertexBufferUnlock(0);
    cMatrix4 world;
    world.SetFromRotationTranslation(Matrix3Identity(), origin);
    material->Draw(item->camera, world, scale, 0.0f, 0.01f, 9999.99f, 10000.0f);
    batch.kind = batchkind::Quads;
    batch.Draw();
}
