/*
 * Answers ray casts, sphere casts, sphere culls and box culls against a scene with one shared set
 * of walk templates. Init fills the query record, then Run hands it to RunWalk, which descends
 * from rooms to geometries to mesh clusters, heightmap patches or body parts. Small overloads such
 * as SetFrame, BoxTest and Take supply what differs between the kinds, chosen by the query's
 * static type. Shapes are tested in their own space, so SetFrame must run before any BoxTest or
 * Take on them. The record carries the shrinking ray, the hit and the stop flags, while stamps on
 * rooms and geometry prevent repeat visits.
 */
#include "engine/physics/eRoomQuery.h"

#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eDynamicModel.h"
#include "engine/geometry/eGeomShapeQuery.h"
#include "engine/geometry/eHeightmap.h"
#include "engine/geometry/eHeightmapTemplate.h"
#include "engine/geometry/eStaticMesh.h"
#include "engine/geometry/eStaticModel.h"
#include "engine/physics/eHeightmapShape.h"
#include "engine/physics/eMeshShape.h"
#include "engine/video/eScene.h"
#include "engine/world/ePortal.h"
#include "engine/world/eRoom.h"
#include "engine/world/eRoomSet.h"
#include "engine/world/eSurface.h"

#include <cmath>

void eRoomQuery::AddExclusion(const cBase* object, int32_t part, uint8_t descendants) {
    if (exclusionCount >= kMaxExclusions) return;
    exclusions[exclusionCount++] = {object, part, descendants};
}

void eRoomQuery::TakeExclusions(const eQueryHead& head) {
    for (int32_t i = 0; i < head.exclusionCount && i < eQueryHead::kMaxExclusions; ++i) {
        // Part -1 matches no body index, so the entry covers the whole object.
        AddExclusion(head.exclusions[i], -1, 1);
    }
}

