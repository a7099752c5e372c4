/*
 * Tests a small set of spheres against the gathered items and, for swept handlers, moves the
 * spheres along their segment. A run walks the items in CollideAll, puts the spheres into each
 * object's frame in BeginObject, and lets the shape answer through the Report functions, which map
 * touches back to the world and file them in the contact block. The block decides per list what is
 * kept; Advance then reads the hits to move or turn the volume. The callback runs between these
 * two steps and holds the block, so it can change the hits that Advance will see. Load must come
 * before SetSegment, and exclusions must be added after Prepare, which clears them.
 */
#include "engine/physics/eCollisionHandler.h"

#include "cCore/cMath.h"
#include "cCore/cObjectHandle.h"
#include "engine/physics/eContactCollector.h"
#include "engine/physics/ePhysicsWorld.h"
#include "engine/physics/eRoundShapes.h"
#include "engine/world/eSurface.h"

#include <cassert>
#include <cmath>

namespace {

// Both limits are negative because a blocking normal points against the motion. The first drops
// grazing contacts by angle, the second drops those where the whole sweep would barely approach
// the surface.
constexpr float kFacing = -0.0001f;
constexpr float kApproach = -0.00001f;
constexpr float kSameNormal = 0.00001f;
constexpr float kSameVertex = 0.00001f;
constexpr float kMinRemaining = 0.00001f;

// The tolerance is absolute and taken per axis. Shared corners of neighbouring triangles have been
// through a transform by now, so exact equality would miss some of them.
bool SameVertex(const cVector3& a, const cVector3& b) {
    return std::fabs(a.x - b.x) <= kSameVertex && std::fabs(a.y - b.y) <= kSameVertex &&
           std::fabs(a.z - b.z) <= kSameVertex;
}

bool IsCorner(uint32_t feature) {
    return (feature & (kFeatureVertexA | kFeatureVertexB | kFeatureVertexC)) != 0;
}
bool IsEdge(uint32_t feature) {
    return (feature & (kFeatureEdgeAB | kFeatureEdgeBC | kFeatureEdgeCA)) != 0;
}
bool IsFace(uint32_t feature) {
    return feature == kFeatureFace;
}

// The feature must be a corner code: anything that is neither A nor B yields the third corner. The
// reference points into the contact, so it lasts only until the list is compacted.
const cVector3& CornerOf(const eHandlerContact& c) {
    return (c.feature & kFeatureVertexA) != 0   ? c.triangle[0]
           : (c.feature & kFeatureVertexB) != 0 ? c.triangle[1]
                                                : c.triangle[2];
}

bool FaceHolds(const eHandlerContact& face, const cVector3& p) {
    return SameVertex(face.triangle[0], p) || SameVertex(face.triangle[1], p) ||
           SameVertex(face.triangle[2], p);
}

// Looks each corner up among the other's three, so two copies of a triangle match whatever corner
// they start from or which way they wind.
bool SameFace(const eHandlerContact& a, const eHandlerContact& b) {
    return FaceHolds(b, a.triangle[0]) && FaceHolds(b, a.triangle[1]) && FaceHolds(b, a.triangle[2]);
}

bool EdgeHolds(const eHandlerContact& edge, const cVector3& p) {
    cVector3 a, b;
    return GetTriangleFeatureEdge(edge, &a, &b) && (SameVertex(a, p) || SameVertex(b, p));
}

// Whether another contact covers contact i.
bool Covered(const eHandlerContact* contacts, int32_t count, int32_t i) {
    // Faces cover edges and corners, and edges cover corners, wherever they stand in the list.
    // Between two of the same kind only the earlier one covers, otherwise a pair of duplicates
    // would remove each other. A contact with feature 0 is neither covered nor covering.
    const eHandlerContact& c = contacts[i];
    if (IsCorner(c.feature)) {
        const cVector3& p = CornerOf(c);
        for (int32_t j = 0; j < count; ++j) {
            if (j == i) continue;
            const eHandlerContact& o = contacts[j];
            if ((IsFace(o.feature) && FaceHolds(o, p)) || (IsEdge(o.feature) && EdgeHolds(o, p)) ||
                (j < i && IsCorner(o.feature) && SameVertex(CornerOf(o), p))) {
                return true;
            }
        }
        return false;
    }
    if (IsEdge(c.feature)) {
        cVector3 a, b;
        GetTriangleFeatureEdge(c, &a, &b);
        for (int32_t j = 0; j < count; ++j) {
            if (j == i) continue;
            const eHandlerContact& o = contacts[j];
            if ((IsFace(o.feature) && FaceHolds(o, a) && FaceHolds(o, b)) ||
                (j < i && IsEdge(o.feature) && EdgeHolds(o, a) && EdgeHolds(o, b))) {
                return true;
            }
        }
        return false;
    }
    if (IsFace(c.feature)) {
        for (int32_t j = 0; j < i; ++j) {
            if (IsFace(contacts[j].feature) && SameFace(c, contacts[j])) return true;
        }
    }
    return false;
}

bool Blocking(const cVector3& normal, const cVector3& direction, float length) {
    const float facing = normal.Dot(direction);
    return facing < kFacing && length * facing < kApproach;
}

}  // namespace

