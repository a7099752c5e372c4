/*
 * Stores, checks and queries a triangle mesh whose tree leaves list clusters of triangles. Read
 * fills a separate mesh, CheckMesh proves its indices and links, and only then does the data move
 * into this one; the queries rely on that check and index the arrays directly. They do not walk
 * the tree here: the caller names one cluster, and its run of triangles is tested in order.
 * Collide passes a pair on to the other shape, while the shape-specific Collide methods run a
 * helper that takes the other shape first and then flip the contacts it added.
 */
#include "engine/physics/eMeshShape.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/physics/eBoxShape.h"
#include "engine/physics/eBoxTriangleCollision.h"
#include "engine/physics/eCapsuleShape.h"
#include "engine/physics/eCollisionHandler.h"
#include "engine/physics/eCompoundShape.h"
#include "engine/physics/eContactSet.h"
#include "engine/physics/eConvexHullShape.h"
#include "engine/physics/ePhysicsLog.h"
#include "engine/physics/eSpherePairCollision.h"
#include "engine/physics/eTriangleShape.h"

#include <cmath>
#include <new>
#include <utility>
#include <vector>

BRZ_IMPLEMENT_CLASS_WITH_FACTORY(eMeshShape, eShape, TypeId::eMeshShape, &Create);

namespace {

constexpr uint32_t kIndexLimit = 65536;  // 16-bit vertex, plane, triangle, box and cluster indices
constexpr uint32_t kNodeLimit = 8192;    // 13-bit child and cluster-list starts

void ReadVector(cChunkReader& chunk, cVector3& v) {
    v.x = chunk.ReadFloat();
    v.y = chunk.ReadFloat();
    v.z = chunk.ReadFloat();
    // Only three floats are stored per vector, so w is set here rather than left with old memory.
    // This is why the counts of vertices and boxes are checked against 12 and 24 bytes an element.
    v.w = 0.0f;
}

void WriteVector(cChunkWriter& chunk, const cVector3& v) {
    chunk.WriteFloat(v.x);
    chunk.WriteFloat(v.y);
    chunk.WriteFloat(v.z);
}

// The stored count of one array: refused past the field's limit or the bytes
// left, then the array sized for it.
template <class T>
bool ReadCount(cChunkReader& chunk, cArray<T>& array, uint32_t storedBytes, uint32_t limit) {
    const uint32_t count = chunk.ReadUInt32();
    // The count is tested before the array is sized, so a damaged count cannot ask for a huge
    // allocation. A count of 10 at 12 stored bytes needs 120 bytes still in the chunk.
    if (!chunk.IsOk() || count > limit || !ArrayCheckStoredCount(chunk, count, storedBytes)) return false;
    return array.Resize(int32_t(count));
}

// A version-3 triangle rotated to the order whose barycentric reconstruction
// of the centroid is most exact; flags move with their edges and corners.
void NormaliseTriangle(eMeshTriangle& t, const cArray<cVector3>& vertices) {
    // The centroid is summed in a fixed order with a rounded third. The three corner orders differ
    // only in rounding, so regrouping these sums can change which order wins.
    const float third = 0.33333334f;
    cVector3 m;
    m.x = (vertices[t.a].x * third + vertices[t.b].x * third) + vertices[t.c].x * third;
    m.y = (vertices[t.a].y * third + vertices[t.b].y * third) + vertices[t.c].y * third;
    m.z = (vertices[t.a].z * third + vertices[t.b].z * third) + vertices[t.c].z * third;
    m.w = 0.0f;
    float bestError = 3.4028235e38f;
    eMeshTriangle best = t, current = t;
    for (int32_t turn = 0; turn < 3; ++turn) {
        cTriangle record;
        record.a = vertices[current.a];
        record.b = vertices[current.b];
        record.c = vertices[current.c];
        float wa = 0.0f, wb = 0.0f, wc = 0.0f;
        record.GetBarycentric(m, wa, wb, wc);
        cVector3 back;
        back.x = (wa * record.a.x + wb * record.b.x) + wc * record.c.x - m.x;
        back.y = (wa * record.a.y + wb * record.b.y) + wc * record.c.y - m.y;
        back.z = (wa * record.a.z + wb * record.b.z) + wc * record.c.z - m.z;
        back.w = 0.0f;
        const float error = back.Length();
        // The comparison is strict, so the earliest order wins a tie and an error that is not a
        // number never wins. If no order gives a usable error, the triangle keeps its stored
        // order.
        if (error < bestError) {
            best = current;
            bestError = error;
        }
        const uint16_t f = current.flags;
        // The next order is c, a, b, so the new edge ab is the old ca, the new bc the old ab, and
        // the new ca the old bc. The corner bits turn the same way: flags 9 (edge ab, corner a)
        // become 18 (edge bc, corner b). Bits above 5 are dropped from a turned triangle, while an
        // unturned one keeps them. The winding stays the same, so the plane index does too.
        const uint16_t edges = uint16_t(((f >> 2) & 1) | ((f & 1) << 1) | (((f >> 1) & 1) << 2));
        const uint16_t corners = uint16_t((((f >> 5) & 1) << 3) | (((f >> 3) & 1) << 4) | (((f >> 4) & 1) << 5));
        current = {current.c, current.a, current.b, current.plane, uint16_t(edges | corners)};
    }
    t = best;
}

}  // namespace

