/*
 * Implements a convex hull of indexed faces and edges: its checks and serialization, ray and
 * sphere queries, mass and buoyancy, and its contacts with other shapes. Read and SetPolyhedron
 * build a scratch hull and pass it to Adopt, which checks the arrays, swaps them in and renews the
 * derived values. Queries treat each face as a fan of triangles, while pair tests run candidate
 * axes through one eAxisPass, stop at the first that separates and otherwise build contacts from
 * the axis kept. The volume is computed on demand and shared through cachedVolume.
 */
#include "engine/physics/eConvexHullShape.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTriangle.h"
#include "cCore/cTypeTable.h"
#include "engine/physics/eBuoyancy.h"
#include "engine/physics/eCapsuleShape.h"
#include "engine/physics/eCollisionHandler.h"
#include "engine/physics/eCompoundShape.h"
#include "engine/physics/eContactSet.h"
#include "engine/physics/eGjk.h"
#include "engine/physics/eHeightmapShape.h"
#include "engine/physics/eMeshShape.h"
#include "engine/physics/ePhysicsLog.h"
#include "engine/physics/eSeparatingAxis.h"
#include "engine/physics/eSupportFeature.h"
#include "engine/physics/eTriangleShape.h"

#include <cmath>
#include <utility>

BRZ_IMPLEMENT_CLASS(eConvexHullShape, eShape, TypeId::eConvexHullShape);

namespace {

// Both tolerances act on dot products of unit vectors. A face may lean about 0.01 radian from
// facing the direction, since 1 - cos(0.01) is 5e-5, and an edge may be off perpendicular by about
// the same angle.
constexpr float kFaceTolerance = 5e-5f;
constexpr float kEdgeTolerance = 0.01f;

const eConvexHullShape& AsHull(const eShape* shape) { return *static_cast<const eConvexHullShape*>(shape); }

// Count records of size bytes each: the count, checked against the bytes
// left before the block is taken, then the bytes.
template <class T>
bool ReadRecords(cChunkReader& reader, cArray<T>* out) {
    // The reader's state is tested before the count is used, and an empty list succeeds without a
    // read. On failure out may already be resized, so callers read into a scratch hull.
    const uint32_t count = reader.ReadUInt32();
    if (!reader.IsOk() || !ArrayCheckStoredCount(reader, count, sizeof(T))) return false;
    if (!out->Resize(static_cast<int32_t>(count))) return false;
    return count == 0 || reader.ReadBytes(count * sizeof(T), out->data);
}

template <class T>
void WriteRecords(cChunkWriter& writer, const cArray<T>& records) {
    writer.WriteUInt32(static_cast<uint32_t>(records.GetCount()));
    if (records.GetCount() > 0) writer.WriteBytes(records.GetCount() * sizeof(T), records.data);
}

template <class T>
void SwapArrays(cArray<T>& a, cArray<T>& b) {
    // Exchanges the data pointers, so no element is copied and the old block leaves with the
    // scratch hull.
    std::swap(a.data, b.data);
}

// The support feature's choice in local space: the face index, the edge
// index, or the vertex, by the rules of the hull's feature.
struct eHullChoice {
    int32_t face = -1;
    int32_t edge = -1;
    int32_t vertex = 0;
};

// Picks the part of the hull that lies furthest against d, in the order face, edge, vertex. d must
// be a unit vector in the hull's space, because the face test compares a cosine with -1.
// GetSupportPoint looks the other way, for the vertex furthest along its direction.
eHullChoice ChooseFeature(const eConvexHullShape& hull, const cVector3& d, bool rankBySecondVertex) {
    eHullChoice choice;
    for (int32_t f = 0; f < hull.faces.GetCount(); ++f) {
        // A face whose outward normal is opposite to d wins at once, and the first such face is
        // taken.
        if (std::fabs(hull.FaceNormal(f).Dot(d) + 1.0f) < kFaceTolerance) {
            choice.face = f;
            return choice;
        }
    }
    float edgeLow = 0.0f;
    for (int32_t e = 0; e < hull.edges.GetCount(); ++e) {
        const eHullEdge& edge = hull.edges[e];
        // Only edges nearly perpendicular to d can be the feature; a steeper one touches with one
        // end.
        if (std::fabs(hull.edgeDirections[edge.direction].Dot(d)) >= kEdgeTolerance) continue;
        const float second = hull.vertices[edge.b].Dot(d);
        const float low = rankBySecondVertex ? second : std::fmin(hull.vertices[edge.a].Dot(d), second);
        // The strict comparison keeps the first edge among equals, so the choice does not waver
        // between calls with the same input.
        if (choice.edge < 0 || low < edgeLow) {
            choice.edge = e;
            edgeLow = low;
        }
    }
    float vertexLow = 0.0f;
    int32_t lowest = -1;
    for (int32_t v = 0; v < hull.vertices.GetCount(); ++v) {
        const float dot = hull.vertices[v].Dot(d);
        if (lowest < 0 || dot < vertexLow) {
            lowest = v;
            vertexLow = dot;
        }
    }
    choice.vertex = lowest < 0 ? 0 : lowest;
    // An edge counts only if no vertex lies lower. With a lowest edge at 0.2 and a vertex at -0.5
    // the edge is dropped and the vertex is the feature; at equal height the edge stays.
    if (choice.edge >= 0 && vertexLow < edgeLow) choice.edge = -1;
    return choice;
}

// The feature the choice names, over the hull's vertices placed by transform.
void FillFeature(const eConvexHullShape& hull, const eHullChoice& choice, const cTransform& transform,
                 eSupportFeature* out) {
    const int32_t count = hull.vertices.GetCount();
    // All vertices are placed, not just the chosen ones, because the polygon and the segment below
    // refer to them by hull index.
    for (int32_t v = 0; v < count; ++v) out->vertices[v].SetTransformed(hull.vertices[v], transform);
    out->vertexCount = count;
    // A hull without vertices still gives a valid feature, a point at the transform's origin.
    if (count == 0) {
        out->SetPoint(transform.translation);
    } else if (choice.face >= 0) {
        const eHullFace& face = hull.faces[choice.face];
        out->SetPolygon(choice.face, &hull.faceIndices[face.first], face.count);
    } else if (choice.edge >= 0) {
        const eHullEdge& edge = hull.edges[choice.edge];
        const cVector3 a = out->vertices[edge.a], b = out->vertices[edge.b];
        out->SetSegment(a, b, 0xFFFFFFFF);
    } else {
        out->SetPoint(out->vertices[choice.vertex]);
    }
}

// Runs the candidate axes through TestShapesOnAxis, skipping zero ones; false
// at the first that separates.
struct eAxisPass {
    const eShape& a;
    const eShape& b;
    const cTransform& ta;
    const cTransform& tb;
    eContactSet* result;
    float depth = kNoDepth;
    cVector3 normal;

