/*
 * Keeps a mesh handle, a triangle and a world position in step with the registered meshes. GetMesh
 * resolves the handle on each call, because a mesh can go away in between. Resolve and Update
 * search the registered meshes, while MoveTo and PickRandomPointNear start from the mesh already
 * held and can pass to another through links. WriteBits and ReadBits carry the same fields in the
 * same order, so the two must change together.
 */
#include "engine/world/nav/eNavLocation.h"

#include "cCore/cBitStream.h"
#include "cCore/cRandom.h"
#include "engine/world/eWorldLog.h"
#include "engine/world/nav/eNavMesh.h"

#include <cmath>

namespace {

constexpr int32_t kPositionIntegerBits = 14;
constexpr int32_t kPositionFractionBits = 10;

}  // namespace

eNavMesh* eNavLocation::GetMesh() const {
    eNavMesh* found = eNavMesh::Cast(mesh.Get());
    // A mesh holds at most 255 triangles, indices 0 to 254, so the value 255 for none fails this
    // test without a case of its own.
    if (found == nullptr || triangle >= uint32_t(found->GetTriangleCount())) return nullptr;
    return found;
}

bool eNavLocation::Resolve() {
    uint8_t below = kNavNone;
    const eNavMesh* found = FindNavMeshAtPoint(position, below);
    if (found == nullptr) return false;
    mesh = found->GetHandle();
    triangle = below;
    return true;
}

bool eNavLocation::Update() {
    const ActiveNavMeshTable& table = GetActiveNavMeshTable();
    if (table.count <= 0 || !NavIsFinite(position)) return false;
    bool inside = false;
    if (const eNavMesh* own = eNavMesh::Cast(mesh.Get())) {
        // A copy is tried without projection and kept only if it lies within about 0.003 of the
        // wanted position; otherwise the registered meshes compete below.
        eNavLocation moved = *this;
        if (own->LocatePoint(moved, false, inside) && moved.position.DistanceSquared(position) <= 1e-5f) {
            *this = moved;
            return true;
        }
    }
    bool found = false;
    bool foundInside = false;
    float best = 0.0f;
    eNavLocation kept;
    for (const eNavMesh* candidate : table.slots) {
        if (candidate == nullptr) continue;
        if (found) {
            cVector3 centre, half;
            centre.SetLerp(candidate->bounds.min, candidate->bounds.max, 0.5f);
            centre.Add(candidate->origin);
            half.SetSubtract(candidate->bounds.max, candidate->bounds.min);
            half.Scale(0.5f);
            if (centre.DistanceSquared(position) - half.LengthSquared() > best) continue;
        }
        eNavLocation fresh;
        fresh.position = position;
        if (!candidate->LocatePoint(fresh, true, inside)) continue;
        // Once an inside result is kept, outside ones are dropped; distance decides only between
        // results of the same kind.
        if (foundInside && !inside) continue;
        const float d = fresh.position.DistanceSquared(position);
        if (!found || (inside && !foundInside) || d < best) {
            found = true;
            foundInside = inside;
            best = d;
            kept = fresh;
        }
    }
    if (found) *this = kept;
    return found;
}

bool eNavLocation::MoveTo(const cVector3& target, bool snap) {
    if (!IsValid()) return false;
    for (int32_t hops = 0;; ++hops) {
        const eNavMesh* on = GetMesh();
        if (on == nullptr) {
            WorldLog("eNavLocation: a link led to a mesh that is gone; the move stops");
            return true;
        }
        if (on->MoveLocation(*this, target, snap) == nullptr) break;
        // Links that lead back to each other could otherwise keep this loop going; hops starts at
        // 0, so the 64th link taken ends the move.
        if (hops + 1 >= kMaxHops) {
            WorldLog("eNavLocation: %d link hops in one move; the move stops", kMaxHops);
            return true;
        }
    }
    return !position.IsNearlyEqual(target, 1e-5f);
}

