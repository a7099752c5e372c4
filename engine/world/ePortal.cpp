/*
 * Stores and tests a rectangular opening between two rooms, and narrows a view frustum to what
 * shows through it. The shape is held twice, as world corners and as a width and height in
 * localFrame, and different tests read different halves, so both must change together. ClipFrustum
 * cuts the corners with ClipPolygonToPlane, one side plane after another, rejects a remainder
 * without visible area, and builds new side planes from the rest. The active byte is not written
 * to the stream, so Read leaves it alone.
 */
#include "engine/world/ePortal.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/world/eRoom.h"
#include "engine/world/eWorldLog.h"

#include <cmath>

namespace {

float SignedDistance(const cPlane& plane, const cVector3& point) {
    return plane.Dot(point) - plane.d;
}

// The plane through the eye and the edge a to b, facing into the view.
cPlane SidePlane(const cVector3& eye, const cVector3& a, const cVector3& b) {
    cVector3 toA, edge, normal;
    toA.SetSubtract(a, eye);
    edge.SetSubtract(b, a);
    // Swapping a and b flips this normal, so the caller must go round the rectangle in one sense
    // for all sides to face inward.
    normal.SetCross(toA, edge);
    normal.Normalise();
    cPlane side;
    side.SetNormal(normal);
    // With this d the eye lies at distance 0 from the plane.
    side.d = normal.Dot(eye);
    return side;
}

// std::fmax without the library call: a number wins over a NaN.
float MaxOf(float a, float b) {
    // Only a NaN differs from itself.
    if (b != b) return a;
    if (a != a) return b;
    return a < b ? b : a;
}

// Whether the clipped polygon covers any of the view from eye: false when
// its points lie on one line, or in one plane with the eye (a portal seen
// edge-on), or any is not a number.
bool HasAreaSeenFrom(const cVector3& eye, const cVector3* points, int32_t count) {
    cVector3 normal{0.0f, 0.0f, 0.0f, 0.0f};
    float extent = 0.0f;
    // Sums the cross products of a triangle fan from point 0, which gives a normal as long as
    // twice the area: a unit square adds 1 and 1 for a length of 2.
    for (int32_t i = 1; i + 1 < count; ++i) {
        cVector3 a, b, fan;
        a.SetSubtract(points[i], points[0]);
        b.SetSubtract(points[i + 1], points[0]);
        fan.SetCross(a, b);
        normal.Add(fan);
        extent = MaxOf(extent, MaxOf(a.LengthSquared(), b.LengthSquared()));
    }
    const float twiceArea = normal.Length();
    // Both sides are squared lengths, so the test does not depend on scale: a strip 1000 long and
    // 0.0001 wide has 0.2 against a limit of about 1 and is rejected. Written as a negated
    // comparison so that a NaN fails too.
    if (!(twiceArea > 1e-6f * extent)) return false;
    cVector3 toEye;
    toEye.SetSubtract(points[0], eye);
    // Dividing by both lengths would give the sine of the angle between the line to the eye and
    // the polygon's plane; 1e-5 or less counts as edge-on.
    return std::fabs(normal.Dot(toEye)) > 1e-5f * twiceArea * toEye.Length();
}

// The same two triangles in both lists, with the vertex order turned round in the second.
constexpr uint16_t kFrontFaces[6] = {0, 1, 2, 0, 2, 3};
constexpr uint16_t kBackFaces[6] = {2, 1, 0, 3, 2, 0};

}  // namespace

// out must not be the points array, which is still being read while out is filled. outCount may be
// the variable passed as count, since it is written last.
bool ClipPolygonToPlane(const cVector3* points, int32_t count, const cPlane& plane, cVector3* out,
                        int32_t* outCount) {
    int32_t kept = 0;
    auto emit = [&](const cVector3& point) {
        if (kept < kClipPolygonPoints) out[kept++] = point;
    };
    // Each distance is taken once: a point's is its edge's start and the edge before's end.
    const float first = count > 0 ? SignedDistance(plane, points[0]) : 0.0f;
    float dn = first;
    for (int32_t i = 0; i < count; ++i) {
        const cVector3& current = points[i];
        const cVector3& next = points[i + 1 < count ? i + 1 : 0];
        const float dc = dn;
        dn = i + 1 < count ? SignedDistance(plane, next) : first;
        if (dc >= 0.0f) emit(current);
        // Strict on both sides: an end point on the plane was emitted as itself, and a crossing
        // there would double it.
        if ((dc > 0.0f && dn < 0.0f) || (dc < 0.0f && dn > 0.0f)) {
            cVector3 crossing, step;
            step.SetSubtract(next, current);
            // Distances 3 and -1 give 3 / 4, a crossing three quarters of the way to next.
            crossing.SetAddScaled(current, step, dc / (dc - dn));
            emit(crossing);
        }
    }
    *outCount = kept;
    return kept >= 3;
}

