/*
 * Script nodes that ask about the navigation mesh and about paths: an action that casts rays,
 * picks random positions and compares meshes, and values that return headings, distances and point
 * coordinates as floats. Evaluate resolves the node's references first, then works on a local
 * navigation location, on the path the movement state follows, or on a transform. Results that do
 * not fit the returned number go elsewhere: a location into the movement state, a distance into a
 * temporary of the running event. A node's Write and Read must keep the same field order.
 */
#include "game/entity/gcNavigationValues.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cMath.h"
#include "cCore/cMatrix3.h"
#include "cCore/cTypeTable.h"
#include "engine/world/nav/eNavMesh.h"
#include "engine/world/path/ePath.h"
#include "engine/world/path/ePoint.h"
#include "game/entity/gcEntityController.h"
#include "game/entity/gcObjectLocation.h"
#include "game/entity/gcObjectNavLocation.h"
#include "game/entity/gcSimpleController.h"
#include "game/flow/gcMap.h"
#include "game/script/gcScriptFrame.h"

#include <cmath>

BRZ_IMPLEMENT_CLASS(gcDoQueryNavMesh, gcAction, TypeId::gcDoQueryNavMesh);
BRZ_IMPLEMENT_CLASS(gcValNavMeshDirection, gcValue, TypeId::gcValNavMeshDirection);
BRZ_IMPLEMENT_CLASS(gcValEntityPathDirection, gcValue, TypeId::gcValEntityPathDirection);
BRZ_IMPLEMENT_CLASS(gcValEntityPathDistance, gcValue, TypeId::gcValEntityPathDistance);
BRZ_IMPLEMENT_CLASS(gcValPointValue, gcValue, TypeId::gcValPointValue);

namespace {

// Heading offsets no larger than this count as none. That matters beyond rounding: a ray without
// an offset keeps the vertical part of its forward direction, while one with an offset is rebuilt
// as a horizontal direction.
constexpr float kNoOffset = 0.00001f;
// The height given to a destination that is to be located from above.
constexpr float kAbove = 10000.0f;

// An unset operand counts as 0, and the callers build their defaults on that.
float OptionalValue(const gcOperand& operand) { return operand.IsSet() ? operand.Evaluate() : 0.0f; }

void AppendName(std::string& text, const cNameKey& name) { text.append(name.text, name.length); }

// The reference's own text, "<none>" when it is empty.
void AppendReference(std::string& text, const cOwnedPtr& reference) {
    if (const gcDesiredObject* found = gcDesiredObject::Cast(reference.Get())) {
        found->AppendTargetText(text);
    } else {
        text += "<none>";
    }
}

// The object the reference names now when it is a stored object, else null.
cObject* FindStored(const cOwnedPtr& reference, uint32_t word) {
    // Two casts decide: the reference must hold a gcDesiredObject, and what that finds must be a
    // cObject. Failing either gives null.
    gcDesiredObject* found = gcDesiredObject::Cast(reference.Get());
    cBase* object = found != nullptr ? found->FindTarget(word) : nullptr;
    return object != nullptr ? cObject::Cast(object) : nullptr;
}

const cVector3& Translation(gcEntity& entity) { return entity.GetTransform().translation; }

// The horizontal unit direction of a heading in degrees.
cVector3 HeadingDirection(float heading) {
    cVector3 direction;
    direction.SetFromHeading(heading);
    return direction;
}

}  // namespace

// ---- gcDoQueryNavMesh ----

void gcDoQueryNavMesh::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    source.Write(chunk);
    target.Write(chunk);
    headingOffset.WriteInChunk(chunk);
    distance.WriteInChunk(chunk);
    sourceBone.Write(chunk);
    targetBone.Write(chunk);
    chunk.WriteUInt32(query);
    chunk.End();
}

bool gcDoQueryNavMesh::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    // A failure here abandons the chunk. From the next line on, a field that fails is noted in ok
    // and reading continues, which is why the calls stand to the left of && ok.
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    bool ok = source.Read(chunk, gcDesiredObject::GetStaticType());
    ok = target.Read(chunk, gcDesiredObject::GetStaticType()) && ok;
    ok = headingOffset.ReadInChunk(chunk) && ok;
    ok = distance.ReadInChunk(chunk) && ok;
    sourceBone.Read(chunk);
    targetBone.Read(chunk);
    query = chunk.ReadUInt32();
    return chunk.End() && ok;
}

