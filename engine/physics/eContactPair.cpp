/*
 * Turns touching shapes into solver rows. Update drives a pair through one substep: it marks the
 * remembered contact points stale, collides the shapes (cluster by cluster for a part-group mesh)
 * and hands the results to ContactsToRows. That groups contacts by direction, matches them to
 * remembered points, adds rows and reports to the controllers. Points come from one shared free
 * list, and a pair must hand back what it no longer uses. The acceptance tests decide from flags,
 * masks and sensor surfaces which keys may form a pair at all.
 */
#include "engine/physics/eContactPair.h"

#include "engine/physics/eCollisionBody.h"
#include "engine/physics/eContactSolver.h"
#include "engine/physics/eDirectionGroup.h"
#include "engine/physics/eMeshShape.h"
#include "engine/physics/ePhysicsWorld.h"
#include "engine/physics/eShape.h"
#include "engine/physics/eSimulatedController.h"
#include "engine/world/eSurface.h"
#include "engine/world/eSurfaceProperties.h"
#include "engine/world/eSurfacePropertyTable.h"

#include <cmath>
#include <cstring>

namespace {

eContactPointPool gContactPoints;

// The clusters of one ContactsToRows call sit in a fixed array of this size, and the slot after
// the last used one must exist while a new cluster is sought.
constexpr int32_t kClusterCapacity = 9;
// Members are stored as uint8_t indices into the contact set, so eContactSet::kCapacity must not
// exceed 256.
constexpr int32_t kClusterContacts = 32;

const eSurface* SurfaceOf(const cObjectHandle& handle) { return eSurface::Cast(handle.Get()); }
bool IsSensor(const eSurface* surface) { return (surface->flags & eSurface::kSensor) != 0; }

// A body carrying either of these bits has its collision mask tested against the other side's
// surface; with neither bit that test is skipped.
uint16_t PairTestFlags() { return eCollisionBody::kContacts | eCollisionBody::kPairTest; }

struct Cluster {
    cVector3 normal;  // the sum until averaged
    cVector3 pointA;
    cVector3 pointB;
    float depth;
    int32_t count;
    uint8_t contacts[kClusterContacts];
};

// Views the cluster as a direction group. This runs while contacts are still being added, so the
// direction passed is the running sum of normals, not a unit vector.
bool ClusterAccepts(const Cluster& cluster, const cVector3& normal) {
    eDirectionGroup group;
    group.direction = cluster.normal;
    group.memberCount = cluster.count;
    return AcceptsDirection(group, normal);
}

// Sums the values and leaves the averaging to ContactsToRows. A contact beyond the 32nd is dropped
// entirely: rows and points are made from the member list, so it gets neither.
void AddToCluster(Cluster& cluster, const eContact& contact, int32_t index) {
    if (cluster.count == kClusterContacts) return;
    cluster.normal.Add(contact.normal);
    cluster.pointA.Add(contact.pointA);
    cluster.pointB.Add(contact.pointB);
    cluster.depth += contact.depth;
    cluster.contacts[cluster.count++] = uint8_t(index);
}

// The velocity of a world point moving with the body; 0 without one.
void WorldPointVelocity(const eCollisionBody* body, const cVector3& point, cVector3* out) {
    if (body == nullptr) {
        *out = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    // The angular velocity is rotated by the body's rotation before use, then spin x offset is
    // added to the linear velocity. Example: spin (0,0,2) and offset (3,0,0) turn the point at
    // (0,6,0); with linear velocity (1,0,0) the result is (1,6,0).
    cVector3 spin, offset, turn;
    spin.SetRotated(body->angularVelocity, body->transform.rotation);
    offset.SetSubtract(point, body->transform.translation);
    turn.SetCross(spin, offset);
    out->SetAdd(body->linearVelocity, turn);
}

// Both bits are needed, hence the comparison with the whole mask instead of a test for non-zero.
bool TakesReports(const eCollisionBody* body) {
    const uint16_t wanted = eCollisionBody::kContacts | eCollisionBody::kReportsContacts;
    return body != nullptr && (body->flags & wanted) == wanted;
}

// Null for a static side, a body without a model or an unset hook, so a report can reach its
// receiver without an object.
cBase* OwningObject(const eCollisionBody* body) {
    const ePhysicsModelCalls& calls = GetPhysicsModelCalls();
    if (body == nullptr || body->model == nullptr || calls.getOwningObject == nullptr) return nullptr;
    return calls.getOwningObject(body->model);
}

}  // namespace

// ---- Contact points

eContactPointPool& GetContactPointPool() { return gContactPoints; }

// The pool keeps a pointer to the caller's array and does not own it. With 3 records the list
// afterwards reads 2, 1, 0, so the first Take returns record 2.
void eContactPointPool::Init(eContactPoint* array, int32_t count) {
    points = array;
    capacity = count;
    freeHead = nullptr;
    freeCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        array[i] = eContactPoint{};
        Give(&array[i]);
    }
}