cBase* eMeshShape::Create(cMemPool* pool, cBase* owner) {
    void* memory = PoolAllocAligned(sizeof(eMeshShape), 16, pool);
    return memory != nullptr ? ::new (memory) eMeshShape(owner) : nullptr;
}

cBox eMeshShape::RootBox() const {
    cBox box;
    box.Reset();
    if (nodes.GetCount() > 0) box = boxes[nodes[0].box];
    return box;
}

// Nothing is range-checked here: t must be a valid triangle, and its corner and plane indices are
// those CheckMesh accepted.
void eMeshShape::GetTriangleRecord(int32_t t, cTriangle* out) const {
    const eMeshTriangle& tri = triangles[t];
    out->a = vertices[tri.a];
    out->b = vertices[tri.b];
    out->c = vertices[tri.c];
    out->plane = planes[tri.plane];
    out->featureFlags = tri.flags;
}

void eMeshShape::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    // The current version is written even for a mesh that was read as version 3. Its triangles
    // were normalised on reading, so the next read takes them as they are. The order of the fields
    // from here on must match Read exactly.
    chunk.Begin(stream, kVersion);
    WriteBase(chunk);
    chunk.WriteUInt16(storedWord);
    WriteVector(chunk, bounds.min);
    WriteVector(chunk, bounds.max);
    chunk.WriteUInt32(uint32_t(vertices.GetCount()));
    for (int32_t i = 0; i < vertices.GetCount(); ++i) WriteVector(chunk, vertices[i]);
    planes.Write(chunk);
    chunk.WriteUInt32(uint32_t(triangles.GetCount()));
    for (int32_t i = 0; i < triangles.GetCount(); ++i) {
        const eMeshTriangle& t = triangles[i];
        for (uint16_t value : {t.a, t.b, t.c, t.plane, t.flags}) chunk.WriteUInt16(value);
    }
    chunk.WriteUInt32(uint32_t(boxes.GetCount()));
    for (int32_t i = 0; i < boxes.GetCount(); ++i) {
        WriteVector(chunk, boxes[i].min);
        WriteVector(chunk, boxes[i].max);
    }
    chunk.WriteUInt32(uint32_t(nodes.GetCount()));
    for (int32_t i = 0; i < nodes.GetCount(); ++i) {
        chunk.WriteUInt16(nodes[i].kind);
        chunk.WriteUInt16(nodes[i].box);
    }
    chunk.WriteUInt32(uint32_t(clusters.GetCount()));
    for (int32_t i = 0; i < clusters.GetCount(); ++i) {
        const eTriangleCluster& c = clusters[i];
        // The stored order puts first ahead of surface, unlike the struct, so a cluster cannot be
        // written as one block of memory.
        chunk.WriteUInt8(c.countByte);
        chunk.WriteUInt16(c.first);
        chunk.WriteUInt8(c.surface);
        chunk.WriteUInt16(c.box);
    }
    chunk.End();
}

