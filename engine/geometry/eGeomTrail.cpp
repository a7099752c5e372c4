// Trails: the template's stored form, the instance's points as it moves or
// stands still, and the strip along the spline through them.
#include "engine/geometry/eGeomTrail.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cMath.h"
#include "cCore/cMatrix4.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/geometry/eHeightmap.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eMaterial.h"

#include <cmath>

BRZ_IMPLEMENT_CLASS(eGeomTrailTemplate, eDynamicGeomTemplate, TypeId::eGeomTrailTemplate);
BRZ_IMPLEMENT_CLASS(eGeomTrail, eDynamicGeom, TypeId::eGeomTrail);

// ---- Template ----

cType* eGeomTrailTemplate::GetInstanceType() const { return eGeomTrail::GetStaticType(); }

eMaterial* eGeomTrailTemplate::GetMaterial() const { return eMaterial::Cast(material.Get()); }

// Written so that a NaN fails the first comparison and gives 0.
float eGeomTrailTemplate::FadeFractionInUse() const {
    return fadeFraction > 0.0f ? (fadeFraction < 1.0f ? fadeFraction : 1.0f) : 0.0f;
}

void eGeomTrailTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eDynamicGeomTemplate::Write(stream);
    material.Write(chunk);
    chunk.WriteInt32(mode);
    chunk.WriteInt32(maxPoints);
    chunk.WriteInt32(subdivisions);
    chunk.WriteFloat(width);
    chunk.WriteFloat(fadeFraction);
    chunk.WriteUInt8(texturePerSegment);
    chunk.WriteInt32(growTime);
    chunk.End();
}

bool eGeomTrailTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eGeomTrailTemplate", stream);
    cChunkReader chunk;
    if (!OpenGeomChunk(chunk, stream, 1, kVersion, "eGeomTrailTemplate")) return false;
    const uint32_t version = chunk.version;
    if (!eDynamicGeomTemplate::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    // Values are gathered in a local set and checked first; FinishRead gets them together with the
    // reason for a refusal, so a damaged chunk leaves the template's parameters alone.
    eGeomTrailParameters p;
    const char* reason = nullptr;
    if (!p.material.Read(chunk, pool)) reason = "material reference damaged";
    if (reason == nullptr) {
        p.mode = chunk.ReadInt32();
        p.maxPoints = chunk.ReadInt32();
        p.subdivisions = chunk.ReadInt32();
        p.width = chunk.ReadFloat();
        p.fadeFraction = chunk.ReadFloat();
        p.texturePerSegment = chunk.ReadBool() ? 1 : 0;
        // Version 1 has no grow time, so one is derived from the number of points: 30 points give
        // 30 / 30 * 600 = 600 ticks.
        if (version >= 2) p.growTime = chunk.ReadInt32();
        else p.growTime = FloatToInt32(double(float(p.maxPoints) / 30.0f * 600.0f));
        if (!chunk.IsOk()) reason = "parameters cut short";
    }
    // Only upper limits are refused. Zero or negative counts are stored as read and raised to 1 by
    // PointsInUse and SubdivisionsInUse.
    if (reason == nullptr && p.maxPoints > kMaxStoredPoints) reason = "maximum points above 65536";
    if (reason == nullptr && p.subdivisions > kMaxStoredSubdivisions) reason = "subdivisions above 1024";
    return FinishRead(chunk, p, reason, "eGeomTrailTemplate");
}

// ---- Instance ----

eGeomTrailTemplate* eGeomTrail::GetTemplate() const {
    return geomTemplate != nullptr ? eGeomTrailTemplate::Cast(static_cast<cBase*>(geomTemplate)) : nullptr;
}

void eGeomTrail::Initialise(cMemPool*, uint32_t) {
    time = 0;
    updates = 0;
    const eGeomTrailTemplate* t = GetTemplate();
    // One entry more than N, because Update shifts the points up by one and writes index N.
    const int32_t entries = t != nullptr ? t->PointsInUse() + 1 : 0;
    eGeomTrailPoint zero{};
    zero.edgeA = zero.edgeB = {0.0f, 0.0f, 0.0f, 0.0f};
    // On failure the array is left empty. Update and Draw both compare its size with what they
    // need and then do nothing.
    if (!points.Resize(entries, zero)) {
        GeometryLog("eGeomTrail: no block for %d points", entries);
        points.Clear();
    }
    eMaterial* material = t != nullptr ? t->GetMaterial() : nullptr;
    const eGeomMtl* geomMaterial = eGeomMtl::Cast(material);
    materialFlags = geomMaterial != nullptr ? geomMaterial->passMask : 0;
}

