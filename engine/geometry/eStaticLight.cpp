/*
 * Computes the light that a surface point receives from five kinds of light, and loads, saves and
 * copies those lights. For each of GetSampleCount samples, Sample fills a record with point,
 * direction and distance, and Illuminate turns that record into a colour. Point, spot and surface
 * lights aim at a position and fade with distance, while sky and sun samples carry a distance of
 * -1 and do not fade. Surface and sky samples draw on the shared random generator, and the sky
 * also steps a program-wide counter, so results depend on the order of calls. In a stream, each
 * kind's chunk encloses the common light chunk.
 */
#include "engine/geometry/eStaticLight.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMath.h"
#include "cCore/cObjectStream.h"
#include "cCore/cRandom.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/geometry/eLightingChunks_Local.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;

// Random () / 2^32: the division is exact in double, rounded to float once.
float RandomFraction() {
    // The result can reach 1 itself: 4294967295 / 2^32 lies closer to 1 than to the next lower
    // float. The surface and sky formulas accept both ends of the range.
    return float(double(Random()) / 4294967296.0);
}

// The sky's stratum, program-wide: 0 to 7, then 0 again.
uint32_t skyStratum = 0;

}  // namespace

// ---- eStaticLight ----

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(eStaticLight, cObject, TypeId::eStaticLight);

// Writes the newest layout, without the extra word of version 3. The order of the fields must
// match Read.
void eStaticLight::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    chunk.WriteFloat(intensity);
    chunk.WriteUInt32(colour.value);
    transform.Write(chunk);
    chunk.End();
}

// Fields are assigned as they are read, so a failure reported by the final End can leave the light
// with new values.
bool eStaticLight::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eStaticLight", stream);
    cChunkReader chunk;
    if (!OpenLightingChunk(chunk, stream, kOldestVersion, kVersion, "eStaticLight")) return false;
    if (!cObject::Read(stream, pool)) {
        GeometryLog("eStaticLight: object chunk unknown or damaged, skipped");
        chunk.Skip();
        return false;
    }
    intensity = chunk.ReadFloat();
    colour.value = chunk.ReadUInt32();
    // The old word lies between the colour and the transform; it has to be consumed or the
    // transform would be read four bytes too early.
    if (chunk.version == kOldestVersion) (void)chunk.ReadUInt32();  // a word no reader uses
    transform.Read(chunk);
    return chunk.End();
}

void eStaticLight::CopyFrom(const cBase* other) {
    const eStaticLight* source = Cast(other);
    if (source == nullptr || source == this) return;
    cObject::CopyFrom(source);
    intensity = source->intensity;
    colour = source->colour;
    transform = source->transform;
}

// Only the sky light overrides this. A surface light also asks for one sample, although its point
// on the rectangle is random.
int32_t eStaticLight::GetSampleCount() const { return 1; }

// Passing version as both the oldest and the newest accepted makes the match exact. On success the
// kind's chunk is still open: the caller reads its own fields next and then calls End.
bool eStaticLight::OpenKindChunk(cChunkReader& chunk, cObjectStream& stream, cMemPool* pool, uint32_t version,
                                 const char* className) {
    if (!OpenLightingChunk(chunk, stream, version, version, className)) return false;
    // The qualified name avoids virtual dispatch, which would call the kind's own Read again and
    // recurse.
    if (!eStaticLight::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    return true;
}

void eStaticLight::SampleTowards(eStaticLightSample& out, const cVector3& q, const cVector3& at) {
    cVector3 l;
    // The direction runs from the surface point to the light, and the Illuminate methods rely on
    // that sign.
    l.SetSubtract(at, q);
    l.w = 0.0f;
    out.point = q;
    out.distance = l.Normalise();  // a point on the light keeps the zero vector
    out.direction = l;
}

// Nothing is clamped: a component of 0.5 with factor 2 and intensity 3 gives 3.
void eStaticLight::ScaledColour(cVector3& out, float factor) const {
    float c[3];
    colour.GetFloatRGB(c);
    out = {c[0] * factor * intensity, c[1] * factor * intensity, c[2] * factor * intensity, 0.0f};
}

void eStaticLight::PointIlluminate(cVector3& out, const cVector3& normal, const eStaticLightSample& sample) const {
    const float w = normal.Dot(sample.direction);
    const float d = sample.distance;
    // A distance of 0 would divide by zero below. The negated tests also send NaN to black.
    if (!(w > 0.0f) || !(d > 0.0f)) {
        out = {0, 0, 0, 0};
        return;
    }
    // For a white light of intensity 1 met head on, distance 10 gives 100 / (pi x 100), about
    // 0.32, and distance 5 gives four times that, about 1.27.
    ScaledColour(out, 100.0f / (kPi * d * d));
    out.SetScaled(out, w);
}

// Leaves the sample's distance unread: sky and sun set it to -1, which PointIlluminate would treat
// as unlit.
void eStaticLight::DistantIlluminate(cVector3& out, const cVector3& normal, const eStaticLightSample& sample) const {
    const float w = normal.Dot(sample.direction);
    if (!(w > 0.0f)) {
        out = {0, 0, 0, 0};
        return;
    }
    ScaledColour(out, w);
}

// ---- Point ----

BRZ_IMPLEMENT_CLASS(eStaticPointLight, eStaticLight, TypeId::eStaticPointLight);

void eStaticPointLight::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eStaticLight::Write(stream);
    chunk.End();
}

