// Curves: the template's stored form, the control points with their wobble,
// the ray-cast trace along the spline and the band's strip.
#include "engine/geometry/eGeomCurve.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cGUID.h"
#include "cCore/cMath.h"
#include "cCore/cMatrix4.h"
#include "cCore/cObject.h"
#include "cCore/cObjectStream.h"
#include "cCore/cRandom.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeomTrail.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/physics/eCollisionQuery.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eMaterial.h"

#include <algorithm>
#include <cmath>

BRZ_IMPLEMENT_CLASS(eGeomCurveTemplate, eDynamicGeomTemplate, TypeId::eGeomCurveTemplate);
BRZ_IMPLEMENT_CLASS(eGeomCurve, eDynamicGeom, TypeId::eGeomCurve);

namespace {

constexpr cVector3 kZero{0.0f, 0.0f, 0.0f, 0.0f};

float Signed() { return 1.0f - 2.0f * UnitFromWord(NewUniqueWord()); }

// Evaluates one segment of the four-point spline, with t running from 0 to 1 inside it; w is
// cleared so that it adds nothing to later sums.
void Spline(int segment, float t, const cVector3 (&points)[4], cVector3& out) {
    EvaluateBSpline(segment, t, points, 4, sizeof(cVector3), out);
    out.w = 0.0f;
}

}  // namespace

// ---- Template ----

cType* eGeomCurveTemplate::GetInstanceType() const { return eGeomCurve::GetStaticType(); }

eMaterial* eGeomCurveTemplate::GetMaterial() const { return eMaterial::Cast(material.Get()); }

void eGeomCurveTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    // Field order has to match Read, which tells by version what follows: textureLength from
    // version 2, the three taper fields from version 3.
    chunk.Begin(stream, kVersion);
    eDynamicGeomTemplate::Write(stream);
    material.Write(chunk);
    chunk.WriteInt32(samples);
    chunk.WriteFloat(width);
    chunk.WriteUInt8(textureByLength);
    chunk.WriteFloat(startHandle);
    chunk.WriteFloat(endHandle);
    chunk.WriteFloat(jitter);
    chunk.WriteFloat(wobble);
    chunk.WriteInt32(wobblePeriod);
    chunk.WriteFloat(textureLength);
    chunk.WriteUInt8(taper);
    chunk.WriteFloat(taperPercent);
    chunk.WriteUInt32(taperAtEnd);
    chunk.End();
}

bool eGeomCurveTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eGeomCurveTemplate", stream);
    cChunkReader chunk;
    if (!OpenGeomChunk(chunk, stream, 1, kVersion, "eGeomCurveTemplate")) return false;
    const uint32_t version = chunk.version;
    if (!eDynamicGeomTemplate::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    eGeomCurveParameters p;
    const char* reason = nullptr;
    if (!p.material.Read(chunk, pool)) reason = "material reference damaged";
    if (reason == nullptr) {
        p.samples = chunk.ReadInt32();
        p.width = chunk.ReadFloat();
        p.textureByLength = chunk.ReadBool() ? 1 : 0;
        p.startHandle = chunk.ReadFloat();
        p.endHandle = chunk.ReadFloat();
        p.jitter = chunk.ReadFloat();
        p.wobble = chunk.ReadFloat();
        p.wobblePeriod = chunk.ReadInt32();
        // Version 1 has no texture length. With textureByLength set, the sample count stands in
        // for it, so 16 samples give 16.0; otherwise the default of the record stays.
        if (version >= 2) p.textureLength = chunk.ReadFloat();
        else if (p.textureByLength != 0) p.textureLength = float(p.samples);
        if (version >= 3) {
            p.taper = chunk.ReadBool() ? 1 : 0;
            p.taperPercent = chunk.ReadFloat();
            p.taperAtEnd = chunk.ReadUInt32();
        }
        if (!chunk.IsOk()) reason = "parameters cut short";
    }
    // The same limit sizes the scratch array in Draw.
    if (reason == nullptr && p.samples > kMaxStoredSamples) reason = "samples above 1024";
    return FinishRead(chunk, p, reason, "eGeomCurveTemplate");
}

// ---- Instance ----

eGeomCurve::eGeomCurve(cBase* owner) : eDynamicGeom(owner) {
    target.SetIdentity();
    hitTransform.SetIdentity();
    for (cVector3& point : controlPoints) point = kZero;
    startWobble = endWobble = startWobbleStep = endWobbleStep = kZero;
}

eGeomCurveTemplate* eGeomCurve::GetTemplate() const {
    return geomTemplate != nullptr ? eGeomCurveTemplate::Cast(static_cast<cBase*>(geomTemplate)) : nullptr;
}