// ---- Contact block

void eContactBlock::AddContact(int32_t list, const eHandlerContact& contact, bool keepAll) {
    if (list < 0 || list >= kListCount) return;
    eHandlerContact* held = lists[list];
    int32_t& count = counts[list];
    // One sensor contact is held per owner and surface, and the first reported stays. The list
    // lives through all sweeps of a run, so a sensor met again in a later sweep adds nothing.
    if (list == kSensors) {
        for (int32_t i = 0; i < count; ++i) {
            if (held[i].owner == contact.owner && held[i].surface == contact.surface) return;
        }
    } else if (list == kOverlaps) {
        // Overlaps with practically the same normal count once. Two triangles of one flat floor
        // would otherwise push the volume out twice in GetPush.
        for (int32_t i = 0; i < count; ++i) {
            if (std::fabs(held[i].normal.Dot(contact.normal) - 1.0f) <= kSameNormal) return;
        }
    }
    if (list != kHits) {
        if (count >= kCapacity) return;
        // The contact's value counts from the start of the current sweep only. After 2 units of
        // travel, a sensor at 0.5 is stored with a reach of 2.5.
        if (list == kSensors) sensorReach[count] = travelled + contact.value;
        held[count++] = contact;
        return;
    }
    if (!Blocking(contact.normal, direction, length)) return;
    // Without keepAll the list holds only hits tied for nearest. Holding 0.5, a hit at 0.7 is
    // refused, one at 0.5 joins, and one at 0.3 empties the list and takes its place.
    if (!keepAll && count > 0) {
        if (contact.value > held[0].value) return;
        if (contact.value < held[0].value) count = 0;
    }
    // Ascending distance; a full list drops its farthest.
    int32_t at = count;
    while (at > 0 && held[at - 1].value > contact.value) --at;
    // Reached only when the list is full and the new hit is no nearer than the last one held.
    if (at >= kCapacity) return;
    const int32_t last = count < kCapacity ? count : kCapacity - 1;
    for (int32_t i = last; i > at; --i) held[i] = held[i - 1];
    held[at] = contact;
    if (count < kCapacity) ++count;
    // Filtering after each insertion keeps covered features from using up slots. The count can
    // drop here, and the contact just added may itself be the one removed.
    count = ContactFeatureFilter(held, count);
}

