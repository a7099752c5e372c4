// Wakes: the template's stored form, the probe and the lines it lays, and
// one strip per line.
#include "engine/geometry/eGeomWake.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cMatrix4.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeomTrail.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/physics/eCollisionQuery.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eMaterial.h"

#include <cmath>

BRZ_IMPLEMENT_CLASS(eGeomWakeTemplate, eDynamicGeomTemplate, TypeId::eGeomWakeTemplate);
BRZ_IMPLEMENT_CLASS(eGeomWake, eDynamicGeom, TypeId::eGeomWake);

// ---- Template ----

cType* eGeomWakeTemplate::GetInstanceType() const { return eGeomWake::GetStaticType(); }

eMaterial* eGeomWakeTemplate::GetMaterial() const { return eMaterial::Cast(material.Get()); }

// Held to 1 .. M, so the shift by k in Update always moves at least one slot and never starts at a
// negative index.
int32_t eGeomWakeTemplate::PointsPerMoveInUse() const {
    const int32_t m = PointsInUse();
    return pointsPerMove < 1 ? 1 : (pointsPerMove > m ? m : pointsPerMove);
}

void eGeomWakeTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eDynamicGeomTemplate::Write(stream);
    chunk.WriteInt32(lines);
    material.Write(chunk);
    chunk.WriteInt32(pointsPerLine);
    chunk.WriteInt32(pointsPerMove);
    chunk.WriteFloat(width);
    chunk.WriteFloat(fadeFraction);
    chunk.WriteFloat(textureLength);
    chunk.WriteFloat(spreadRate);
    chunk.WriteFloat(probeHeight);
    chunk.WriteFloat(probeLength);
    chunk.WriteUInt32(collisionMask);
    chunk.End();
}

bool eGeomWakeTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eGeomWakeTemplate", stream);
    cChunkReader chunk;
    if (!OpenGeomChunk(chunk, stream, 1, kVersion, "eGeomWakeTemplate")) return false;
    const uint32_t version = chunk.version;
    if (!eDynamicGeomTemplate::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    eGeomWakeParameters p;
    p.spreadRate = spreadRate;  // version 1 stores none
    // The line count comes before the material reference, as in Write.
    p.lines = chunk.ReadInt32();
    const char* reason = nullptr;
    if (!p.material.Read(chunk, pool)) reason = "material reference damaged";
    if (reason == nullptr) {
        p.pointsPerLine = chunk.ReadInt32();
        p.pointsPerMove = chunk.ReadInt32();
        p.width = chunk.ReadFloat();
        p.fadeFraction = chunk.ReadFloat();
        p.textureLength = chunk.ReadFloat();
        if (version >= 2) p.spreadRate = chunk.ReadFloat();
        p.probeHeight = chunk.ReadFloat();
        p.probeLength = chunk.ReadFloat();
        p.collisionMask = chunk.ReadUInt32();
        if (!chunk.IsOk()) reason = "parameters cut short";
    }
    // Negative counts pass here: Initialise treats them as no lines, and PointsInUse is what the
    // point arrays are sized by.
    if (reason == nullptr && p.lines > kMaxStoredCount) reason = "lines above 65536";
    if (reason == nullptr && p.pointsPerLine > kMaxStoredCount) reason = "points per line above 65536";
    return FinishRead(chunk, p, reason, "eGeomWakeTemplate");
}

// ---- Instance ----

eGeomWakeTemplate* eGeomWake::GetTemplate() const {
    return geomTemplate != nullptr ? eGeomWakeTemplate::Cast(static_cast<cBase*>(geomTemplate)) : nullptr;
}