void eGeomTrail::CopyFrom(const cBase* other) {
    const eGeomTrail* source = Cast(other);
    if (source == nullptr) return;
    eDynamicGeom::CopyFrom(source);
    count = source->count;
    updates = source->updates;
    points.Assign(source->points);
    time = source->time;
}

void eGeomTrail::Update(int32_t ticks) {
    const eGeomTrailTemplate* t = GetTemplate();
    if (ticks == 0 || t == nullptr) return;
    time += ticks;
    updates += 1;
    // The world matrix must be current before the new point is taken from it.
    if (IsDirty()) UpdateTransform();
    const int32_t n = t->PointsInUse();
    if (points.GetCount() < n + 1) return;  // no block for the points
    // The template may now allow fewer points than are live.
    if (count > n) count = n;

    const cVector3& origin = worldMatrix.translation;
    eGeomTrailPoint now;
    now.edgeA = now.edgeB = origin;
    // A ribbon stores its two real edges, half a width to each side: width 0.25 gives offsets of
    // +0.125 and -0.125 along row2. In the other mode both edges are the origin, and Draw gives
    // the band its width towards the camera.
    if (t->mode == 1) {
        now.edgeA.SetAddScaled(origin, worldMatrix.rotation.row2, t->width * 0.5f);
        now.edgeB.SetAddScaled(origin, worldMatrix.rotation.row2, -t->width * 0.5f);
    }
    if (count <= 0) {
        // The first point fills every slot, so none keeps a place from before the start.
        for (int32_t i = 0; i <= n; ++i) points[i] = now;
        count = 1;
    } else if (now.edgeA.IsNearlyEqual(points[0].edgeA, kStillTolerance) &&
               now.edgeB.IsNearlyEqual(points[0].edgeB, kStillTolerance)) {
        // Standing still adds no point and takes the oldest one away, so the tail catches up with
        // the geometry. This waits until N updates have passed since Initialise; before that the
        // count is left as it is.
        if (updates >= n) count -= 1;
    } else {
        // Runs from the old end down, so each point is copied before it is overwritten; the oldest
        // falls off at index N.
        for (int32_t i = n; i > 0; --i) points[i] = points[i - 1];
        points[0] = now;
        if (count < n) count += 1;
    }

    // Starts inside out, with the largest float as minimum, so the first point sets both corners.
    cVector3 lo{3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 0.0f};
    cVector3 hi{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f, 0.0f};
    for (int32_t i = 0; i < count; ++i) {
        lo.SetMin(lo, points[i].edgeA);
        lo.SetMin(lo, points[i].edgeB);
        hi.SetMax(hi, points[i].edgeA);
        hi.SetMax(hi, points[i].edgeB);
    }
    float r = -1.0f;
    if (count > 0) {
        // The camera-facing band can extend in any direction from its stored line, so the box
        // grows on all sides. A ribbon's edges are already in the box.
        if (t->mode == 0) {
            const cVector3 widen{t->width, t->width, t->width, 0.0f};
            lo.Subtract(widen);
            hi.Add(widen);
        }
        float largest = 0.0f;
        // The radius is the distance from the origin to the farthest box corner. The three bits of
        // corner pick low or high for x, y and z: corner 5 takes hi.x, lo.y and hi.z.
        for (int corner = 0; corner < 8; ++corner) {
            cVector3 c{(corner & 1) != 0 ? hi.x : lo.x, (corner & 2) != 0 ? hi.y : lo.y,
                       (corner & 4) != 0 ? hi.z : lo.z, 0.0f};
            const float d = c.DistanceSquared(origin);
            if (d > largest) largest = d;
        }
        // A radius of -1 means there is no extent, either because no point is live or because all
        // lie on the origin.
        r = largest == 0.0f ? -1.0f : std::sqrt(largest);
    }
    // Only a changed radius marks the transform dirty, which makes the final UpdateTransform run
    // again with the new value.
    if (r != radius) {
        radius = r;
        SetFlags(geomflags::TransformDirty, 0);
    }
    if (IsDirty()) UpdateTransform();
}