void eContactBlock::AddSlopePlanes(float lowPitch, float highPitch, float newPitch, bool skipFeatures) {
    // The count is fixed before the loop so that the copies appended below are not copied in turn.
    // They keep their source's distance and stand at the end, so the first entry is still the one
    // it was.
    const int32_t original = counts[kHits];
    for (int32_t i = 0; i < original && counts[kHits] < kCapacity; ++i) {
        const eHandlerContact& c = lists[kHits][i];
        if (c.surface != nullptr && (c.surface->flags & eSurface::kSpecial) != 0) continue;
        if (skipFeatures && c.feature != 0 && !IsFace(c.feature)) continue;
        const float pitch = AsinDegrees(c.normal.z);
        if (pitch < lowPitch || pitch > highPitch) continue;
        const float horizontal = std::sqrt(c.normal.x * c.normal.x + c.normal.y * c.normal.y);
        if (horizontal == 0.0f) continue;  // no heading to keep
        eHandlerContact copy = c;
        // Scaling the horizontal part to the cosine of the new pitch keeps the normal at unit
        // length. The normal (0.6, 0, 0.8) with newPitch 0 gets the scale 1 / 0.6 and becomes (1,
        // 0, 0), an upright wall with the same heading.
        const float scale = CosDegrees(newPitch) / horizontal;
        copy.normal = {c.normal.x * scale, c.normal.y * scale, SinDegrees(newPitch), 0.0f};
        lists[kHits][counts[kHits]++] = copy;
    }
}

// The callback is called for an empty list too, so it has to accept a count of 0.
void eContactBlock::Report(int32_t list, bool withBlock) {
    if (callback != nullptr) callback(withBlock ? this : nullptr, context, lists[list], counts[list]);
}

// Both outputs are left untouched when the result is false.
bool GetTriangleFeatureEdge(const eHandlerContact& contact, cVector3* outA, cVector3* outB) {
    switch (contact.feature) {
        case kFeatureEdgeAB:
            *outA = contact.triangle[0], *outB = contact.triangle[1];
            return true;
        case kFeatureEdgeBC:
            *outA = contact.triangle[1], *outB = contact.triangle[2];
            return true;
        case kFeatureEdgeCA:
            *outA = contact.triangle[2], *outB = contact.triangle[0];
            return true;
        default:
            return false;
    }
}

int32_t ContactFeatureFilter(eHandlerContact* contacts, int32_t count) {
    // All marks are made before anything moves, because each test needs the complete list. The
    // survivors keep their order, so a list sorted by distance stays sorted. The count must not
    // exceed kCapacity, the size of the marks.
    bool drop[eContactBlock::kCapacity] = {};
    for (int32_t i = 0; i < count; ++i) drop[i] = Covered(contacts, count, i);
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!drop[i]) contacts[kept++] = contacts[i];
    }
    return kept;
}

// ---- Exclusions

void eCollisionIgnore::AddExclusion(const cBase* object, int32_t part, uint8_t descendants) {
    if (exclusionCount >= kMaxExclusions) return;
    exclusions[exclusionCount++] = {object, part, descendants};
}

bool IsExcludedByList(const eExclusion* list, int32_t count, const cBase* model, int32_t* outPart) {
    if (outPart != nullptr) *outPart = -1;
    const ePhysicsModelCalls& calls = GetPhysicsModelCalls();
    for (int32_t i = 0; i < count; ++i) {
        const eExclusion& entry = list[i];
        if (entry.descendants == 0) {
            if (model == entry.object) return true;
            continue;
        }
        // Up the attachment chain; the bound keeps a damaged chain finite.
        const cBase* at = model;
        // The walk starts at the model itself, so the entry's own object matches as well as what
        // is attached to it. Without a parent call only the model is compared.
        for (int32_t steps = 0; at != nullptr && steps < 64; ++steps) {
            if (at == entry.object) {
                if (entry.part == -1 || outPart == nullptr) return true;
                *outPart = entry.part;
                // An entry for a single part does not exclude the model as a whole. It hands the
                // part back, and the caller compares it with the item's part.
                return false;
            }
            at = calls.getGeomParent != nullptr ? calls.getGeomParent(at) : nullptr;
        }
    }
    return false;
}

// ---- Handlers

void eCollisionHandler::Prepare(uint32_t handlerFlags, const eContactCollector* items,
                                eHandlerContactCallback callback, void* context) {
    flags = handlerFlags;
    collector = items;
    block.callback = callback;
    block.context = context;
    exclusionCount = 0;
}