eContactPoint* eContactPointPool::Take() {
    eContactPoint* point = freeHead;
    if (point == nullptr) return nullptr;
    // The link is read before the record is reset, because the reset clears next.
    freeHead = point->next;
    --freeCount;
    *point = eContactPoint{};
    return point;
}

// Fields other than the link stay as they were; Take wipes them. The point must already be off its
// pair's chain and must be given only once, or the free list would loop.
void eContactPointPool::Give(eContactPoint* point) {
    point->next = freeHead;
    freeHead = point;
    ++freeCount;
}

// ---- Records

void eContactPair::EntryInit(eContactPair& pair) {
    pair.staticGeom = nullptr;
    pair.staticShape = nullptr;
    pair.staticSurface = cObjectHandle{};
    pair.listNext = pair.listPrev = nullptr;
    pair.ringNextA = pair.ringPrevA = nullptr;
    pair.ringNextB = pair.ringPrevB = nullptr;
    pair.serialA = pair.serialB = pair.geomSerial = 0;
    pair.partA = 0;
    pair.partB = pair.itemPart = 0;
    pair.flags = pair.pointCount = pair.stamp = 0;
    // Forgets the chain without returning it to the pool, so a record that has points needs
    // FreeContactPoints before it is set up again.
    pair.points = nullptr;
    pair.accumulated[0] = pair.accumulated[1] = pair.accumulated[2] = pair.accumulated[3] = 0.0f;
}

int eContactPairOrder::operator()(const eContactPair& a, const eContactPair& b) const {
    // Compared word by word, the first difference deciding. In the last word the item part
    // outranks the primitive index: partB 3 with itemPart 1 reads 65539 and sorts after partB 500
    // with itemPart 0, which reads 500.
    const uint32_t left[5] = {a.serialA, a.serialB, a.geomSerial, a.partA, a.StaticKeyWord()};
    const uint32_t right[5] = {b.serialA, b.serialB, b.geomSerial, b.partA, b.StaticKeyWord()};
    for (int i = 0; i < 5; ++i) {
        if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
    }
    return 0;
}

bool eContactPair::BelongsAsleep() const { return bodyA->IsAsleep() && (bodyB == nullptr || bodyB->IsAsleep()); }

cObjectHandle eContactPair::SurfaceA() const { return bodyA->surface; }
// For a part group the answer depends on the member cluster, so that must be set before anything
// asks for B's surface. CollidePartGroup does this ahead of each ContactsToRows call.
cObjectHandle eContactPair::SurfaceB() const {
    if (bodyB == nullptr) return staticSurface;
    return (bodyB->flags & eCollisionBody::kPartGroup) != 0 ? ClusterSurface(bodyB, cluster) : bodyB->surface;
}

cObjectHandle eContactPair::ClusterSurface(const eCollisionBody* body, int32_t index) {
    const eMeshShape* mesh = eMeshShape::Cast(body->shape);
    const eTriangleCluster* c = mesh != nullptr ? mesh->GetCluster(uint32_t(index)) : nullptr;
    const ePhysicsModelCalls& calls = GetPhysicsModelCalls();
    // A missing cluster, hook or model yields an empty handle instead of a failure.
    if (c == nullptr || calls.getModelSurface == nullptr || body->model == nullptr) return cObjectHandle{};
    return calls.getModelSurface(body->model, c->surface);
}