void gcDoQueryNavMesh::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                       void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    // Operands are visited with this node as their parent, not with the parent passed in.
    VisitOperand(source.Get(), mask, this, callback, context, context2);
    VisitOperand(target.Get(), mask, this, callback, context, context2);
    VisitOperand(headingOffset.Get(), mask, this, callback, context, context2);
    VisitOperand(distance.Get(), mask, this, callback, context, context2);
}

void gcDoQueryNavMesh::CopyFrom(const cBase* other) {
    const gcDoQueryNavMesh* from = Cast(other);
    if (from == nullptr || from == this) return;
    source.Assign(from->source);
    target.Assign(from->target);
    headingOffset.Assign(from->headingOffset);
    distance.Assign(from->distance);
    sourceBone = from->sourceBone;
    targetBone = from->targetBone;
    query = from->query;
}

float gcDoQueryNavMesh::Evaluate() {
    cObject* from = FindStored(source, 0);
    cObject* towards = FindStored(target, 0);
    // Both numbers are evaluated before the source is tested and for every query, so whatever
    // evaluating them does happens even when the result is 0.
    const float d = OptionalValue(distance);
    const float h = OptionalValue(headingOffset);
    if (from == nullptr) return 0.0f;
    switch (query) {
        // An unset distance arrives as 0 and so casts 1; -3 and infinity become 1 as well, while
        // 2.5 stays.
        case kCastRay:
            // A distance that is not finite is cast as one of 0 or less.
            return CastRay(from, towards, d > 0.0f && std::isfinite(d) ? d : 1.0f, h);
        case kRandomPosition:
        case kRandomPositionOverLinks: {
            // The position found is stored in a movement state, so a source that is not an entity
            // gets 0.
            gcEntity* entity = gcEntity::Cast(from);
            return entity != nullptr ? FindRandomPosition(*entity, towards, d, h, query == kRandomPositionOverLinks)
                                     : 0.0f;
        }
        case kSameMesh: return towards != nullptr ? VerifySameMesh(from, towards) : 0.0f;
        default: return 0.0f;
    }
}

// Finds a start and an end, moves a location over the mesh from one toward the other and measures
// how far it got. A source, target or mesh lookup that fails gives 0, the same number as a ray
// that could not move at all.
float gcDoQueryNavMesh::CastRay(cObject* from, cObject* towards, float d, float offset) {
    eNavLocation location;
    cVector3 start;
    cVector3 forward;
    gcEntity* entity = gcEntity::Cast(from);
    // Without a bone name an entity supplies its own navigation location, and its transform gives
    // the forward direction. A named bone, or a source that is not an entity, goes through the
    // general lookup and must then be placed on the mesh by Update.
    if (sourceBone.length == 0 && entity != nullptr) {
        if (!GetObjectNavLocation(from, location, "")) return 0.0f;
        start = location.position;
        forward = entity->GetTransform().rotation.row1;
    } else {
        if (!GetObjectLocation(from, sourceBone.text, &start, &forward)) return 0.0f;
        location.position = start;
        if (!location.Update()) return 0.0f;
    }
    cVector3 end;
    // A target fixes the end point, so the heading offset and the distance do not shape the ray
    // then.
    if (towards != nullptr) {
        if (!GetObjectLocation(towards, targetBone.text, &end, nullptr)) return 0.0f;
    } else {
        // The offset is relative to the forward direction, not to the world: a forward heading of
        // 90 with an offset of 30 gives the direction for 120.
        if (std::fabs(offset) > kNoOffset) forward = HeadingDirection(Vec3HeadingDegrees(forward) + offset);
        end = start;
        end.AddScaled(forward, d);
        end.w = 0.0f;
    }
    // Kept because MoveTo changes location.position. The walk is measured from here and not from
    // start, which for a bone may lie off the mesh.
    const cVector3 walkedFrom = location.position;
    // When MoveTo returns false the requested d is the answer, unmeasured. Otherwise it is the
    // straight distance between the two locations, for instance 3 out of a requested 10.
    if (!location.MoveTo(end, false)) return d;
    return location.position.Distance(walkedFrom);
}