namespace {

constexpr int32_t kMeshStack = 32;
constexpr int32_t kPatchStack = 64;

// The surface check every walk shares: the geometry's surface for the key
// must resolve, share a bit with the mask and, when sensors are skipped, not
// be a sensor. The handle is given back for the hit record.
bool PassesSurface(const eRoomQuery& q, eGeom* geom, uint32_t key, uint32_t* outHandle) {
    uint32_t handle = 0;
    geom->GetSurface(&handle, key);
    const eSurface* surface = eSurface::Cast(cObjectHandle{handle}.Get());
    if (surface == nullptr || (surface->collisionMask & q.mask) == 0) return false;
    if ((q.flags & roomqueryflags::SkipSensors) != 0 && (surface->flags & eSurface::kSensor) != 0) return false;
    *outHandle = handle;
    return true;
}

// ---- What each kind does: its frame, box test, take and the tests of
// geometry spheres, portals and room boxes.

void SetFrame(eRayCastQuery& q, const cTransform& t) {
    q.frame = t;
    // The local ray is rebuilt from the world ray for each shape, so a length shortened by an
    // earlier hit carries over. RecordHit copies local distances straight back to the world ray,
    // which relies on lengths meaning the same in both spaces.
    q.local.SetInverseTransformed(q.ray, t);
    q.local.direction.Normalise();
}
void SetFrame(eSphereCullQuery& q, const cTransform& t) {
    cVector3 c;
    c.SetInverseTransformed(q.sphere.Centre(), t);
    // Only the centre is moved into the shape's space; the radius is taken over unchanged.
    q.local = q.sphere;
    q.local.SetCentre(c);
}
void SetFrame(eBoxCullQuery& q, const cTransform& t) { q.local.SetInverseTransformed(q.box, t); }

// The result doubles as the walk state: 0 drops a subtree, 1 keeps testing below it, 2 takes
// everything below it untested. Casts yield only 0 or 1, so they test every box they come to.
int32_t BoxTest(const eRayCastQuery& q, const cBox& box) { return q.local.TestBox(box) ? 1 : 0; }
int32_t BoxTest(const eSphereCastQuery& q, const cBox& box) {
    // Growing the box by the radius lets the centre's ray stand for the whole sphere: with radius
    // 0.5, a side from 0 to 1 becomes -0.5 to 1.5. This accepts a little too much at the corners,
    // which the exact sweep in Take sorts out.
    cBox grown = box;
    const cVector3 r{q.radius, q.radius, q.radius, 0.0f};
    grown.min.Subtract(r);
    grown.max.Add(r);
    return q.local.TestBox(grown) ? 1 : 0;
}
int32_t BoxTest(const eSphereCullQuery& q, const cBox& box) { return SphereIntersectsBox(q.local, box); }
int32_t BoxTest(const eBoxCullQuery& q, const cBox& box) { return q.local.TestBox(box); }

// A cast's hit: both lengths shrink to it, an equal distance replaces.
void RecordHit(eRayCastQuery& q, eGeom* geom, const eShapePrimitiveRef& ref, const eGeomHit& hit, uint32_t surface) {
    // The local length bounds the remaining tests on this shape; the world length bounds later
    // shapes, rooms and portals. Shrinking only one would let a farther hit replace this one.
    q.ray.length = hit.distance;
    q.local.length = hit.distance;
    q.hitFlag = 1;
    eQueryHit& record = *q.hit;
    record.distance = hit.distance;
    // The hit arrives in the shape's space, so q.frame must still be the transform set for this
    // shape. The point takes the full transform, the normal only the rotation.
    q.frame.TransformPoint(hit.point, record.point);
    record.normal.SetRotated(hit.normal, q.frame);
    record.primitiveIndex = ref.primitiveIndex;
    record.bodyPartIndex = ref.partIndex;
    record.geom = geom;
    record.surfaceHandle = surface;
    // Stopped needs both bits, so without FirstHit the walk goes on looking for a nearer hit.
    if ((q.flags & roomqueryflags::FirstHit) != 0) q.flags |= roomqueryflags::HitFound;
}

void Take(eRayCastQuery& q, eGeom* geom, eShapePrimitiveRef& ref, uint32_t surface, int32_t) {
    eGeomHit hit;
    if (geom->IntersectRay(&ref, &q.local, &hit)) RecordHit(q, geom, ref, hit, surface);
}
void Take(eSphereCastQuery& q, eGeom* geom, eShapePrimitiveRef& ref, uint32_t surface, int32_t) {
    eGeomSegment segment{q.local.origin, q.local.direction, q.local.length};
    eGeomHit hit;
    // The segment is a copy of the local ray, and the sweep's distance is compared with the
    // current length before it may replace the record.
    if (geom->SweepSphere(&ref, &segment, q.radius, &hit) && hit.distance <= q.local.length) {
        RecordHit(q, geom, ref, hit, surface);
    }
}
// Culls do no exact test here: a primitive is collected once its surface passes and any box test
// before it succeeds, so the collector holds candidates rather than confirmed contacts.
void Take(eRoomQuery& q, eGeom*, eShapePrimitiveRef& ref, uint32_t, int32_t kind) { q.collector->Add(ref, kind); }

bool TouchesSphere(const eRayCastQuery& q, const cSphere& s) { return q.ray.TestSphere(s); }
bool TouchesSphere(const eSphereCastQuery& q, const cSphere& s) {
    // A sphere of radius 0.5 swept past one of radius 2 touches it exactly when the centre's ray
    // touches a sphere of radius 2.5.
    return q.ray.TestSphere(cSphere{s.x, s.y, s.z, s.radius + q.radius});
}
bool TouchesSphere(const eSphereCullQuery& q, const cSphere& s) { return q.sphere.TestSphere(s) != 0; }
bool TouchesSphere(const eBoxCullQuery& q, const cSphere& s) { return q.box.TestSphere(s) != 0; }

bool ReachesPortal(const eRayCastQuery& q, const ePortal& p, bool reversed) {
    return p.IntersectsSegment(q.ray, 0.0f, reversed);
}
bool ReachesPortal(const eSphereCastQuery& q, const ePortal& p, bool reversed) {
    return p.IntersectsSegment(q.ray, q.radius, reversed);
}
bool ReachesPortal(const eSphereCullQuery& q, const ePortal& p, bool) { return p.SphereTouches(q.sphere); }
bool ReachesPortal(const eBoxCullQuery& q, const ePortal& p, bool) { return p.OverlapsBox(q.box); }

// World-space counterparts of BoxTest: room bounds and room tree boxes are compared with the
// query's world volume, never with the local copy, which belongs to the last shape visited.
bool EntersBox(const eRayCastQuery& q, const cBox& box) { return q.ray.TestBox(box); }
bool EntersBox(const eSphereCastQuery& q, const cBox& box) {
    cBox grown = box;
    const cVector3 r{q.radius, q.radius, q.radius, 0.0f};
    grown.min.Subtract(r);
    grown.max.Add(r);
    return q.ray.TestBox(grown);
}
bool EntersBox(const eSphereCullQuery& q, const cBox& box) { return SphereIntersectsBox(q.sphere, box) != 0; }
bool EntersBox(const eBoxCullQuery& q, const cBox& box) { return q.box.TestBox(box) != 0; }

// The point that picks the starting room and decides which portals face the query. Sphere casts
// use this overload through their base, so their reference is the start of the centre's path.
cVector3 Reference(const eRayCastQuery& q) { return q.ray.origin; }
cVector3 Reference(const eSphereCullQuery& q) { return q.sphere.Centre(); }
cVector3 Reference(const eBoxCullQuery& q) {
    cVector3 c;
    c.SetAdd(q.box.min, q.box.max);
    c.Scale(0.5f);
    return c;
}

// ---- The geometry walks, one algorithm each for every kind.

template <class Q>
void MeshWalk(Q& q, eGeom* geom, const eMeshShape* mesh, const cTransform& t, int32_t state, uint16_t bodyPart,
              int32_t kind) {
    SetFrame(q, t);
    // Filters by surface before the costlier primitive test. The cluster index is stored in 16
    // bits and comes back as the hit's primitiveIndex.
    auto take = [&](int32_t index) {
        const eTriangleCluster& cluster = mesh->clusters[index];
        uint32_t surface = 0;
        if (!PassesSurface(q, geom, cluster.surface, &surface)) return;
        eShapePrimitiveRef ref{geom, const_cast<eMeshShape*>(mesh), uint16_t(index), bodyPart, cluster.surface};
        Take(q, geom, ref, surface, kind);
    };
    if (state == 2) {
        for (int32_t i = 0; i < mesh->clusters.GetCount() && !q.Stopped(); ++i) take(i);
        return;
    }
    // The root is pushed as node 0 unconditionally, so an empty tree has to leave here.
    if (mesh->nodes.GetCount() == 0) return;
    struct Entry {
        int32_t node, state;
    } stack[kMeshStack];
    int32_t size = 0;
    stack[size++] = {0, state};
    while (size > 0) {
        Entry entry = stack[--size];
        const eTriangleTreeNode& node = mesh->nodes[entry.node];
        // The box is tested when popped, not when pushed, so a cast that has hit something since
        // then rejects it with the shortened ray. State 2 inherited from a parent skips the test.
        if (entry.state != 2) entry.state = BoxTest(q, mesh->boxes[node.box]);
        if (entry.state == 0) continue;
        if (!node.IsLeaf()) {
            for (int32_t c = 0; c < node.ChildCount() && size < kMeshStack; ++c) {
                // Children lie next to each other from Index() and inherit the parent's state; the
                // last one pushed is visited first.
                stack[size++] = {node.Index() + c, entry.state};
            }
            continue;
        }
        // For a leaf, Index() is the first of a run of clusters instead of a child node. The run
        // ends at the cluster marked last, with the array's end as a second bound.
        for (int32_t k = node.Index(); k < mesh->clusters.GetCount(); ++k) {
            const eTriangleCluster& cluster = mesh->clusters[k];
            if (entry.state == 2 || BoxTest(q, mesh->boxes[cluster.box]) != 0) take(k);
            if (q.Stopped()) return;
            if (cluster.IsLast()) break;
        }
    }
}

template <class Q>
void PatchWalk(Q& q, eHeightmap* geom, const eHeightmapTemplate& t, const eHeightmapShape* shape,
               const cTransform& transform, int32_t state) {
    const int32_t n = t.patchesPerSide;
    if (n <= 0) return;
    SetFrame(q, transform);
    struct Entry {
        cBox box;
        int32_t x, y, size, state;
    };
    Entry stack[kPatchStack];
    int32_t size = 0;
    // The map is centred on its own origin and a patch is four cells wide. With 16 patches per
    // side and cells of 0.5, h is 8 * 0.5 * 4 = 16, so the map spans -16 to 16 and each patch 2.
    const float h = float(n / 2) * t.cellSize * 4.0f;
    stack[size++] = {{{-h, -h, t.minHeight, 0.0f}, {h, h, t.maxHeight, 0.0f}}, 0, 0, n, state};
    while (size > 0) {
        Entry e = stack[--size];
        if (e.state != 2) e.state = BoxTest(q, e.box);
        if (e.state == 0) continue;
        if (e.size == 1) {
            // Patches are numbered row by row: with n = 16, x = 3 and y = 2 give 35. The number
            // serves as both primitive index and surface key.
            const int32_t p = n * e.y + e.x;
            if (BoxTest(q, e.box) == 0) continue;
            uint32_t surface = 0;
            if (!PassesSurface(q, geom, uint32_t(p), &surface)) continue;
            eShapePrimitiveRef ref{geom, const_cast<eHeightmapShape*>(shape), uint16_t(p), 0, uint32_t(p)};
            Take(q, geom, ref, surface, eContactCollector::kStatic);
            if (q.Stopped()) return;
            continue;
        }
        const int32_t half = e.size / 2;
        const float mx = 0.5f * (e.box.min.x + e.box.max.x), my = 0.5f * (e.box.min.y + e.box.max.y);
        const float z0 = e.box.min.z, z1 = e.box.max.z;
        // Only x and y are split; each quarter keeps the full height range, so patch boxes are not
        // tight in z. From a root of 16, the upper quarter in both axes starts at patch (8, 8).
        const Entry quarters[4] = {
            {{{mx, my, z0, 0}, {e.box.max.x, e.box.max.y, z1, 0}}, e.x + half, e.y + half, half, e.state},
            {{{mx, e.box.min.y, z0, 0}, {e.box.max.x, my, z1, 0}}, e.x + half, e.y, half, e.state},
            {{{e.box.min.x, my, z0, 0}, {mx, e.box.max.y, z1, 0}}, e.x, e.y + half, half, e.state},
            {{{e.box.min.x, e.box.min.y, z0, 0}, {mx, my, z1, 0}}, e.x, e.y, half, e.state},
        };
        for (const Entry& quarter : quarters) {
            // A split pops one entry and pushes four, a net gain of three. A map of 16 patches per
            // side splits four times and needs at most 1 + 4 * 3 = 13 entries.
            if (size < kPatchStack) stack[size++] = quarter;
        }
    }
}

template <class Q>
void VisitStaticModel(Q& q, eStaticModel* model, uint32_t stamp, int32_t state) {
    if ((q.flags & roomqueryflags::SkipStatic) != 0 || model->visitStamp == stamp) return;
    model->visitStamp = stamp;
    const eStaticModelTemplate* t = model->GetModelTemplate();
    const eStaticMesh* mesh = t != nullptr ? t->GetMesh() : nullptr;
    const eMeshShape* shape = mesh != nullptr ? eMeshShape::Cast(mesh->GetCollisionShape()) : nullptr;
    if (shape == nullptr) return;
    // A room's static geometry arrives here without passing TestGeom, so its transform may still
    // be out of date.
    if (model->IsDirty()) model->UpdateTransform();
    MeshWalk(q, model, shape, model->worldMatrix, state, 0, eContactCollector::kStatic);
}

template <class Q>
void VisitHeightmap(Q& q, eHeightmap* heightmap, uint32_t stamp, int32_t state) {
    if ((q.flags & roomqueryflags::SkipStatic) != 0 || heightmap->visitStamp == stamp) return;
    heightmap->visitStamp = stamp;
    const eHeightmapTemplate* t = heightmap->GetHeightmapTemplate();
    if (t == nullptr || t->shape == nullptr) return;
    if (heightmap->IsDirty()) heightmap->UpdateTransform();
    PatchWalk(q, heightmap, *t, t->shape, heightmap->worldMatrix, state);
}

template <class Q>
void VisitDynamicModel(Q& q, eDynamicModel* model, uint32_t stamp, int32_t state) {
    if ((q.flags & roomqueryflags::SkipDynamic) != 0 || model->visitStamp == stamp) return;
    model->visitStamp = stamp;
    int32_t excludedPart = -1;
    // A whole-object exclusion ends the visit; a part exclusion only sets excludedPart, and that
    // one body is skipped below.
    if (q.IsExcluded(model, &excludedPart)) return;
    for (int32_t i = 0; i < model->bodies.GetCount(); ++i) {
        eShape* shape = model->bodies[i].shape;
        if (shape == nullptr || i == excludedPart) continue;
        cTransform transform;
        model->GetBodyMatrix(i, &transform);
        // A mesh body has its own tree and surfaces per cluster, so MeshWalk handles it and sets
        // its own frame. Other shapes are tested part by part with no box test first.
        if (const eMeshShape* mesh = eMeshShape::Cast(shape)) {
            MeshWalk(q, model, mesh, transform, state, uint16_t(i), eContactCollector::kDynamic);
            if (q.Stopped()) return;
            continue;
        }
        SetFrame(q, transform);
        for (int32_t j = 0; j < shape->GetPartCount(); ++j) {
            const eShape* part = shape->GetPart(j);
            if (part == nullptr) continue;
            const uint32_t key = part->GetSurfaceIndex();
            uint32_t surface = 0;
            if (!PassesSurface(q, model, key, &surface)) continue;
            eShapePrimitiveRef ref{model, shape, uint16_t(j), uint16_t(i), key};
            Take(q, model, ref, surface, eContactCollector::kDynamic);
            if (q.Stopped()) return;
        }
    }
}

// The object-kind test by type; other kinds are skipped.
template <class Q>
void VisitGeom(Q& q, eGeom* geom, uint32_t stamp) {
    switch (geom->GetType()->id) {
        case TypeId::eStaticModel: VisitStaticModel(q, static_cast<eStaticModel*>(geom), stamp, 1); break;
        case TypeId::eHeightmap: VisitHeightmap(q, static_cast<eHeightmap*>(geom), stamp, 1); break;
        case TypeId::eDynamicModel: VisitDynamicModel(q, static_cast<eDynamicModel*>(geom), stamp, 1); break;
        default: break;
    }
}

// A collidable geometry whose bounding sphere the query touches, its
// transform brought up to date first. The sphere is about the world
// position: the placement centre lags a geometry that moved within its
// placement margin, and its bodies are where it is now.
template <class Q>
void TestGeom(Q& q, eGeom* geom, uint32_t stamp) {
    // The stamp is only read here; the visit functions write it. A geometry whose sphere was
    // missed stays unstamped and may be tested again from another room.
    if ((geom->flags & geomflags::Collidable) == 0 || geom->visitStamp == stamp) return;
    if (geom->IsDirty()) geom->UpdateTransform();
    const cVector3& at = geom->worldMatrix.translation;
    const cSphere sphere{at.x, at.y, at.z, geom->radius * geom->scale};
    if (TouchesSphere(q, sphere)) VisitGeom(q, geom, stamp);
}

template <class Q>
void VisitRoomObjects(Q& q, eRoom* room, uint32_t stamp) {
    if (room->visitStamp == stamp) return;
    // Separate from inWalk: the stamp keeps the objects from being visited twice in a walk, yet
    // the room can still be passed through again by another portal route.
    room->visitStamp = stamp;
    if (const eSceneLink* first = room->geomLinks) {
        const eSceneLink* link = first;
        do {
            // The list may be circular or end in null, so both stop the loop. The next link is
            // read before the geometry is tested.
            const eSceneLink* next = link->roomNext;
            TestGeom(q, static_cast<eGeom*>(link->item), stamp);
            if (q.Stopped()) return;
            link = next;
        } while (link != nullptr && link != first);
    }
    // The room's static geometry skips the Collidable flag and the bounding sphere test and goes
    // straight to its mesh tree.
    if (room->staticGeometry != nullptr && room->staticGeometry->GetType()->id == TypeId::eStaticModel) {
        VisitStaticModel(q, static_cast<eStaticModel*>(room->staticGeometry), stamp, 1);
    }
}

template <class Q>
void WalkPortals(Q& q, eRoom* room, const eRoom* fromRoom, uint32_t stamp) {
    // Marks rooms on the current recursion path, so portals that lead back cannot recurse forever.
    // Every exit after this must clear the mark, or later walks would skip the room.
    if (room->inWalk != 0) return;
    room->inWalk = 1;
    VisitRoomObjects(q, room, stamp);
    const cVector3 point = Reference(q);
    for (int32_t i = 0; i < room->portals.GetCount() && !q.Stopped(); ++i) {
        const ePortal* portal = room->GetPortal(i);
        if (portal == nullptr) continue;
        const bool reversed = room->IsOnBackSide(i);
        if (!portal->IsPointInFront(point, reversed) || !ReachesPortal(q, *portal, reversed)) continue;
        // StepThrough gets fromRoom as it stood before this portal; the updated value then goes to
        // the next room and to the remaining portals of this loop.
        eRoom* next = room->StepThrough(*portal, reversed, fromRoom);
        fromRoom = room->FromRoomLeaving(fromRoom);
        if (next != nullptr) WalkPortals(q, next, fromRoom, stamp);
    }
    room->inWalk = 0;
}

template <class Q>
void VisitRoomTrees(Q& q, const eRoomTree& tree, uint32_t stamp) {
    tree.VisitRooms([&](const cBox& box) { return EntersBox(q, box); },
                    [&](const cObjectHandle& handle) {
                        // The handle may no longer resolve to a room, so the cast is checked
                        // before the bounds are read. Returning Stopped lets a first hit end the
                        // tree visit.
                        eRoom* room = eRoom::Cast(handle.Get());
                        if (room != nullptr && EntersBox(q, room->bounds)) VisitRoomObjects(q, room, stamp);
                        return q.Stopped();
                    });
}

template <class Q>
void RunWalk(Q& q) {
    eScene* scene = q.scene;
    if (scene == nullptr) return;
    // Must come before any room or geometry is read, so that the walk sees transforms still
    // waiting to be applied.
    DrainPendingTransforms();
    ++scene->renderDepth;
    // A fresh stamp per walk makes all older marks stale without clearing them: if the counter is
    // 41, this walk marks with 41 and the next with 42.
    const uint32_t stamp = SceneVisitStamp++;
    if (eRoom* room = scene->FindRoomAtPoint(q.startRoom, Reference(q))) {
        WalkPortals(q, room, nullptr, stamp);
    } else if (eRoomSet* first = scene->roomSets) {
        eRoomSet* set = first;
        do {
            VisitRoomTrees(q, set->tree, stamp);
            set = set->next;
        } while (set != nullptr && set != first && !q.Stopped());
    }
    if (eSceneGeom* first = scene->freeGeometry) {
        eSceneGeom* geom = first;
        do {
            eSceneGeom* next = geom->sceneNext;
            // The body of a do loop runs once before its condition, so this check covers a query
            // that already stopped in the rooms.
            if (!q.Stopped()) TestGeom(q, static_cast<eGeom*>(geom), stamp);
            geom = next;
        } while (geom != nullptr && geom != first && !q.Stopped());
    }
    --scene->renderDepth;
}

template <class Q>
void InitHead(Q& q, eScene* in, eRoom* room, uint32_t queryMask, uint32_t queryFlags, const char* tag) {
    q.scene = in;
    q.exclusionCount = 0;
    q.startRoom = room;
    q.mask = queryMask;
    q.flags = queryFlags;
    q.tag = tag;
    q.hitFlag = 0;
}

}  // namespace

