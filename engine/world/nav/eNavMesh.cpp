/*
 * Loads, saves and registers navigation meshes and answers their mesh-local geometry, routing and
 * link queries. Read gathers a chunk into separate arrays, in the field order that Write produces,
 * and replaces the mesh's own only after ReadArrays accepts them. The constructor, SetRegistered
 * and the destructor share one table of active meshes, whose slots can have gaps. The geometry
 * calls build on GetVertex and GetTriangleVertexIndices, which answer a bad index with zero
 * positions rather than reading past the arrays. Edge codes run from 1 to 3 but array positions
 * from 0 to 2, so the calls convert between them.
 */
#include "engine/world/nav/eNavMesh.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/world/eWorldLog.h"

#include <cmath>

namespace {

ActiveNavMeshTable activeNavMeshes;

constexpr uint32_t kTriangleBytes = 8;
constexpr uint32_t kVertexBytes = 6;
constexpr uint32_t kLeastLinkBytes = 4 + 3;  // a null reference and three bytes

// The z part of the cross product: positive when b lies counter-clockwise of a, zero when they are
// parallel; (1, 0) and (0, 1) give 1.
float Cross2(const cVector3& a, const cVector3& b) {
    return a.x * b.y - a.y * b.x;
}

cVector3 Flat(const cVector3& v) {
    return {v.x, v.y, 0.0f, 0.0f};
}

// The arrays as a chunk holds them, checked before any reaches the mesh.
struct StoredArrays {
    cArray<eNavTriangle> triangles;
    cArray<eNavVertex> vertices;
    cArray<uint8_t> routes;
    cArray<eNavLink> links;
};

// A count whose elements fit in what is left of the chunk. A damaged count
// leaves the stream sound, so that the chunk can still be skipped.
bool ReadCount(cChunkReader& chunk, uint32_t leastBytes, int32_t& count) {
    count = chunk.ReadInt32();
    // The product is taken in 64 bits, so a huge count cannot wrap to a small size and pass;
    // callers test this before they resize an array.
    return chunk.IsOk() && count >= 0 && uint64_t(count) * leastBytes <= chunk.stream->BytesLeft();
}

// Null when the arrays are sound, else what is wrong with them.
const char* ReadArrays(cChunkReader& chunk, cMemPool* pool, StoredArrays& out, cBox& bounds, cVector3& origin) {
    int32_t count = chunk.ReadInt32();
    // 255 is kNavNone, so the largest usable index is 254 and the largest count 255.
    if (count > eNavMesh::kMaxTriangles) return "more than 255 triangles";
    if (!chunk.IsOk() || count < 0 || uint64_t(count) * kTriangleBytes > chunk.stream->BytesLeft()) {
        return "triangle count";
    }
    if (!out.triangles.Resize(count)) return "triangles";
    for (int32_t i = 0; i < count; ++i) {
        uint8_t bytes[kTriangleBytes];
        chunk.ReadBytes(kTriangleBytes, bytes);
        eNavTriangle& t = out.triangles[i];
        for (int k = 0; k < 3; ++k) {
            t.corners[k] = bytes[k];
            t.neighbours[k] = bytes[3 + k];
        }
        t.flags = bytes[6];
        t.extra = bytes[7];
    }
    const int32_t triangleCount = count;

    if (!ReadCount(chunk, kVertexBytes, count)) return "vertex count";
    if (!out.vertices.Resize(count)) return "vertices";
    for (int32_t i = 0; i < count; ++i) {
        eNavVertex& v = out.vertices[i];
        v.x = chunk.ReadInt16();
        v.y = chunk.ReadInt16();
        v.z = chunk.ReadInt16();
    }
    const int32_t vertexCount = count;

    if (!ReadCount(chunk, 1, count)) return "route count";
    // The matrix holds 2 bits for every ordered pair.
    if (count < (triangleCount * triangleCount + 3) / 4) return "routes shorter than the matrix";
    if (!out.routes.Resize(count) || (count > 0 && !chunk.ReadBytes(size_t(count), &out.routes[0]))) return "routes";

    bounds.Read(chunk);
    origin.Read(chunk);
    origin.w = 0.0f;

    if (!ReadCount(chunk, kLeastLinkBytes, count)) return "link count";
    if (!out.links.Resize(count)) return "links";
    for (int32_t i = 0; i < count; ++i) {
        eNavLink& link = out.links[i];
        if (!link.mesh.Read(chunk, pool)) return "link reference";
        link.edge = chunk.ReadUInt8();
        link.triangle = chunk.ReadUInt8();
        link.targetTriangle = chunk.ReadUInt8();
        // targetTriangle indexes another mesh, so it is not checked here but in ResolveLink, when
        // the link is followed.
        if (link.edge > 3 || link.triangle >= triangleCount) return "link outside the mesh";
    }
    if (!chunk.IsOk()) return "chunk short";

    // Corners can only be checked now, because the triangles come before the vertex count in the
    // chunk.
    for (int32_t i = 0; i < triangleCount; ++i) {
        const eNavTriangle& t = out.triangles[i];
        for (int k = 0; k < 3; ++k) {
            if (t.corners[k] >= vertexCount) return "vertex index outside the vertices";
            if (t.neighbours[k] != kNavNone && t.neighbours[k] >= triangleCount) return "neighbour outside the mesh";
        }
    }
    return nullptr;
}

}  // namespace