float gcDoQueryNavMesh::FindRandomPosition(gcEntity& entity, cObject* centre, float d, float offset,
                                           bool followLinks) {
    // The position would have nowhere to go without a movement state, so this is tested before the
    // search.
    if (entity.movementState == nullptr) return 0.0f;
    eNavLocation location;
    location.position = Translation(entity);
    // The search is centred on the target when that is an entity or a point object. Without a
    // target, or with an object of another class, it stays on the entity itself.
    if (gcEntity* other = centre != nullptr ? gcEntity::Cast(centre) : nullptr) {
        location.position = Translation(*other);
    } else if (const ePoint* point = centre != nullptr ? ePoint::Cast(centre) : nullptr) {
        location.position = point->transform.translation;
    }
    if (!location.Update()) return 0.0f;
    cVector3 direction;
    // The heading being offset is the entity's own, even when the search is centred on another
    // object. Without an offset the search gets no direction at all.
    const bool aimed = std::fabs(offset) > kNoOffset;
    if (aimed) direction = HeadingDirection(Vec3HeadingDegrees(entity.GetTransform().rotation.row1) + offset);
    if (!location.PickRandomPointNear(d, aimed ? &direction : nullptr, followLinks)) return 0.0f;
    // The position reaches the script through the movement state; the 1 returned says that one was
    // stored.
    SetMoveRecordLocation(*entity.movementState, location, false);
    return 1.0f;
}

float gcDoQueryNavMesh::VerifySameMesh(cObject* from, cObject* other) {
    eNavLocation a;
    eNavLocation b;
    // Both locations must be found before the meshes are compared, so two objects that are both
    // off the mesh give 0 and not a match.
    return GetObjectNavLocation(from, a, sourceBone.text) && GetObjectNavLocation(other, b, targetBone.text) &&
                   a.mesh == b.mesh
               ? 1.0f
               : 0.0f;
}

void gcDoQueryNavMesh::ToScriptText(std::string& text) const {
    const gcDesiredObject* towards = gcDesiredObject::Cast(target.Get());
    switch (query) {
        case kCastRay:
            AppendReference(text, source);
            text += ".CastNavMeshRay( ";
            if (towards != nullptr) {
                text += "Towards [";
                towards->AppendDisplayName(text);
                text += "] ";
            }
            if (headingOffset.IsSet()) {
                text += "Offset heading ";
                headingOffset.Get()->AppendText(text);
                text += ' ';
            }
            if (distance.IsSet()) {
                text += "dist ";
                distance.Get()->AppendText(text);
                text += "m ";
            }
            text += " )";
            return;
        case kRandomPosition:
        case kRandomPositionOverLinks:
            // The text is the same for both random queries, so following links does not show in
            // it. With distance text 5 and no target, the part after the source reads
            // .FindRandomNavMeshPos( 5 m ).
            AppendReference(text, source);
            text += ".FindRandomNavMeshPos( ";
            if (distance.IsSet()) {
                distance.Get()->AppendText(text);
            } else {
                // Matches Evaluate, where an unset distance counts as 0.
                text += '0';
            }
            text += " m ";
            if (towards != nullptr) {
                text += "away from ";
                towards->AppendTargetText(text);
                text += " )";
            } else {
                text += ')';
            }
            return;
        case kSameMesh:
            AppendReference(text, source);
            text += ".VerifySameNavMeshAs( ";
            AppendReference(text, target);
            text += " )";
            return;
        default: text += "???"; return;
    }
}

// ---- gcValNavMeshDirection ----

void gcValNavMeshDirection::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    // The target writes to the stream itself while the fields around it go through the chunk. They
    // form one sequence, so moving a line changes the format and Read must change with it.
    target.Write(stream);
    destination.Write(chunk);
    chunk.WriteInt32(steering);
    chunk.WriteUInt32(options);
    destinationNode.Write(chunk);
    chunk.WriteInt32(temporary);
    chunk.End();
}

bool gcValNavMeshDirection::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    bool ok = target.Read(stream, pool);
    ok = destination.Read(chunk, gcDesiredObject::GetStaticType()) && ok;
    steering = chunk.ReadInt32();
    options = chunk.ReadUInt32();
    destinationNode.Read(chunk);
    temporary = chunk.ReadInt32();
    return chunk.End() && ok;
}

void gcValNavMeshDirection::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                            void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    target.VisitReferences(mask, this, callback, context, context2);
    VisitOperand(destination.Get(), mask, this, callback, context, context2);
}

void gcValNavMeshDirection::CopyFrom(const cBase* other) {
    const gcValNavMeshDirection* from = Cast(other);
    if (from == nullptr || from == this) return;
    target.CopyFrom(&from->target);
    destination.Assign(from->destination);
    steering = from->steering;
    options = from->options;
    destinationNode = from->destinationNode;
    temporary = from->temporary;
}

