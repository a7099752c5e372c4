/*
 * Saves, loads, copies and queries one cell of the static world. ReadRoom checks the version, lets
 * ReadFields take the payload in the order WriteRoom laid it down, and calls Initialise once
 * everything has loaded, because that step needs the geometry template and the transform. A static
 * geometry read from the chunk and one made from the template both end in PlaceStaticGeometry.
 * Point lookups share one eRoomLookup down the nested rooms, and a child's answer beats the room's
 * own.
 */
#include "engine/world/eRoom.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeom.h"
#include "engine/geometry/eGeomTemplate.h"
#include "engine/geometry/eLightGrid.h"
#include "engine/video/eScene.h"
#include "engine/world/eBspTree.h"
#include "engine/world/eFluidVolume.h"
#include "engine/world/eRoomEnvironment.h"
#include "engine/world/eRoomSet.h"
#include "engine/world/eWorldLog.h"

namespace {

// Each volume of the old form is a nested chunk: header and end marker at least.
constexpr uint32_t kLeastOldVolumeBytes = 16;

}  // namespace

BRZ_IMPLEMENT_CLASS(eRoom, cObject, TypeId::eRoom);

eRoom::eRoom(cBase* owner) : cObject(owner) {
    transform.SetIdentity();
    bounds.Reset();
}

void eRoom::DeleteOwned() {
    delete staticGeometry;
    staticGeometry = nullptr;
    extraObject.Clear();
    bsp.Clear();
}

// The order of the writes is the file format: a field added or moved here needs the same change in
// ReadFields, a higher kVersion and a branch for the older versions. The environment, roomInstance
// and the scene links are not written.
void eRoom::WriteRoom(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    chunk.WriteUInt32(flags);
    bounds.Write(chunk);
    bsp.Write(chunk);
    portals.Write(chunk);
    reference.Write(chunk);
    childRooms.Write(chunk);
    firstHandles.Write(chunk);
    portalFlags.Write(chunk);
    transform.Write(chunk);
    secondHandles.Write(chunk);
    geometryTemplate.Write(chunk);
    fluidVolumes.Write(chunk);
    extraObject.Write(chunk);
    chunk.WriteBool(staticGeometry != nullptr);
    if (staticGeometry != nullptr) chunk.WriteObject(staticGeometry);
    chunk.End();
}

