/*
 * Stores, loads and queries a fluid region kept as a BSP tree whose contained side is everything
 * but the fluid. Queries run in the tree's frame: HoldsPoint takes a point already there, while
 * FindSurface brings the body in through the inverse fluid transform and takes the surface plane
 * back out to world space. Both report no fluid for a missing or empty tree. The loaders read the
 * tree first and the two floats after it, as Write stores them, so an unknown version or a damaged
 * tree returns before either float changes.
 */
#include "engine/world/eFluidVolume.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/physics/eShape.h"
#include "engine/world/eBspTree.h"
#include "engine/world/eWorldLog.h"

#include <cmath>

namespace {

// Half the length of a vertical probe: each runs from 2048 above its start to 2048 below it, so a
// surface further off is not found.
constexpr float kProbeReach = 2048.0f;

}  // namespace

BRZ_IMPLEMENT_CLASS(eFluidVolume, cBase, TypeId::eFluidVolume);

void eFluidVolume::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    bsp.Write(chunk);
    chunk.WriteFloat(densityFactor);
    chunk.WriteFloat(extraDrag);
    chunk.End();
}

bool eFluidVolume::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    if (chunk.version != kVersion) {
        WorldLog("eFluidVolume: version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    if (!bsp.Read(chunk, eBspTree::GetStaticType())) {
        WorldLog("eFluidVolume: tree damaged");
        chunk.Skip();
        return false;
    }
    densityFactor = chunk.ReadFloat();
    extraDrag = chunk.ReadFloat();
    return chunk.End();
}

bool eFluidVolume::ReadOldForm(cChunkReader& reader) {
    cChunkReader chunk;
    if (!chunk.Begin(*reader.stream, 3, 0)) {
        return false;
    }
    if (chunk.version < 1 || chunk.version > 3) {
        WorldLog("eFluidVolume: old form version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    const bool treeRead = chunk.version == 3 ? bsp.Read(chunk, eBspTree::GetStaticType())
                                             : eBspTree::ReadPayloadInto(bsp, chunk);
    if (!treeRead) {
        WorldLog("eFluidVolume: old form tree damaged");
        chunk.Skip();
        return false;
    }
    densityFactor = chunk.ReadFloat();
    extraDrag = chunk.ReadFloat();
    // Version 1 has one more word after the floats; it is read so that the reader stands past it
    // before End.
    if (chunk.version == 1) (void)chunk.ReadUInt32();
    return chunk.End();
}

void eFluidVolume::CopyFrom(const cBase* other) {
    // The self test keeps the slot from being assigned its own tree.
    if (const eFluidVolume* source = Cast(other); source != nullptr && source != this) {
        bsp.Assign(source->bsp);
        densityFactor = source->densityFactor;
        extraDrag = source->extraDrag;
    }
}

eBspTree* eFluidVolume::GetTree() const {
    return eBspTree::Cast(bsp.Get());
}

bool eFluidVolume::HoldsPoint(const cVector3& local) const {
    const eBspTree* tree = GetTree();
    // The node count is tested because the answer is negated: a tree without nodes that contained
    // nothing would otherwise be fluid everywhere.
    return tree != nullptr && tree->nodes.GetCount() > 0 && !tree->ContainsPoint(local);
}

int32_t eFluidVolume::FindSurface(const cTransform& fluidTransform, const eShape& shape, const cTransform& bodyTransform,
                                  cPlane* outPlane) const {
    const eBspTree* tree = GetTree();
    if (tree == nullptr || tree->nodes.GetCount() == 0) return 0;
    // A place that is not finite projects on no side of any plane.
    const cVector3& at = bodyTransform.translation;
    if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z)) return 0;
    cTransform inverse, local;
    inverse.SetInverse(fluidTransform);
    // Body to world, then world to fluid: local places the shape in the tree's frame.
    local.SetProduct(bodyTransform, inverse);
    bool outside = false, inside = false;
    tree->ClassifyShape(0, shape, local, &outside, &inside);
    // Outside alone gives 0 and both flags give 1. Without the outside flag the result is 2, even
    // if inside was not set either.
    const int32_t result = !outside ? 2 : inside ? 1 : 0;
    if (result == 0 || outPlane == nullptr) return result;

    cBox box;
    shape.GetBoundingBox(&box, local);
    cVector3 size;
    size.SetSubtract(box.max, box.min);
    // The offsets are whole box sizes, not halves, so the side probes stand clear of a centred
    // shape: one 2 wide at x = 10 is probed at 10, 12 and 8. The first probe that hits wins, so
    // the surface over the centre is preferred.
    const cVector3 offsets[5] = {{0.0f, 0.0f, 0.0f, 0.0f},
                                 {size.x, 0.0f, 0.0f, 0.0f},
                                 {-size.x, 0.0f, 0.0f, 0.0f},
                                 {0.0f, size.y, 0.0f, 0.0f},
                                 {0.0f, -size.y, 0.0f, 0.0f}};
    const cVector3 reach{0.0f, 0.0f, kProbeReach, 0.0f};
    for (const cVector3& offset : offsets) {
        cVector3 probe, top, bottom;
        probe.SetAdd(local.translation, offset);
        top.SetAdd(probe, reach);
        bottom.SetSubtract(probe, reach);
        cPlane plane;
        float fraction = 0.0f;
        if (!tree->ClipSegment(0, top, bottom, &plane, &fraction)) continue;
        outPlane->SetTransformed(plane, fluidTransform);
        return result;
    }
    return 0;
}