void SubmitDynamicBufferGeom(eDynamicGeom& geom, eMaterial* material, const eSubmitArgs& args) {
    if (args.stamp == geom.visitStamp) return;
    // Stamped before the other tests, so a geometry turned down below is not looked at again under
    // the same stamp.
    geom.visitStamp = args.stamp;
    if (args.overrideCount != 0 || args.overrides != nullptr || args.queue == nullptr || material == nullptr) return;
    const float fade = geom.ComputeLod(args.camera, args.argument);
    if (fade == 0.0f) return;
    const float d = GeomCameraDistance(args.camera, geom.worldMatrix.translation);
    args.queue->Add(material, material->vertexFormat, geom.materialFlags, eGeomTrail::kItemFlags, args.camera, &geom,
                    0, d, fade, 1.0f);
}

void eGeomTrail::Submit(const eSubmitArgs& args) {
    const eGeomTrailTemplate* t = GetTemplate();
    SubmitDynamicBufferGeom(*this, t != nullptr ? t->GetMaterial() : nullptr, args);
}

namespace {

// trunc(trunc(clamp(alpha) * 255) / 255 * fade * 255) as the alpha of white.
uint32_t FadedWhite(float alpha, float fade) {
    // Truncates twice, first for the alpha and then for the fade: alpha 0.5 and fade 0.5 give 127,
    // then 63, so the colour is 0x3FFFFFFF.
    const int32_t first = FloatToInt32(double(ClampToRange(alpha, 0.0f, 1.0f) * 255.0f));
    const int32_t second = FloatToInt32(double(float(first) / 255.0f * fade * 255.0f));
    return uint32_t(second & 0xFF) << 24 | 0x00FFFFFFu;
}

// Writes the strip as pairs of vertices that share u, with v 0 on one edge and 1 on the other. It
// does not check for room, so the batch must have been opened for all pairs.
struct StripWriter {
    uint8_t* out;
    float u, du;
    void Pair(const cVector3& first, const cVector3& second, uint32_t colour) {
        WriteDynamicVertex(out, first.x, first.y, first.z, colour, u, 0.0f);
        WriteDynamicVertex(out + kDynamicVertexSize, second.x, second.y, second.z, colour, u, 1.0f);
        out += 2 * kDynamicVertexSize;
        u += du;
    }
};

}  // namespace