// The value goes to the parameters of the frame now running and is dropped when there is none. An
// index of -1 becomes 4294967295 and fails the range test.
void gcValNavMeshDirection::StoreTemporary(float value) const {
    gcEventParams* params = gcScriptFrame::GetParams();
    // Compared unsigned: a negative index names no temporary either.
    if (params != nullptr && uint32_t(temporary) < gcEventParams::kTempCount) params->temp[temporary] = value;
}

// The common end when no location or direction is found. It stores -1 if a distance was asked for,
// sends the entity its no-path event and answers with the angle already held in the movement state
// instead of a new heading. That angle is read after the event is sent, so a change the event
// makes to it counts.
float gcValNavMeshDirection::NoWay(gcEntity& entity) {
    if ((options & kStoreDistance) != 0) StoreTemporary(-1.0f);
    gcEventContext context(&entity, nullptr, nullptr);
    gcEventParams params;
    entity.SendInternalEvent(true, 1, kNoPathEntry, context, params);
    return entity.movementState != nullptr ? entity.movementState->targetAngles.x : 0.0f;
}

// Turns the object found into a location on the mesh. False has two meanings, told apart by other:
// left false, an entity or point could not be placed, which the caller treats as no way; set true,
// the object is neither of these, which gives 0 without sending an event.
bool gcValNavMeshDirection::PlaceDestination(cBase* found, const eNavLocation& from, bool freshSource,
                                             eNavLocation& out, bool& other) {
    const bool fromAbove = (options & kPlaceFromAbove) != 0;
    const eNavMesh* sourceMesh = from.GetMesh();
    // From above, the point is raised to kAbove and sought on the source's mesh, so a source
    // location without a mesh fails. Otherwise the location is updated from the position as it
    // stands.
    auto place = [&](bool above) {
        if (!above) return out.Update();
        out.position.z = kAbove;
        bool inside = false;
        return sourceMesh != nullptr && sourceMesh->LocatePoint(out, true, inside);
    };
    if (gcEntity* entity = gcEntity::Cast(found)) {
        gcEntityController* controller = entity->GetCurrentController();
        gcMovementState* state = entity->movementState;
        // An entity whose movement state holds a valid location lends it directly, which saves a
        // lookup. A bone name or placing from above rules that out, because the kept location
        // belongs to the entity itself.
        const bool plain = destinationNode.length == 0 && !fromAbove;
        if (controller != nullptr && plain && state != nullptr &&
            (state->moveFlags & gcMovementState::kMovedSinceNavigation) != 0 && state->navLocation.IsValid()) {
            out = state->navLocation;
            return true;
        }
        cTransform frame = entity->GetTransform();
        // A bone that is not found falls back to the entity's transform, fetched again in case the
        // failed lookup wrote to frame.
        if (destinationNode.length != 0 && !entity->FindBoneMatrix(destinationNode, false, frame)) {
            frame = entity->GetTransform();
        }
        out.position = frame.translation;
        if (!place(fromAbove)) return false;
        // The location of a stationary entity is written back to its movement state, but not one
        // that came from a bone or from above, since that need not be where the entity stands.
        if (plain && gcStationaryController::Cast(controller) != nullptr && state != nullptr) {
            SetMoveRecordLocation(*state, out, true);
        }
        return true;
    }
    if (const ePoint* point = ePoint::Cast(found)) {
        out.position = point->transform.translation;
        // For a point object, placing from above applies only when the source was located afresh.
        // With a source location taken from the movement state, the point is placed from its own
        // height.
        return place(fromAbove && freshSource);
    }
    other = true;
    return false;
}