// ---- Acceptance

bool eContactPair::Accept(const eCollisionBody* a, const eCollisionBody* b, bool* outSensor) {
    // Judges B by its body surface. For part groups CollidePartGroup asks again with the surface
    // of each cluster.
    return Accept(a, b, b->surface, outSensor);
}

bool eContactPair::Accept(const eCollisionBody* a, const eCollisionBody* b, const cObjectHandle& surfaceOfB,
                          bool* outSensor) {
    *outSensor = false;
    // Two bodies that are both not dynamic are refused at once, before any surface is looked up.
    if (!a->IsDynamic() && !b->IsDynamic()) return false;
    const eSurface* surfaceA = SurfaceOf(a->surface);
    const eSurface* surfaceB = SurfaceOf(surfaceOfB);
    if (surfaceA == nullptr || surfaceB == nullptr) return false;
    // One shared bit between the surface's mask and the body's mask is enough to pass. Example:
    // masks 0x6 and 0x1 share none and refuse the pair, while 0x6 and 0x2 pass.
    if ((a->flags & PairTestFlags()) != 0 && (surfaceB->collisionMask & a->collisionMask) == 0) return false;
    if ((b->flags & PairTestFlags()) != 0) {
        if ((surfaceA->collisionMask & b->collisionMask) == 0) return false;
        if ((b->flags & eCollisionBody::kTouchesSensors) == 0 && IsSensor(surfaceA)) return false;
    }
    if ((a->flags & eCollisionBody::kTouchesSensors) == 0 && IsSensor(surfaceB)) return false;
    *outSensor = ((a->flags & eCollisionBody::kTouchesSensors) != 0 && IsSensor(surfaceB)) ||
                 ((b->flags & eCollisionBody::kTouchesSensors) != 0 && IsSensor(surfaceA));
    // Parts of the same model touch only if each allows the other. The sensor result is already
    // written here and can be true on a refusal, so it means something only when the function
    // returns true.
    if (a->model != nullptr && a->model == b->model) {
        return a->MayTouchSibling(b->partIndex) && b->MayTouchSibling(a->partIndex);
    }
    return true;
}

// The one-sided form: geometry has no flags or mask of its own, so only the body's settings are
// tested against the item's surface, and the body itself must be dynamic.
bool eContactPair::AcceptStatic(const eCollisionBody* a, const cObjectHandle& itemSurface, bool* outSensor) {
    *outSensor = false;
    if (!a->IsDynamic()) return false;
    const eSurface* surfaceA = SurfaceOf(a->surface);
    const eSurface* item = SurfaceOf(itemSurface);
    if (surfaceA == nullptr || item == nullptr) return false;
    if ((a->flags & PairTestFlags()) != 0 && (item->collisionMask & a->collisionMask) == 0) return false;
    const bool touchesSensors = (a->flags & eCollisionBody::kTouchesSensors) != 0;
    if (!touchesSensors && IsSensor(item)) return false;
    *outSensor = touchesSensors && IsSensor(item);
    return true;
}

// ---- Narrow phase

bool eContactPair::CanSkip() const {
    // A true result means there is nothing to collide, either because the pair is at rest or
    // because the stored axis still separates the shapes.
    if (BelongsAsleep()) return true;
    if ((flags & kAxisStored) == 0 || bodyB == nullptr || bodyA->shape == nullptr || bodyB->shape == nullptr) {
        return false;
    }
    // The axis may date from an earlier update, but both shapes are projected with their present
    // transforms, so a gap found now proves separation now. If the axis no longer separates, the
    // only cost is a full collision test.
    float minA = 0.0f, maxA = 0.0f, minB = 0.0f, maxB = 0.0f;
    bodyA->shape->ProjectOntoAxis(separatingAxis, bodyA->transform, &minA, &maxA);
    bodyB->shape->ProjectOntoAxis(separatingAxis, bodyB->transform, &minB, &maxB);
    return minB > maxA || maxB < minA;
}