BRZ_IMPLEMENT_CLASS(ePortal, cObject, TypeId::ePortal);

ePortal::ePortal(cBase* owner) : cObject(owner) {
    localFrame.SetIdentity();
}

void ePortal::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    // The object part goes inside this chunk, ahead of the corners; Read must take it at the same
    // place.
    cObject::Write(stream);
    for (const cVector3& corner : corners) corner.Write(chunk);
    chunk.WriteFloat(plane.x);
    chunk.WriteFloat(plane.y);
    chunk.WriteFloat(plane.z);
    chunk.WriteFloat(plane.d);
    localFrame.Write(chunk);
    chunk.WriteFloat(width);
    chunk.WriteFloat(height);
    chunk.End();
}

bool ePortal::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    if (chunk.version != kVersion) {
        WorldLog("ePortal: version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    if (!cObject::Read(stream, pool)) {
        WorldLog("ePortal: object part damaged");
        chunk.Skip();
        return false;
    }
    cVector3 readCorners[4];
    for (cVector3& corner : readCorners) corner.Read(chunk);
    cPlane readPlane;
    readPlane.x = chunk.ReadFloat();
    readPlane.y = chunk.ReadFloat();
    readPlane.z = chunk.ReadFloat();
    readPlane.d = chunk.ReadFloat();
    cTransform readFrame = TransformIdentity();
    readFrame.Read(chunk);
    const float readWidth = chunk.ReadFloat();
    const float readHeight = chunk.ReadFloat();
    // The portal's own fields are assigned only after this check, so a short chunk cannot leave
    // them half replaced.
    if (!chunk.IsOk()) {
        WorldLog("ePortal: chunk short, skipped");
        chunk.Skip();
        return false;
    }
    for (int i = 0; i < 4; ++i) corners[i] = readCorners[i];
    plane = readPlane;
    localFrame = readFrame;
    width = readWidth;
    height = readHeight;
    return chunk.End();
}

void ePortal::CopyFrom(const cBase* other) {
    const ePortal* source = Cast(other);
    if (source == nullptr || source == this) return;
    cObject::CopyFrom(source);
    for (int i = 0; i < 4; ++i) corners[i] = source->corners[i];
    plane = source->plane;
    localFrame = source->localFrame;
    height = source->height;
    width = source->width;
    frontRoom = source->frontRoom;
    backRoom = source->backRoom;
    active = source->active;
}

bool ePortal::SphereTouches(const cSphere& sphere) const {
    cVector3 offset, local;
    // World to local: the translation is taken off first, then the rotation undone.
    offset.SetSubtract(sphere.Centre(), localFrame.translation);
    local.SetInverseRotated(offset, localFrame);
    const cSphere localSphere{local.x, local.y, local.z, sphere.radius};
    // The box has no thickness in y, so distance from the plane counts in full. With width 4 and
    // height 3, a local centre (5, 1, 1) is nearest to (4, 0, 1), about 1.41 away: radius 1.5
    // touches, radius 1 does not.
    const cBox rectangle{{0.0f, 0.0f, 0.0f, 0.0f}, {width, 0.0f, height, 0.0f}};
    return rectangle.TestSphere(localSphere) != 0;
}

bool ePortal::OverlapsBox(const cBox& box) const {
    cBox bounds;
    bounds.Reset();
    // Axis-aligned bounds of a slanted portal are larger than the portal, so true can also mean a
    // near miss.
    for (const cVector3& corner : corners) bounds.AddPoint(corner);
    return bounds.TestBox(box) != 0;
}