void eGeomCurve::Initialise(cMemPool*, uint32_t) {
    const eGeomCurveTemplate* t = GetTemplate();
    const eGeomMtl* material = t != nullptr ? eGeomMtl::Cast(t->GetMaterial()) : nullptr;
    if (material != nullptr) materialFlags = material->passMask;
}

void eGeomCurve::CopyFrom(const cBase* other) {
    const eGeomCurve* source = Cast(other);
    if (source == nullptr) return;
    eDynamicGeom::CopyFrom(source);
    target = source->target;
    for (int i = 0; i < 4; ++i) controlPoints[i] = source->controlPoints[i];
    wobbleTimer = source->wobbleTimer;
    startWobble = source->startWobble;
    endWobble = source->endWobble;
    startWobbleStep = source->startWobbleStep;
    endWobbleStep = source->endWobbleStep;
    collision = source->collision;
    collisionSteps = source->collisionSteps;
    hit = source->hit;
    hitTransform = source->hitTransform;
    hitObject = source->hitObject;
    touchedSurface = source->touchedSurface;
    active = source->active;
    ready = source->ready;
    collisionMask = source->collisionMask;
    exclusionCount = source->exclusionCount;
    for (int i = 0; i < kMaxExclusions; ++i) exclusions[i] = source->exclusions[i];
}

// Sets active but not ready: unless the curve was ready already, Submit goes without a material
// until the next Update has built the control points for the target.
void eGeomCurve::SetTarget(const cTransform& transform) {
    target = transform;
    active = 1;
}

void eGeomCurve::ResetTarget() {
    active = 0;
    ready = 0;
}

void eGeomCurve::SetCollision(bool enabled, int32_t steps, int32_t count, cBase* const* objects, uint32_t mask) {
    collision = enabled ? 1 : 0;
    // With zero steps TraceCollision casts no ray and never reports a hit.
    collisionSteps = std::clamp(steps, 0, kMaxCollisionSteps);
    collisionMask = mask;
    if (count < 0 || objects == nullptr) count = 0;
    if (count > kMaxExclusions) count = kMaxExclusions;
    exclusionCount = count;
    for (int32_t i = 0; i < kMaxExclusions; ++i) exclusions[i] = i < count ? objects[i] : nullptr;
}

void eGeomCurve::Update(int32_t ticks) {
    const eGeomCurveTemplate* t = GetTemplate();
    if (t == nullptr) return;
    if (IsDirty()) UpdateTransform();
    wobbleTimer += ticks;
    const cVector3& origin = worldMatrix.translation;
    controlPoints[0] = origin;
    // Each inner control point lies off its end along that end's row1: an origin of (0, 0, 0),
    // row1 (0, 0, 1) and a startHandle of 2 give (0, 0, 2).
    controlPoints[1].SetAddScaled(origin, worldMatrix.rotation.row1, t->startHandle);
    controlPoints[2].SetAddScaled(target.translation, target.rotation.row1, t->endHandle);
    controlPoints[3] = target.translation;
    for (cVector3& point : controlPoints) point.w = 0.0f;

    if (t->wobblePeriod > 0 && wobbleTimer > t->wobblePeriod) {
        float v[6];
        for (float& value : v) value = Signed() * t->wobble;
        const cVector3 start{v[2], v[1], v[0], 0.0f}, end{v[5], v[4], v[3], 0.0f};
        // With 20 ticks and a period of 500 the share is 0.04, so 25 equal updates cover the way
        // from the present wobble to the new random one. The step is added once per Update until
        // the next pair is chosen.
        const float share = float(ticks) / float(t->wobblePeriod);
        startWobbleStep.SetSubtract(start, startWobble);
        startWobbleStep.Scale(share);
        endWobbleStep.SetSubtract(end, endWobble);
        endWobbleStep.Scale(share);
        wobbleTimer = 0;
    }
    startWobble.Add(startWobbleStep);
    endWobble.Add(endWobbleStep);
    // Needs the wobble sums just updated, which it adds to the inner control points itself.
    TraceCollision();

    // The radius reaches the farthest corner, seen from origin, of the control points' box widened
    // by the full width. From (0, 0, 0) to (10, 0, 0) with both handles 0 and width 1, the box
    // runs from -1 to 11 in x and from -1 to 1 in y and z, so r is the root of 123, about 11.09.
    cVector3 lo = controlPoints[0], hi = controlPoints[0];
    for (const cVector3& point : controlPoints) {
        lo.SetMin(lo, point);
        hi.SetMax(hi, point);
    }
    const cVector3 widen{t->width, t->width, t->width, 0.0f};
    lo.Subtract(widen);
    hi.Add(widen);
    float largest = 0.0f;
    for (int corner = 0; corner < 8; ++corner) {
        const cVector3 c{(corner & 1) != 0 ? hi.x : lo.x, (corner & 2) != 0 ? hi.y : lo.y,
                         (corner & 4) != 0 ? hi.z : lo.z, 0.0f};
        const float d = c.DistanceSquared(origin);
        if (d > largest) largest = d;
    }
    // A curve shrunk to a point with no width gets -1, which SetFlags takes as nothing to place.
    const float r = largest == 0.0f ? -1.0f : std::sqrt(largest);
    // The radius grows when the curve no longer fits, but a shorter curve keeps the larger one and
    // is not placed again for it. The second test stops an unchanged r, such as a repeated -1,
    // from marking the transform again.
    if ((scale * radius < r || r < 0.0f) && r != radius) {
        radius = r;
        SetFlags(geomflags::TransformDirty, 0);
    }
    // Places the geometry with the new radius in the same call, before ready lets Submit draw it.
    if (IsDirty()) UpdateTransform();
    if (active != 0) ready = 1;
}