// A part-group B's mesh, cluster by cluster: from 10 clusters on through its
// triangle tree, a subtree inside A's box taken without further box tests;
// below that every cluster whose box meets A's.
bool eContactPair::CollidePartGroup(eContactRowBuffer* rows) {
    const eMeshShape* mesh = eMeshShape::Cast(bodyB->shape);
    if (mesh == nullptr || bodyA->shape == nullptr) return false;
    // A's box is taken in the mesh's own space, by carrying A's transform through the inverse of
    // B's, so the stored cluster and node boxes can be tested without transforming each one.
    cTransform inverse, rel;
    TransformSetRigidInverse(inverse, bodyB->transform);
    rel.SetProduct(bodyA->transform, inverse);
    cBox bounds;
    bodyA->shape->GetBoundingBox(&bounds, rel);
    bool contact = false;
    // Collides one cluster and emits its rows. Acceptance is repeated here because clusters of one
    // mesh can have different surfaces.
    auto collide = [&](int32_t c) {
        bool sensor = false;
        if (!Accept(bodyA, bodyB, ClusterSurface(bodyB, c), &sensor)) return;
        eContactSet result;
        result.Clear();
        if (!bodyA->shape->Collide(mesh, int32_t(partA), c, bodyA->transform, bodyB->transform, &result)) return;
        // Must precede ContactsToRows, which reads B's surface through this index.
        cluster = uint16_t(c);
        // The call stands left of the || on purpose: the other way round, the first cluster in
        // contact would short-circuit the rest and their rows would be lost.
        contact = ContactsToRows(result, rows) || contact;
    };
    if (mesh->clusters.GetCount() < kTreeWalkClusters) {
        for (int32_t c = 0; c < mesh->clusters.GetCount(); ++c) {
            if (mesh->boxes[mesh->clusters[c].box].TestBox(bounds) != 0) collide(c);
        }
        return contact;
    }
    if (mesh->nodes.GetCount() == 0) return false;
    struct Entry {
        int32_t node;
        bool inside;
    } stack[32];
    int32_t size = 0;
    // Depth-first walk from the root, node 0. The flag travels with each entry, so once a node
    // lies wholly inside A's box its whole subtree skips the box tests.
    stack[size++] = {0, false};
    while (size > 0) {
        const Entry entry = stack[--size];
        const eTriangleTreeNode& node = mesh->nodes[entry.node];
        bool inside = entry.inside;
        if (!inside) {
            const int32_t test = bounds.TestBox(mesh->boxes[node.box]);
            if (test == 0) continue;
            inside = test == 2;
        }
        if (!node.IsLeaf()) {
            // Children lie consecutively from Index(). The size check keeps the pushes within the
            // 32 stack entries.
            for (int32_t c = 0; c < node.ChildCount() && size < 32; ++c) stack[size++] = {node.Index() + c, inside};
            continue;
        }
        // A leaf names only its first cluster; the run continues until one is marked last. A leaf
        // starting at 4 whose cluster 6 is marked covers 4, 5 and 6.
        for (int32_t k = node.Index(); k < mesh->clusters.GetCount(); ++k) {
            const eTriangleCluster& c = mesh->clusters[k];
            if (inside || mesh->boxes[c.box].TestBox(bounds) != 0) collide(k);
            if (c.IsLast()) break;
        }
    }
    return contact;
}