// Why a read mesh cannot be used, or null when every index and link holds.
static const char* CheckMesh(const eMeshShape& m) {
    const int32_t vertexCount = m.vertices.GetCount(), planeCount = m.planes.GetCount();
    const int32_t triangleCount = m.triangles.GetCount(), boxCount = m.boxes.GetCount();
    const int32_t nodeCount = m.nodes.GetCount(), clusterCount = m.clusters.GetCount();
    for (int32_t i = 0; i < triangleCount; ++i) {
        const eMeshTriangle& t = m.triangles[i];
        if (t.a >= vertexCount || t.b >= vertexCount || t.c >= vertexCount) return "a triangle's vertex lies outside";
        if (t.plane >= planeCount) return "a triangle's plane lies outside";
    }
    for (int32_t i = 0; i < clusterCount; ++i) {
        const eTriangleCluster& c = m.clusters[i];
        if (c.box >= boxCount) return "a cluster's box lies outside";
        // The sum is made in 32 bits and cannot wrap. A cluster with first 100 and count 20 needs
        // at least 120 triangles; a count of 0 is accepted, and the queries find nothing in it.
        if (int32_t(c.first) + c.Count() > triangleCount) return "a cluster runs past the triangles";
    }
    // The end of the cluster list starting at each cluster, -1 when it runs off.
    std::vector<int32_t> listEnd(size_t(clusterCount), -1);
    // Going backwards lets each cluster take the answer of its successor, so one pass settles
    // every list. With three clusters of which only the middle one carries the last bit, the ends
    // are 1, 1 and -1: a leaf may start at 0 or 1, but not at 2.
    for (int32_t k = clusterCount - 1; k >= 0; --k) {
        listEnd[size_t(k)] = m.clusters[k].IsLast() ? k : k + 1 < clusterCount ? listEnd[size_t(k + 1)] : -1;
    }
    std::vector<uint8_t> depth(size_t(nodeCount), 0);
    for (int32_t i = 0; i < nodeCount; ++i) {
        const eTriangleTreeNode& node = m.nodes[i];
        // Each node in the array is checked, whether or not a parent leads to it. A mesh without
        // nodes passes.
        if (node.box >= boxCount) return "a node's box lies outside";
        if (node.IsLeaf()) {
            if (node.Index() >= clusterCount || listEnd[size_t(node.Index())] < 0) {
                return "a leaf's cluster list runs off the clusters";
            }
            continue;
        }
        const int32_t first = node.Index();
        // Children must have higher indices than their parent, which rules out loops. It also
        // means that a node's depth is final when this loop reaches it, since its parents have
        // been handled before.
        if (first <= i) return "a child does not lie after its parent";
        if (first + node.ChildCount() > nodeCount) return "a child lies outside";
        // An inner node at depth 15 is refused because its children would lie at 16; a leaf at 15
        // is still accepted.
        if (depth[size_t(i)] >= eMeshShape::kMaxDepth) return "the tree is deeper than 15 below the root";
        for (int32_t c = 0; c < node.ChildCount(); ++c) {
            uint8_t& d = depth[size_t(first + c)];
            // A node reached from several parents keeps its greatest depth, so the limit holds
            // along every path.
            if (d < depth[size_t(i)] + 1) d = uint8_t(depth[size_t(i)] + 1);
        }
    }
    return nullptr;
}