void eGeomCurve::TraceCollision() {
    // Old results go first, even with collision off. hitTransform keeps its old value, so it
    // counts only while hit is set.
    hit = 0;
    hitObject = cObjectHandle{};
    touchedSurface = cObjectHandle{};
    if (collision == 0) return;
    const cVector3 points[4] = {controlPoints[0],
                                {controlPoints[1].x + startWobble.x, controlPoints[1].y + startWobble.y,
                                 controlPoints[1].z + startWobble.z, 0.0f},
                                {controlPoints[2].x + endWobble.x, controlPoints[2].y + endWobble.y,
                                 controlPoints[2].z + endWobble.z, 0.0f},
                                controlPoints[3]};
    cVector3 p, q;
    // Each ray runs from the previous sample to the next, so the chords join without gaps from
    // start to target, and the first one that hits ends the trace.
    Spline(0, 0.0f, points, p);
    for (int32_t i = 0; i < kSegments; ++i) {
        for (int32_t j = 1; j <= collisionSteps; ++j) {
            Spline(i, float(j) / float(collisionSteps), points, q);
            eCollisionQuery query;
            query.InitRay(p, q, collisionMask, false);
            for (int32_t k = 0; k < exclusionCount; ++k) query.AddExclusion(exclusions[k]);
            if (query.CastRay(scene, GetRoom())) {
                hit = 1;
                hitTransform.translation = query.hit.point;
                hitTransform.translation.w = 0.0f;
                hitTransform.rotation.SetFromDirection(query.hit.normal);
                hitObject = cObjectHandle::FromObject(FindEnclosingObject(query.hit.geom));
                touchedSurface.value = query.hit.surfaceHandle;
                return;
            }
            p = q;
        }
    }
}

void eGeomCurve::Submit(const eSubmitArgs& args) {
    const eGeomCurveTemplate* t = GetTemplate();
    eMaterial* material = t != nullptr && lodScale != 0.0f && ready != 0 ? t->GetMaterial() : nullptr;
    SubmitDynamicBufferGeom(*this, material, args);
}