void eRayCastQuery::Init(eScene* in, eRoom* room, uint32_t queryMask, uint32_t queryFlags, const cVector3& start,
                         const cVector3& direction, float length, eQueryHit* record) {
    InitHead(*this, in, room, queryMask, queryFlags, "Cast Ray");
    ray = {start, direction, length};
    local = ray;
    frame.SetIdentity();
    hit = record;
}

// The hit record is written only on a hit, so check the result before reading it. The ray stays
// shortened afterwards; call Init again before another Run.
bool eRayCastQuery::Run() {
    RunWalk(*this);
    return hitFlag != 0;
}

void eSphereCastQuery::Init(eScene* in, eRoom* room, uint32_t queryMask, uint32_t queryFlags, const cVector3& start,
                            const cVector3& direction, float length, float sphereRadius, eQueryHit* record) {
    eRayCastQuery::Init(in, room, queryMask, queryFlags, start, direction, length, record);
    tag = "Cast Sphere";
    radius = sphereRadius;
}

// Repeated from the base on purpose: here *this is an eSphereCastQuery, which selects the
// overloads that use the radius. The inherited Run would walk as a plain ray.
bool eSphereCastQuery::Run() {
    RunWalk(*this);
    return hitFlag != 0;
}

void eSphereCullQuery::Init(eScene* in, eRoom* room, uint32_t queryMask, uint32_t queryFlags, const cSphere& volume,
                            eContactCollector* into) {
    InitHead(*this, in, room, queryMask, queryFlags, "Cull Sphere");
    sphere = local = volume;
    collector = into;
}

void eSphereCullQuery::Run() { RunWalk(*this); }

void eBoxCullQuery::Init(eScene* in, eRoom* room, uint32_t queryMask, uint32_t queryFlags, const cBox& volume,
                         eContactCollector* into) {
    InitHead(*this, in, room, queryMask, queryFlags, "Cull Box");
    box = local = volume;
    collector = into;
}

void eBoxCullQuery::Run() { RunWalk(*this); }