bool eMeshShape::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        PhysicsLog("eMeshShape: chunk damaged, not read");
        return false;
    }
    if (chunk.version != kVersion && chunk.version != kOldVersion) {
        PhysicsLog("eMeshShape: chunk version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    // Everything is read into a fresh mesh and moved over only once it holds.
    cMemPool* own = cMemPool::FindOwner(this);
    // The fresh mesh is made in the pool found for this mesh, and in the caller's pool only when
    // there is none, because its array storage ends up in this mesh.
    eMeshShape* fresh = static_cast<eMeshShape*>(Create(own != nullptr ? own : pool, nullptr));
    const char* reason = nullptr;
    if (fresh == nullptr) {
        reason = "no memory for the mesh";
    } else {
        // The base starts as a copy of this mesh's own. Whatever ReadBase does not set therefore
        // still has its present value when the base is copied back at the end.
        fresh->CopyBase(*this);
        if (!fresh->ReadBase(chunk)) reason = "base chunk unreadable";
    }
    // From here on the first failure sets reason and each later stage is skipped. The elements are
    // read without a test of their own: a chunk that runs short is noticed by the next ReadCount,
    // or by the final IsOk after the clusters.
    if (reason == nullptr) {
        fresh->storedWord = chunk.ReadUInt16();
        ReadVector(chunk, fresh->bounds.min);
        ReadVector(chunk, fresh->bounds.max);
        if (!ReadCount(chunk, fresh->vertices, 12, kIndexLimit)) reason = "vertex count refused";
        for (int32_t i = 0; reason == nullptr && i < fresh->vertices.GetCount(); ++i) {
            ReadVector(chunk, fresh->vertices[i]);
        }
    }
    if (reason == nullptr && !ReadCount(chunk, fresh->planes, 16, kIndexLimit)) reason = "plane count refused";
    if (reason == nullptr) {
        for (int32_t i = 0; i < fresh->planes.GetCount(); ++i) fresh->planes[i].Read(chunk);
        if (!ReadCount(chunk, fresh->triangles, 10, kIndexLimit)) reason = "triangle count refused";
    }
    if (reason == nullptr) {
        for (int32_t i = 0; i < fresh->triangles.GetCount(); ++i) {
            eMeshTriangle& t = fresh->triangles[i];
            for (uint16_t* value : {&t.a, &t.b, &t.c, &t.plane, &t.flags}) *value = chunk.ReadUInt16();
        }
        if (!ReadCount(chunk, fresh->boxes, 24, kIndexLimit)) reason = "box count refused";
    }
    if (reason == nullptr) {
        for (int32_t i = 0; i < fresh->boxes.GetCount(); ++i) {
            ReadVector(chunk, fresh->boxes[i].min);
            ReadVector(chunk, fresh->boxes[i].max);
        }
        // The limit is 8192 because a child start has 13 bits, so a node past 8191 could not be
        // named as a first child.
        if (!ReadCount(chunk, fresh->nodes, 4, kNodeLimit)) reason = "node count refused";
    }
    if (reason == nullptr) {
        for (int32_t i = 0; i < fresh->nodes.GetCount(); ++i) {
            fresh->nodes[i].kind = chunk.ReadUInt16();
            fresh->nodes[i].box = chunk.ReadUInt16();
        }
        // Clusters may number more than a 13-bit list start can name, since a list that begins
        // below 8192 can run on past it.
        if (!ReadCount(chunk, fresh->clusters, 6, kIndexLimit)) reason = "cluster count refused";
    }
    if (reason == nullptr) {
        for (int32_t i = 0; i < fresh->clusters.GetCount(); ++i) {
            eTriangleCluster& c = fresh->clusters[i];
            c.countByte = chunk.ReadUInt8();
            c.first = chunk.ReadUInt16();
            c.surface = chunk.ReadUInt8();
            c.box = chunk.ReadUInt16();
        }
        if (!chunk.IsOk()) reason = "chunk truncated";
    }
    // The check runs only on a mesh that was read in full, and before anything follows its
    // indices.
    if (reason == nullptr) reason = CheckMesh(*fresh);
    // Up to this point this mesh has not been touched, so a refusal only drops the fresh one. When
    // the allocation failed fresh is null, and deleting null does nothing.
    if (reason != nullptr) {
        PhysicsLog("eMeshShape: %s, not read", reason);
        delete fresh;
        chunk.Skip();
        return false;
    }
    // This must come after CheckMesh, because NormaliseTriangle follows the corner indices into
    // the vertices without testing them.
    if (chunk.version == kOldVersion) {
        for (int32_t i = 0; i < fresh->triangles.GetCount(); ++i) NormaliseTriangle(fresh->triangles[i], fresh->vertices);
    }
    CopyBase(*fresh);
    // Swapping the storage needs no allocation that could fail with half the mesh replaced. The
    // old arrays leave with fresh.
    std::swap(vertices.data, fresh->vertices.data);
    std::swap(planes.data, fresh->planes.data);
    std::swap(triangles.data, fresh->triangles.data);
    std::swap(boxes.data, fresh->boxes.data);
    std::swap(nodes.data, fresh->nodes.data);
    std::swap(clusters.data, fresh->clusters.data);
    storedWord = fresh->storedWord;
    bounds = fresh->bounds;
    delete fresh;
    cVector3 corners[8];
    // The radius is measured from the shape's origin, not from the box's centre, to the farthest
    // corner of the root box. A box from (-1, -2, -2) to (1, 2, 2) gives 3. It has to follow the
    // swap, since RootBox reads this mesh's own nodes and boxes, and it stays 0 without nodes.
    const cBox root = RootBox();
    float radius = 0.0f;
    if (nodes.GetCount() > 0) {
        root.GetCorners(corners);
        for (const cVector3& corner : corners) radius = std::fmax(radius, corner.Length());
    }
    boundingRadius = radius;
    return chunk.End();
}

void eMeshShape::CopyFrom(const cBase* other) {
    const eMeshShape* source = Cast(other);
    // A source that does not cast to a mesh leaves this one unchanged.
    if (source == nullptr) return;
    CopyBase(*source);
    vertices.Assign(source->vertices);
    planes.Assign(source->planes);
    triangles.Assign(source->triangles);
    boxes.Assign(source->boxes);
    nodes.Assign(source->nodes);
    clusters.Assign(source->clusters);
    storedWord = source->storedWord;
    bounds = source->bounds;
}

bool eMeshShape::IntersectRay(const cRay& ray, uint32_t word, cVector3* outPoint, cVector3* outNormal,
                              float* outDistance) const {
    const eTriangleCluster* cluster = GetCluster(word);
    if (cluster == nullptr || cluster->Count() == 0) return false;
    *outDistance = 3.4028235e38f;
    // The ray is copied because it is shortened as hits are found, and the caller's ray must keep
    // its length.
    cRay copy = ray;
    bool hitAny = false;
    for (int32_t t = cluster->first; t < cluster->first + cluster->Count(); ++t) {
        // Only the corners are filled in, unlike in GetTriangleRecord; the plane and the flags are
        // not set for this test.
        cTriangle record;
        const eMeshTriangle& tri = triangles[t];
        record.a = vertices[tri.a];
        record.b = vertices[tri.b];
        record.c = vertices[tri.c];
        cRayHit hit;
        if (!copy.IntersectTriangleRecords(&record, 1, false, hit)) continue;
        *outPoint = hit.point;
        *outNormal = hit.normal;
        *outDistance = hit.distance;
        // Later triangles must now hit within this distance. After hits at 5 and then 3, a
        // triangle at 4 is out of reach, so the outputs hold the nearest hit when the loop ends.
        copy.length = hit.distance;
        hitAny = true;
    }
    return hitAny;
}

bool eMeshShape::SweepSphere(const cSphere& sphere, const eSweepRecord& sweep, uint32_t word, cVector3* outCentre,
                             cVector3* outNormal, float* outDistance) const {
    const eTriangleCluster* cluster = GetCluster(word);
    if (cluster == nullptr || cluster->Count() == 0) return false;
    // One collector sees every triangle of the cluster, and the outputs are handed only to its
    // Answer, after the last test. An unknown or empty cluster returns before that and leaves them
    // untouched.
    eEarliestSweep earliest(sphere, sweep);
    for (int32_t t = cluster->first; t < cluster->first + cluster->Count(); ++t) {
        cTriangle record;
        GetTriangleRecord(t, &record);
        earliest.Test(record);
    }
    return earliest.Answer(outCentre, outNormal, outDistance);
}

namespace {

// Every triangle of the reference's cluster (outer loop) against every list
// sphere (inner loop); test fills the contact and the feature.
template <class Test>
bool ReportClusterContacts(const eMeshShape& mesh, int32_t kind, int32_t count, const cSphere* spheres,
                           const eShapePrimitiveRef& reference, eCollisionHandler* handler, Test&& test) {
    const eTriangleCluster* cluster = mesh.GetCluster(reference.primitiveIndex);
    // A cluster without triangles needs no test here: the loop does not run and the result is
    // false.
    if (cluster == nullptr || count < 1) return false;
    const eSurface* surface = nullptr;
    bool any = false;
    cBase* owner = reference.geom != nullptr ? reference.geom->owner : nullptr;
    // Each hitting pair is reported, not just the nearest. Two spheres against three triangles can
    // give six reports, with both spheres for the first triangle ahead of those for the second.
    for (int32_t t = cluster->first; t < cluster->first + cluster->Count(); ++t) {
        cTriangle record;
        mesh.GetTriangleRecord(t, &record);
        for (int32_t i = 0; i < count; ++i) {
            cShapeContact contact;
            uint32_t feature = 0;
            if (!test(spheres[i], i, record, contact, feature)) continue;
            // The surface is looked up at the first hit only, so a miss costs no lookup. It then
            // serves the whole cluster, whose triangles share one surface. The test must stand
            // before any is set.
            if (!any) surface = ResolveReferenceSurface(reference);
            any = true;
            ReportTriangleContact(handler, kind, contact.point1, contact.normal, contact.depth, reference.geom,
                                  reference.partIndex, owner, surface, feature, record, false);
        }
    }
    return any;
}

}  // namespace

bool eMeshShape::SweepSpheres(int32_t count, const cSphere* spheres, const eSweepRecord* sweeps,
                              const eShapePrimitiveRef& reference, eCollisionHandler* handler) const {
    return ReportClusterContacts(*this, 0, count, spheres, reference, handler,
                                 [sweeps](const cSphere& sphere, int32_t i, const cTriangle& record,
                                          cShapeContact& contact, uint32_t& feature) {
                                     // The sphere's index also picks its sweep, so sweeps must
                                     // hold count entries, in the order of the spheres.
                                     return sphere.SweepTriangle(SweepOf(sweeps[i]), record, contact, feature);
                                 });
}

bool eMeshShape::OverlapSpheres(int32_t count, const cSphere* spheres, const eShapePrimitiveRef& reference,
                                eCollisionHandler* handler) const {
    return ReportClusterContacts(*this, 1, count, spheres, reference, handler,
                                 [](const cSphere& sphere, int32_t, const cTriangle& record, cShapeContact& contact,
                                    uint32_t& feature) { return sphere.IntersectTriangle(record, contact, feature); });
}

void eMeshShape::GetBoundingBox(cBox* outBox, const cTransform& transform) const {
    GetProjectedBounds(outBox, transform);
}

bool eMeshShape::CollideConvexHull(const eShape* other, int32_t part, int32_t, const cTransform& transform,
                                   const cTransform& otherTransform, eContactSet* result) const {
    // The count is taken before the helper adds to the set, which may already hold contacts of
    // other pairs. With 3 contacts present and 2 added, first is 3 and marks where this pair's
    // begin. The helper takes the hull first and the mesh second, hence the exchanged transforms
    // and the flip afterwards. The same pattern serves the other shape-specific methods.
    const int32_t first = result->count;
    return FlipIfProduced(
        first,
        CollideHullMesh(static_cast<const eConvexHullShape*>(other), this, part, otherTransform, transform, result),
        result);
}

bool eMeshShape::CollideCylinder(const eShape* other, int32_t part, int32_t, const cTransform& transform,
                                 const cTransform& otherTransform, eContactSet* result) const {
    const int32_t first = result->count;
    // The cylinder is passed on as a plain eShape to the helper for convex shapes, so no cast is
    // needed.
    return FlipIfProduced(first, CollideConvexMeshCluster(other, this, part, otherTransform, transform, result), result);
}

bool eMeshShape::CollideCapsule(const eShape* other, int32_t part, int32_t, const cTransform& transform,
                                const cTransform& otherTransform, eContactSet* result) const {
    const int32_t first = result->count;
    return FlipIfProduced(
        first,
        CollideCapsuleMeshLeaf(static_cast<const eCapsuleShape*>(other), this, part, otherTransform, transform, result),
        result);
}

bool eMeshShape::CollideMultiSphere(const eShape* other, int32_t part, int32_t, const cTransform& transform,
                                    const cTransform& otherTransform, eContactSet* result) const {
    const int32_t first = result->count;
    return FlipIfProduced(first, CollideMultiSphereMeshCluster(other, this, part, otherTransform, transform, result), result);
}

bool eMeshShape::CollideSphere(const eShape* other, int32_t part, int32_t, const cTransform& transform,
                               const cTransform& otherTransform, eContactSet* result) const {
    const int32_t first = result->count;
    return FlipIfProduced(first, CollideSphereMeshCluster(other, this, part, otherTransform, transform, result), result);
}

bool eMeshShape::CollideBox(const eShape* other, int32_t part, int32_t, const cTransform& transform,
                            const cTransform& otherTransform, eContactSet* result) const {
    const int32_t first = result->count;
    return FlipIfProduced(
        first, CollideBoxMeshCluster(static_cast<const eBoxShape*>(other), this, part, otherTransform, transform, result),
        result);
}

bool eMeshShape::Collide(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                         const cTransform& otherTransform, eContactSet* result) const {
    // The pair is passed on with the other shape's CollideMesh as its target, the method for
    // meeting a mesh. This class does not override CollideMesh itself, so two meshes get what
    // eShape provides.
    return CollideThrough(&eShape::CollideMesh, other, part, otherPart, transform, otherTransform, result);
}

// Projects the placed root box, not the triangles, so the interval can be wider than the geometry.
// A box from (0, 0, 0) to (4, 2, 2), unrotated and moved by 10 along x, has its centre at x 12 and
// half size 2, which gives 10 to 14 on the x axis.
void eMeshShape::ProjectOntoAxis(const cVector3& axis, const cTransform& transform, float* outMin,
                                 float* outMax) const {
    const cBox root = RootBox();
    const float cx = (root.min.x + root.max.x) * 0.5f, cy = (root.min.y + root.max.y) * 0.5f;
    const float cz = (root.min.z + root.max.z) * 0.5f;
    const float ex = (root.max.x - root.min.x) * 0.5f, ey = (root.max.y - root.min.y) * 0.5f;
    const float ez = (root.max.z - root.min.z) * 0.5f;
    const cMatrix3& r = transform.rotation;
    cVector3 w;
    // The local centre is multiplied as a row vector, so the rows of the rotation are the box's
    // axes in the target space. The extent below uses the same rows.
    w.x = ((cx * r.row0.x + cy * r.row1.x) + cz * r.row2.x) + transform.translation.x;
    w.y = ((cx * r.row0.y + cy * r.row1.y) + cz * r.row2.y) + transform.translation.y;
    w.z = ((cx * r.row0.z + cy * r.row1.z) + cz * r.row2.z) + transform.translation.z;
    w.w = 0.0f;
    const float p = axis.Dot(w);
    // Taking absolute values picks, for each box axis, the side that reaches farthest along the
    // axis, so the eight corners need not be projected. Centre and extent both grow with the
    // axis's length, so the results are distances only for a unit axis.
    const float extent =
        (std::fabs(axis.Dot(r.row0)) * ex + std::fabs(axis.Dot(r.row1)) * ey) + std::fabs(axis.Dot(r.row2)) * ez;
    *outMin = p - extent;
    *outMax = p + extent;
}

bool eMeshShape::CollideCompound(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                          const cTransform& otherTransform, eContactSet* result) const {
    const int32_t first = result->count;
    return FlipIfProduced(first,
                          CollideCompoundMeshLeaf(static_cast<const eCompoundShape*>(other), otherPart, this, part,
                                                  otherTransform, transform, result),
                          result);
}