bool eRoom::ReadRoom(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    if (chunk.version < 1 || chunk.version > kVersion) {
        WorldLog("eRoom: version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    // Null means success, otherwise the text names the first part that failed. Fields read before
    // that point keep their new values; only the two portal lists are emptied.
    if (const char* failure = ReadFields(chunk, pool)) {
        WorldLog("eRoom: %s (version %u)", failure, chunk.version);
        // The portal walk indexes both lists by portal: never leave one without the other.
        portals.Clear();
        portalFlags.Clear();
        chunk.Skip();
        return false;
    }
    if (!chunk.End()) {
        return false;
    }
    Initialise(pool, 0);
    return true;
}

const char* eRoom::ReadFields(cChunkReader& chunk, cMemPool* pool) {
    const uint32_t version = chunk.version;
    if (!cObject::Read(*chunk.stream, pool)) return "object part damaged";
    flags = chunk.ReadUInt32();
    bounds.Read(chunk);
    const bool treeRead = version >= 4 ? bsp.Read(chunk, eBspTree::GetStaticType())
                                       : eBspTree::ReadPayloadInto(bsp, chunk);
    if (!treeRead) return "BSP tree damaged";
    if (!portals.Read(chunk) || !reference.Read(chunk, pool)) return "portals damaged";
    if (!childRooms.Read(chunk)) return "child room tree damaged";
    if (!firstHandles.Read(chunk)) return "first handle list damaged";
    if (!portalFlags.Read(chunk)) return "portal flags damaged";
    if (portalFlags.GetCount() != portals.GetCount()) return "portal flag count differs from the portal count";
    transform.Read(chunk);
    if (!secondHandles.Read(chunk) || !geometryTemplate.Read(chunk, pool)) return "second handle list damaged";
    // Versions 2 and 3 take the old form, while 1 and 4 use the typed array read, so this cannot
    // become a plain older-than test.
    const bool fluidsRead = version == 2 || version == 3
                                ? ReadOldFluidVolumes(chunk)
                                : fluidVolumes.Read(chunk, eFluidVolume::GetStaticType());
    if (!fluidsRead) return "fluid volumes damaged";
    // Versions 1 and 2 hold no extra object; trying to read one would eat the bytes of the static
    // geometry flag.
    if (version >= 3 && !extraObject.Read(chunk, eLightGrid::GetStaticType())) return "extra object damaged";
    if (chunk.ReadBool() && !ReadStaticGeometry(chunk, pool)) return "static geometry damaged";
    // Covers the reads whose result is not tested above, such as flags, bounds and transform.
    return chunk.IsOk() ? nullptr : "chunk short";
}

bool eRoom::ReadOldFluidVolumes(cChunkReader& chunk) {
    const uint32_t count = chunk.ReadUInt32();
    // The count is checked against the chunk before Resize allocates: 1000 volumes would need at
    // least 16000 bytes.
    if (!chunk.IsOk() || !ArrayCheckStoredCount(chunk, count, kLeastOldVolumeBytes)) return false;
    fluidVolumes.Clear();
    if (!fluidVolumes.Resize(count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        cBase* made = CreateInPool<eFluidVolume>(cMemPool::FindOwner(this), this);
        if (made == nullptr) return false;
        // The array gets the volume before its payload is read, so a failed ReadOldForm does not
        // leave it without a holder.
        fluidVolumes.SetElement(i, made);
        if (!static_cast<eFluidVolume*>(made)->ReadOldForm(chunk)) return false;
    }
    return true;
}

bool eRoom::ReadStaticGeometry(cChunkReader& chunk, cMemPool* pool) {
    // The class id decides what follows; read it ahead to tell an empty slot
    // from a class that is no geometry.
    const uint64_t at = chunk.stream->GetPosition();
    const uint32_t classId = chunk.ReadUInt32();
    if (!chunk.IsOk() || !chunk.stream->Seek(at)) return false;
    cBase* slot = staticGeometry;
    cBase* made = chunk.CreateObject(pool, this, &slot, eGeom::GetStaticType());
    staticGeometry = static_cast<eGeom*>(slot);  // only ever an eGeom: the slot's kind
    // Making nothing is fine only for the empty id 0xFFFFFFFF; with any other id the read fails.
    if (made == nullptr) return classId == 0xFFFFFFFFu && chunk.IsOk();
    staticGeometry->SetTemplate(geometryTemplate, false);
    if (!staticGeometry->Read(*chunk.stream, pool)) {
        delete staticGeometry;
        // Nulled so that DeleteOwned does not delete it a second time.
        staticGeometry = nullptr;
        return false;
    }
    PlaceStaticGeometry();
    return true;
}

void eRoom::InitialiseGeometry(cMemPool* pool, uint32_t) {
    eGeomTemplate* geomTemplate = eGeomTemplate::Cast(geometryTemplate.Get());
    // An instance of the same template is kept and refreshed. Otherwise UpdateGeomFromTemplate
    // gets the address of the pointer, so staticGeometry may differ or be null afterwards, hence
    // the test below.
    if (staticGeometry != nullptr && staticGeometry->geomTemplate == geomTemplate) {
        staticGeometry->SetTemplate(geometryTemplate, true);
    } else {
        UpdateGeomFromTemplate(pool, this, geomTemplate, &staticGeometry);
    }
    if (staticGeometry == nullptr) return;
    PlaceStaticGeometry();
    staticGeometry->SetScale(1.0f, geomflags::ScaleAxes);
}

void eRoom::PlaceStaticGeometry() {
    // Needs a static geometry; both callers have one by then. A dirty geometry gets the transform
    // even when its world matrix compares equal.
    if (staticGeometry->IsDirty() || TransformDiffers(staticGeometry->worldMatrix, transform)) {
        staticGeometry->SetTransform(transform);
    }
}

// Handles only: the tree, extra object, fluid volumes and static geometry owned by the room are
// not passed on here. The object part gets the caller's parent, the room's own handles get this
// room.
void eRoom::VisitRoomReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    VisitHandles(portals.data, portals.GetCount(), mask, this, callback, context, context2);
    VisitHandles(childRooms.rooms.data, childRooms.rooms.GetCount(), mask, this, callback, context, context2);
    VisitHandle(reference, mask, this, callback, context, context2);
    VisitHandles(firstHandles.data, firstHandles.GetCount(), mask, this, callback, context, context2);
    VisitHandles(secondHandles.data, secondHandles.GetCount(), mask, this, callback, context, context2);
    VisitHandle(environment, mask, this, callback, context, context2);
    VisitHandle(geometryTemplate, mask, this, callback, context, context2);
}

// Handles are copied as they are, so both rooms name the same portals and child rooms.
// staticGeometry is left alone: an existing one keeps its old template and place until Initialise
// runs.
void eRoom::CopyRoom(const cBase* other) {
    const eRoom* source = Cast(other);
    if (source == nullptr || source == this) return;
    cObject::CopyFrom(source);
    transform = source->transform;
    flags = source->flags;
    bounds = source->bounds;
    bsp.Assign(source->bsp);
    portals = source->portals;
    portalFlags = source->portalFlags;
    reference = source->reference;
    childRooms = source->childRooms;
    fluidVolumes.CopyFrom(source->fluidVolumes);
    firstHandles = source->firstHandles;
    secondHandles = source->secondHandles;
    environment = source->environment;
    geometryTemplate = source->geometryTemplate;
    roomInstance = source->roomInstance;
    extraObject.Assign(source->extraObject);
}

cObjectHandle eRoom::FindRoomAtPoint(const cVector3& point) const {
    eRoomLookup lookup;
    return FindRoomAtPoint(point, lookup);
}

cObjectHandle eRoom::FindRoomAtPoint(const cVector3& point, eRoomLookup& lookup) const {
    // A room asked before in this lookup gave its answer then.
    if (!lookup.Mark(this)) return cObjectHandle{};
    // Rooms nest inside rooms only a few deep.
    if ((flags & kHoldsChildRooms) != 0 && lookup.depth < eRoomLookup::kMostNested) {
        // Depth is raised only around the descent, so sibling rooms see the same value. At the
        // limit a room skips its children but still tests itself.
        ++lookup.depth;
        const cObjectHandle child = childRooms.FindRoomAtPoint(point, lookup);
        --lookup.depth;
        if (child.Get() != nullptr) return child;
    }
    const eBspTree* tree = GetTree();
    // The box is tested before the tree, as the cheaper check. A room without a tree contains no
    // point.
    if (bounds.Contains(point) && tree != nullptr && tree->ContainsPoint(point)) return GetHandle();
    return cObjectHandle{};
}

eRoomEnvironment* eRoom::GetEnvironment(bool fallBack) const {
    if (eRoomEnvironment* own = eRoomEnvironment::Cast(environment.Get())) return own;
    if (!fallBack) return nullptr;
    if (roomSet != nullptr) {
        if (eRoomEnvironment* set = eRoomEnvironment::Cast(roomSet->environment.Get())) return set;
    }
    if (scene != nullptr) return eRoomEnvironment::Cast(scene->defaultEnvironment.Get());
    return nullptr;
}

eBspTree* eRoom::GetTree() const {
    return eBspTree::Cast(bsp.Get());
}

bool eRoom::SampleLight(const cVector3& point, uint8_t sample[4]) const {
    const eLightGrid* grid = eLightGrid::Cast(extraObject.Get());
    if (grid == nullptr) return false;
    // Only three bytes turn white; sample[3] stays as Sample left it. The result is still true,
    // since false is kept for a room without a grid.
    if (!grid->Sample(transform, bounds, point, sample)) sample[0] = sample[1] = sample[2] = 255;
    return true;
}