ActiveNavMeshTable& GetActiveNavMeshTable() {
    return activeNavMeshes;
}

eNavMesh::eNavMesh(cBase* owner) : cObject(owner) {
    // Only the first mesh finds -1 and clears the table; clearing it again would drop meshes
    // already registered.
    if (activeNavMeshes.count < 0) {
        for (eNavMesh*& slot : activeNavMeshes.slots) slot = nullptr;
        activeNavMeshes.count = 0;
    }
    bounds.Reset();
}

BRZ_IMPLEMENT_CLASS(eNavMesh, cObject, TypeId::eNavMesh);

eNavMesh::~eNavMesh() {
    SetRegistered(false);
}

void eNavMesh::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    chunk.WriteInt32(triangles.GetCount());
    for (int32_t i = 0; i < triangles.GetCount(); ++i) {
        const eNavTriangle& t = triangles[i];
        const uint8_t bytes[kTriangleBytes] = {t.corners[0],    t.corners[1],    t.corners[2], t.neighbours[0],
                                               t.neighbours[1], t.neighbours[2], t.flags,      t.extra};
        chunk.WriteBytes(kTriangleBytes, bytes);
    }
    chunk.WriteInt32(vertices.GetCount());
    for (int32_t i = 0; i < vertices.GetCount(); ++i) {
        chunk.WriteInt16(vertices[i].x);
        chunk.WriteInt16(vertices[i].y);
        chunk.WriteInt16(vertices[i].z);
    }
    chunk.WriteInt32(routes.GetCount());
    if (routes.GetCount() > 0) chunk.WriteBytes(size_t(routes.GetCount()), &routes[0]);
    bounds.Write(chunk);
    origin.Write(chunk);
    chunk.WriteInt32(links.GetCount());
    for (int32_t i = 0; i < links.GetCount(); ++i) {
        links[i].mesh.Write(chunk);
        chunk.WriteUInt8(links[i].edge);
        chunk.WriteUInt8(links[i].triangle);
        chunk.WriteUInt8(links[i].targetTriangle);
    }
    chunk.End();
}

bool eNavMesh::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "eNavMesh")) return false;
    if (!cObject::Read(stream, pool)) {
        WorldLog("eNavMesh: object part damaged, skipped");
        // Skipping the rest of the chunk leaves the stream at whatever follows, so one damaged
        // mesh does not spoil the reads after it.
        chunk.Skip();
        return false;
    }
    StoredArrays stored;
    cBox readBounds;
    cVector3 readOrigin = {};
    if (const char* fault = ReadArrays(chunk, pool, stored, readBounds, readOrigin)) {
        WorldLog("eNavMesh: %s, skipped", fault);
        chunk.Skip();
        return false;
    }
    // Nothing above touched these members, so a refused chunk keeps the old arrays, though the
    // object part has been read by then.
    triangles = stored.triangles;
    vertices = stored.vertices;
    routes = stored.routes;
    links = stored.links;
    bounds = readBounds;
    origin = readOrigin;
    return chunk.End();
}

void eNavMesh::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                               void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    for (int32_t i = 0; i < links.GetCount(); ++i) VisitHandle(links[i].mesh, mask, this, callback, context, context2);
}

void eNavMesh::CopyFrom(const cBase* other) {
    const eNavMesh* source = Cast(other);
    if (source == nullptr || source == this) return;
    cObject::CopyFrom(other);
    triangles = source->triangles;
    vertices = source->vertices;
    routes = source->routes;
    bounds = source->bounds;
    origin = source->origin;
    links = source->links;
}

