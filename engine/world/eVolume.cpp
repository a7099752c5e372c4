/*
 * Keeps trigger volumes linked into a scene and works out which of them a moving point left,
 * stayed in or entered. A volume is linked either into rooms or into the scene's free ring, and
 * LeaveScene undoes whichever applies. QueryVolumes draws one stamp per query and walks the free
 * ring and the room sets; TestVolume filters each volume cheaply, and TestQuery then compares the
 * previous and current positions and fills the query's lists.
 */
#include "engine/world/eVolume.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/video/eScene.h"
#include "engine/world/eLinkManager.h"
#include "engine/world/eRing.h"
#include "engine/world/eRoom.h"
#include "engine/world/eRoomSet.h"
#include "engine/world/eWorldLog.h"

#include <cmath>

namespace {

using FreeVolumeRing = eRing<eVolume, &eVolume::freeNext, &eVolume::freePrevious>;
using RoomSetRing = eRing<eRoomSet, &eRoomSet::next, &eRoomSet::previous>;

// The count is raised only when the volume is stored, so it stays a valid length; the 33rd report
// for a list only raises dropped.
void Report(eVolume* volume, eVolume** list, int32_t& count, uint32_t& dropped) {
    if (count < eVolumeQuery::kListSize) {
        list[count++] = volume;
    } else {
        ++dropped;
    }
}

bool SpheresTouch(const cSphere& a, const cSphere& b) {
    const float reach = a.radius + b.radius;
    // Comparing squares avoids a square root, and spheres that just meet count as touching: radii
    // 1 and 2 at distance 3 give 9 <= 9.
    return a.Centre().DistanceSquared(b.Centre()) <= reach * reach;
}

}  // namespace

BRZ_IMPLEMENT_CLASS(eVolume, cBase, TypeId::eVolume);

eVolume::eVolume(cBase* owner) : cBase(owner) {
    transform.SetIdentity();
}

eVolume::~eVolume() {
    // The rings and link records refer to the volume by pointer, so it has to be out of them
    // before its memory goes.
    LeaveScene();
}

void eVolume::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    chunk.WriteInt32(int32_t(kind));
    chunk.WriteFloat(radius);
    size.Write(chunk);
    transform.Write(chunk);
    chunk.End();
}