    eAxisPass(const eShape& a, const eShape& b, const cTransform& ta, const cTransform& tb, eContactSet* result)
        : a(a), b(b), ta(ta), tb(tb), result(result), normal(ta.rotation.row0) {}

    // Normalises its own copy of the axis. A zero axis, such as the cross product of two parallel
    // edges, says nothing about separation and counts as overlapping. depth and normal go by
    // pointer into each test, so they carry over from axis to axis.
    bool Overlaps(cVector3 axis) {
        if (axis.Normalise() == 0.0f) return true;
        return TestShapesOnAxis(a, b, ta, tb, axis, &depth, &normal, result);
    }
    // To be called only when every axis has overlapped, since it builds contacts from the normal
    // and depth the tests left behind.
    bool Finish() {
        AddShapeFeatureContacts(a, b, ta, tb, normal, depth, result);
        return true;
    }
};

cVector3 Rotated(const cVector3& v, const cTransform& t) {
    cVector3 out;
    out.SetRotated(v, t);
    return out;
}

cVector3 Cross(const cVector3& a, const cVector3& b) {
    cVector3 out;
    out.SetCross(a, b);
    return out;
}

// The hull's face normals placed by th.
bool HullNormals(eAxisPass& pass, const eConvexHullShape& hull, const cTransform& th) {
    // Opposite faces built by SetPolyhedron share one stored normal, and one is enough, as an axis
    // and its opposite show the same overlap.
    for (int32_t i = 0; i < hull.normals.GetCount(); ++i) {
        if (!pass.Overlaps(Rotated(hull.normals[i], th))) return false;
    }
    return true;
}

// For each of the hull's edge directions, the cross products with the given
// world directions.
bool HullCrosses(eAxisPass& pass, const eConvexHullShape& hull, const cTransform& th, const cVector3* directions,
                 int32_t directionCount) {
    for (int32_t i = 0; i < hull.edgeDirections.GetCount(); ++i) {
        const cVector3 e = Rotated(hull.edgeDirections[i], th);
        // With directionCount 0 the pointer is never read, so the sphere test may pass null.
        for (int32_t k = 0; k < directionCount; ++k) {
            if (!pass.Overlaps(Cross(e, directions[k]))) return false;
        }
    }
    return true;
}

// The normals, then the crosses.
bool HullAxes(eAxisPass& pass, const eConvexHullShape& hull, const cTransform& th, const cVector3* directions,
              int32_t directionCount) {
    return HullNormals(pass, hull, th) && HullCrosses(pass, hull, th, directions, directionCount);
}

// The sphere lists' edge flags on fan triangles; bit 0 is added on the
// first triangle of each face's fan.
constexpr uint32_t kFanEdgeFlags = 0x56;

// Calls visit(triangle) for each fan triangle (p0, pk, pk+1) of every face,
// with the face's outward plane and the flags (bit 0 added on the first
// triangle of a fan when markFirst).
template <class Visit>
void ForEachFanTriangle(const eConvexHullShape& hull, uint32_t flags, bool markFirst, Visit&& visit) {
    // A face of n vertices gives n - 2 triangles that all start at its first vertex: five vertices
    // p0 to p4 give (p0,p1,p2), (p0,p2,p3) and (p0,p3,p4). This covers the face exactly because it
    // is convex.
    for (int32_t f = 0; f < hull.faces.GetCount(); ++f) {
        const eHullFace& face = hull.faces[f];
        const cVector3 n = hull.FaceNormal(f);
        const cVector3& p0 = hull.vertices[hull.faceIndices[face.first]];
        for (int32_t k = 1; k + 1 < face.count; ++k) {
            cTriangle triangle;
            triangle.a = p0;
            triangle.b = hull.vertices[hull.faceIndices[face.first + k]];
            triangle.c = hull.vertices[hull.faceIndices[face.first + k + 1]];
            // Every triangle of the fan takes the face's stored plane rather than one from its own
            // corners, so a thin triangle cannot tilt it.
            triangle.plane.SetNormal(n);
            triangle.plane.d = n.Dot(p0);
            // With kFanEdgeFlags and markFirst the first triangle carries 0x57 and the others
            // 0x56.
            triangle.featureFlags = flags | (markFirst && k == 1 ? 1u : 0u);
            visit(triangle);
        }
    }
}

}  // namespace