bool eStaticPointLight::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eStaticPointLight", stream);
    cChunkReader chunk;
    if (!OpenKindChunk(chunk, stream, pool, kVersion, "eStaticPointLight")) return false;
    return chunk.End();
}

void eStaticPointLight::CopyFrom(const cBase* other) {
    if (const eStaticPointLight* source = Cast(other)) eStaticLight::CopyFrom(source);
}

void eStaticPointLight::Illuminate(cVector3& out, const cVector3& normal, const eStaticLightSample& sample,
                                   const cVector3&) const {
    PointIlluminate(out, normal, sample);
}

// A point light has no facing, so outLightNormal is left as the caller passed it; the spot, sky
// and sun lights do the same.
void eStaticPointLight::Sample(eStaticLightSample& out, cVector3&, const cVector3& point) {
    SampleTowards(out, point, transform.translation);
}

// ---- Spot ----

BRZ_IMPLEMENT_CLASS(eStaticSpotLight, eStaticLight, TypeId::eStaticSpotLight);

void eStaticSpotLight::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eStaticLight::Write(stream);
    chunk.WriteFloat(coneAngle);
    chunk.End();
}

bool eStaticSpotLight::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eStaticSpotLight", stream);
    cChunkReader chunk;
    if (!OpenKindChunk(chunk, stream, pool, kVersion, "eStaticSpotLight")) return false;
    coneAngle = chunk.ReadFloat();
    return chunk.End();
}

void eStaticSpotLight::CopyFrom(const cBase* other) {
    const eStaticSpotLight* source = Cast(other);
    if (source == nullptr) return;
    eStaticLight::CopyFrom(source);
    coneAngle = source->coneAngle;
}

// The sample points towards the light, so its dot product with the forward axis is negated to get
// the cosine of the angle off the axis. A 90 degree cone compares against cos 45, about 0.707: a
// point 30 degrees off the axis (0.866) is lit and one 60 degrees off (0.5) is dark. Inside the
// cone the light does not soften towards the edge.
void eStaticSpotLight::Illuminate(cVector3& out, const cVector3& normal, const eStaticLightSample& sample,
                                  const cVector3&) const {
    // Strictly inside: a point exactly on the cone's edge is dark.
    if (!(-transform.rotation.row1.Dot(sample.direction) > CosDegrees(coneAngle * 0.5f))) {
        out = {0, 0, 0, 0};
        return;
    }
    PointIlluminate(out, normal, sample);
}

void eStaticSpotLight::Sample(eStaticLightSample& out, cVector3&, const cVector3& point) {
    SampleTowards(out, point, transform.translation);
}

// ---- Surface ----

BRZ_IMPLEMENT_CLASS(eStaticSurfaceLight, eStaticLight, TypeId::eStaticSurfaceLight);

void eStaticSurfaceLight::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eStaticLight::Write(stream);
    chunk.WriteFloat(width);
    chunk.WriteFloat(height);
    chunk.End();
}

bool eStaticSurfaceLight::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eStaticSurfaceLight", stream);
    cChunkReader chunk;
    if (!OpenKindChunk(chunk, stream, pool, kVersion, "eStaticSurfaceLight")) return false;
    width = chunk.ReadFloat();
    height = chunk.ReadFloat();
    return chunk.End();
}

void eStaticSurfaceLight::CopyFrom(const cBase* other) {
    const eStaticSurfaceLight* source = Cast(other);
    if (source == nullptr) return;
    eStaticLight::CopyFrom(source);
    width = source->width;
    height = source->height;
}

// Weighs the point light's falloff by two cosines, w at the surface and m at the light, so the
// rectangle shines from its front only. With w = 1, m = 0.5 and distance 10, the factor is 0.5 /
// (pi x 100) x 100, about 0.16. Width and height do not enter, so a larger rectangle is not
// brighter. The lightNormal must be the one that Sample returned.
void eStaticSurfaceLight::Illuminate(cVector3& out, const cVector3& normal, const eStaticLightSample& sample,
                                     const cVector3& lightNormal) const {
    const float w = normal.Dot(sample.direction);
    const float m = -lightNormal.Dot(sample.direction);
    const float d = sample.distance;
    // Behind the light's own plane, facing away, or on the light: nothing.
    if (!(w > 0.0f) || !(m > 0.0f) || !(d > 0.0f)) {
        out = {0, 0, 0, 0};
        return;
    }
    ScaledColour(out, w * m / (kPi * d * d) * 100.0f);
}