bool eVolume::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    if (chunk.version != kVersion) {
        WorldLog("eVolume: version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    // Read as unsigned, so a negative stored number turns into a large one and the single upper
    // check on the kind rejects it too.
    const uint32_t readKind = chunk.ReadUInt32();
    const float readRadius = chunk.ReadFloat();
    cVector3 readSize = {};
    readSize.Read(chunk);
    cTransform readTransform = TransformIdentity();
    readTransform.Read(chunk);
    if (!chunk.IsOk() || readKind > kRectangle) {
        WorldLog(chunk.IsOk() ? "eVolume: shape kind %u unknown, skipped" : "eVolume: chunk short, skipped",
                 readKind);
        chunk.Skip();
        return false;
    }
    kind = readKind;
    radius = readRadius;
    size = readSize;
    transform = readTransform;
    return chunk.End();
}

void eVolume::CopyFrom(const cBase* other) {
    const eVolume* source = Cast(other);
    if (source == nullptr || source == this) return;
    kind = source->kind;
    radius = source->radius;
    size = source->size;
    transform = source->transform;
    ownerFilter = source->ownerFilter;
    // The flags are assigned directly rather than through SetFlags, so copying kActive neither
    // places nor unlinks this volume.
    flags = source->flags;
    mask = source->mask;
}

void eVolume::SetFlags(uint8_t set, uint8_t clear) {
    const uint8_t old = flags;
    // A bit in both set and clear ends up off. The exclusive-or below then shows whether kActive
    // really flipped; setting it on an active volume does not place it again.
    flags = uint8_t((old | set) & ~clear);
    if (flags == old || ((old ^ flags) & kActive) == 0) return;
    if ((flags & kActive) != 0) {
        if (scene != nullptr) scene->PlaceVolume(this);
    } else {
        LeaveScene();
    }
}

void eVolume::SetTransform(const cTransform& value) {
    transform = value;
    if (scene != nullptr) scene->PlaceVolume(this);
}

void eVolume::SetScene(eScene* value) {
    if (value == scene) return;
    // Must run before scene changes, because LeaveScene takes the volume out of the free ring of
    // the scene it still points to.
    LeaveScene();
    scene = value;
    if (scene != nullptr && (flags & kActive) != 0) scene->PlaceVolume(this);
}

void eVolume::LeaveScene() {
    // A home room or any link record means the volume is in rooms; otherwise it can only be in the
    // free ring. An inactive volume with a scene also reaches the second branch, although it may
    // be in no ring.
    if (homeRoom != nullptr || roomLinks != nullptr) {
        UnlinkFromRooms();
        homeRoom = nullptr;
    } else if (scene != nullptr) {
        scene->UnlinkVolume(this);
    }
}

void eVolume::UnlinkFromRooms() {
    GetVolumeLinkManager().UnlinkAll(roomLinks, &eRoom::volumeLinks);
}

cVector3 eVolume::ToLocal(const cVector3& point) const {
    cVector3 offset, local;
    // The translation is removed before the rotation is undone; the other order would rotate the
    // volume's position as well.
    offset.SetSubtract(point, transform.translation);
    local.SetInverseRotated(offset, transform);
    return local;
}

bool eVolume::Contains(const cVector3& point) const {
    switch (kind) {
        case kSphere:
            return point.DistanceSquared(transform.translation) <= radius * radius;
        case kBox: {
            const cVector3 local = ToLocal(point);
            return std::fabs(local.x) <= size.x * 0.5f && std::fabs(local.y) <= size.y * 0.5f &&
                   std::fabs(local.z) <= size.z * 0.5f;
        }
        default:
            // For a rectangle, inside means the whole half-space at or below its plane, whatever
            // its extents; TestQuery checks the extents separately.
            return ToLocal(point).y <= 0.0f;  // the positive side of the plane facing -y
    }
}

bool eVolume::SegmentHits(const cRay& segment) const {
    // A segment of no length crosses nothing (the box test would take it as unbounded).
    if (!(segment.length > 0.0f)) return false;
    if (kind == kSphere) return segment.TestSphere(GetBoundingSphere());
    cRay local = segment;
    local.origin = ToLocal(segment.origin);
    // A direction is only rotated, never translated, and the length copied from the segment still
    // holds because rotation does not change it.
    local.direction.SetInverseRotated(segment.direction, transform);
    const cBox box{{-size.x * 0.5f, -size.y * 0.5f, -size.z * 0.5f, 0.0f},
                   {size.x * 0.5f, size.y * 0.5f, size.z * 0.5f, 0.0f}};
    return local.TestBox(box);
}

bool eVolume::SegmentCrossesRectangle(const cRay& segment) const {
    const cVector3 origin = ToLocal(segment.origin);
    cVector3 direction;
    direction.SetInverseRotated(segment.direction, transform);
    // A segment parallel to the plane never crosses it, and the division below would have a zero
    // divisor.
    if (direction.y == 0.0f) return false;
    // Solves origin.y + t * direction.y = 0: a start at y = 2 with direction.y = -1 gives t = 2.
    // The negated range check also rejects a t that is not a number.
    const float t = -origin.y / direction.y;
    if (!(t >= 0.0f && t <= segment.Limit())) return false;
    const float x = origin.x + t * direction.x;
    const float z = origin.z + t * direction.z;
    // The rectangle lies in the local x-z plane, so its second extent, size.y, is measured along
    // z.
    return std::fabs(x) <= size.x * 0.5f && std::fabs(z) <= size.y * 0.5f;
}

void eVolume::TestQuery(eVolumeQuery& query) {
    if (kind > kRectangle) return;
    // Without this check, passing the plane far outside the rectangle would count as entering or
    // leaving. Once it holds, moving from y = 1 to y = -1 is entered and the way back is left.
    if (kind == kRectangle && !SegmentCrossesRectangle(query.segment)) return;
    const bool wasInside = Contains(query.previous);
    const bool isInside = Contains(query.current);
    uint32_t& dropped = query.dropped;
    if (wasInside && !isInside) {
        Report(this, query.left, query.leftCount, dropped);
    } else if (!wasInside && isInside) {
        Report(this, query.entered, query.enteredCount, dropped);
    } else if (wasInside) {
        // With both staying flags set the volume is reported as left and entered but not as
        // inside; with kStayingIsLeft alone, as inside and left.
        const bool asEntered = (query.flags & eVolumeQuery::kStayingIsEntered) != 0;
        if (!asEntered) Report(this, query.inside, query.insideCount, dropped);
        if ((query.flags & eVolumeQuery::kStayingIsLeft) != 0) Report(this, query.left, query.leftCount, dropped);
        if (asEntered) Report(this, query.entered, query.enteredCount, dropped);
    } else if (kind != kRectangle && SegmentHits(query.segment)) {
        // Both ends are outside but the path went through, so a fast mover is reported as left and
        // entered in a single query.
        Report(this, query.left, query.leftCount, dropped);
        Report(this, query.entered, query.enteredCount, dropped);
    }
}

// ---- The scene's volumes ----

void eScene::AddFreeVolume(eVolume* volume) {
    FreeVolumeRing::Append(freeVolumes, volume);
}

void eScene::UnlinkVolume(eVolume* volume) {
    FreeVolumeRing::Remove(freeVolumes, volume);
}

void eScene::TestVolume(eVolume* volume, eVolumeQuery& query, const cBase* owner, uint32_t stamp) {
    if (volume->queryStamp == stamp) return;
    // Stamped before the filters, so a volume reached again through another room is dropped at
    // once, even if it was rejected the first time.
    volume->queryStamp = stamp;
    if ((volume->mask & query.mask) == 0) return;
    if (volume->ownerFilter != nullptr && volume->ownerFilter != owner) return;
    // The bounding sphere uses radius for every kind, so radius must enclose the shape: a box of 2
    // by 2 by 2 needs about 1.732, or queries near its corners miss it.
    if (!SpheresTouch(volume->GetBoundingSphere(), query.sphere)) return;
    volume->TestQuery(query);
}

void eScene::QueryVolumes(eVolumeQuery& query, const cBase* owner) {
    const uint32_t stamp = SceneVisitStamp++;
    if (query.only != nullptr) {
        TestVolume(query.only, query, owner, stamp);
        return;
    }
    // Free volumes come first and so get the list slots first when a list fills up. Testing only
    // records results, so the ring does not change during the walk.
    FreeVolumeRing::ForEach(freeVolumes, [&](eVolume* volume) { TestVolume(volume, query, owner, stamp); });
    RoomSetRing::ForEach(roomSets, [&](eRoomSet* set) { set->tree.QueryVolumes(*this, query, owner, stamp); });
}