cVector3 eConvexHullShape::FaceNormal(int32_t f) const {
    const eHullFace& face = faces[f];
    // Faces that look in opposite directions can share an entry of normals, and the flip byte
    // tells which of them needs it negated. Code that wants the outward normal must come through
    // here and not read normals directly.
    cVector3 n = normals[face.normal];
    if (face.flip != 0) n.SetNegated(n);
    return n;
}

// Returns null when the arrays fit together, or else the reason for the log. The other methods
// index vertices, normals and directions without checks of their own, so arrays must pass here
// before a hull takes them. It looks at counts and index ranges alone, not at whether the shape is
// closed or convex.
const char* CheckHullArrays(const cArray<cVector3>& vertices, const cArray<cVector3>& normals,
                            const cArray<cVector3>& edgeDirections, const cArray<uint8_t>& faceIndices,
                            const cArray<eHullFace>& faces, const cArray<eHullEdge>& edges) {
    if (vertices.GetCount() > eConvexHullShape::kMaxVertices) return "more than 64 vertices";
    if (faces.GetCount() > eConvexHullShape::kMaxFaces) return "more than 64 faces";
    for (int32_t i = 0; i < faceIndices.GetCount(); ++i) {
        if (faceIndices[i] >= vertices.GetCount()) return "face vertex index out of range";
    }
    for (int32_t f = 0; f < faces.GetCount(); ++f) {
        const eHullFace& face = faces[f];
        // The fans and the normal need three corners, and code that takes the first index of a
        // face relies on there being one.
        if (face.count < 3) return "face with fewer than 3 vertices";
        // A face with first 4 and count 4 uses indices 4 to 7 and so needs a list of at least 8.
        if (face.first + face.count > faceIndices.GetCount()) return "face passes the index list";
        if (face.normal >= normals.GetCount()) return "face normal index out of range";
        if (face.flip > 1) return "flip byte not 0 or 1";
    }
    for (int32_t e = 0; e < edges.GetCount(); ++e) {
        const eHullEdge& edge = edges[e];
        if (edge.a >= vertices.GetCount() || edge.b >= vertices.GetCount()) return "edge vertex index out of range";
        if (edge.direction >= edgeDirections.GetCount()) return "edge direction index out of range";
    }
    return nullptr;
}

void eConvexHullShape::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    // The order of the base and the six arrays is the stored format. Read takes them in the same
    // order, so a change here needs the same change there and a new kVersion.
    WriteBase(chunk);
    vertices.Write(chunk);
    normals.Write(chunk);
    edgeDirections.Write(chunk);
    faceIndices.Write(chunk);
    WriteRecords(chunk, faces);
    WriteRecords(chunk, edges);
    chunk.End();
}

