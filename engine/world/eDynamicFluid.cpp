/*
 * Makes a movable box of fluid from a template and answers whether a world point lies in it.
 * Initialise turns the template's sizes into a bounding radius, a fluid volume and a six-plane
 * tree around the object's own origin; HoldsPoint later brings the point into that space and asks
 * the volume. The object submits nothing for drawing. Two free functions collect such fluids from
 * a room's links and from a scene's free geometry.
 */
#include "engine/world/eDynamicFluid.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eDynamicFluidTemplate.h"
#include "engine/video/eScene.h"
#include "engine/world/eBspTree.h"
#include "engine/world/eFluidVolume.h"
#include "engine/world/eRoom.h"
#include "engine/world/eWorldLog.h"

#include <cmath>

namespace {

// The six-node box tree of half sizes h: every node's front is outside the
// fluid, the last node's back inside it.
bool SetBoxTree(eBspTree& tree, float hx, float hy, float hz) {
    if (!tree.nodes.Resize(6) || !tree.planes.Resize(6)) {
        tree.nodes.Clear();
        tree.planes.Clear();
        return false;
    }
    // Each normal points out of the box, at a half size from the centre. With hx 2, a point at x 3
    // gives 3 - 2 = 1 on the third plane, goes to the front and is outside the fluid; x 1 gives -1
    // and goes on to the next node.
    const cPlane planes[6] = {{0, 0, 1, hz}, {0, 0, -1, hz}, {1, 0, 0, hx}, {-1, 0, 0, hx}, {0, 1, 0, hy}, {0, -1, 0, hy}};
    for (int32_t i = 0; i < 6; ++i) {
        tree.planes[i] = planes[i];
        tree.nodes[i].bytes[eBspTree::kPlane] = uint8_t(i);
        // Only a point behind all six planes reaches this last code, so the nodes form a chain. In
        // fluid trees 255 marks the fluid and 254 the space around it, the reverse of what the
        // constant names say.
        tree.nodes[i].bytes[eBspTree::kBack] = i < 5 ? uint8_t(i + 1) : eBspTree::kOutside;
        tree.nodes[i].bytes[eBspTree::kFront] = eBspTree::kInside;
    }
    return true;
}

// The comparison also rejects NaN; isfinite is there for infinity.
bool IsSize(float value) { return std::isfinite(value) && value > 0.0f; }

}  // namespace

BRZ_IMPLEMENT_CLASS(eDynamicFluid, eDynamicGeom, TypeId::eDynamicFluid);

void eDynamicFluid::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eDynamicGeom::Write(stream);
    chunk.End();
}

bool eDynamicFluid::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    if (chunk.version != kVersion) {
        WorldLog("eDynamicFluid: version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    const bool read = eDynamicGeom::Read(stream, pool);
    // End comes first so that the chunk is closed even when the base class failed to read; the
    // other order would skip it.
    return chunk.End() && read;
}

void eDynamicFluid::Initialise(cMemPool* pool, uint32_t) {
    materialFlags = 1;
    const eDynamicFluidTemplate* t = eDynamicFluidTemplate::Cast(geomTemplate);
    if (t == nullptr) {
        radius = -1.0f;
        fluid.Clear();
        return;
    }
    if (GetFluid() == nullptr) fluid.Set(CreateInPool<eFluidVolume>(pool, this));
    eFluidVolume* volume = GetFluid();
    const float hx = t->sizeX / 2.0f, hy = t->sizeY / 2.0f, hz = t->sizeZ / 2.0f;
    // Half the box's diagonal: sizes 2, 4 and 4 give halves 1, 2 and 2 and a radius of 3. A
    // missing template or unusable size sets -1 instead.
    radius = std::sqrt(hx * hx + hz * hz + hy * hy);
    if (volume == nullptr) return;
    volume->densityFactor = t->fluidParameter1;
    volume->extraDrag = t->fluidParameter2;
    if (!IsSize(t->sizeX) || !IsSize(t->sizeY) || !IsSize(t->sizeZ)) {
        WorldLog("eDynamicFluid: box sizes %g, %g, %g, no fluid", double(t->sizeX), double(t->sizeY), double(t->sizeZ));
        volume->bsp.Clear();
        radius = -1.0f;
        return;
    }
    // An existing tree is kept, so initialising again does not build another.
    if (volume->GetTree() != nullptr) return;
    auto* tree = static_cast<eBspTree*>(CreateInPool<eBspTree>(pool, volume));
    if (tree == nullptr) return;
    volume->bsp.Set(tree);
    if (!SetBoxTree(*tree, hx, hy, hz)) WorldLog("eDynamicFluid: no room for the box tree, no fluid");
}

void eDynamicFluid::CopyFrom(const cBase* other) {
    if (const eDynamicFluid* source = Cast(other)) eDynamicGeom::CopyFrom(source);
}

void eDynamicFluid::Submit(const eSubmitArgs&) {}

// The argument is unused: the transform is rebuilt only when marked dirty.
void eDynamicFluid::Update(int32_t) {
    if (IsDirty()) UpdateTransform();
}

eFluidVolume* eDynamicFluid::GetFluid() const { return eFluidVolume::Cast(fluid.Get()); }

bool eDynamicFluid::HoldsPoint(const cVector3& point) {
    const eFluidVolume* volume = GetFluid();
    if (volume == nullptr) return false;
    cVector3 local;
    // The tree's planes are fixed in the object's own space, so the point is moved, not the
    // planes. For a fluid shifted by 10 along x, world x 11 becomes local x 1.
    local.SetInverseTransformed(point, GetWorldMatrix());
    return volume->HoldsPoint(local);
}

// Links to other kinds of object are passed over and use no capacity. A result equal to capacity
// can mean that more fluids follow.
int32_t GatherRoomFluids(const eRoom& room, eDynamicFluid** out, int32_t capacity) {
    int32_t count = 0;
    const eSceneLink* first = room.geomLinks;
    for (const eSceneLink* link = first; link != nullptr && count < capacity;) {
        if (eDynamicFluid* each = eDynamicFluid::Cast(link->item)) out[count++] = each;
        link = link->roomNext;
        // The list may be a ring: the walk ends on returning to the first link as well as on null.
        if (link == first) break;
    }
    return count;
}

int32_t GatherFreeFluids(const eScene& scene, eDynamicFluid** out, int32_t capacity) {
    int32_t count = 0;
    const eSceneGeom* first = scene.freeGeometry;
    for (const eSceneGeom* geom = first; geom != nullptr && count < capacity;) {
        // The scene is const but the fluids are handed out writable, hence the cast.
        if (eDynamicFluid* each = eDynamicFluid::Cast(const_cast<eSceneGeom*>(geom))) out[count++] = each;
        geom = geom->sceneNext;
        if (geom == first) break;
    }
    return count;
}