// Settles the source location, then the destination, then asks for a direction between them and
// returns its heading in degrees. The two early returns leave the temporary as it was; later
// failures store -1 in it if a distance was asked for.
float gcValNavMeshDirection::Evaluate() {
    gcEntity* entity = TargetEntity(1);
    if (entity == nullptr || GetCurrentMap() == nullptr) return 0.0f;
    gcDesiredObject* reference = gcDesiredObject::Cast(destination.Get());
    cBase* found = reference != nullptr ? reference->FindTarget(1) : nullptr;
    const bool toStored = (options & kStoredDestination) != 0;
    // A stored destination needs no reference, though one that is set has still been resolved
    // above.
    if (found == nullptr && !toStored) return 0.0f;

    // The model's scaled radius is held between 0.01 and 0.25: 0.1 at scale 1.5 gives 0.15, 0.5 at
    // scale 1 gives 0.25, and a size that is not finite takes 0.25 too.
    const float size = entity->model.radius * entity->model.scale;
    const float radius = std::isfinite(size) ? ClampToRange(size, 0.01f, 0.25f) : 0.25f;

    gcMovementState* state = entity->movementState;
    eNavLocation from;
    bool freshSource = true;
    // The location kept by the movement state is preferred over a new lookup; freshSource tells
    // PlaceDestination which of the two is in use.
    if (entity->GetCurrentController() != nullptr && state != nullptr &&
        (state->moveFlags & gcMovementState::kMovedSinceNavigation) != 0 && state->navLocation.IsValid()) {
        from = state->navLocation;
        freshSource = false;
    } else {
        from.position = Translation(*entity);
        if (!from.Update()) return NoWay(*entity);
    }

    eNavLocation to;
    if (toStored) {
        // The stored destination lives in the movement state, so without that state there is
        // nothing to head for.
        if (state == nullptr) return NoWay(*entity);
        to = state->navDestination;
    } else {
        bool other = false;
        if (!PlaceDestination(found, from, freshSource, to, other)) {
            if (!other) return NoWay(*entity);
            if ((options & kStoreDistance) != 0) StoreTemporary(-1.0f);
            return 0.0f;
        }
    }

    cVector3 direction;
    if (!NavGetPathDirection(direction, from, to, steering, radius)) return NoWay(*entity);
    if ((options & kStoreDistance) != 0) {
        // The distance is a straight line with the height difference taken out, not the length of
        // the way: from (0, 0, 0) to (3, 4, 10) stores 5.
        cVector3 level = to.position;
        level.z = from.position.z;
        StoreTemporary(from.position.Distance(level));
    }
    // Reached only once a direction has been found, so a destination with no way to it does not
    // replace the saved one.
    if ((options & kSaveDestination) != 0 && state != nullptr) {
        state->moveFlags &= ~gcMovementState::kNavigationTargetLocated;
        SetMoveRecordLocation(*state, to, false);
    }
    return Vec3HeadingDegrees(direction);
}

void gcValNavMeshDirection::ToScriptText(std::string& text) const {
    target.AppendTargetText(text);
    text += ".NavMeshHeading";
    // The same precedence as in Evaluate: the stored destination wins over a reference that is
    // also set.
    if ((options & kStoredDestination) != 0) {
        text += "( To Stored NavMesh Dest )";
    } else if (const gcDesiredObject* reference = gcDesiredObject::Cast(destination.Get())) {
        text += '[';
        reference->AppendDisplayName(text);
        text += ']';
        if (destinationNode.length != 0) {
            text += " ( node: ";
            AppendName(text, destinationNode);
            text += " )";
        }
    } else {
        text += "[<none>]";
    }
    if ((options & kStoreDistance) != 0) {
        text += "( store dist in Temp";
        // The text numbers temporaries from 1, so index 0 reads Temp1. The sum is done in 64 bits
        // because 2147483647 + 1 would overflow an int32_t.
        text += std::to_string(int64_t(temporary) + 1);
        text += " )";
    }
    if ((options & kSaveDestination) != 0) text += "( save dest )";
}

// ---- The path values ----

namespace {

// The path the entity follows, with its state, or null.
ePath* FollowedPath(gcEntity* entity, gcMovementState*& state) {
    // state is assigned only after these tests, so callers start it as null and use it only when a
    // path comes back.
    if (entity == nullptr || GetCurrentMap() == nullptr || entity->GetCurrentController() == nullptr) return nullptr;
    state = entity->movementState;
    return state != nullptr ? state->pathFollower.GetPath() : nullptr;
}

// The stored mode, choice, source and component numbers select from these tables, so the order of
// the words has to follow that numbering.
const char* const kDirectionModeWords[] = {"Heading", "Pitch", "Roll", "OrientationHeading", "OrientationPitch"};
const char* const kDirectionChoiceWords[] = {"AtCurrent", "AtEnd"};
const char* const kDistanceModeWords[] = {"Distance", "HorizontalDistance", "Position", "NodeValue"};
const char* const kDistanceChoiceWords[] = {"Current", "End", "LastNode", "Position"};
const char* const kPointSourceWords[] = {"Point", "EventLocation"};
const char* const kComponentWords[] = {"Heading", "Pitch", "Roll", "X", "Y", "Z"};

}  // namespace

