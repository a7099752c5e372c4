/*
 * Builds world data for tests: serialised chunks in chosen versions, box-shaped trees, and rooms
 * joined by portals. WorldObjects owns the pool and the factory from which rooms and portals come,
 * and RoomGrid uses it to make the rooms first, then one portal per shared face, then a room set
 * over them all. The log, link, scene and sky helpers install global state in their constructors
 * and take it down in their destructors, so their lifetimes must enclose the code under test and
 * two of a kind should not overlap.
 */
#include "tests/kit/kitWorldData.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeom.h"
#include "engine/geometry/eSky.h"
#include "engine/world/eBspTree.h"
#include "engine/world/eFluidVolume.h"
#include "engine/world/ePortal.h"
#include "engine/world/eRoomEnvironment.h"
#include "engine/world/eWorld.h"
#include "engine/world/eWorldLog.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitWorld.h"

#include <cstdio>

namespace kit {

WorldLogLines::WorldLogLines() {
    // The sink captures this object's address, so the object must stay where it is until the
    // destructor installs an empty sink.
    SetWorldLogSink([this](const std::string& line) { lines.push_back(line); });
}

WorldLogLines::~WorldLogLines() {
    SetWorldLogSink({});
}

// Writes the fields a config chunk of the given version holds; a version below 1 gets the newest
// layout. Version 9, for example, has the reserved count, the 2D flags with a single resolution
// index, the pointer value, and the sound and physics counts, but no idle timeout.
std::vector<uint8_t> ConfigChunk(uint32_t version, const eConfigValues& v, uint32_t resolutionIndex2D) {
    const bool newest = version >= 11 || version < 1;
    Bytes b;
    b.Open(version).U32(v.frameMode).U32(v.bufferSize).U32(v.dynamicVertexCount).U8(v.flag);
    b.U32(v.resolutionIndex).U32(v.marginX).U32(v.marginY);
    if (newest || version >= 9) b.U32(v.reservedCount);
    if (newest || version >= 4) {
        b.U8(v.sizeEnabled2D).U8(v.sizeAdapted2D).U8(v.thirdFlag2D);
        // From version 11 the 2D size is a width and a height; versions 4 to 10 hold one index,
        // which comes from the separate argument.
        if (newest) b.U32(v.width2D).U32(v.height2D);
        else b.U32(resolutionIndex2D);
    }
    b.F32(v.cameraValue).F32(v.fieldOfView).F32(v.nearPlane).F32(v.farPlane).F32(v.cameraDistance);
    b.U8(v.stickDeadZone).U8(v.buttonDeadZone);
    if (newest || version >= 4) b.F32(v.pointerValue);
    if (newest || version >= 10) b.F32(v.idleTimeout);
    if (newest || version >= 2) b.U32(v.soundChannels1).U32(v.soundChannels2).U32(v.soundChannels3);
    if (newest || version >= 3) b.U32(v.physicsNodes).U32(v.physicsPairs).U32(v.physicsContactPoints);
    return b.Close().Get();
}

cBox Box(float minX, float minY, float minZ, float maxX, float maxY, float maxZ) {
    return cBox{{minX, minY, minZ, 0.0f}, {maxX, maxY, maxZ, 0.0f}};
}

namespace {

// The faces of the box, facing inwards (sign 1) or outwards (sign -1).
void SetBoxPlanes(eBspTree& tree, const cBox& box, float sign) {
    ASSERT_TRUE(tree.planes.Resize(6));
    const float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const float mins[3] = {box.min.x, box.min.y, box.min.z};
    const float maxs[3] = {box.max.x, box.max.y, box.max.z};
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
            const float facing = side == 0 ? sign : -sign;  // towards the inside from the min face, then the max face
            // Planes 2 * axis and 2 * axis + 1 are the min and max faces. For x from -2 to 3 and
            // sign 1 they get normal x with d -2 and normal -x with d -3, so x = 1 lies in front
            // of both: 1 >= -2 and -1 >= -3.
            cPlane& plane = tree.planes[2 * axis + side];
            plane.x = axes[axis][0] * facing;
            plane.y = axes[axis][1] * facing;
            plane.z = axes[axis][2] * facing;
            plane.d = (side == 0 ? mins[axis] : maxs[axis]) * facing;
        }
    }
}

}  // namespace