bool eConvexHullShape::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        PhysicsLog("eConvexHullShape: chunk damaged, not read");
        return false;
    }
    // Only the current version is understood. Skip moves past the chunk's content, and the hull
    // keeps what it had.
    if (chunk.version != kVersion) {
        PhysicsLog("eConvexHullShape: chunk version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    // Everything is read into a scratch hull first: the hull keeps its
    // contents until the whole chunk has passed the checks.
    eConvexHullShape fresh;
    // The scratch hull starts from this hull's base values, so that whatever ReadBase does not set
    // is kept when the base is copied back.
    fresh.CopyBase(*this);
    const char* reason = nullptr;
    if (!fresh.ReadBase(chunk)) {
        reason = "base chunk unreadable";
    } else if (!fresh.vertices.Read(chunk) || !fresh.normals.Read(chunk) || !fresh.edgeDirections.Read(chunk) ||
               !fresh.faceIndices.Read(chunk) || !ReadRecords(chunk, &fresh.faces) ||
               !ReadRecords(chunk, &fresh.edges) || !chunk.IsOk()) {
        reason = "chunk truncated or a count past the bytes left";
    } else {
        reason = CheckHullArrays(fresh.vertices, fresh.normals, fresh.edgeDirections, fresh.faceIndices, fresh.faces,
                                 fresh.edges);
    }
    if (reason != nullptr) {
        PhysicsLog("eConvexHullShape: %s, skipped", reason);
        chunk.Skip();
        return false;
    }
    // The base is copied separately because Adopt moves the arrays only.
    CopyBase(fresh);
    static_cast<void>(Adopt(fresh, "skipped"));  // checked above
    return chunk.End();
}

bool eConvexHullShape::Adopt(eConvexHullShape& fresh, const char* what) {
    // The check comes before the first swap, so a refused hull leaves this one unchanged. The text
    // in what ends the log line.
    if (const char* reason = CheckHullArrays(fresh.vertices, fresh.normals, fresh.edgeDirections, fresh.faceIndices,
                                             fresh.faces, fresh.edges)) {
        PhysicsLog("eConvexHullShape: %s, %s", reason, what);
        return false;
    }
    SwapArrays(vertices, fresh.vertices);
    SwapArrays(normals, fresh.normals);
    SwapArrays(edgeDirections, fresh.edgeDirections);
    SwapArrays(faceIndices, fresh.faceIndices);
    SwapArrays(faces, fresh.faces);
    SwapArrays(edges, fresh.edges);
    // 0 marks the volume as not computed; without the reset GetVolume would go on returning that
    // of the old vertices.
    cachedVolume = 0.0f;
    float largest = 0.0f;
    // The radius is measured from the local origin, not from the middle of the vertices: a
    // farthest vertex at (3,4,0) gives 5. An empty hull gets 0.
    for (int32_t v = 0; v < vertices.GetCount(); ++v) largest = std::fmax(largest, vertices[v].Length());
    boundingRadius = largest;
    UpdateClearance();
    return true;
}

namespace {

// The index of the first entry parallel or opposite to u, appended when none
// is; sets flipped when the entry found is u's opposite.
int32_t DistinctDirection(cArray<cVector3>* list, int32_t* count, const cVector3& u, bool* flipped) {
    // Compares with the *count entries in use; the list must have room for one more. u and the
    // entries are taken as unit vectors, so |dot| near 1 means parallel and the sign tells same
    // from opposite. With (0,0,1) stored, (0,0,-1) returns its index and sets flipped.
    for (int32_t k = 0; k < *count; ++k) {
        const float dot = u.Dot((*list)[k]);
        if (std::fabs(std::fabs(dot) - 1.0f) <= 1e-5f) {
            *flipped = dot < 0.0f;
            return k;
        }
    }
    *flipped = false;
    (*list)[*count] = u;
    return (*count)++;
}

}  // namespace

// Builds a hull from plain lists: edgePairs holds two vertex indices per edge, and faceIndexList
// holds the faces one after another, with their lengths in faceSizes. Parallel edges and parallel
// faces share a direction, which keeps the number of separating axes small. A cube with 12 edges
// and 6 faces ends with 3 directions and 3 normals. On any failure this hull is unchanged.
bool eConvexHullShape::SetPolyhedron(int32_t vertexCount, int32_t edgeCount, int32_t indexCount, int32_t faceCount,
                                     const cVector3* newVertices, const uint8_t* edgePairs,
                                     const uint8_t* faceIndexList, const uint8_t* faceSizes) {
    eConvexHullShape fresh;
    // Offsets, sizes and indices are stored as bytes, hence the limit of 255 on edges and indices.
    // Negative counts are refused before they reach Resize.
    if (vertexCount > kMaxVertices || faceCount > kMaxFaces || edgeCount > 255 || indexCount > 255 ||
        vertexCount < 0 || edgeCount < 0 || indexCount < 0 || faceCount < 0) {
        PhysicsLog("eConvexHullShape: polyhedron outside the data model, not set");
        return false;
    }
    if (!fresh.vertices.Resize(vertexCount) || !fresh.edges.Resize(edgeCount) ||
        !fresh.faceIndices.Resize(indexCount) || !fresh.faces.Resize(faceCount)) {
        return false;
    }
    // Sized for the worst case, in which no two edges or faces are parallel; the entries really
    // used are copied to arrays of the exact size at the end.
    cArray<cVector3> directions, faceNormals;
    if (!directions.Resize(edgeCount) || !faceNormals.Resize(faceCount)) return false;
    for (int32_t v = 0; v < vertexCount; ++v) fresh.vertices[v] = newVertices[v];
    for (int32_t i = 0; i < indexCount; ++i) fresh.faceIndices[i] = faceIndexList[i];
    int32_t directionCount = 0, normalCount = 0;
    for (int32_t e = 0; e < edgeCount; ++e) {
        const uint8_t a = edgePairs[2 * e], b = edgePairs[2 * e + 1];
        // Tested here and not left to Adopt, because the vertices are read just below to form the
        // direction.
        if (a >= vertexCount || b >= vertexCount) {
            PhysicsLog("eConvexHullShape: edge vertex index out of range, not set");
            return false;
        }
        cVector3 u;
        u.SetSubtract(newVertices[a], newVertices[b]);
        u.Normalise();
        bool flipped = false;
        // An edge does not record whether its direction was flipped: the sign makes no difference
        // to a separating axis or to the absolute value in ChooseFeature.
        fresh.edges[e] = {a, b, uint8_t(DistinctDirection(&directions, &directionCount, u, &flipped))};
    }
    int32_t offset = 0;
    for (int32_t f = 0; f < faceCount; ++f) {
        const int32_t size = faceSizes[f];
        // Covers the three corners the normal is made from. The remaining indices of a larger face
        // are checked by Adopt.
        if (size < 3 || offset + size > indexCount || faceIndexList[offset] >= vertexCount ||
            faceIndexList[offset + 1] >= vertexCount || faceIndexList[offset + 2] >= vertexCount) {
            PhysicsLog("eConvexHullShape: face outside the index list, not set");
            return false;
        }
        cVector3 n;
        // The normal comes from the order of the first three corners, so the winding in the
        // caller's list decides which side is outward.
        n.SetTriangleNormal(newVertices[faceIndexList[offset]], newVertices[faceIndexList[offset + 1]],
                            newVertices[faceIndexList[offset + 2]]);
        bool flipped = false;
        const int32_t k = DistinctDirection(&faceNormals, &normalCount, n, &flipped);
        // offset is the running sum of the sizes before this face: sizes 4, 4 and 3 give first
        // values 0, 4 and 8.
        fresh.faces[f] = {uint8_t(offset), uint8_t(size), uint8_t(k), uint8_t(flipped ? 1 : 0)};
        offset += size;
    }
    if (!fresh.edgeDirections.Resize(directionCount) || !fresh.normals.Resize(normalCount)) return false;
    for (int32_t k = 0; k < directionCount; ++k) fresh.edgeDirections[k] = directions[k];
    for (int32_t k = 0; k < normalCount; ++k) fresh.normals[k] = faceNormals[k];
    return Adopt(fresh, "not set");
}

void eConvexHullShape::CopyFrom(const cBase* other) {
    const eConvexHullShape* source = Cast(other);
    // An object that is not a hull, or this hull itself, changes nothing.
    if (source == nullptr || source == this) return;
    CopyBase(*source);
    vertices = source->vertices;
    normals = source->normals;
    edgeDirections = source->edgeDirections;
    faceIndices = source->faceIndices;
    faces = source->faces;
    edges = source->edges;
    // The cached volume stays valid because the vertices and faces it came from are copied with
    // it.
    cachedVolume = source->cachedVolume;
}

// Tests the faces one at a time, each as a fan of indices into the shared vertices, and keeps the
// nearest hit. The ray is in the hull's space, as the vertices are used untransformed. On a miss
// the three outputs are not written.
bool eConvexHullShape::IntersectRay(const cRay& ray, uint32_t, cVector3* outPoint, cVector3* outNormal,
                                    float* outDistance) const {
    cRayHit best{};
    best.distance = 3.4028235e38f;
    bool any = false;
    uint16_t fan[3 * 256];
    for (int32_t f = 0; f < faces.GetCount(); ++f) {
        const eHullFace& face = faces[f];
        int32_t triangles = 0;
        for (int32_t k = 1; k + 1 < face.count; ++k, ++triangles) {
            fan[3 * triangles] = faceIndices[face.first];
            fan[3 * triangles + 1] = faceIndices[face.first + k];
            fan[3 * triangles + 2] = faceIndices[face.first + k + 1];
        }
        // Each face starts from a copy of the best hit, so whatever a failed test writes into hit
        // cannot damage the result so far.
        cRayHit hit = best;
        if (ray.IntersectTriangles(vertices.data, vertices.GetCount(), fan, triangles, false, hit) &&
            hit.distance < best.distance) {
            best = hit;
            any = true;
        }
    }
    if (!any) return false;
    *outPoint = best.point;
    *outNormal = best.normal;
    *outDistance = best.distance;
    return true;
}

// Keeps the earliest touch over all fan triangles; contact.depth holds the sweep's time here, not
// a penetration. outCentre and outNormal are updated with each better hit, outDistance once at the
// end, and a miss writes none of them.
bool eConvexHullShape::SweepSphere(const cSphere& sphere, const eSweepRecord& sweep, uint32_t, cVector3* outCentre,
                                   cVector3* outNormal, float* outDistance) const {
    const cSweep motion = SweepOf(sweep);
    bool any = false;
    float bestTime = 3.4028235e38f;
    ForEachFanTriangle(*this, 0xFF, false, [&](const cTriangle& triangle) {
        cShapeContact contact;
        uint32_t feature = 0;
        if (sphere.SweepTriangle(motion, triangle, contact, feature) && contact.depth < bestTime) {
            bestTime = contact.depth;
            *outCentre = contact.point0;
            *outNormal = contact.normal;
            any = true;
        }
    });
    if (any) *outDistance = bestTime;
    return any;
}

// Unlike SweepSphere it does not search for the earliest touch: every triangle hit by any sphere
// goes to the report. spheres[i] moves by sweeps[i], so both arrays need count entries.
bool eConvexHullShape::SweepSpheres(int32_t count, const cSphere* spheres, const eSweepRecord* sweeps,
                                    const eShapePrimitiveRef& reference, eCollisionHandler* handler) const {
    eSphereListReport report(handler, reference, 0);
    for (int32_t i = 0; i < count; ++i) {
        const cSweep motion = SweepOf(sweeps[i]);
        ForEachFanTriangle(*this, kFanEdgeFlags, true, [&](const cTriangle& triangle) {
            cShapeContact contact;
            uint32_t feature = 0;
            if (spheres[i].SweepTriangle(motion, triangle, contact, feature)) {
                report.Hit(contact.point1, contact.normal, contact.depth);
            }
        });
    }
    return report.Any();
}

bool eConvexHullShape::OverlapSpheres(int32_t count, const cSphere* spheres, const eShapePrimitiveRef& reference,
                                      eCollisionHandler* handler) const {
    // One contact stands for the whole list: the deepest over all spheres and triangles, reported
    // once after the loops. Among equal depths the first found stays.
    cShapeContact deepest;
    bool any = false;
    for (int32_t i = 0; i < count; ++i) {
        ForEachFanTriangle(*this, kFanEdgeFlags, true, [&](const cTriangle& triangle) {
            cShapeContact contact;
            uint32_t feature = 0;
            if (spheres[i].IntersectTriangle(triangle, contact, feature) && (!any || contact.depth > deepest.depth)) {
                deepest = contact;
                any = true;
            }
        });
    }
    if (!any) return false;
    eSphereListReport report(handler, reference, 1);
    report.Hit(deepest.point1, deepest.normal, deepest.depth);
    return true;
}

void eConvexHullShape::GetBoundingBox(cBox* outBox, const cTransform& transform) const {
    GetProjectedBounds(outBox, transform);
}

void eConvexHullShape::ProjectVertices(const cVector3& axis, float* outMin, float* outMax) const {
    float low = 0.0f, high = 0.0f;
    for (int32_t v = 0; v < vertices.GetCount(); ++v) {
        const float dot = vertices[v].Dot(axis);
        // The first vertex sets both ends. Starting from 0 would be wrong for a hull that lies
        // wholly on one side of the origin. Without vertices the range is 0 to 0.
        if (v == 0 || dot < low) low = dot;
        if (v == 0 || dot > high) high = dot;
    }
    *outMin = low;
    *outMax = high;
}

void eConvexHullShape::ProjectOntoAxis(const cVector3& axis, const cTransform& transform, float* outMin,
                                       float* outMax) const {
    // Turning the axis into the hull's space once saves transforming each vertex; the translation
    // is added afterwards as a shift along the axis. A local range of -1 to 1 with the hull 5
    // along the axis gives 4 to 6.
    cVector3 local;
    local.SetInverseRotated(axis, transform);
    ProjectVertices(local, outMin, outMax);
    const float offset = transform.translation.Dot(axis);
    *outMin += offset;
    *outMax += offset;
}

void eConvexHullShape::GetSupportPoint(const cVector3& direction, const cTransform& transform,
                                       cVector3* outPoint) const {
    cVector3 local;
    local.SetInverseRotated(direction, transform);
    int32_t best = 0;
    float bestDot = 0.0f;
    for (int32_t v = 0; v < vertices.GetCount(); ++v) {
        const float dot = vertices[v].Dot(local);
        // Taking vertex 0 without a comparison lets a best dot product below zero win. Among
        // equals the lowest index is returned.
        if (v == 0 || dot > bestDot) {
            best = v;
            bestDot = dot;
        }
    }
    if (vertices.GetCount() == 0) {
        *outPoint = transform.translation;
    } else {
        outPoint->SetTransformed(vertices[best], transform);
    }
}

void eConvexHullShape::GetSupportFeature(const cVector3& direction, const cTransform& transform,
                                         eSupportFeature* outFeature) const {
    cVector3 local;
    local.SetInverseRotated(direction, transform);
    // Edges are ranked here by the lower of their two ends; GetLocalSupportFeature ranks them by
    // their second vertex alone. The same direction can therefore name different edges in the two
    // methods.
    FillFeature(*this, ChooseFeature(*this, local, false), transform, outFeature);
}

void eConvexHullShape::GetLocalSupportFeature(const cVector3& direction, eSupportFeature* outFeature) const {
    FillFeature(*this, ChooseFeature(*this, direction, true), TransformIdentity(), outFeature);
}

// Adds up the fan triangles of all faces, which enclose the solid if the faces close it.
// outInertia receives three values, set to 0 when the volume is not positive, so a flat hull
// reports no inertia; a hull that has faces is logged in that case.
void eConvexHullShape::ComputeMass(float mass, float* outVolume, float* outInertia) const {
    ePolyhedronMass sums;
    for (int32_t f = 0; f < faces.GetCount(); ++f) {
        const eHullFace& face = faces[f];
        const cVector3& p0 = vertices[faceIndices[face.first]];
        for (int32_t k = 1; k + 1 < face.count; ++k) {
            sums.AddTriangle(p0, vertices[faceIndices[face.first + k]], vertices[faceIndices[face.first + k + 1]]);
        }
    }
    sums.Finish(mass);
    *outVolume = sums.volume;
    for (int32_t i = 0; i < 3; ++i) outInertia[i] = sums.volume > 0.0f ? sums.inertia[i] : 0.0f;
    if (!(sums.volume > 0.0f) && faces.GetCount() > 0) PhysicsLog("eConvexHullShape: no volume, inertia 0");
}

float* eConvexHullShape::GetInertia(float mass, float* outInertia) const {
    float volume = 0.0f;
    ComputeMass(mass, &volume, outInertia);
    // The volume falls out of the same sums, so it is kept for GetVolume if that has not been
    // computed yet.
    if (cachedVolume == 0.0f) cachedVolume = volume;
    return outInertia;
}

float eConvexHullShape::GetVolume() const {
    // The mass of 1 serves only to run the sums, and the inertia is thrown away. A hull whose
    // volume really is 0 is computed again on each call, as 0 also means not computed.
    if (cachedVolume == 0.0f) {
        float inertia[3];
        ComputeMass(1.0f, &cachedVolume, inertia);
    }
    return cachedVolume;
}

void eConvexHullShape::GetSubmergedVolume(eBuoyancyAccumulator* accumulator, const cPlane& plane,
                                          const cTransform& transform, float* outVolume, cVector3* outCentre) const {
    float low, high;
    // The hull's range along the plane normal sorts out three cases. For a range of -1 to 1, a
    // plane.d of -1 or less means nothing is submerged, above 1 means everything is, and between
    // them, 1 included, the hull is clipped.
    ProjectOntoAxis(plane.Normal(), transform, &low, &high);
    *outVolume = 0.0f;
    *outCentre = transform.translation;
    if (plane.d <= low) return;
    uint8_t indices[256];
    uint8_t sizes[kMaxFaces];
    // Copies the faces' indices into one gapless run, which the clipping reads with the sizes
    // alone. Beyond 256 indices the method returns with volume 0 and the centre at the transform's
    // origin.
    int32_t used = 0;
    for (int32_t f = 0; f < faces.GetCount(); ++f) {
        const eHullFace& face = faces[f];
        if (used + face.count > 256) return;
        for (int32_t k = 0; k < face.count; ++k) indices[used++] = faceIndices[face.first + k];
        sizes[f] = face.count;
    }
    if (high < plane.d) {
        *outVolume = GetVolume();
        // The polygons serve only the accumulator; without one the full volume is all that is
        // needed. They are passed in the hull's space, and outCentre keeps the translation set
        // above.
        if (accumulator == nullptr) return;
        int32_t at = 0;
        for (int32_t f = 0; f < faces.GetCount(); ++f) {
            cVector3 points[256];
            for (int32_t k = 0; k < sizes[f]; ++k) points[k] = vertices[indices[at + k]];
            accumulator->AddPolygon(points, sizes[f]);
            at += sizes[f];
        }
        return;
    }
    cPlane local;
    // The plane is brought to the hull instead of the vertices to the world, so the centroid found
    // is local and is transformed at the end.
    local.SetInverseTransformed(plane, transform);
    ePolyhedronMass mass;
    if (!ClipPolyhedronBelowPlane(local, vertices.data, vertices.GetCount(), indices, sizes, faces.GetCount(), &mass,
                                  accumulator) ||
        !(mass.volume > 0.0f)) {
        return;
    }
    *outVolume = mass.volume;
    outCentre->SetTransformed(mass.centroid, transform);
}

bool eConvexHullShape::CollideHeightmap(const eShape* other, int32_t, int32_t otherPart, const cTransform& transform,
                                        const cTransform& otherTransform, eContactSet* result) const {
    // The Collide methods cast other to a fixed type without a check, so each may be called only
    // with a shape of the type it is made for.
    return CollideHullHeightmap(this, static_cast<const eHeightmapShape*>(other), otherPart, transform, otherTransform,
                                result);
}

bool eConvexHullShape::CollideMesh(const eShape* other, int32_t, int32_t otherPart, const cTransform& transform,
                                   const cTransform& otherTransform, eContactSet* result) const {
    return CollideHullMesh(this, static_cast<const eMeshShape*>(other), otherPart, transform, otherTransform, result);
}

bool eConvexHullShape::CollideConvexHull(const eShape* other, int32_t, int32_t, const cTransform& transform,
                                         const cTransform& otherTransform, eContactSet* result) const {
    // CollideHullHull gets the shapes in reverse order, so its normals point from other toward
    // this hull. The count taken before the call marks where the new contacts begin, and only
    // those are flipped. The capsule, multi-sphere, sphere and box methods work the same way.
    const int32_t first = result->count;
    return FlipIfProduced(first, CollideHullHull(other, this, otherTransform, transform, result), result);
}

bool eConvexHullShape::CollideCylinder(const eShape* other, int32_t, int32_t, const cTransform& transform,
                                       const cTransform& otherTransform, eContactSet* result) const {
    // This hull goes in first, so the normals already have the right direction and no flip
    // follows.
    return CollideConvexGeneric(this, other, transform, otherTransform, result);
}

bool eConvexHullShape::CollideCapsule(const eShape* other, int32_t, int32_t, const cTransform& transform,
                                      const cTransform& otherTransform, eContactSet* result) const {
    const int32_t first = result->count;
    return FlipIfProduced(first, CollideCapsuleHull(other, this, otherTransform, transform, result), result);
}

bool eConvexHullShape::CollideMultiSphere(const eShape* other, int32_t, int32_t, const cTransform& transform,
                                          const cTransform& otherTransform, eContactSet* result) const {
    const int32_t first = result->count;
    return FlipIfProduced(first, CollideMultiSphereHull(other, this, otherTransform, transform, result), result);
}

bool eConvexHullShape::CollideSphere(const eShape* other, int32_t, int32_t, const cTransform& transform,
                                     const cTransform& otherTransform, eContactSet* result) const {
    const int32_t first = result->count;
    return FlipIfProduced(first, CollideSphereHull(other, this, otherTransform, transform, result), result);
}

bool eConvexHullShape::CollideBox(const eShape* other, int32_t, int32_t, const cTransform& transform,
                                  const cTransform& otherTransform, eContactSet* result) const {
    const int32_t first = result->count;
    return FlipIfProduced(first, CollideBoxHull(other, this, otherTransform, transform, result), result);
}

bool eConvexHullShape::Collide(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                               const cTransform& otherTransform, eContactSet* result) const {
    // Passes on the member that takes a hull as its other shape, with the shapes and transforms
    // still in this hull's order.
    return CollideThrough(&eShape::CollideConvexHull, other, part, otherPart, transform, otherTransform, result);
}

bool CollideHullHull(const eShape* a, const eShape* b, const cTransform& ta, const cTransform& tb,
                     eContactSet* result) {
    const eConvexHullShape& hullA = AsHull(a);
    const eConvexHullShape& hullB = AsHull(b);
    const int32_t eA = hullA.edgeDirections.GetCount(), eB = hullB.edgeDirections.GetCount();
    // The number of axes grows with the product of the edge directions, so detailed hulls go to
    // the generic convex test. Two cubes with 3 normals and 3 directions each need 3 + 3 + 9 = 15
    // axes.
    if (hullA.normals.GetCount() + hullB.normals.GetCount() + eA * eB >= eConvexHullShape::kAxisLimit) {
        return CollideConvexGeneric(a, b, ta, tb, result);
    }
    eAxisPass pass(*a, *b, ta, tb, result);
    cVector3 directionsB[eConvexHullShape::kAxisLimit];
    // B's directions are turned to world space once, ahead of the loop that crosses each of them
    // with every direction of A.
    for (int32_t i = 0; i < eB; ++i) directionsB[i] = Rotated(hullB.edgeDirections[i], tb);
    // A's normals, B's, then the crosses of their edge directions.
    if (!HullNormals(pass, hullA, ta) || !HullNormals(pass, hullB, tb)) return false;
    if (!HullCrosses(pass, hullA, ta, directionsB, eB)) return false;
    return pass.Finish();
}

bool CollideBoxHull(const eShape* box, const eShape* hull, const cTransform& ta, const cTransform& tb,
                    eContactSet* result) {
    const eConvexHullShape& h = AsHull(hull);
    // Counts the same axes for a box: its 3 face axes, the hull's normals and 3 crosses per hull
    // direction.
    if (3 + h.normals.GetCount() + 3 * h.edgeDirections.GetCount() >= eConvexHullShape::kAxisLimit) {
        return CollideConvexGeneric(box, hull, ta, tb, result);
    }
    eAxisPass pass(*box, *hull, ta, tb, result);
    // The rows of the rotation are the box's axes in world space. They serve twice, as face
    // normals and as edge directions for the crosses.
    const cVector3 boxAxes[3] = {ta.rotation.row0, ta.rotation.row1, ta.rotation.row2};
    for (const cVector3& axis : boxAxes) {
        if (!pass.Overlaps(axis)) return false;
    }
    if (!HullAxes(pass, h, tb, boxAxes, 3)) return false;
    return pass.Finish();
}

bool CollideSphereHull(const eShape* sphere, const eShape* hull, const cTransform& ta, const cTransform& tb,
                       eContactSet* result) {
    const eConvexHullShape& h = AsHull(hull);
    eAxisPass pass(*sphere, *hull, ta, tb, result);
    // A sphere has no edges, so there is nothing to cross with and only the hull's normals are
    // tried here.
    if (!HullAxes(pass, h, tb, nullptr, 0)) return false;
    cVector3 centre;
    // The centre is moved into the hull's space so that the vertices can be used as they are; each
    // axis found is then rotated back, because the pass works in world space.
    centre.SetInverseTransformed(ta.translation, tb);
    // The directions from the hull's edges and corners to the centre.
    for (int32_t e = 0; e < h.edges.GetCount(); ++e) {
        cVector3 nearest, axis;
        // The nearest point may be an end of the edge. If the centre lies on the edge, the axis is
        // zero and Overlaps skips it.
        ClosestPointOnSegment(h.vertices[h.edges[e].a], h.vertices[h.edges[e].b], centre, nearest);
        axis.SetSubtract(centre, nearest);
        if (!pass.Overlaps(Rotated(axis, tb))) return false;
    }
    for (int32_t v = 0; v < h.vertices.GetCount(); ++v) {
        cVector3 axis;
        axis.SetSubtract(centre, h.vertices[v]);
        if (!pass.Overlaps(Rotated(axis, tb))) return false;
    }
    return pass.Finish();
}

bool CollideCapsuleHull(const eShape* capsule, const eShape* hull, const cTransform& ta, const cTransform& tb,
                        eContactSet* result) {
    const eConvexHullShape& h = AsHull(hull);
    eAxisPass pass(*capsule, *hull, ta, tb, result);
    // The capsule's segment runs along its local z axis. It is the capsule's one edge direction,
    // so each hull direction gives a single cross product.
    const cVector3 axisDirection = ta.rotation.row2;
    if (!HullAxes(pass, h, tb, &axisDirection, 1)) return false;
    cVector3 ends[2];
    static_cast<const eCapsuleShape*>(capsule)->GetSegment(ta, &ends[0], &ends[1]);
    // The corners are placed once and used by both loops below. The array has room for the 64
    // vertices that CheckHullArrays allows at most.
    cVector3 corners[eConvexHullShape::kMaxVertices];
    for (int32_t v = 0; v < h.vertices.GetCount(); ++v) corners[v].SetTransformed(h.vertices[v], tb);
    for (int32_t v = 0; v < h.vertices.GetCount(); ++v) {
        cVector3 nearest, axis;
        // The direction from the segment to a hull corner covers a corner that meets the capsule's
        // side or one of its round ends.
        ClosestPointOnSegment(ends[0], ends[1], corners[v], nearest);
        axis.SetSubtract(corners[v], nearest);
        if (!pass.Overlaps(axis)) return false;
    }
    // Covers a round end against a hull edge. The double cross product gives the line from the end
    // that meets the edge at a right angle: for an end at the origin and an edge from (1,0,0) to
    // (1,1,0), plane is (0,0,1) and the axis (-1,0,0).
    for (const cVector3& end : ends) {
        for (int32_t e = 0; e < h.edges.GetCount(); ++e) {
            const cVector3& a = corners[h.edges[e].a];
            const cVector3& b = corners[h.edges[e].b];
            cVector3 toA, along, plane;
            toA.SetSubtract(a, end);
            along.SetSubtract(b, a);
            plane = Cross(toA, along);
            // The end lies on the line through the edge, or the edge has no length, so there is no
            // perpendicular to test.
            if (plane.Normalise() == 0.0f) continue;
            if (!pass.Overlaps(Cross(plane, along))) return false;
        }
    }
    return pass.Finish();
}

bool eConvexHullShape::CollideCompound(const eShape* other, int32_t, int32_t otherPart, const cTransform& transform,
                          const cTransform& otherTransform, eContactSet* result) const {
    // otherPart is handed on to the compound routine, and this hull goes first, so no flip is made
    // here.
    return CollideConvexCompound(this, static_cast<const eCompoundShape*>(other), otherPart, transform, otherTransform,
                                 result);
}