void eGeomTrail::Draw(const void* queued) {
    const eRenderQueueItem* item = static_cast<const eRenderQueueItem*>(queued);
    const eGeomTrailTemplate* t = GetTemplate();
    if (item == nullptr || t == nullptr) return;
    const int32_t n = t->PointsInUse();
    const int32_t subdivisions = t->SubdivisionsInUse();
    const float s = t->FadeFractionInUse();
    const int32_t c = count < n ? count : n;
    // One point gives no direction, and c - 1 is a divisor below.
    if (c < 2 || points.GetCount() < c) return;
    const int32_t m = updates < n ? updates : n;
    const float fade = item->opacity;

    const float step = t->texturePerSegment != 0 ? 1.0f : 1.0f / float(n);
    // A texture stretched over the trail starts further in while the trail is short: with N = 8,
    // two points start at 1 - 2/9, about 0.78, and eight at about 0.11.
    const float u0 = t->texturePerSegment != 0 ? 0.0f : 1.0f - float(c) / float(n + 1);
    float alpha = t->growTime > 0 ? ClampToRange(float(time) / float(t->growTime), 0.0f, 1.0f) : 1.0f;
    // The number of points' worth of trail that stays at full alpha: N = 8 and s = 0.8 leave 1.6.
    const float kept = (1.0f - s) * float(n);
    // m - c is how many points a resting trail has lost. Once that exceeds the kept part, the
    // newest end dims too: N = 8, s = 0.8, m = 8 and c = 3 give 1 - (5 - 1.6) / 6.4, about 0.47.
    // With s = 0 kept equals N, which m - c cannot exceed, so the division is not reached.
    if (float(m - c) > kept) alpha *= 1.0f - (float(m - c) - kept) / (s * float(n));
    // The share of the trail, measured from the old end, over which alpha falls. A full trail of 8
    // with s = 0.8 gives (8 - 1.6) / 8 = 0.8.
    const float q = (float(m) - kept) / float(c);
    const float alphaStep = s == 0.0f ? 0.0f : -1.0f / (s * float(n) * float(subdivisions));
    const float placeStep = 1.0f / (float(subdivisions) * float(c - 1));

    // c points make c + 1 spline segments of S samples each, plus the starting sample, at two
    // vertices a sample: c = 8 and S = 3 give 28 samples, 56 vertices. This must match what the
    // loops below write.
    const int64_t vertices = 2 * int64_t(subdivisions) * (int64_t(c) + 1) + 2;
    if (vertices > int64_t(GetDynamicVertexBuffer().capacity)) return;
    eDynamicVertBatch batch;
    if (!batch.Begin(uint32_t(vertices))) return;
    StripWriter writer{reinterpret_cast<uint8_t*>(batch.position), u0, step / float(subdivisions)};
    int32_t sample = 0;
    // The colour of the next sample, then the fade of the samples after it.
    auto nextColour = [&]() {
        const uint32_t colour = FadedWhite(alpha, fade);
        const float place = float(sample) * placeStep;
        // The sample's place runs from 0 at the newest end. With c = 8, S = 3 and q = 0.8 a place
        // step is 1/21, so alpha starts to fall after sample 5. It may drop below zero; FadedWhite
        // clamps it.
        if (1.0f - place <= q) alpha += alphaStep;
        ++sample;
        return colour;
    };
    const eGeomTrailPoint* first = &points[0];
    // The spline steps by the size of a whole point, so each pointer walks one edge through the
    // array.
    const cVector3* edgesA = &first->edgeA;
    const cVector3* edgesB = &first->edgeB;
    if (t->mode == 1) {
        cVector3 a, b;
        EvaluateBSpline(0, 0.0f, edgesA, c, sizeof(eGeomTrailPoint), a);
        EvaluateBSpline(0, 0.0f, edgesB, c, sizeof(eGeomTrailPoint), b);
        writer.Pair(a, b, nextColour());
        // j starts at 1 because the end of one segment is the start of the next; a shared sample
        // would otherwise be written twice.
        for (int32_t i = 0; i <= c; ++i) {
            for (int32_t j = 1; j <= subdivisions; ++j) {
                const float parameter = float(j) / float(subdivisions);
                EvaluateBSpline(i, parameter, edgesA, c, sizeof(eGeomTrailPoint), a);
                EvaluateBSpline(i, parameter, edgesB, c, sizeof(eGeomTrailPoint), b);
                writer.Pair(a, b, nextColour());
            }
        }
    } else {
        const cVector3 eye = item->camera != nullptr ? item->camera->view.translation : cVector3{0, 0, 0, 0};
        const float h = t->width * 0.5f;
        // W = V x T, not normalised: a band seen along its path has no width.
        auto writeSample = [&](const cVector3& point, const cVector3& seen, const cVector3& tangent, uint32_t colour) {
            cVector3 view;
            view.SetSubtract(seen, eye);
            view.w = 0.0f;
            (void)view.Normalise();
            cVector3 side, low, high;
            side.SetCross(view, tangent);
            low.SetAddScaled(point, side, -h);
            high.SetAddScaled(point, side, h);
            writer.Pair(low, high, colour);
        };
        cVector3 previous = points[0].edgeA, next, tangent;
        // The first sample has no predecessor, so its tangent is taken towards the second one.
        EvaluateBSpline(0, 1.0f / float(subdivisions), edgesA, c, sizeof(eGeomTrailPoint), next);
        next.w = 0.0f;
        tangent.SetSubtract(next, previous);
        tangent.w = 0.0f;
        (void)tangent.Normalise();
        // Sample 0 looks along the first spline step; it is transparent whatever alpha is.
        writeSample(previous, next, tangent, 0x00FFFFFFu);
        // Sample 0 did not go through nextColour, so it is counted by hand to keep the later
        // places right.
        ++sample;
        for (int32_t i = 0; i <= c; ++i) {
            for (int32_t j = 1; j <= subdivisions; ++j) {
                cVector3 point;
                EvaluateBSpline(i, float(j) / float(subdivisions), edgesA, c, sizeof(eGeomTrailPoint), point);
                point.w = 0.0f;
                tangent.SetSubtract(point, previous);
                tangent.w = 0.0f;
                (void)tangent.Normalise();
                writeSample(point, point, tangent, nextColour());
                previous = point;
            }
        }
    }
    // Unlocked before the material is set, so the early return below does not leave the buffer
    // locked.
    DynamicVertexBufferUnlock(0);
    // The vertices are already in world space, so the geometry's own matrix must not be applied
    // again.
    cMatrix4 identity;
    identity.SetIdentity();
    if (!DrawDynamicMaterial(t->GetMaterial(), item->camera, identity, scale, 1.0f)) return;
    batch.kind = batchkind::TriangleStrip;
    batch.Draw();
}

void RegisterTrailClasses() {
    eGeomTrailTemplate::GetStaticType();
    eGeomTrail::GetStaticType();
}