void eNavMesh::SetRegistered(bool isRegistered) {
    ActiveNavMeshTable& table = activeNavMeshes;
    if (isRegistered) {
        // A second slot would keep the mesh after its first unregistration.
        if (registered != 0 || table.count >= ActiveNavMeshTable::kSlotCount) return;
        // Slots freed earlier are filled again in place, so the used ones need not be adjacent and
        // readers must test for null.
        for (eNavMesh*& slot : table.slots) {
            if (slot == nullptr) {
                slot = this;
                ++table.count;
                registered = 1;
                return;
            }
        }
        return;
    }
    for (eNavMesh*& slot : table.slots) {
        if (slot == this) {
            slot = nullptr;
            --table.count;
            registered = 0;
            return;
        }
    }
}

// ---- routing and triangle geometry ----

int32_t eNavMesh::GetNextHop(int32_t from, int32_t to) const {
    const int32_t n = GetTriangleCount();
    if (from < 0 || to < 0 || from >= n || to >= n) return 0;
    // Rows are from, columns to, 2 bits each: with 3 triangles, 1 to 2 is pair 5, bits 10 and 11,
    // read from byte 1 with a shift of 2. The first bit is even, so an entry never straddles two
    // bytes.
    const int32_t bit = 2 * (n * from + to);
    if (bit / 8 >= routes.GetCount()) return 0;
    return (routes[bit / 8] >> (bit % 8)) & 3;
}

uint8_t eNavMesh::GetNeighbour(int32_t triangle, int32_t edge) const {
    if (triangle < 0 || triangle >= GetTriangleCount() || edge < 1 || edge > 3) return kNavNone;
    return triangles[triangle].neighbours[edge - 1];
}

cVector3 eNavMesh::GetVertex(int32_t index) const {
    cVector3 out = {0.0f, 0.0f, 0.0f, 0.0f};
    if (index < 0 || index >= vertices.GetCount()) return out;
    const int16_t shorts[3] = {vertices[index].x, vertices[index].y, vertices[index].z};
    out.SetFromShorts(shorts);
    return out;
}

void eNavMesh::GetTriangleVertices(int32_t triangle, cVector3 out[3]) const {
    uint8_t indices[3];
    GetTriangleVertexIndices(triangle, indices, out);
}

void eNavMesh::GetTriangleVertexIndices(int32_t triangle, uint8_t indices[3], cVector3 out[3]) const {
    const bool inside = triangle >= 0 && triangle < GetTriangleCount();
    for (int k = 0; k < 3; ++k) {
        indices[k] = inside ? triangles[triangle].corners[k] : kNavNone;
        // -1 rather than kNavNone stands for a bad triangle here, because a mesh of 256 vertices
        // has a real vertex 255.
        out[k] = GetVertex(inside ? indices[k] : -1);
    }
}

bool eNavMesh::GetTriangleCentre(int32_t triangle, cVector3& out) const {
    if (triangle < 0 || triangle >= GetTriangleCount()) return false;
    cVector3 corners[3];
    GetTriangleVertices(triangle, corners);
    out.SetWeightedSum(corners[0], 1.0f / 3.0f, corners[1], 1.0f / 3.0f, corners[2], 1.0f / 3.0f);
    out.w = 0.0f;
    return true;
}

void eNavMesh::GetEdge(int32_t triangle, int32_t edge, uint8_t indices[2], cVector3 ends[2]) const {
    uint8_t corners[3];
    cVector3 positions[3];
    GetTriangleVertexIndices(triangle, corners, positions);
    // Edge 3 starts at corner 2, and the remainder below wraps its end to corner 0, that is C to
    // A.
    const int first = edge == 1 ? 0 : edge == 2 ? 1 : 2;
    const int second = (first + 1) % 3;
    indices[0] = corners[first];
    indices[1] = corners[second];
    ends[0] = positions[first];
    ends[1] = positions[second];
}

cVector3 eNavMesh::GetEdgeMidpoint(int32_t triangle, int32_t edge) const {
    uint8_t indices[2];
    cVector3 ends[2];
    GetEdge(triangle, edge, indices, ends);
    cVector3 mid;
    mid.SetLerp(ends[0], ends[1], 0.5f);
    return mid;
}