// Chains the six faces through their front children. A point behind one face is outside at once,
// and only a point in front of all six reaches kInside, so the solid part is the interior of the
// box.
void SetInwardBoxTree(eBspTree& tree, const cBox& box) {
    SetBoxPlanes(tree, box, 1.0f);
    ASSERT_TRUE(tree.nodes.Resize(6));
    for (int i = 0; i < 6; ++i) {
        tree.nodes[i].bytes[eBspTree::kPlane] = uint8_t(i);
        tree.nodes[i].bytes[eBspTree::kBack] = eBspTree::kOutside;
        tree.nodes[i].bytes[eBspTree::kFront] = i < 5 ? uint8_t(i + 1) : eBspTree::kInside;
    }
}

// The complement of the inward tree: a point in front of one outward face is inside at once, and
// only a point behind all six ends at kOutside. For x from -2 to 3, the point x = 5 is behind the
// min face, goes on to node 1, and is found in front of the max face there.
void SetOutwardBoxTree(eBspTree& tree, const cBox& box) {
    SetBoxPlanes(tree, box, -1.0f);
    ASSERT_TRUE(tree.nodes.Resize(6));
    for (int i = 0; i < 6; ++i) {
        tree.nodes[i].bytes[eBspTree::kPlane] = uint8_t(i);
        tree.nodes[i].bytes[eBspTree::kBack] = i < 5 ? uint8_t(i + 1) : eBspTree::kOutside;
        tree.nodes[i].bytes[eBspTree::kFront] = eBspTree::kInside;
    }
}

KIT_IMPLEMENT_CLASS(RoomGroup, cGroup, nullptr, nullptr, 0);

WorldFactory::WorldFactory(cBase* owner) : cFactory(owner) {
    // The groups go into the pool found for the factory itself. Their order matters: AddObject and
    // AddPortal create in group 0, AddRoom in group 1.
    cMemPool* pool = cMemPool::FindOwner(this);
    groups[0] = static_cast<cGroup*>(CreateInPool<StandaloneGroup>(pool, this));
    groups[1] = static_cast<cGroup*>(CreateInPool<RoomGroup>(pool, this));
}

WorldFactory::~WorldFactory() {
    // Done here because virtual calls still reach this class's GetGroups; in the base destructor
    // they no longer would.
    DeleteGroups();
}

KIT_IMPLEMENT_CLASS(WorldFactory, cFactory, "Factories", "fct", cType::kStandalone);

cGroup** WorldFactory::GetGroups(uint32_t* count) {
    *count = 2;
    return groups;
}

WorldObjects::WorldObjects() : pool("world objects", 1 << 20, 0) {
    // The classes are registered before the factory is created, as the factory's constructor makes
    // objects of kit classes itself.
    RegisterKitClasses();
    factory = static_cast<WorldFactory*>(CreateInPool<WorldFactory>(&pool, nullptr));
}

WorldObjects::~WorldObjects() {
    // Deleted in the destructor body, while the pool member it was created in still exists.
    delete factory;
}

cObject* WorldObjects::AddObject() {
    // The counter is shared with AddPortal and AddRoom, so the second word differs for each object
    // whatever its kind. Room numbers therefore skip the values that portals and objects took.
    const cGUID id{0x57, nextId++};
    return factory->groups[0]->CreateItem(StandaloneObject::GetStaticType(), &id, &pool, false, false);
}

ePortal* WorldObjects::AddPortal() {
    const cGUID id{0x50, nextId++};
    return static_cast<ePortal*>(
        factory->groups[0]->CreateItem(ePortal::GetStaticType(), &id, &pool, false, false));
}