bool eContactPair::Update(uint16_t stepStamp, eContactRowBuffer* rows) {
    // At most one update per stamp: a second call with the same stamp adds no rows and returns
    // false. False therefore does not by itself mean the shapes are apart; the resting case below
    // also returns it and keeps its points.
    if (stamp == stepStamp) return false;
    stamp = stepStamp;
    if (BelongsAsleep()) return false;
    if (!bodyA->IsDynamic() && (bodyB == nullptr || !bodyB->IsDynamic())) return false;
    // Marking comes before any collision. ContactsToRows turns matched points to kMatched, and
    // whatever is still stale at the end had no contact this time. For a part group the marks span
    // all its clusters, so this must happen once here and not per cluster.
    for (eContactPoint* point = points; point != nullptr; point = point->next) point->state = eContactPoint::kStale;
    // Uses the points of the last update, so a sleeping partner that was already touched wakes
    // before the shapes are collided.
    WakeTouching();
    bool contact = false;
    const eShape* other = bodyB != nullptr ? bodyB->shape : staticShape;
    if (bodyB != nullptr && (bodyB->flags & eCollisionBody::kPartGroup) != 0) {
        contact = CollidePartGroup(rows);
    } else if (bodyA->shape != nullptr && other != nullptr) {
        cTransform staticTransform;
        const cTransform* otherTransform = &staticTransform;
        if (bodyB != nullptr) {
            otherTransform = &bodyB->transform;
        } else {
            const ePhysicsModelCalls& calls = GetPhysicsModelCalls();
            // Identity stays in force when no hook supplies the geometry's placement.
            staticTransform.SetIdentity();
            if (calls.getGeomWorldMatrix != nullptr) calls.getGeomWorldMatrix(staticGeom, &staticTransform);
        }
        eContactSet result;
        result.Clear();
        if (bodyA->shape->Collide(other, int32_t(partA), int32_t(partB), bodyA->transform, *otherTransform,
                                  &result)) {
            contact = ContactsToRows(result, rows);
        } else if (result.separated != 0) {
            // Kept for CanSkip, which can then rule the pair out by two projections instead of a
            // collision.
            separatingAxis = result.separatingAxis;
            flags |= kAxisStored;
        }
    }
    if (contact) {
        // Now the count includes points made in this update, so a body touched for the first time
        // wakes too. The stale ones go only afterwards, having had their chance to be matched or
        // reused.
        WakeTouching();
        FreeStaleContactPoints();
        flags &= uint16_t(~kAxisStored);
        return true;
    }
    // Also reached by sensor pairs, for which ContactsToRows returns false after sending its
    // reports.
    FreeContactPoints();
    accumulated[0] = accumulated[1] = accumulated[2] = accumulated[3] = 0.0f;
    return false;
}