void eGeomCurve::Draw(const void* queued) {
    const eRenderQueueItem* item = static_cast<const eRenderQueueItem*>(queued);
    const eGeomCurveTemplate* t = GetTemplate();
    if (item == nullptr || t == nullptr) return;
    if (IsDirty()) UpdateTransform();
    // A local copy keeps the wobble out of the stored control points, which Update builds without
    // it.
    cVector3 points[4] = {controlPoints[0], controlPoints[1], controlPoints[2], controlPoints[3]};
    points[1].Add(startWobble);
    // After a hit the curve ends at the hit point instead of target, with its last handle along
    // the hit rotation's row1. This overwrites points[2], so endWobble has to be added afterwards.
    if (collision != 0 && hit != 0) {
        points[3] = hitTransform.translation;
        points[2].SetAddScaled(hitTransform.translation, hitTransform.rotation.row1, t->endHandle);
    }
    points[2].Add(endWobble);
    for (cVector3& point : points) point.w = 0.0f;

    const int32_t perSegment = t->SamplesInUse();
    // Neighbouring segments share a sample, hence one extra at the very start rather than one per
    // segment; each sample later becomes two vertices.
    const int32_t sampleCount = kSegments * perSegment + 1;
    const uint32_t vertexCount = 2u * uint32_t(sampleCount);
    if (vertexCount > GetDynamicVertexBuffer().capacity) return;
    // Every sample with its jitter first, for the length; main thread only,
    // so one scratch array serves every curve.
    static cVector3 samples[kSegments * eGeomCurveTemplate::kMaxStoredSamples + 1];
    if (sampleCount > int32_t(sizeof(samples) / sizeof(samples[0]))) return;
    int32_t n = 0;
    Spline(0, 0.0f, points, samples[n++]);
    for (int32_t i = 0; i < kSegments; ++i) {
        for (int32_t j = 1; j <= perSegment; ++j) Spline(i, float(j) / float(perSegment), points, samples[n++]);
    }
    for (int32_t k = 0; k < n; ++k) {
        // Chosen anew in each call, so jitter shakes the band from one Draw to the next, while
        // wobble moves only in Update.
        samples[k].z += t->jitter * Signed();
        samples[k].y += t->jitter * Signed();
        samples[k].x += t->jitter * Signed();
    }
    float length = 0.0f;
    for (int32_t k = 1; k < n; ++k) length += samples[k].Distance(samples[k - 1]);
    // A curve of no length (or a non-finite one) has nothing to draw.
    if (!(length > 0.0f) || !std::isfinite(length)) return;
    // Number of times the texture repeats along the curve. By length, 12 units with a
    // textureLength of 3 give 4; otherwise textureLength is that number itself.
    float repeat = t->textureLength;
    if (t->textureByLength != 0) repeat = t->textureLength != 0.0f ? length / t->textureLength : 0.0f;

    const float h = t->width * 0.5f;
    float startWidth = h, endWidth = h;
    if (t->taper != 0) {
        // These are half widths: a width of 2 and a taperPercent of 25 give h 1 and narrow 0.25.
        const float narrow = h * t->taperPercent / 100.0f;
        if (t->taperAtEnd != 0) endWidth = narrow;
        else startWidth = narrow;
    }
    // Alpha in the top byte over white: opacity 1 gives 0xFFFFFFFF, 0 gives 0x00FFFFFF.
    const uint32_t colour =
        uint32_t(FloatToInt32(double(ClampToRange(item->opacity, 0.0f, 1.0f) * 255.0f)) & 0xFF) << 24 | 0xFFFFFFu;
    const cVector3 eye = item->camera != nullptr ? item->camera->view.translation : kZero;

    eDynamicVertBatch batch;
    if (!batch.Begin(vertexCount)) return;
    uint8_t* out = reinterpret_cast<uint8_t*>(batch.position);
    // Writes the two edge vertices of the band at one sample and moves out past them; the n calls
    // below fill exactly the 2 * n vertices asked of Begin.
    auto pair = [&](const cVector3& at, const cVector3& tangent, float w, float u) {
        cVector3 view, side, low, high;
        view.SetSubtract(at, eye);
        view.w = 0.0f;
        (void)view.Normalise();
        // Perpendicular to the line of sight, so the band faces the eye. Its length is the sine of
        // the angle between view and tangent: at 30 degrees the offset w is halved.
        side.SetCross(view, tangent);  // not normalised
        low.SetAddScaled(at, side, -w);
        high.SetAddScaled(at, side, w);
        WriteDynamicVertex(out, low.x, low.y, low.z, colour, u, 0.0f);
        WriteDynamicVertex(out + kDynamicVertexSize, high.x, high.y, high.z, colour, u, 1.0f);
        out += 2 * kDynamicVertexSize;
    };
    cVector3 tangent;
    // The first sample has no predecessor and takes the direction to the second; a length above
    // zero means there are at least two.
    tangent.SetSubtract(samples[1], samples[0]);
    tangent.w = 0.0f;
    (void)tangent.Normalise();
    pair(samples[0], tangent, startWidth, 0.0f);
    float travelled = 0.0f, u = 0.0f;
    for (int32_t k = 1; k < n; ++k) {
        cVector3 d;
        d.SetSubtract(samples[k], samples[k - 1]);
        d.w = 0.0f;
        const float step = d.Length();
        // A sample on top of the previous one keeps the previous tangent.
        if (step > 0.0f) tangent.SetScaled(d, 1.0f / step);
        travelled += step / length;
        u += step * repeat / length;
        pair(samples[k], tangent, startWidth + travelled * (endWidth - startWidth), u);
    }
    DynamicVertexBufferUnlock(0);
    // The vertices are already in world space, being built from worldMatrix and target, so no
    // further transform applies.
    cMatrix4 identity;
    identity.SetIdentity();
    if (!DrawDynamicMaterial(t->GetMaterial(), item->camera, identity, scale, 1.0f)) return;
    batch.kind = batchkind::TriangleStrip;
    batch.Draw();
}

// Only the effect of the GetStaticType calls counts; their results are dropped.
void RegisterCurveClasses() {
    eGeomCurveTemplate::GetStaticType();
    eGeomCurve::GetStaticType();
}