void eGeomWake::Initialise(cMemPool*, uint32_t) {
    const eGeomWakeTemplate* t = GetTemplate();
    int32_t lineCount = t != nullptr && t->lines > 0 ? t->lines : 0;
    const int32_t slots = t != nullptr ? t->PointsInUse() + 1 : 0;
    // Multiplied in 64 bits, since 65536 lines of 65537 slots would not fit in 32.
    if (int64_t(lineCount) * slots > kMaxPoints) {
        GeometryLog("eGeomWake: %d lines of %d points exceed %d points, no lines", lineCount, slots, kMaxPoints);
        lineCount = 0;
    }
    if (!lines.Resize(lineCount)) {
        GeometryLog("eGeomWake: no block for %d lines", lineCount);
        lines.Clear();
    }
    eGeomWakePoint zero{};
    zero.across = zero.along = zero.normal = zero.position = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < lines.GetCount(); ++i) {
        lines[i].count = 0;
        if (!lines[i].points.Resize(slots, zero)) {
            GeometryLog("eGeomWake: no block for the points of line %d", i);
            // One failed block drops all the lines, so the lines that remain after Initialise all
            // have the same number of slots.
            lines.Clear();
            break;
        }
    }
    // A line beyond the new ones must not stay active.
    if (activeLine >= lines.GetCount()) activeLine = -1;
    const eGeomMtl* geomMaterial = t != nullptr ? eGeomMtl::Cast(t->GetMaterial()) : nullptr;
    materialFlags = geomMaterial != nullptr ? geomMaterial->passMask : 0;
}

void eGeomWake::CopyFrom(const cBase* other) {
    const eGeomWake* source = Cast(other);
    if (source == nullptr) return;
    eDynamicGeom::CopyFrom(source);
    activeLine = source->activeLine;
    lines.Assign(source->lines);
    lastPosition = source->lastPosition;
    firstUpdate = source->firstUpdate;
}

// Casts one ray from probeHeight above start in world z, against the geometry's row2, for
// probeLength. A tilted geometry therefore casts a tilted ray. The root object is excluded so that
// the wake is not laid on its own carrier.
bool eGeomWake::Probe(const eGeomWakeTemplate& t, const cVector3& start, eCollisionQuery& query) {
    query.InitHead(t.collisionMask);
    query.skipSensors = 0;
    query.firstHit = 0;
    query.AddExclusion(GetRoot());
    query.start = start;
    query.start.z += t.probeHeight;
    query.start.w = 0.0f;
    query.direction.SetNegated(worldMatrix.rotation.row2);
    query.direction.w = 0.0f;
    query.length = t.probeLength;
    return query.CastRay(scene, GetRoom());
}