bool ePortal::IntersectsSegment(const cRay& ray, float radius, bool flipped) const {
    const uint16_t* faces = flipped ? kBackFaces : kFrontFaces;
    cRayHit hit;
    if (radius == 0.0f) return ray.IntersectTriangles(corners, 4, faces, 2, false, hit);
    const float r = radius;
    // Listed in the order the face indices expect. A 4 by 3 portal with radius 1 spans -1 to 5
    // along x and -1 to 4 along z; its corners stay square, not rounded.
    const cVector3 grown[4] = {
        {-r, 0.0f, -r, 0.0f}, {-r, 0.0f, height + r, 0.0f}, {width + r, 0.0f, height + r, 0.0f}, {width + r, 0.0f, -r, 0.0f}};
    cRay local = ray;
    cVector3 offset;
    offset.SetSubtract(ray.origin, localFrame.translation);
    local.origin.SetInverseRotated(offset, localFrame);
    local.direction.SetInverseRotated(ray.direction, localFrame);
    return local.IntersectTriangles(grown, 4, faces, 2, false, hit);
}

bool ePortal::ClipFrustum(const cVector3& eye, const cFrustum& frustum, bool reversed, cFrustum* out) const {
    // Two buffers used in turn, as the clip cannot work in place. Four corners and four planes
    // give at most 4 + 4 = 8 points, the buffer size.
    cVector3 buffers[2][kClipPolygonPoints];
    for (int i = 0; i < 4; ++i) buffers[0][i] = corners[i];
    int32_t count = 4;
    int32_t from = 0;
    for (uint32_t p = kFrustumLeft; p <= kFrustumBottom; ++p) {
        if (!ClipPolygonToPlane(buffers[from], count, frustum.planes[p], buffers[1 - from], &count)) return false;
        from = 1 - from;
    }
    if (!HasAreaSeenFrom(eye, buffers[from], count)) return false;
    cVector3 u = localFrame.rotation.row0;
    const cVector3& v = localFrame.rotation.row2;
    // Mirroring u reverses the sense in which p0 to p3 go round, which turns the side planes to
    // suit the side the eye is on. A portal 4 wide then spans -4 to 0 instead of 0 to 4.
    if (!reversed) u.SetNegated(u);
    // The starting bounds assume offsets from corner 0 of less than 100000 units.
    float uMin = 100000.0f, vMin = 100000.0f, uMax = -100000.0f, vMax = -100000.0f;
    for (int32_t i = 0; i < count; ++i) {
        cVector3 offset;
        offset.SetSubtract(buffers[from][i], corners[0]);
        const float pu = offset.Dot(u), pv = offset.Dot(v);
        if (pu < uMin) uMin = pu;
        if (pu > uMax) uMax = pu;
        if (pv < vMin) vMin = pv;
        if (pv > vMax) vMax = pv;
    }
    // Uses the same, possibly negated, u as the measuring loop, so the points land back on the
    // portal.
    auto at = [&](float pu, float pv) {
        cVector3 point;
        point.SetAddScaled(corners[0], u, pu);
        point.AddScaled(v, pv);
        return point;
    };
    // The rectangle encloses the clipped polygon, so the new frustum can be wider than the visible
    // opening.
    const cVector3 p0 = at(uMin, vMin), p1 = at(uMax, vMin), p2 = at(uMax, vMax), p3 = at(uMin, vMax);
    out->planes[kFrustumNear] = frustum.planes[kFrustumNear];
    out->planes[kFrustumFar] = frustum.planes[kFrustumFar];
    // Edges go round the rectangle but are stored in opposite pairs: 2 and 3 hold vMin and vMax, 4
    // and 5 hold uMax and uMin.
    out->planes[2] = SidePlane(eye, p0, p1);
    out->planes[4] = SidePlane(eye, p1, p2);
    out->planes[3] = SidePlane(eye, p2, p3);
    out->planes[5] = SidePlane(eye, p3, p0);
    return true;
}

eRoom* ePortal::GetNextRoom(bool reversed) const {
    return eRoom::Cast((reversed ? frontRoom : backRoom).Get());
}