cVector3 eNavMesh::GetEdgeNormal(int32_t triangle, int32_t edge) const {
    cVector3 corners[3];
    GetTriangleVertices(triangle, corners);
    const int first = edge == 1 ? 0 : edge == 2 ? 1 : 2;
    const cVector3& a = corners[first];
    const cVector3& b = corners[(first + 1) % 3];
    const cVector3& third = corners[(first + 2) % 3];
    cVector3 along, toThird, normal, out;
    along.SetSubtract(b, a);
    toThird.SetSubtract(third, a);
    // For a = (0, 0, 0), b = (1, 0, 0) and third = (0, 1, 0) the normal is (0, 0, 1), and along
    // crossed with it gives (0, -1, 0), away from the third corner.
    normal.SetCross(along, toThird);
    out.SetCross(along, normal);  // in the plane, perpendicular to the edge
    if (out.Dot(toThird) > 0.0f) out.SetNegated(out);
    out.Normalise();
    out.w = 0.0f;
    return out;
}

bool eNavMesh::GetEdgeCorners(int32_t triangle, int32_t edge, bool corner[2]) const {
    corner[0] = corner[1] = false;
    if (triangle < 0 || triangle >= GetTriangleCount()) return false;
    const int first = edge == 1 ? 0 : edge == 2 ? 1 : 2;
    const uint8_t flags = triangles[triangle].flags;
    // The flag bit follows the corner and wraps with it: edge 3 tests 0x04 for C and 0x01 for A.
    corner[0] = (flags & (eNavTriangle::kCornerA << first)) != 0;
    corner[1] = (flags & (eNavTriangle::kCornerA << ((first + 1) % 3))) != 0;
    return corner[0] || corner[1];
}

// Solves the triangle's plane for z at the point's x and y, without asking whether the point lies
// over the triangle. Corners (0, 0, 0), (1, 0, 1) and (0, 1, 0) have the normal (-1, 0, 1), so x =
// 0.5 gives height 0.5. A vertical or collapsed triangle would divide by almost zero, so found
// turns false and the point's own height comes back.
float eNavMesh::SurfaceHeight(int32_t triangle, const cVector3& local, bool& found) const {
    cVector3 corners[3];
    GetTriangleVertices(triangle, corners);
    cVector3 ab, ac, normal;
    ab.SetSubtract(corners[1], corners[0]);
    ac.SetSubtract(corners[2], corners[0]);
    normal.SetCross(ab, ac);
    found = std::fabs(normal.z) > 1e-12f;
    if (!found) return local.z;
    return corners[0].z - (normal.x * (local.x - corners[0].x) + normal.y * (local.y - corners[0].y)) / normal.z;
}

void eNavMesh::ProjectOntoSurface(int32_t triangle, cVector3& point) const {
    bool found = false;
    const float height = SurfaceHeight(triangle, point, found);
    if (found) point.z = height;
}

const eNavLink* eNavMesh::FindLinkAtTriangle(int32_t triangle, int32_t edge) const {
    if (triangle < 0 || triangle >= GetTriangleCount()) return nullptr;
    const uint8_t flags = triangles[triangle].flags;
    if ((flags & eNavTriangle::kLinkEdges) == 0) return nullptr;
    // Edge 0 asks for a link of the triangle on whichever edge; edge 2 tests bit 0x20. The scan
    // below compares the triangle alone.
    if (edge >= 1 && edge <= 3 && (flags & (eNavTriangle::kLinkEdge1 << (edge - 1))) == 0) return nullptr;
    for (int32_t i = 0; i < links.GetCount(); ++i) {
        if (links[i].triangle == triangle) return &links[i];
    }
    return nullptr;
}

eNavMesh* eNavMesh::ResolveLink(const eNavLink& link) {
    eNavMesh* mesh = Cast(link.mesh.Get());
    // Checked on each use, since the target may have been destroyed or reloaded with fewer
    // triangles after the link was stored.
    if (mesh == nullptr || link.targetTriangle >= mesh->GetTriangleCount()) return nullptr;
    return mesh;
}