void eStaticSurfaceLight::Sample(eStaticLightSample& out, cVector3& outLightNormal, const cVector3& point) {
    // Each draw has its own statement, which fixes their order; swapping them would change the
    // results for a given generator state.
    const float a = RandomFraction();
    const float b = RandomFraction();
    // Maps 0 to 1 onto +width / 2 down to -width / 2: a width of 4 and a = 0.25 give u = 1.
    const float u = width * (1.0f - 2.0f * a) / 2.0f;
    const float v = height * (1.0f - 2.0f * b) / 2.0f;
    cVector3 at;
    at.SetWeightedSum(transform.rotation.row0, u, transform.rotation.row2, v);
    at.SetAdd(at, transform.translation);
    SampleTowards(out, point, at);
    outLightNormal = transform.rotation.row1;
}

// ---- Sky ----

BRZ_IMPLEMENT_CLASS(eStaticSkyLight, eStaticLight, TypeId::eStaticSkyLight);

void eStaticSkyLight::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eStaticLight::Write(stream);
    chunk.WriteFloat(spread);
    chunk.End();
}

bool eStaticSkyLight::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eStaticSkyLight", stream);
    cChunkReader chunk;
    if (!OpenKindChunk(chunk, stream, pool, kVersion, "eStaticSkyLight")) return false;
    spread = chunk.ReadFloat();
    return chunk.End();
}

void eStaticSkyLight::CopyFrom(const cBase* other) {
    const eStaticSkyLight* source = Cast(other);
    if (source == nullptr) return;
    eStaticLight::CopyFrom(source);
    spread = source->spread;
}

void eStaticSkyLight::Illuminate(cVector3& out, const cVector3& normal, const eStaticLightSample& sample,
                                 const cVector3&) const {
    DistantIlluminate(out, normal, sample);
}

// Takes one direction from the current stratum and moves on to the next. In stratum 5, an odd one
// in the third quadrant, r1 = 0.5 gives a band of sqrt(0.75), whose arcsine is 60 degrees; r2 =
// 0.5 gives a heading of 2.5 x 90 = 225.
void eStaticSkyLight::Sample(eStaticLightSample& out, cVector3&, const cVector3& point) {
    const float r1 = RandomFraction();
    const float r2 = RandomFraction();
    const uint32_t k = skyStratum;
    // Even strata take the band nearer the zenith, odd ones the lower band,
    // cosine-weighted over the spread; each pair shares a heading quadrant.
    const float band = std::sqrt((r1 + float(k % 2u)) / 2.0f);
    // The spread scales the angle away from the zenith: 60 degrees gives an elevation of 30 at the
    // full spread of 180, and of 60 at a spread of 90.
    const float elevation = 90.0f - (spread / 180.0f) * AsinDegrees(band);
    const float heading = (r2 + float(k / 2u)) * 90.0f;
    out.point = point;
    out.direction.SetFromHeadingPitch(heading, elevation);
    out.direction.w = 0.0f;
    out.distance = -1.0f;
    // All sky lights share this counter, so a caller that stops short of eight samples makes the
    // next one start partway through the cycle.
    skyStratum = (k + 1u) % uint32_t(kSampleCount);
}

int32_t eStaticSkyLight::GetSampleCount() const { return kSampleCount; }

void eStaticSkyLight::ResetStratification() { skyStratum = 0; }

// ---- Sun ----

BRZ_IMPLEMENT_CLASS(eStaticSunLight, eStaticLight, TypeId::eStaticSunLight);

void eStaticSunLight::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eStaticLight::Write(stream);
    chunk.WriteFloat(heading);
    chunk.WriteFloat(pitch);
    linkedObject.Write(chunk);
    chunk.End();
}

bool eStaticSunLight::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eStaticSunLight", stream);
    cChunkReader chunk;
    if (!OpenKindChunk(chunk, stream, pool, kVersion, "eStaticSunLight")) return false;
    heading = chunk.ReadFloat();
    pitch = chunk.ReadFloat();
    // The heading and pitch are already replaced when this fails, so the light is then only partly
    // loaded.
    if (!linkedObject.Read(chunk, pool)) {
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

// Goes straight to cObject because eStaticLight adds no visit of its own. A further handle in this
// class would have to be visited here too.
void eStaticSunLight::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                      void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(linkedObject, mask, this, callback, context, context2);
}

void eStaticSunLight::CopyFrom(const cBase* other) {
    const eStaticSunLight* source = Cast(other);
    if (source == nullptr) return;
    eStaticLight::CopyFrom(source);
    heading = source->heading;
    pitch = source->pitch;
    linkedObject = source->linkedObject;
}

void eStaticSunLight::Illuminate(cVector3& out, const cVector3& normal, const eStaticLightSample& sample,
                                 const cVector3&) const {
    DistantIlluminate(out, normal, sample);
}

// Heading and pitch give the way the light travels, so the vector is negated to point back towards
// the sun: a pitch of -90 shines straight down and yields an upward direction. The light's
// transform plays no part.
void eStaticSunLight::Sample(eStaticLightSample& out, cVector3&, const cVector3& point) {
    cVector3 towards;
    towards.SetFromHeadingPitch(heading, pitch);
    towards.w = 0.0f;
    out.point = point;
    out.direction.SetNegated(towards);
    out.distance = -1.0f;
}