void gcValEntityPathDirection::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    target.Write(stream);
    chunk.WriteInt32(mode);
    // Evaluate does not read reserved, but it is saved, loaded and copied so that a stored value
    // survives.
    chunk.WriteUInt32(reserved);
    chunk.WriteInt32(choice);
    chunk.End();
}

bool gcValEntityPathDirection::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    const bool ok = target.Read(stream, pool);
    mode = chunk.ReadInt32();
    reserved = chunk.ReadUInt32();
    choice = chunk.ReadInt32();
    return chunk.End() && ok;
}

void gcValEntityPathDirection::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                               void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    target.VisitReferences(mask, this, callback, context, context2);
}

void gcValEntityPathDirection::CopyFrom(const cBase* other) {
    const gcValEntityPathDirection* from = Cast(other);
    if (from == nullptr || from == this) return;
    target.CopyFrom(&from->target);
    mode = from->mode;
    reserved = from->reserved;
    choice = from->choice;
}

float gcValEntityPathDirection::Evaluate() {
    gcEntity* entity = TargetEntity(1);
    gcMovementState* state = nullptr;
    const ePath* path = FollowedPath(entity, state);
    if (path == nullptr) return 0.0f;
    const ePathLocation& follower = state->pathFollower;
    // Picks the place on the path; a choice other than these two uses 0.
    const float t = choice == kCurrent ? follower.current : choice == kEnd ? follower.end : 0.0f;
    if (mode == kHeading || mode == kPitch) {
        cVector3 direction;
        bool steered = false;
        // With either flag set, a heading prefers the direction the mesh gives toward the saved
        // destination, which takes no account of t. If the entity cannot be placed or no direction
        // is found, the straight line below takes over; pitch uses that line in every case.
        if (mode == kHeading &&
            (state->moveFlags & (gcMovementState::kNavigates | gcMovementState::kNavigationTargetLocated)) != 0) {
            eNavLocation here;
            here.position = Translation(*entity);
            steered = here.Update() && NavGetPathDirection(direction, here, state->navDestination, 5, 0.25f);
        }
        if (!steered) {
            // Runs from the entity to the place on the path, so the angle shows how to reach that
            // place and not which way the path runs there.
            direction.SetSubtract(path->GetPositionAt(t), Translation(*entity));
            direction.w = 0.0f;
            direction.Normalise();
        }
        return mode == kHeading ? Vec3HeadingDegrees(direction) : Vec3PitchDegrees(direction);
    }
    // The range test relies on the roll and path angle modes being numbered in a row. The last
    // return counts on it too, as it takes whatever is neither roll nor path heading for path
    // pitch.
    if (mode < kRoll || mode > kPathPitch) return 0.0f;
    // The flag while the entity travels towards the later nodes.
    const cMatrix3 orientation = path->GetOrientationAt(t, follower.end > follower.current);
    float heading = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
    orientation.GetEuler(heading, pitch, roll);
    return mode == kRoll ? roll : mode == kPathHeading ? heading : pitch;
}

void gcValEntityPathDirection::ToScriptText(std::string& text) const {
    target.AppendTargetText(text);
    text += ".Path";
    text += WordOf(kDirectionModeWords, uint32_t(mode));
    text += WordOf(kDirectionChoiceWords, uint32_t(choice));
}

void gcValEntityPathDistance::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    target.Write(stream);
    chunk.WriteUInt32(reserved);
    chunk.WriteInt32(mode);
    chunk.WriteInt32(choice);
    position.WriteInChunk(chunk);
    chunk.End();
}

bool gcValEntityPathDistance::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    bool ok = target.Read(stream, pool);
    reserved = chunk.ReadUInt32();
    mode = chunk.ReadInt32();
    choice = chunk.ReadInt32();
    ok = position.ReadInChunk(chunk) && ok;
    return chunk.End() && ok;
}

void gcValEntityPathDistance::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                              void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    target.VisitReferences(mask, this, callback, context, context2);
    VisitOperand(position.Get(), mask, this, callback, context, context2);
}

void gcValEntityPathDistance::CopyFrom(const cBase* other) {
    const gcValEntityPathDistance* from = Cast(other);
    if (from == nullptr || from == this) return;
    target.CopyFrom(&from->target);
    reserved = from->reserved;
    mode = from->mode;
    choice = from->choice;
    position.Assign(from->position);
}