// Makes a named room whose tree is the inward box of its bounds. The portals and children are
// stored as handles, and the children go into a one-leaf tree only when there are some. Returns
// null, with a test failure recorded, when the group gives no room.
eRoom* WorldObjects::AddRoom(const cBox& bounds, const std::vector<cObject*>& portals,
                             const std::vector<eRoom*>& children) {
    const cGUID id{0x52, nextId++};
    auto* room = static_cast<eRoom*>(factory->groups[1]->CreateItem(eRoom::GetStaticType(), &id, &pool, false, false));
    if (room == nullptr) {
        ADD_FAILURE() << "no room";
        return nullptr;
    }
    char name[20];
    std::snprintf(name, sizeof(name), "room%u", id.word1);
    room->SetName(name);
    room->bounds = bounds;
    // The tree has to be attached first, since GetTree on the next line is dereferenced to fill
    // it.
    room->bsp.Set(CreateInPool<eBspTree>(&pool, room));
    SetInwardBoxTree(*room->GetTree(), bounds);
    EXPECT_TRUE(room->portals.Resize(int32_t(portals.size())));
    // portalFlags runs parallel to portals. Zero stands for the front side with no other portal
    // marked; RoomGrid writes its own values later.
    EXPECT_TRUE(room->portalFlags.Resize(int32_t(portals.size()), 0));
    for (size_t i = 0; i < portals.size(); ++i) room->portals[int32_t(i)] = portals[i]->GetHandle();
    if (!children.empty()) {
        room->flags |= eRoom::kHoldsChildRooms;
        EXPECT_TRUE(room->childRooms.nodes.Resize(1));
        EXPECT_TRUE(room->childRooms.rooms.Resize(int32_t(children.size())));
        room->childRooms.nodes[0].count = uint16_t(children.size());
        // The leaf's box is the parent's bounds, not the union of the children's, so the children
        // are expected to lie within the parent.
        room->childRooms.nodes[0].box = bounds;
        for (size_t i = 0; i < children.size(); ++i) room->childRooms.rooms[int32_t(i)] = children[i]->GetHandle();
    }
    return room;
}

LinkPools::LinkPools(uint32_t geomCount, uint32_t volumeCount)
    : geomPool("GeomLinkManager", LinkPoolBytes(geomCount), 5),
      volumePool("VolumeLinkManager", LinkPoolBytes(volumeCount), 5) {
    // The managers are global and may still hold records from another pool, so they are emptied
    // before being created again from the pools of this object.
    GetGeomLinkManager().Destroy();
    GetVolumeLinkManager().Destroy();
    EXPECT_TRUE(GetGeomLinkManager().Create(&geomPool, geomCount));
    EXPECT_TRUE(GetVolumeLinkManager().Create(&volumePool, volumeCount));
}

LinkPools::~LinkPools() {
    // Each record must be back on the free list by now, so rooms, geometry and volumes have to be
    // unlinked before this object goes out of scope.
    EXPECT_EQ(GetGeomLinkManager().GetFreeCount(), GetGeomLinkManager().GetCapacity()) << "geometry links left";
    EXPECT_EQ(GetVolumeLinkManager().GetFreeCount(), GetVolumeLinkManager().GetCapacity()) << "volume links left";
    // The managers let go of their records before the member pools behind them are destroyed.
    GetGeomLinkManager().Destroy();
    GetVolumeLinkManager().Destroy();
}

cFrustum ViewFrustum(const cVector3& eye, float x, float y) {
    cFrustum local;
    local.SetPerspective(90.0f, 90.0f, 0.1f, 200.0f);
    // The view looks along its local y axis, in the horizontal plane. Direction (0, 1) leaves the
    // rotation at identity, and (1, 0) gives row 0 as (0, -1, 0). At least one of x and y must be
    // nonzero, or there is no direction to normalise.
    cVector3 forward{x, y, 0, 0};
    forward.Normalise();
    cTransform view = TransformIdentity();
    view.rotation.row0 = {forward.y, -forward.x, 0, 0};
    view.rotation.row1 = forward;
    view.translation = eye;
    cFrustum world;
    world.SetTransformed(local, view);
    return world;
}

bool IsInside(const cFrustum& frustum, const cVector3& point) {
    for (const cPlane& plane : frustum.planes) {
        // A point exactly on a plane counts as inside; the negated form also rejects a NaN
        // distance.
        if (!(plane.Dot(point) >= plane.d)) return false;
    }
    return true;
}

// The link pools are a member and so are ready before the services are installed. On the way out
// the services are removed first, and only then do the pools check for leftover links.
WorldScene::WorldScene(uint32_t geomLinks, uint32_t volumeLinks) : links(geomLinks, volumeLinks) {
    RegisterWorldClasses();
    InstallWorldServices();
}

WorldScene::~WorldScene() {
    RemoveWorldServices();
}