void eCollisionHandler::CheckIdle() const {
    assert(!running && "a collision handler asked for while it runs");
}

void eCollisionHandler::LoadSphere(const cVector3& at, float radius) {
    CheckIdle();
    position = at;
    sphereCount = 1;
    // The local copy needs the radius from here, as BeginObject replaces only the centres.
    spheres[0] = localSpheres[0] = cSphere{at.x, at.y, at.z, radius};
}

void eCollisionHandler::LoadRow(const cVector3& at, float radius, float halfLength) {
    CheckIdle();
    position = at;
    const cVector3 a{at.x, at.y, at.z - halfLength, 0.0f};
    const cVector3 b{at.x, at.y, at.z + halfLength, 0.0f};
    sphereCount = BuildSpheresAlongSegment(a, b, radius, spheres, kMaxSpheres);
    for (int32_t i = 0; i < sphereCount; ++i) localSpheres[i] = spheres[i];
}

// The frame is stored as well, since the Report functions use it to bring local points and normals
// back to the world. Radii are not changed, so a scale in the transform would not be reflected in
// them.
void eCollisionHandler::BeginObject(const cTransform& transform) {
    block.frame = transform;
    for (int32_t i = 0; i < sphereCount; ++i) {
        cVector3 local;
        local.SetInverseTransformed(spheres[i].Centre(), transform);
        localSpheres[i].SetCentre(local);
    }
}

void eCollisionHandler::CollideAll() {
    if (collector == nullptr) return;
    const ePhysicsModelCalls& calls = GetPhysicsModelCalls();
    if ((flags & kSkipStatic) == 0) {
        // Items of one geom that follow each other share a single BeginObject. The variable is
        // local so that every pass begins its first object anew: between sweeps the spheres and
        // the direction have changed, and the old local copies no longer fit.
        const cBase* previous = nullptr;
        for (int32_t i = 0; i < collector->staticCount; ++i) {
            const eShapePrimitiveRef& item = collector->StaticItems()[i];
            if (item.geom == nullptr || item.shape == nullptr) continue;
            if (item.geom != previous) {
                cTransform frame;
                frame.SetIdentity();
                if (calls.getGeomWorldMatrix != nullptr) calls.getGeomWorldMatrix(item.geom, &frame);
                BeginObject(frame);
                previous = item.geom;
            }
            CollideItem(item);
        }
    }
    if ((flags & kSkipDynamic) == 0) {
        const cBase* previous = nullptr;
        int32_t previousPart = -1;
        for (int32_t i = 0; i < collector->dynamicCount; ++i) {
            const eShapePrimitiveRef& item = collector->DynamicItems()[i];
            if (item.geom == nullptr || item.shape == nullptr) continue;
            int32_t part = -1;
            // The part stays -1 when no entry names one. With an entry for part 2 matched through
            // the attachment chain, the item of part 2 is skipped and that of part 3 is still
            // tested.
            if (IsExcluded(item.geom, &part) || part == int32_t(item.partIndex)) continue;
            // Each part has its own body matrix, so a change of part within the same geom needs a
            // new frame too.
            if (item.geom != previous || int32_t(item.partIndex) != previousPart) {
                cTransform frame;
                frame.SetIdentity();
                if (calls.getBodyMatrix != nullptr) calls.getBodyMatrix(item.geom, item.partIndex, &frame);
                BeginObject(frame);
                previous = item.geom;
                previousPart = item.partIndex;
            }
            CollideItem(item);
        }
    }
}