// Finds a place t on the path from the choice, then measures or reads there by mode. It gives -1
// for a missing path, an unknown mode or a position that is not a number, which a script can tell
// from a distance of 0.
float gcValEntityPathDistance::Evaluate() {
    gcEntity* entity = TargetEntity(1);
    gcMovementState* state = nullptr;
    const ePath* path = FollowedPath(entity, state);
    if (path == nullptr) return -1.0f;
    const float last = path->GetLastIndex();
    float t = 0.0f;
    switch (choice) {
        case kCurrent: t = state->pathFollower.current; break;
        case kEnd: t = state->pathFollower.end; break;
        case kLastNode: t = last; break;
        case kExpression:
            // With a last index of 4, a position of 7 becomes 4 and -2 becomes 0. An unset operand
            // means position 0.
            t = ClampToRange(OptionalValue(position), 0.0f, last);
            if (std::isnan(t)) return -1.0f;  // never handed to the path
            break;
        default: break;
    }
    cVector3 offset;
    // Only the two distance modes use the offset; the others return t or the node value at t.
    offset.SetSubtract(path->GetPositionAt(t), Translation(*entity));
    switch (mode) {
        // An offset of (3, 4, 12) gives 13 here and 5 in the horizontal mode below.
        case kDistance: return std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
        case kHorizontalDistance: return std::sqrt(offset.x * offset.x + offset.y * offset.y);
        // This is t after clamping, so an expression beyond the end reads back as the last index.
        case kPosition: return t;
        case kNodeValue: return path->GetNodeValueAt(t);
        default: return -1.0f;
    }
}

void gcValEntityPathDistance::ToScriptText(std::string& text) const {
    target.AppendTargetText(text);
    // The pieces join without spaces: the distance mode with the end choice reads
    // .PathDistanceToEnd.
    text += ".Path";
    text += WordOf(kDistanceModeWords, uint32_t(mode));
    text += "To";
    text += WordOf(kDistanceChoiceWords, uint32_t(choice));
}

// ---- gcValPointValue ----

void gcValPointValue::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    chunk.WriteInt32(source);
    chunk.WriteInt32(component);
    point.Write(stream);
    chunk.End();
}

bool gcValPointValue::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    source = chunk.ReadInt32();
    component = chunk.ReadInt32();
    const bool ok = point.Read(stream, pool);
    return chunk.End() && ok;
}

void gcValPointValue::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                      void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    point.VisitReferences(mask, this, callback, context, context2);
}

void gcValPointValue::CopyFrom(const cBase* other) {
    const gcValPointValue* from = Cast(other);
    if (from == nullptr || from == this) return;
    source = from->source;
    component = from->component;
    point.CopyFrom(&from->point);
}

float gcValPointValue::Evaluate() {
    const cTransform* frame = nullptr;
    // Both sources end in one transform or null, so the components below need not know where it
    // came from. A reference to something other than an ePoint, a missing event context and an
    // event without a location all give 0.
    if (source == kPoint) {
        cBase* found = point.FindTarget(1);
        const ePoint* named = found != nullptr ? ePoint::Cast(found) : nullptr;
        frame = named != nullptr ? &named->transform : nullptr;
    } else if (source == kEventLocation) {
        const gcEventContext* context = gcScriptFrame::GetContext();
        frame = context != nullptr ? context->eventLocation : nullptr;
    }
    if (frame == nullptr) return 0.0f;
    switch (component) {
        case kHeading: return frame->rotation.GetHeading();
        // For a rotation row of unit length, z is the sine of the pitch: 0.5 gives 30 degrees.
        case kPitch: return AsinDegrees(frame->rotation.row1.z);
        case kRoll: return MatrixRollDegrees(frame->rotation);
        case kX: return frame->translation.x;
        case kY: return frame->translation.y;
        case kZ: return frame->translation.z;
        default: return 0.0f;
    }
}

void gcValPointValue::ToScriptText(std::string& text) const {
    text += WordOf(kPointSourceWords, uint32_t(source));
    // The event location takes no operand, so it reads EventLocation.X, while a point has its
    // target's text in brackets before the component.
    if (source == kPoint) {
        text += "( ";
        point.AppendTargetText(text);
        text += " )";
    }
    text += '.';
    text += WordOf(kComponentWords, uint32_t(component));
}