void SetFacePortal(ePortal& portal, int32_t axis, float at, const cVector3& from, const cVector3& to) {
    // Rows 0 and 2 follow the two other axes in the order that makes row 0 ×
    // row 2 the plane's normal, facing the lower side; row 1 is that normal,
    // so that the local rectangle's triangles face the lower side as the
    // corners' do (the frame is a reflection).
    static constexpr int32_t kAlong[3][2] = {{2, 1}, {0, 2}, {1, 0}};
    const int32_t u = kAlong[axis][0], v = kAlong[axis][1];
    cVector3 origin = from, rowU = {}, rowV = {}, across = {};
    // Whatever from holds on the axis is replaced, so the rectangle lies exactly in the plane at
    // that coordinate.
    origin.Set(axis, at);
    rowU.Set(u, 1.0f);
    rowV.Set(v, 1.0f);
    across.Set(axis, 1.0f);
    portal.width = to.Get(u) - from.Get(u);
    portal.height = to.Get(v) - from.Get(v);
    portal.localFrame.rotation.row0 = rowU;
    portal.localFrame.rotation.row1.SetNegated(across);
    portal.localFrame.rotation.row2 = rowV;
    portal.localFrame.translation = origin;
    // The corners run around the rectangle: origin, along u, along u and v, along v.
    portal.corners[0] = origin;
    portal.corners[1].SetAddScaled(origin, rowU, portal.width);
    portal.corners[2].SetAddScaled(portal.corners[1], rowV, portal.height);
    portal.corners[3].SetAddScaled(origin, rowV, portal.height);
    // The normal points down the axis, hence the negated distance. With axis 0 and at 10, the
    // point x = 4 gives -4 >= -10 and is in front, while x = 12 gives -12 and is behind.
    portal.plane = {0.0f, 0.0f, 0.0f, -at};
    portal.plane.SetNormal(portal.localFrame.rotation.row1);
}

RoomGrid::RoomGrid(WorldObjects& objects, int32_t nx, int32_t ny, int32_t nz, const cVector3& roomSize,
                   float inset)
    : nx(nx), ny(ny), nz(nz) {
    const int32_t counts[3] = {nx, ny, nz};
    for (int32_t z = 0; z < nz; ++z) {
        for (int32_t y = 0; y < ny; ++y) {
            for (int32_t x = 0; x < nx; ++x) {
                const float minX = float(x) * roomSize.x, minY = float(y) * roomSize.y, minZ = float(z) * roomSize.z;
                // x runs fastest, so the room of cell (x, y, z) has index x + nx * (y + ny * z),
                // which At relies on.
                rooms.push_back(objects.AddRoom(
                    Box(minX, minY, minZ, minX + roomSize.x, minY + roomSize.y, minZ + roomSize.z)));
            }
        }
    }
    std::vector<std::vector<ePortal*>> lists(rooms.size());
    std::vector<std::vector<uint16_t>> sides(rooms.size());
    for (int32_t index = 0; index < int32_t(rooms.size()); ++index) {
        // Turns the index back into a cell: with nx 3 and ny 2, index 4 is cell (1, 1, 0), and its
        // neighbours along the axes are 1, 3 and 6 places further on.
        const int32_t cell[3] = {index % nx, (index / nx) % ny, index / (nx * ny)};
        for (int32_t axis = 0; axis < 3; ++axis) {
            // Only the higher neighbour is considered, so each shared face gets one portal; a grid
            // of 2 x 2 x 1 rooms has four.
            if (cell[axis] + 1 >= counts[axis]) continue;
            int32_t step = axis == 0 ? 1 : axis == 1 ? nx : nx * ny;
            eRoom* lower = rooms[size_t(index)];
            eRoom* higher = rooms[size_t(index + step)];
            ePortal* portal = objects.AddPortal();
            cVector3 from = lower->bounds.min, to = lower->bounds.max;
            // The inset narrows the opening on every edge: a face 10 wide with inset 1 leaves a
            // portal 8 wide. On the portal's own axis it has no effect, because SetFacePortal
            // overwrites that coordinate.
            from.SetAdd(from, {inset, inset, inset, 0.0f});
            to.SetSubtract(to, {inset, inset, inset, 0.0f});
            SetFacePortal(*portal, axis, higher->bounds.min.Get(axis), from, to);
            portals.push_back(portal);
            faces.push_back({lower, higher, portal});
            lists[size_t(index)].push_back(portal);
            // The portal's plane faces the lower room, so only the higher room is marked as being
            // on the back side.
            sides[size_t(index)].push_back(0);
            lists[size_t(index + step)].push_back(portal);
            sides[size_t(index + step)].push_back(eRoom::kOnBackSide);
        }
    }
    // A separate pass, because a room gathers portals both on its own turn and on the turns of its
    // lower neighbours.
    for (size_t r = 0; r < rooms.size(); ++r) {
        eRoom* room = rooms[r];
        const int32_t count = int32_t(lists[r].size());
        EXPECT_TRUE(room->portals.Resize(count));
        EXPECT_TRUE(room->portalFlags.Resize(count, 0));
        const uint32_t all = count >= 15 ? 0x7FFFu : (1u << count) - 1u;
        for (int32_t i = 0; i < count; ++i) {
            room->portals[i] = lists[r][size_t(i)]->GetHandle();
            // Besides the side, the flags hold one bit for each other portal of the room. With
            // three portals the full mask is 7, and portal 1 gets 7 without bit 1, which is 5.
            room->portalFlags[i] = uint16_t(sides[r][size_t(i)] | (all & ~(1u << i)));
        }
    }
    set = objects.Make<eRoomSet>();
    cBox all;
    all.Reset();
    for (eRoom* room : rooms) all.AddBox(room->bounds);
    SetLeafTree(set->tree, all, rooms);
}