// May run several times in one update, once per colliding cluster of a part group. It alters the
// set it is given by swapping contact points. Without a record for the two surfaces it makes
// neither rows nor reports.
bool eContactPair::ContactsToRows(eContactSet& result, eContactRowBuffer* rows) {
    if (result.count <= 0) return false;
    const eSurfacePairRecord* surface = eSurfaceProperties::GetPairRecord(SurfaceA(), SurfaceB());
    if (surface == nullptr) return false;

    Cluster clusters[kClusterCapacity];
    // The clusters are running sums, so every field has to start at 0.
    std::memset(static_cast<void*>(clusters), 0, sizeof(clusters));
    int32_t clusterCount = 1;
    int32_t current = 0;
    const int32_t contactCount = result.count < eContactSet::kCapacity ? result.count : eContactSet::kCapacity;
    for (int32_t k = 0; k < contactCount; ++k) {
        eContact& contact = result.contacts[k];
        // A pair served the other way round carries the second shape's point
        // first; on A the point lies deeper along the normal than on B.
        cVector3 gap;
        // Only the points are swapped; the normal stays. Example: normal (0,1,0) with A's point at
        // height 0.9 and B's at 1.0 gives -0.1, so A takes 1.0.
        gap.SetSubtract(contact.pointA, contact.pointB);
        if (gap.Dot(contact.normal) < 0.0f) {
            const cVector3 point = contact.pointA;
            contact.pointA = contact.pointB;
            contact.pointB = point;
        }
        // The cluster of the previous contact is tried first, and the others are searched only
        // when it refuses.
        if (!ClusterAccepts(clusters[current], contact.normal)) {
            // The search below looks at the slot after the last used one, which does not exist
            // when all 9 are taken, so the contact is dropped.
            if (clusterCount == kClusterCapacity) continue;
            int32_t chosen = 1;
            if (clusterCount > 1) {
                // Runs one past the clusters in use, onto a zeroed slot, and relies on
                // AcceptsDirection taking a group without members. With 3 in use and current 2 it
                // tries 0, 1 and then the empty 3, which becomes the fourth.
                for (chosen = 0; chosen <= clusterCount; ++chosen) {
                    if (chosen != current && ClusterAccepts(clusters[chosen], contact.normal)) break;
                }
            }
            if (chosen == clusterCount) ++clusterCount;
            current = chosen;
        }
        AddToCluster(clusters[current], contact, k);
    }
    for (int32_t c = 0; c < clusterCount; ++c) {
        Cluster& cluster = clusters[c];
        // A single contact is its own mean and keeps its normal as delivered. For two contacts of
        // depth 0.02 and 0.04 the share is 0.5 and the depth becomes 0.03.
        if (cluster.count > 1) {
            const float share = 1.0f / float(cluster.count);
            cluster.normal.Normalise();
            cluster.pointA.Scale(share);
            cluster.pointB.Scale(share);
            cluster.depth *= share;
        }
    }

    // A sensor pair makes no rows and keeps no points, but still reaches the reports below.
    if ((flags & kSensor) == 0) {
        // The first normal row of each cluster, which its friction and rolling rows refer to. An
        // entry stays null if no row came back, and that cluster then gets neither.
        const eContactRow* firstRows[kClusterCapacity] = {};
        eContactPointPool& pool = GetContactPointPool();
        for (int32_t c = 0; c < clusterCount; ++c) {
            const Cluster& cluster = clusters[c];
            for (int32_t m = 0; m < cluster.count; ++m) {
                const eContact& contact = result.contacts[cluster.contacts[m]];
                // Finds the remembered point with the same identity bytes. Points already matched
                // in this update are passed over, so two contacts with equal ids never share one
                // impulse.
                eContactPoint* point = points;
                while (point != nullptr && ((point->state & eContactPoint::kMatched) != 0 ||
                                            std::memcmp(&point->identity, &contact.id, sizeof(contact.id)) != 0)) {
                    point = point->next;
                }
                if (point == nullptr) {
                    // A new point needs both room under the pair's limit of 127 and a free record
                    // in the pool. It comes zeroed, so its impulse starts at 0.
                    point = pointCount < kMaxPoints ? pool.Take() : nullptr;
                    if (point != nullptr) {
                        point->next = points;
                        points = point;
                        ++pointCount;
                    } else {
                        // No record to spare: a point of the last update that
                        // nothing matched serves, rather than being freed as stale.
                        point = points;
                        while (point != nullptr && (point->state & eContactPoint::kStale) == 0) point = point->next;
                        // The contact still gets its normal row below, only without a stored
                        // impulse to go with it.
                        if (point == nullptr) ++GetPhysicsCounters().missingPoints;
                    }
                    if (point != nullptr) point->identity = contact.id;
                }
                // Replaces the stale bit instead of adding to it, which keeps
                // FreeStaleContactPoints from freeing a point whose impulse address was just given
                // to a row.
                if (point != nullptr) point->state = eContactPoint::kMatched;
                cVector3 n;
                // After the swap above, the contact normal runs from A into B; rows take the
                // opposite direction.
                n.SetNegated(contact.normal);
                const eContactRow* row = rows->AddNormalRow(bodyA, bodyB, *surface, n, contact.pointA, contact.pointB,
                                                            point != nullptr ? &point->normalImpulse : nullptr);
                if (m == 0) firstRows[c] = row;
            }
        }
        for (int32_t c = 0; c < clusterCount; ++c) {
            const Cluster& cluster = clusters[c];
            cVector3 n;
            n.SetNegated(cluster.normal);
            // One row per cluster, at the mean points and depth, against one normal row per
            // contact: a flat patch of 4 contacts makes 4 normal rows and 1 penetration row.
            rows->AddPenetrationRow(bodyA, bodyB, n, cluster.pointA, cluster.pointB, cluster.depth);
        }
        // A pair of surfaces with zero friction gets no rolling row either.
        if (surface->friction > 0.0f) {
            const eShape* shapeB = bodyB != nullptr ? bodyB->shape : staticShape;
            float radiusA = 0.0f, radiusB = 0.0f;
            const bool roundA = bodyA->shape->GetRadius(&radiusA);
            const bool roundB = shapeB != nullptr && shapeB->GetRadius(&radiusB);
            if (!roundA) radiusA = 0.0f;
            if (!roundB) radiusB = 0.0f;
            for (int32_t c = 0; c < clusterCount; ++c) {
                const Cluster& cluster = clusters[c];
                if (firstRows[c] == nullptr) continue;
                // The mean distance of the contacts from the cluster's centre on A. Two contacts 2
                // apart give 1; a single contact gives 0.
                float patch = 0.0f;
                for (int32_t m = 0; m < cluster.count; ++m) {
                    patch += result.contacts[cluster.contacts[m]].pointA.Distance(cluster.pointA);
                }
                patch /= float(cluster.count);
                const uint16_t owners = uint16_t(cluster.count);
                if (roundA || roundB) {
                    cVector3 axis{0.0f, 0.0f, 0.0f, 0.0f};
                    bool hasAxis = true;
                    // With one contact the shapes roll about their relative spin; with two, about
                    // the line through them. Three or more form a face and get no rolling row.
                    if (cluster.count == 1) {
                        cVector3 spinA, spinB{0.0f, 0.0f, 0.0f, 0.0f};
                        spinA.SetRotated(bodyA->angularVelocity, bodyA->transform.rotation);
                        if (bodyB != nullptr) spinB.SetRotated(bodyB->angularVelocity, bodyB->transform.rotation);
                        axis.SetSubtract(spinA, spinB);
                    } else if (cluster.count == 2) {
                        axis.SetSubtract(result.contacts[cluster.contacts[0]].pointA,
                                         result.contacts[cluster.contacts[1]].pointA);
                    } else {
                        hasAxis = false;
                    }
                    // No spin between the bodies, or two coinciding points, leaves no axis to work
                    // about, and the row is omitted.
                    if (hasAxis && axis.Normalise() != 0.0f) {
                        const float length = std::fmax(surface->rollingRadius, radiusA + radiusB);
                        rows->AddRollingRow(bodyA, bodyB, *surface, axis, cluster.pointA, cluster.pointB, nullptr,
                                            length, firstRows[c], owners);
                    }
                }
                cVector3 n;
                n.SetNegated(cluster.normal);
                rows->AddFrictionRows(bodyA, bodyB, *surface, n, cluster.pointA, cluster.pointB, nullptr, patch,
                                      firstRows[c], owners);
            }
        }
    }

    // Reports of the clusters to the controllers that take them.
    const bool reportsA = TakesReports(bodyA);
    const bool reportsB = TakesReports(bodyB);
    if (reportsA || reportsB) {
        for (int32_t c = 0; c < clusterCount; ++c) {
            const Cluster& cluster = clusters[c];
            // Each cluster is reported once, at the midpoint between its points on A and B.
            cVector3 point;
            point.SetAdd(cluster.pointA, cluster.pointB);
            point.Scale(0.5f);
            cVector3 velocityA, velocityB, relative;
            WorldPointVelocity(bodyA, point, &velocityA);
            WorldPointVelocity(bodyB, point, &velocityB);
            relative.SetSubtract(velocityA, velocityB);
            const float speed = relative.Length();
            // The share of the relative speed that runs along the normal: 1 is head-on, 0 is pure
            // sliding. Relative velocity (3,4,0) on normal (0,1,0) gives speed 5 and ratio 0.8.
            // Almost no motion counts as 1, which also avoids dividing by zero.
            const float ratio = speed >= 0.00001f ? std::fabs(relative.Dot(cluster.normal)) / speed : 1.0f;
            if (reportsA) {
                if (eSimulatedController* owner = eSimulatedController::Cast(bodyA->owner)) {
                    owner->AddContactReport(point, cluster.normal, OwningObject(bodyB), SurfaceB(),
                                            bodyB != nullptr ? int32_t(bodyB->partIndex) : -1, speed, ratio);
                }
            }
            if (reportsB) {
                if (eSimulatedController* owner = eSimulatedController::Cast(bodyB->owner)) {
                    // B sees the same contact from the other side, so its normal is reversed.
                    // Speed and ratio are the same for both.
                    cVector3 normal;
                    normal.SetNegated(cluster.normal);
                    owner->AddContactReport(point, normal, OwningObject(bodyA), SurfaceA(), int32_t(bodyA->partIndex),
                                            speed, ratio);
                }
            }
        }
    }
    return (flags & kSensor) == 0;
}