bool eNavLocation::PickRandomPointNear(float distance, const cVector3* direction, bool followLinks) {
    const eNavMesh* on = GetMesh();
    if (on == nullptr || !std::isfinite(distance) || (direction != nullptr && !NavIsFinite(*direction))) return false;
    const eNavLocation before = *this;
    cVector3 heading = {0.0f, 0.0f, 0.0f, 0.0f};
    if (direction != nullptr) {
        heading = *direction;
    } else {
        heading.SetFromHeading(RandomFloatSigned() * 179.9f);
    }
    position.AddScaled(heading, distance);
    position.w = 0.0f;
    // With no triangle set, the location is found by a scan of the mesh instead of from its old
    // triangle and neighbours.
    triangle = kNavNone;
    position.z = 10000.0f;
    bool inside = false;
    if (!on->LocatePoint(*this, true, inside)) {
        mesh = on->GetHandle();
        // The lookup failed, so a random triangle is taken: with 5 triangles and a draw of
        // 2147483648, 4 * 0.5 gives triangle 2, and the result cannot pass the last index.
        const double scaled = double(on->GetTriangleCount() - 1) * double(Random()) / 4294967296.0;
        triangle = uint32_t(std::lround(scaled));
    } else if (followLinks) {
        if (const eNavLink* link = on->FindLinkAtTriangle(int32_t(triangle), 0)) {
            on = eNavMesh::ResolveLink(*link);
            if (on == nullptr) {
                *this = before;
                return false;
            }
            mesh = link->mesh;
            triangle = link->targetTriangle;
        }
    }
    cVector3 corners[3];
    on->GetTriangleVertices(int32_t(triangle), corners);
    const float t1 = 0.05f + 0.9f * RandomUnit();
    const float t2 = 0.05f + 0.9f * RandomUnit();
    cVector3 point;
    point.SetLerp(corners[0], corners[1], t1);
    // Two interpolations stay inside the triangle: with both factors 0.5 the corners weigh 0.25,
    // 0.25 and 0.5.
    point.SetLerp(point, corners[2], t2);
    position.SetAdd(point, on->origin);
    position.w = 0.0f;
    return true;
}

void eNavLocation::WriteBits(cBitStream& stream) const {
    const bool valid = IsValid();
    stream.WriteBit(valid);
    if (!valid) return;
    mesh.WriteBits(stream);
    bool clamped = false;
    for (float value : {position.x, position.y, position.z}) {
        // The write stands before the || so that it runs for each coordinate; the other way round,
        // one clamped value would drop the rest from the stream.
        clamped = stream.WriteFixedSaturated(value, kPositionIntegerBits, kPositionFractionBits, false) || clamped;
    }
    if (clamped) {
        WorldLog("eNavLocation: position (%g, %g, %g) beyond the network range, sent clamped", position.x,
                 position.y, position.z);
    }
    stream.WriteInt(int32_t(triangle), 8, true);
}

bool eNavLocation::ReadBits(cBitStream& stream) {
    uint8_t valid = 0;
    if (!stream.ReadBit(&valid)) return false;
    triangle = kNavNone;
    if (valid == 0) return true;
    // Each read stands before && ok, so a failure does not keep the later fields from being read,
    // and triangle stays 255 unless all succeed.
    bool ok = mesh.ReadBits(stream);
    float read[3] = {};
    for (float& value : read) ok = stream.ReadFixed(&value, kPositionIntegerBits, kPositionFractionBits, false) && ok;
    position = {read[0], read[1], read[2], 0.0f};
    uint8_t stored = kNavNone;
    ok = stream.ReadUInt8(&stored, 8, true) && ok;
    // A peer's triangle is taken only when the mesh holds it.
    const eNavMesh* on = eNavMesh::Cast(mesh.Get());
    if (ok && on != nullptr && stored < on->GetTriangleCount()) triangle = stored;
    return ok;
}