void eGeomWake::Update(int32_t ticks) {
    const eGeomWakeTemplate* t = GetTemplate();
    if (ticks == 0 || scene == nullptr || t == nullptr) return;
    if (IsDirty()) UpdateTransform();
    const cVector3 origin = worldMatrix.translation;
    const cVector3& right = worldMatrix.rotation.row0;
    // There is no earlier position on the first update, so the distance moved counts as zero.
    float moved = 0.0f;
    if (firstUpdate) firstUpdate = false;
    else moved = origin.Distance(lastPosition);
    lastPosition = origin;
    const float dt = float(ticks) / 600.0f;
    const int32_t m = t->PointsInUse();
    const int32_t k = t->PointsPerMoveInUse();

    const int32_t lineCount = lines.GetCount();
    if (activeLine >= lineCount) activeLine = -1;
    // A new line needs an empty one. If all are still draining, activeLine stays -1 and nothing is
    // laid in this update.
    if (activeLine < 0) {
        for (int32_t i = 0; i < lineCount && activeLine < 0; ++i) {
            if (lines[i].count == 0) activeLine = i;
        }
    }
    // Lines no longer being laid lose their oldest point each update, so a line of 10 points is
    // gone after 10 updates and can then be used again.
    for (int32_t i = 0; i < lineCount; ++i) {
        if (i != activeLine && lines[i].count > 0) lines[i].count -= 1;
    }
    if (activeLine < 0) return;

    eCollisionQuery query;
    // With nothing below, the line ends here and drains from the next update on; a later hit
    // starts another line, which leaves a gap between the two.
    if (!Probe(*t, origin, query)) {
        activeLine = -1;
        return;
    }
    eGeomWakePoint fresh;
    fresh.normal = query.hit.normal;
    fresh.normal.w = 0.0f;
    // Raised off the surface along its normal by kLift.
    fresh.position.SetAddScaled(query.hit.point, fresh.normal, kLift);
    fresh.position.w = 0.0f;
    // Builds a frame lying on the surface: normal (0, 0, 1) and right (1, 0, 0) give along (0, 1,
    // 0) and across (-1, 0, 0).
    fresh.along.SetCross(fresh.normal, right);
    (void)fresh.along.Normalise();
    fresh.across.SetCross(fresh.normal, fresh.along);
    fresh.v = kLineStartV;
    fresh.width = t->width;

    eGeomWakeLine& line = lines[activeLine];
    eGeomWakePoint* p = &line.points[0];
    if (line.points.GetCount() < m + 1) return;
    if (line.count > m + 1) line.count = m + 1;
    if (line.count <= 0) {
        p[0] = fresh;
        line.count = 1;
    } else if (fresh.position.IsNearlyEqual(p[0].position, 1e-5f)) {
        // No movement adds no point, and the oldest one goes, so the wake shrinks towards a
        // resting geometry.
        line.count -= 1;
    } else {
        const float d = p[0].position.Distance(fresh.position);
        // A jump this long is not bridged. The old line is left to drain, and the next update
        // looks for an empty one.
        if (d > kLongestStep) {
            activeLine = -1;
            return;
        }
        // Widening grows with both time and distance: rate 0.5, 60 ticks and 2 units moved add 0.5
        // * 0.1 * 2 = 0.1 to each older point.
        const float spread = t->spreadRate * dt * moved;
        // Makes room for k points, from the old end down so nothing is overwritten before it is
        // copied. With M = 8 and k = 2, p[6] goes to p[8] and finally p[0] to p[2]. Index 0 is
        // never a target, so p[0] keeps the width the line began with.
        for (int32_t i = m - k; i >= 0; --i) {
            p[i + k] = p[i];
            p[i + k].width += spread;
        }
        p[0].position = fresh.position;
        p[0].across = fresh.across;
        p[0].along = fresh.along;
        p[0].normal = fresh.normal;
        // v advances by the distance in texture lengths: 0.5 units at length 2 add 0.25. A zero
        // length leaves v unchanged.
        p[0].v = p[k].v + (t->textureLength != 0.0f ? d / t->textureLength : 0.0f);
        // Fills the slots between the new point and the previous newest, now p[k]; with k = 4 they
        // lie at shares 0.25, 0.5 and 0.75. Each is probed again so that it follows the ground and
        // not the straight line between the two.
        for (int32_t j = 1; j < k; ++j) {
            const float share = float(j) / float(k);
            cVector3 between;
            between.SetLerp(fresh.position, p[k].position, share);
            between.w = 0.0f;
            eCollisionQuery again;
            if (Probe(*t, between, again)) {
                p[j].normal = again.hit.normal;
                p[j].normal.w = 0.0f;
                p[j].position.SetAddScaled(again.hit.point, p[j].normal, kLift);
                p[j].position.w = 0.0f;
                p[j].along.SetCross(p[j].normal, right);
                (void)p[j].along.Normalise();
            } else {
                // Without a hit the point stays on the straight line and borrows the new point's
                // frame.
                p[j].position = between;
                p[j].normal = fresh.normal;
                p[j].along = fresh.along;
            }
            p[j].across = fresh.across;
            p[j].v = p[0].v + share * (p[k].v - p[0].v);
            p[j].width = t->width;  // the template width, not the spread one
        }
        // The live count rises by one per step and stops at M - k: M = 10 and k = 2 stop at 8.
        if (line.count < m - k) line.count += 1;
    }
    // Once even the oldest v has passed 0.02, the whole line is moved back by one. Taking the same
    // whole number from each point keeps the differences, and so the texture's spacing, while v
    // stays small on a long line.
    if (line.count >= 1 && p[line.count - 1].v > 0.02f) {
        for (int32_t i = 0; i < line.count; ++i) p[i].v -= 1.0f;
    }

    cVector3 lo{3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 0.0f};
    cVector3 hi{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f, 0.0f};
    bool any = false;
    // The bounds cover the draining lines too, as they are still drawn.
    for (int32_t i = 0; i < lineCount; ++i) {
        const int32_t c = lines[i].count < m + 1 ? lines[i].count : m + 1;
        for (int32_t j = 0; j < c; ++j) {
            lo.SetMin(lo, lines[i].points[j].position);
            hi.SetMax(hi, lines[i].points[j].position);
            any = true;
        }
    }
    float r = -1.0f;
    if (any) {
        const cVector3 widen{t->width, t->width, t->width, 0.0f};
        lo.Subtract(widen);
        hi.Add(widen);
        float largest = 0.0f;
        for (int corner = 0; corner < 8; ++corner) {
            const cVector3 c{(corner & 1) != 0 ? hi.x : lo.x, (corner & 2) != 0 ? hi.y : lo.y,
                             (corner & 4) != 0 ? hi.z : lo.z, 0.0f};
            const float dd = c.DistanceSquared(origin);
            if (dd > largest) largest = dd;
        }
        if (largest != 0.0f) r = std::sqrt(largest);
    }
    if (r != radius) {
        radius = r;
        SetFlags(geomflags::TransformDirty, 0);
    }
    if (IsDirty()) UpdateTransform();
}