RoomGrid::~RoomGrid() {
    // Only the set is deleted here; the rooms and portals were created in the factory's groups.
    delete set;
}

eRoom* RoomGrid::At(int32_t x, int32_t y, int32_t z) const {
    // The coordinates must lie within the grid: x equal to nx would name the first room of the
    // next row.
    return rooms[size_t(x + nx * (y + ny * z))];
}

// The rooms may come in either order; null means they share no face, as with diagonal neighbours.
ePortal* RoomGrid::Between(const eRoom* a, const eRoom* b) const {
    for (const Face& face : faces) {
        if ((face.lower == a && face.higher == b) || (face.lower == b && face.higher == a)) return face.portal;
    }
    return nullptr;
}

// The result also indexes portalFlags, which has the same order; -1 means the room does not list
// the portal.
int32_t RoomGrid::IndexIn(const eRoom* room, const ePortal* portal) {
    for (int32_t i = 0; i < room->portals.GetCount(); ++i) {
        if (room->portals[i] == portal->GetHandle()) return i;
    }
    return -1;
}

std::unique_ptr<eSurfacePropertyTable> FourKindTable() {
    auto table = std::make_unique<eSurfacePropertyTable>();
    EXPECT_TRUE(table->properties.Resize(4));
    for (uint32_t i = 0; i < 4; ++i) {
        auto* property = new eSurfaceProperty;
        char name[4] = {'k', char('0' + i), '\0', '\0'};
        property->SetName(name);
        table->properties.SetElement(i, property);
    }
    table->Initialise(nullptr, 0);
    // Filled after Initialise, going by the rows' own counts. The value reads as two digits, a and
    // a + k: row 1, entry 2 gives 10 + 1 + 2 = 13, so a wrong lookup shows which entry was used.
    for (int32_t a = 0; a < table->rows.GetCount(); ++a) {
        for (int32_t k = 0; k < table->rows[a].GetCount(); ++k) table->rows[a][k].restitution = float(10 * a + a + k);
    }
    return table;
}

std::vector<uint8_t> SurfaceChunk(uint32_t version, const eSurface& s, bool relativeHeading) {
    cMemoryStream stream;
    cChunkWriter chunk;
    chunk.Begin(stream, version);
    // The qualified call writes only the cObject part, bypassing the surface's own Write, so that
    // the fields of the chosen version can follow by hand.
    s.cObject::Write(stream);
    chunk.WriteUInt32(s.collisionMask);
    chunk.WriteUInt32(s.flags);
    const uint8_t dropped[16] = {0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7,
                                 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF};
    // The filler bytes all differ, so a reader that skips too few or too many picks up
    // recognisable values.
    if (version == 6) chunk.WriteBytes(16, dropped);
    chunk.WriteUInt32(s.colour);
    if (version == 10 || version == 11) chunk.WriteBytes(12, dropped);
    if (version >= 12) s.property.Write(chunk);
    // Version 11 is the overlap: it has the filler above as well as these four floats, but not yet
    // the property.
    if (version >= 11) {
        for (float value : {s.gravityFactor, s.minimumFallSpeed, s.conveyorHeading, s.conveyorSpeed}) {
            chunk.WriteFloat(value);
        }
    }
    if (version == 13) chunk.WriteBool(relativeHeading);
    chunk.End();
    return stream.Bytes();
}