// Makes the rows of a contact at a given point and direction without colliding the shapes. The
// penetration depth is 0, so the row carries no overlap to correct.
bool eContactPair::ApplyPushEvent(const cVector3& point, const cVector3& direction, eContactRowBuffer* rows) {
    if (BelongsAsleep()) return false;
    WakeTouching();
    const eSurfacePairRecord* surface = eSurfaceProperties::GetPairRecord(SurfaceA(), SurfaceB());
    if (surface == nullptr) return false;
    eContactPoint* contactPoint = GetContactPointPool().Take();
    // The new point's state is neither stale nor matched. It makes the pair count as touching
    // until a later Update marks it stale and finds no contact with the same identity.
    if (contactPoint != nullptr) {
        contactPoint->identity.partBytes[0] = 255;
        contactPoint->identity.partBytes[1] = 255;
    }
    cVector3 n;
    n.SetNegated(direction);
    const eContactRow* normal = rows->AddNormalRow(bodyA, bodyB, *surface, n, point, point, nullptr);
    rows->AddPenetrationRow(bodyA, bodyB, n, point, point, 0.0f);
    if (normal != nullptr) rows->AddFrictionRows(bodyA, bodyB, *surface, n, point, point, nullptr, 1.0f, normal, 1);
    if (contactPoint != nullptr) {
        if (pointCount < kMaxPoints) {
            contactPoint->next = points;
            points = contactPoint;
            ++pointCount;
        } else {
            // A point that cannot be linked must go back at once, or the pool would lose it.
            GetContactPointPool().Give(contactPoint);
        }
    }
    return true;
}