void eSweptVolumeCollisionHandler::SetSegment(const cVector3& from, const cVector3& to) {
    cVector3 delta;
    // The spheres are shifted by the offset from where they were loaded, which keeps a row's
    // spacing. Loaded at (0, 0, 1) with from at (2, 0, 1), each moves by (2, 0, 0).
    delta.SetSubtract(from, position);
    delta.w = 0.0f;
    Translate(delta);
    position = from;
    start = from;
    end = to;
    direction.SetSubtract(to, from);
    direction.w = 0.0f;
    length = direction.Normalise();
    // Written as a negation so that a NaN length is caught along with zero. The volume then stays
    // where it is.
    if (!(length > 0.0f)) {
        length = 0.0f;
        direction = {0.0f, 0.0f, 0.0f, 0.0f};
    }
    // Sliding turns the direction later; KeepPreviousContacts needs the one first asked for.
    initialDirection = direction;
}

void eSweptVolumeCollisionHandler::BeginObject(const cTransform& transform) {
    // The base call comes first because the sweeps start at the local centres it computes.
    // Direction and length are read from the block, so Run must have copied them there before
    // CollideAll.
    eCollisionHandler::BeginObject(transform);
    cVector3 localDirection;
    localDirection.SetInverseRotated(block.direction, transform);
    for (int32_t i = 0; i < sphereCount; ++i) {
        eSweepRecord& sweep = localSweeps[i];
        sweep.start = localSpheres[i].Centre();
        sweep.direction = localDirection;
        sweep.length = block.length;
        sweep.end.SetAddScaled(sweep.start, localDirection, block.length);
    }
}

void eSweptVolumeCollisionHandler::CollideItem(const eShapePrimitiveRef& item) {
    item.shape->SweepSpheres(sphereCount, localSpheres, localSweeps, item, this);
}

// Only the world spheres move. The local ones are stale until the next BeginObject.
void eSweptVolumeCollisionHandler::Translate(const cVector3& delta) {
    for (int32_t i = 0; i < sphereCount; ++i) {
        cVector3 c = spheres[i].Centre();
        c.Add(delta);
        spheres[i].SetCentre(c);
    }
}

float eSweptVolumeCollisionHandler::GetFreeDistance() const {
    const int32_t hits = block.counts[eContactBlock::kHits];
    // Relies on the first hit being the nearest, so whatever adds to the list must leave that
    // entry in front. The value can be negative; Advance clamps it.
    if (hits > 0 && block.lists[eContactBlock::kHits][0].value <= length) {
        return block.lists[eContactBlock::kHits][0].value;
    }
    return length;
}

bool eSweptVolumeCollisionHandler::Advance(bool sliding) {
    const int32_t hits = block.counts[eContactBlock::kHits];
    if (hits > 0) block.result = 1;
    float free = GetFreeDistance();
    // Too close to move: the rest of the motion is projected instead, and the volume stays in
    // place. A remaining motion of (2, 0, 0) against the normal (-0.8, 0.6, 0) becomes (0.72,
    // 0.96, 0), so length is 1.2 and direction (0.6, 0.8, 0).
    if (free < kMinFree && sliding) {
        cVector3 rest;
        rest.SetScaled(direction, length);
        if (!SolveSlideConstraints(&rest, block.lists[eContactBlock::kHits], hits)) rest = {0, 0, 0, 0};
        length = rest.Normalise();
        // With nothing left to slide along, the zero length ends the loop in Run.
        if (!(length > 0.0f)) {
            length = 0.0f;
        } else {
            direction = rest;
        }
        end.SetAddScaled(start, direction, length);
        return false;
    }
    if (free < 0.0f) free = 0.0f;
    cVector3 step;
    step.SetScaled(direction, free);
    Translate(step);
    // Start, end, length and travelled change together, so the end is always the start plus the
    // remaining motion. With 5 to go and a hit at 2, the volume moves 2 and keeps 3 for the next
    // sweep.
    block.travelled += free;
    length -= free;
    start.Add(step);
    end.SetAddScaled(start, direction, length);
    return true;
}