namespace {

void WriteBarePayload(cChunkWriter& chunk, const eBspTree* tree) {
    if (tree != nullptr) {
        tree->WritePayload(chunk);
    } else {
        // A null tree still takes two zero words, which keeps the fields after it in place.
        chunk.WriteInt32(0);
        chunk.WriteInt32(0);
    }
}

}  // namespace

// Writes a room in an older layout. Version 1 stores the fluid volumes as their array writes
// itself, the others as a count followed by one nested chunk of fluidVersion for each volume;
// version 3 adds the extra object. The order of the writes is the format, so it must not change.
std::vector<uint8_t> OldRoomChunk(uint32_t version, const eRoom& room, uint32_t fluidVersion) {
    cMemoryStream stream;
    cChunkWriter chunk;
    chunk.Begin(stream, version);
    room.cObject::Write(stream);
    chunk.WriteUInt32(room.flags);
    room.bounds.Write(chunk);
    WriteBarePayload(chunk, room.GetTree());
    room.portals.Write(chunk);
    room.reference.Write(chunk);
    room.childRooms.Write(chunk);
    room.firstHandles.Write(chunk);
    room.portalFlags.Write(chunk);
    room.transform.Write(chunk);
    room.secondHandles.Write(chunk);
    room.geometryTemplate.Write(chunk);
    if (version == 1) {
        room.fluidVolumes.Write(chunk);
    } else {
        chunk.WriteUInt32(room.fluidVolumes.GetCount());
        for (uint32_t i = 0; i < room.fluidVolumes.GetCount(); ++i) {
            const auto* volume = static_cast<const eFluidVolume*>(room.fluidVolumes.GetElement(i));
            cChunkWriter nested;
            // The nested chunk goes into the same stream as the open room chunk and must be ended
            // before the next volume begins.
            nested.Begin(stream, fluidVersion);
            if (fluidVersion == 3) nested.WriteObject(volume->GetTree());
            else WriteBarePayload(nested, volume->GetTree());
            nested.WriteFloat(volume->densityFactor);
            nested.WriteFloat(volume->extraDrag);
            if (fluidVersion == 1) nested.WriteUInt32(0xD20BBED5u);  // read and dropped
            nested.End();
        }
    }
    if (version == 3) room.extraObject.Write(chunk);
    // The flag tells a reader whether an object follows, so a room without static geometry ends
    // here.
    chunk.WriteBool(room.staticGeometry != nullptr);
    if (room.staticGeometry != nullptr) chunk.WriteObject(room.staticGeometry);
    chunk.End();
    return stream.Bytes();
}

std::vector<uint8_t> OldSkyChunk(uint32_t version, const eSky& sky, float scale, const cArray<cObjectHandle>& background,
                                 const cArray<cObjectHandle>& pieceTemplates, const std::vector<cBase*>& instances) {
    cMemoryStream out;
    cChunkWriter chunk;
    chunk.Begin(out, version);
    sky.cObject::Write(out);
    chunk.WriteFloat(scale);
    background.Write(chunk);
    // Version 4 refers to its pieces by template handles; the other versions embed the instances
    // themselves after their count.
    if (version == 4) {
        pieceTemplates.Write(chunk);
    } else {
        chunk.WriteUInt32(uint32_t(instances.size()));
        for (const cBase* instance : instances) chunk.WriteObject(instance);
    }
    chunk.End();
    return out.Bytes();
}

std::vector<uint8_t> OldRoomSetChunk(const eRoomSet& set) {
    cMemoryStream stream;
    cChunkWriter chunk;
    chunk.Begin(stream, 1);
    set.cObject::Write(stream);
    set.tree.Write(chunk);
    chunk.End();
    return stream.Bytes();
}

namespace {

// The hook is a plain function that cannot carry an object, so the current recorder is reached
// through this pointer.
SkyRecorder* recording = nullptr;

void RecordSky(cObject* sky, uint32_t stamp, eCamera* camera, const cFrustum& frustum, eRenderQueue* queue) {
    // The frustum goes in by address, so it can be read only as long as the caller's frustum
    // exists.
    if (recording != nullptr) recording->draws.push_back({sky, stamp, camera, &frustum, queue});
}

}  // namespace

SkyRecorder::SkyRecorder() {
    // The pointer is set before the hook goes in, and the destructor removes the hook before
    // clearing the pointer.
    recording = this;
    SetSkySubmitHook(&RecordSky);
}

SkyRecorder::~SkyRecorder() {
    SetSkySubmitHook(nullptr);
    recording = nullptr;
}

}  // namespace kit