int32_t eNavMesh::SegmentCrossesEdge(int32_t triangle, const cVector3& from, const cVector3& to,
                                     uint8_t* crossedNeighbour, bool* linkEdge, uint8_t excluded,
                                     float* fraction) const {
    if (triangle < 0 || triangle >= GetTriangleCount()) return 0;
    const eNavTriangle& record = triangles[triangle];
    cVector3 corners[3];
    GetTriangleVertices(triangle, corners);
    cVector3 along;
    along.SetSubtract(to, from);
    for (int edge = 1; edge <= 3; ++edge) {
        const uint8_t neighbour = record.neighbours[edge - 1];
        // Boundary edges also hold kNavNone as neighbour, so without the first test an excluded
        // value of kNavNone would hide them all.
        if (excluded != kNavNone && neighbour == excluded) continue;
        const cVector3& e0 = corners[edge - 1];
        const cVector3& e1 = corners[edge % 3];
        cVector3 side, offset;
        side.SetSubtract(e1, e0);
        offset.SetSubtract(e0, from);
        const float d = Cross2(along, side);
        if (std::fabs(d) < 1e-5f) continue;
        // A segment heading into the triangle does not leave by the edge: a
        // walk that stopped on a boundary edge can walk back.
        cVector3 toThird;
        toThird.SetSubtract(corners[(edge + 1) % 3], e0);
        if (Cross2(side, along) * Cross2(side, toThird) > 0.0f) continue;
        // Solves from + s * along = e0 + u * side. From (0.25, 0.5) to (0.25, -0.5) against the
        // edge (0, 0) to (1, 0), d is 1, s is 0.5 and u is 0.25, so the crossing is (0.25, 0).
        const float s = Cross2(offset, side) / d;
        const float u = Cross2(offset, along) / d;
        if (!(s >= 0.0f && s <= 1.0f && u >= 0.0f && u <= 1.0f)) continue;
        // The outputs are set only on a hit. Through a corner shared by two edges the lower code
        // is found first, and a boundary crossing reports kNavNone.
        if (crossedNeighbour != nullptr) *crossedNeighbour = neighbour;
        if (linkEdge != nullptr) *linkEdge = (record.flags & (eNavTriangle::kLinkEdge1 << (edge - 1))) != 0;
        if (fraction != nullptr) *fraction = s;
        return edge;
    }
    return 0;
}

bool eNavMesh::MoveOntoEdge(int32_t triangle, int32_t edge, const cVector3& local, cVector3& out) const {
    uint8_t indices[2];
    cVector3 ends[2];
    GetEdge(triangle, edge, indices, ends);
    cVector3 along, offset;
    along.SetSubtract(ends[1], ends[0]);
    const float length = along.Length();
    constexpr float kEndClearance = 0.02f;
    // Shorter edges would leave no room between the two clearances, and the limits given to the
    // clamp would cross.
    if (!(length > 2.0f * kEndClearance)) return false;
    offset.SetSubtract(local, ends[0]);
    const cVector3 flatAlong = Flat(along);
    const float flatSquared = flatAlong.LengthSquared();
    // Projected in the horizontal plane, so the point's height does not count; applying u to the
    // sloped edge then gives the height on it. A vertical edge takes its midpoint.
    float u = flatSquared > 0.0f ? Flat(offset).Dot(flatAlong) / flatSquared : 0.5f;
    u = ClampToRange(u, kEndClearance / length, 1.0f - kEndClearance / length);
    out.SetAddScaled(ends[0], along, u);
    out.w = 0.0f;
    return true;
}

bool eNavMesh::GetCornerEdge(int32_t triangle, int32_t edge, const cVector3& from, float clearance, bool corner[2],
                             cVector3 ends[2]) const {
    // Without a corner flag on either end the ends stay unset, so a caller may read them only
    // after true.
    if (!GetEdgeCorners(triangle, edge, corner)) return false;
    uint8_t indices[2];
    GetEdge(triangle, edge, indices, ends);
    ends[0] = Flat(ends[0]);
    ends[1] = Flat(ends[1]);
    if (!(clearance > 0.0f)) return true;
    const cVector3 a = Flat(from);
    const float reach = clearance * clearance;
    cVector3 along;
    along.SetSubtract(ends[1], ends[0]);
    const float length = along.Length();
    // The clearance is dropped when from stands closer than that to an end, or when the edge is no
    // longer than it; the ends then stay at the corners.
    if (ends[0].DistanceSquared(a) < reach || ends[1].DistanceSquared(a) < reach || !(length > clearance)) return true;
    // For an edge from (0, 0) to (4, 0) and clearance 1, along becomes (1, 0) and the ends move to
    // (1, 0) and (3, 0).
    along.Scale(clearance / length);
    ends[0].Add(along);
    ends[1].Subtract(along);
    return true;
}