void eSweptVolumeCollisionHandler::KeepPreviousContacts() {
    int32_t& hits = block.counts[eContactBlock::kHits];
    int32_t& kept = block.counts[eContactBlock::kKept];
    eHandlerContact* list0 = block.lists[eContactBlock::kHits];
    eHandlerContact* list3 = block.lists[eContactBlock::kKept];
    // In a corner, sliding off one wall can lead into the other and back again. Solving the first
    // direction against the present hits and the kept ones together finds a motion both allow. The
    // kept list is not replaced here, and the older hits go behind the new ones so that the
    // nearest stays first.
    if (GetFreeDistance() < kMinFree && kept != 0) {
        direction = initialDirection;
        for (int32_t i = 0; i < kept && hits < eContactBlock::kCapacity; ++i) list0[hits++] = list3[i];
        return;
    }
    // The copy is taken before the callback runs, so contacts the callback adds are not carried
    // into later sweeps.
    kept = hits;
    for (int32_t i = 0; i < hits; ++i) list3[i] = list0[i];
}

void eSweptVolumeCollisionHandler::FilterTouched() {
    const int32_t hits = block.counts[eContactBlock::kHits];
    if (hits == 0) return;
    const float nearest = block.travelled + block.lists[eContactBlock::kHits][0].value;
    eHandlerContact* sensors = block.lists[eContactBlock::kSensors];
    int32_t& count = block.counts[eContactBlock::kSensors];
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (block.sensorReach[i] <= nearest) {
            // Reach and contact share an index, so both arrays are compacted in step.
            block.sensorReach[kept] = block.sensorReach[i];
            sensors[kept++] = sensors[i];
        }
    }
    count = kept;
}

uint8_t eSweptVolumeCollisionHandler::Run() {
    CheckIdle();
    // Set across the callbacks, so that one trying to load this same handler trips the assertion
    // in CheckIdle.
    running = true;
    for (int32_t& count : block.counts) count = 0;
    block.result = 0;
    block.travelled = 0.0f;
    if ((flags & kSliding) == 0) {
        block.direction = direction;
        block.length = length;
        CollideAll();
        block.Report(eContactBlock::kHits, true);
        Advance(false);
    } else {
        int32_t blocked = 0;
        // Three limits end the slide: the total of sweeps, the number of blocked ones in a row,
        // and a remainder too short to matter. A hit at 2 of 5 gives one sweep that moves, one
        // that only turns the remaining 3 and counts as blocked, and a third that follows the new
        // direction.
        for (int32_t sweep = 0; sweep < kMaxSweeps && blocked < kMaxBlocked && length > kMinRemaining;
             ++sweep) {
            // Only the hits start afresh for each sweep. Sensors gather over the whole run, and
            // the kept hits must outlast the sweep that found them.
            block.counts[eContactBlock::kHits] = 0;
            // The block holds the sweep its hits were judged by, while the handler's own direction
            // may be turned before the next one.
            block.direction = direction;
            block.length = length;
            CollideAll();
            KeepPreviousContacts();
            block.Report(eContactBlock::kHits, true);
            blocked = Advance(true) ? 0 : blocked + 1;
        }
    }
    FilterTouched();
    block.Report(eContactBlock::kSensors, false);
    running = false;
    return block.result;
}

uint8_t eEmbedVolumeCollisionHandler::Run() {
    CheckIdle();
    running = true;
    for (int32_t& count : block.counts) count = 0;
    block.result = 0;
    CollideAll();
    // Sensors alone leave the result at 0.
    if (block.counts[eContactBlock::kOverlaps] > 0) block.result = 1;
    block.Report(eContactBlock::kOverlaps, true);
    block.Report(eContactBlock::kSensors, false);
    running = false;
    return block.result;
}

void eEmbedVolumeCollisionHandler::CollideItem(const eShapePrimitiveRef& item) {
    item.shape->OverlapSpheres(sphereCount, localSpheres, item, this);
}

// Reads the overlaps left by the last Run. A floor normal (0, 0, 1) at depth 0.1 and a wall normal
// (1, 0, 0) at 0.2 add up to (0.2, 0, 0.1).
cVector3 eEmbedVolumeCollisionHandler::GetPush() const {
    cVector3 push{0.0f, 0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < block.counts[eContactBlock::kOverlaps]; ++i) {
        const eHandlerContact& c = block.lists[eContactBlock::kOverlaps][i];
        push.AddScaled(c.normal, c.value);
    }
    return push;
}

