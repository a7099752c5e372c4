/*
 * Keeps a geometry's placement, flags and membership of scene and rooms in step. A new transform
 * is only stored and marked dirty through SetFlags, which also links the geometry into the pending
 * ring; UpdateTransform later clears the mark, leaves the ring and has eScene place it.
 * GetWorldMatrix and GetRoom run that step first when the mark is set, so their callers get
 * current values. The chunk holds no fields, and the query and draw methods are empty defaults for
 * derived classes.
 */
#include "engine/geometry/eGeom.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "cCore/cObjectHandle.h"
#include "engine/geometry/eDynamicGeom.h"
#include "engine/geometry/eGeomTemplate.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/video/eScene.h"
#include "engine/world/eLinkManager.h"
#include "engine/world/eWorldSeam.h"

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(eGeom, cBase, TypeId::eGeom);

void eGeom::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, 1);
    chunk.End();
}

bool eGeom::Read(cObjectStream& stream, cMemPool*) {
    eGeomReadScope scope("eGeom", stream);
    cChunkReader chunk;
    if (!chunk.Begin(stream, 1, 0)) return false;
    if (chunk.version != 1) {
        GeometryLog("eGeom: chunk version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

eGeom::~eGeom() {
    // The ring links its neighbours straight to this object, so it has to leave before its memory
    // goes.
    UnlinkPendingTransform();
    if (room != nullptr || roomLinks != nullptr) {
        RemoveFromRooms();
    } else if (scene != nullptr) {
        // Whatever the render depth: a walk under way must not reach freed geometry.
        eScene::UnlinkGeom(scene, this);
    }
}

void eGeom::CopyFrom(const cBase* other) {
    const eGeom* source = CheckedCast<eGeom>(other);
    if (source == nullptr || source == this) return;
    // Scene, room, room links and pending links stay as they are: they record this object's own
    // membership, and copied links would leave two objects claiming one place in a ring.
    worldMatrix = source->worldMatrix;
    for (int i = 0; i < 3; ++i) placementCentre[i] = source->placementCentre[i];
    placementRadius = source->placementRadius;
    geomTemplate = source->geomTemplate;
    radius = source->radius;
    scale = source->scale;
    visitStamp = source->visitStamp;
    flags = source->flags;
    materialFlags = source->materialFlags;
}

void eGeom::SetFlags(uint8_t set, uint8_t clear) {
    const uint8_t old = flags;
    // A bit in both arguments ends up clear: old 0x01 with set 0x06 and clear 0x02 gives 0x05.
    const uint8_t updated = uint8_t((old | set) & ~clear);
    if (updated == old) return;
    if ((updated & geomflags::TransformDirty) != 0) LinkPendingTransform();
    flags = updated;
    if (((old ^ updated) & geomflags::Active) == 0) return;
    if ((updated & geomflags::Active) != 0 && scale * radius > 0.0f) {
        // UpdateTransform returns at once when the mark is clear, so it is set here to have the
        // geometry placed now. With a radius of zero or less this branch is not taken, and an
        // activated geometry goes through the removal below.
        flags |= geomflags::TransformDirty;
        LinkPendingTransform();
        UpdateTransform();
        return;
    }
    if (room != nullptr || roomLinks != nullptr) {
        RemoveFromRooms();
    } else if (scene != nullptr) {
        scene->RemoveGeom(this);
    }
    if ((flags & geomflags::TransformDirty) != 0) UnlinkPendingTransform();
    placementRadius = -1.0f;
}

bool eGeom::IntersectRay(eShapePrimitiveRef*, const void*, void*) { return false; }
bool eGeom::SweepSphere(eShapePrimitiveRef*, const void*, float, void*) { return false; }
bool eGeom::SweepSpheres(eShapePrimitiveRef*, int32_t, const void*, const void*, void*) { return false; }
bool eGeom::OverlapSpheres(eShapePrimitiveRef*, int32_t, const void*, void*) { return false; }
void eGeom::Submit(const eSubmitArgs&) {}
void eGeom::Draw(const void*) {}
void eGeom::GetSurface(uint32_t* outHandle, uint32_t) { *outHandle = 0; }

void eGeom::SetTransform(const cTransform& matrix) {
    worldMatrix = matrix;
    SetFlags(geomflags::TransformDirty, 0);
}

bool eGeom::SetTransformIfChanged(const cTransform& matrix) {
    eDynamicGeom* movable = eDynamicGeom::Cast(this);
    cTransform& placed = movable != nullptr ? movable->localMatrix : worldMatrix;
    if (!TransformDiffers(placed, matrix)) return false;
    placed.translation = matrix.translation;
    placed.rotation = matrix.rotation;
    SetFlags(geomflags::TransformDirty, 0);
    return true;
}

void eGeom::UpdateTransform() {
    if ((flags & geomflags::TransformDirty) == 0) return;
    // Cleared before PlaceGeom, so a nested call during placement returns at the first line.
    flags &= uint8_t(~geomflags::TransformDirty);
    UnlinkPendingTransform();
    if (IsActive() && scene != nullptr) eScene::PlaceGeom(scene, this);
}

void eGeom::OnAddedToScene() {}
void eGeom::OnRemovedFromScene() {}

void eGeom::SetTemplate(const cObjectHandle& handle, bool initialise) {
    geomTemplate = eGeomTemplate::Cast(handle.Get());
    if (initialise) Initialise(cMemPool::FindOwner(this), 1);
}

const cTransform& eGeom::GetWorldMatrix() {
    if (IsDirty()) UpdateTransform();
    return worldMatrix;
}

eRoom* eGeom::GetRoom() {
    if (IsDirty()) UpdateTransform();
    return room;
}

void eGeom::SetScale(float value, uint8_t axisBits) {
    scale = value > 1e-5f ? value : 1e-5f;  // NaN compares false and is raised too
    // The low five bits are kept and the axis bits replaced, without SetFlags, so the transform is
    // not marked dirty.
    flags = uint8_t((flags & 0x1F) | (axisBits & geomflags::ScaleAxes));
}

void eGeom::UnlinkFromRooms() {
    GetGeomLinkManager().UnlinkAll(roomLinks, &eRoomLinkRings::geomLinks);
}

void eGeom::RemoveFromRooms() {
    UnlinkFromRooms();
    room = nullptr;
}