void eContactPair::FreeContactPoints() {
    eContactPointPool& pool = GetContactPointPool();
    // The chain head moves on before Give, which overwrites the point's link.
    while (eContactPoint* point = points) {
        points = point->next;
        pool.Give(point);
    }
    pointCount = 0;
}

void eContactPair::FreeStaleContactPoints() {
    eContactPointPool& pool = GetContactPointPool();
    // Walks by the address of the link that leads to each point, so removing the head needs no
    // special case. The link advances only past points that stay, since after a removal it already
    // leads to the next one.
    eContactPoint** link = &points;
    while (eContactPoint* point = *link) {
        if ((point->state & eContactPoint::kStale) != 0) {
            *link = point->next;
            pool.Give(point);
            --pointCount;
        } else {
            link = &point->next;
        }
    }
}

void eContactPair::ResetContacts() {
    FreeContactPoints();
    accumulated[0] = accumulated[1] = accumulated[2] = accumulated[3] = 0.0f;
    flags &= uint16_t(~kAxisStored);
}

// Having points is the test for touching: a pair without them, such as a sensor pair, wakes
// nobody. Waking goes through the controller, so a body without one is left as it is.
void eContactPair::WakeTouching() {
    if (pointCount == 0) return;
    for (eCollisionBody* body : {bodyA, bodyB}) {
        if (body == nullptr || !body->IsAsleep()) continue;
        if (eSimulatedController* owner = eSimulatedController::Cast(body->owner)) owner->WakePart(body->controllerPart);
    }
}