// ---- What shapes report

const eSurface* ResolveReferenceSurface(const eShapePrimitiveRef& reference) {
    // Null means no surface is known; the contact is then filed as an ordinary hit or overlap.
    // Only the low 16 bits of the key select the surface.
    const ePhysicsModelCalls& calls = GetPhysicsModelCalls();
    if (reference.geom == nullptr || calls.getGeomSurface == nullptr) return nullptr;
    return eSurface::Cast(calls.getGeomSurface(reference.geom, reference.surfaceKey & 0xFFFFu).Get());
}

namespace {

// A sensor surface overrides the kind asked for, so sensors neither block a sweep nor add to the
// push.
int32_t ListFor(int32_t kind, const eSurface* surface) {
    return surface != nullptr && (surface->flags & eSurface::kSensor) != 0 ? int32_t(eContactBlock::kSensors)
                                                                           : kind;
}

}  // namespace

void ReportShapeContact(eCollisionHandler* handler, int32_t kind, const cVector3& localPoint,
                        const cVector3& localNormal, float distance, cBase* geom, int32_t partIndex,
                        cBase* owner, const eSurface* surface, bool keepAll) {
    // The frame must still be that of the object being tested, so shapes may report only from
    // within CollideItem. The feature stays 0, which keeps such contacts out of the feature
    // filter.
    eContactBlock& block = handler->block;
    eHandlerContact contact;
    block.frame.TransformPoint(localPoint, contact.point);
    contact.normal.SetRotated(localNormal, block.frame);
    contact.normal.w = 0.0f;
    contact.normal.Normalise();
    contact.value = distance;
    contact.owner = owner;
    contact.surface = surface;
    contact.geom = geom;
    contact.partIndex = partIndex;
    block.AddContact(ListFor(kind, surface), contact, keepAll);
}

void ReportTriangleContact(eCollisionHandler* handler, int32_t kind, const cVector3& point,
                           const cVector3& normal, float value, cBase* geom, int32_t partIndex, cBase* owner,
                           const eSurface* surface, uint32_t feature, const cTriangle& triangle,
                           bool keepAll) {
    eContactBlock& block = handler->block;
    eHandlerContact contact;
    // A face hit takes the plane's normal in place of the one passed in; an overlap keeps the
    // passed one, as do edges and corners.
    const cVector3 local = (feature & kFeatureFace) != 0 && kind != 1 ? triangle.plane.Normal() : normal;
    contact.normal.SetRotated(local, block.frame);
    contact.normal.w = 0.0f;
    contact.normal.Normalise();
    block.frame.TransformPoint(point, contact.point);
    contact.value = value;
    contact.owner = owner;
    contact.surface = surface;
    contact.geom = geom;
    contact.partIndex = partIndex;
    contact.feature = feature;
    // The corners go to the world so that the filter can match triangles reported from different
    // frames.
    block.frame.TransformPoint(triangle.a, contact.triangle[0]);
    block.frame.TransformPoint(triangle.b, contact.triangle[1]);
    block.frame.TransformPoint(triangle.c, contact.triangle[2]);
    contact.planeDistance = triangle.plane.d;
    contact.triangleFlags = triangle.featureFlags;
    block.AddContact(ListFor(kind, surface), contact, keepAll);
}

void eSphereListReport::Hit(const cVector3& point, const cVector3& normal, float value) {
    // The lookup waits for the first hit, so a shape that is missed costs none, and later hits
    // reuse the result even if it was null.
    if (!any) surface = ResolveReferenceSurface(reference);
    // Records that the shape reported something, not that the block kept it.
    any = true;
    cBase* owner = reference.geom != nullptr ? reference.geom->owner : nullptr;
    ReportShapeContact(handler, kind, point, normal, value, reference.geom, reference.partIndex, owner,
                       surface, false);
}