void eGeomWake::Submit(const eSubmitArgs& args) {
    const eGeomWakeTemplate* t = GetTemplate();
    SubmitDynamicBufferGeom(*this, t != nullptr ? t->GetMaterial() : nullptr, args);
}

void eGeomWake::Draw(const void* queued) {
    const eRenderQueueItem* item = static_cast<const eRenderQueueItem*>(queued);
    const eGeomWakeTemplate* t = GetTemplate();
    if (item == nullptr || t == nullptr || item->part != 0) return;
    cMatrix4 identity;
    identity.SetIdentity();
    if (!DrawDynamicMaterial(t->GetMaterial(), item->camera, identity, scale, 1.0f)) return;
    for (int32_t i = 0; i < lines.GetCount(); ++i) {
        const eGeomWakeLine& line = lines[i];
        const int32_t c = line.count < line.points.GetCount() ? line.count : line.points.GetCount();
        // A single point makes no strip.
        if (c <= 1) continue;
        eDynamicVertBatch batch;
        if (!batch.Begin(2u * uint32_t(c))) return;
        // Points up to this index are opaque, and alpha then falls evenly: c = 10 and fadeFraction
        // 0.5 give full = 5, so points 6, 7 and 8 get 0.8, 0.6 and 0.4. The two end points are
        // always transparent. If full equals c no j lies beyond it, so the division by zero is not
        // reached.
        const int32_t full = FloatToInt32(double(t->fadeFraction * float(c)));
        uint8_t* out = reinterpret_cast<uint8_t*>(batch.position);
        for (int32_t j = 0; j < c; ++j) {
            const eGeomWakePoint& p = line.points[j];
            float alpha = 1.0f;
            if (j == 0 || j == c - 1) alpha = 0.0f;
            else if (j > full) alpha = 1.0f - float(j - full) / float(c - full);
            const uint32_t colour = uint32_t(FloatToInt32(double(alpha * 255.0f)) & 0xFF) << 24 | 0xFFFFFFu;
            cVector3 left, right;
            // Uses the point's own width, so older, spread points make the strip wider.
            left.SetAddScaled(p.position, p.across, p.width * 0.5f);
            right.SetAddScaled(p.position, p.across, -p.width * 0.5f);
            WriteDynamicVertex(out, left.x, left.y, left.z, colour, 0.0f, p.v);
            WriteDynamicVertex(out + kDynamicVertexSize, right.x, right.y, right.z, colour, 1.0f, p.v);
            out += 2 * kDynamicVertexSize;
        }
        // Each line has its own batch, unlocked before it is drawn; the material set above the
        // loop serves them all.
        DynamicVertexBufferUnlock(0);
        batch.kind = batchkind::TriangleStrip;
        batch.Draw();
    }
}

void RegisterWakeClasses() {
    eGeomWakeTemplate::GetStaticType();
    eGeomWake::GetStaticType();
}
