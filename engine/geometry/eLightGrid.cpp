/*
 * Stores and loads a kd-tree of light samples and finds the sample nearest to a point. Write
 * unpacks each node word into three plain values; Read packs them again and checks the links of
 * the finished tree before accepting it. Sample turns a world point into room space and starts
 * FindNearest at node 0. The search follows child and sample indices without bounds checks, so
 * code that fills the arrays without Read must keep the same rules.
 */
#include "engine/geometry/eLightGrid.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/geometry/eMesh.h"

namespace {

// Three 32-bit values per node and six 16-bit values per sample, as Write lays them out; Read
// tests its counts against the bytes left with these sizes.
constexpr uint32_t kStoredNodeBytes = 12;
constexpr uint32_t kStoredSampleBytes = 12;
constexpr float kSearchRadiusSquared = 1024.0f;  // 32 units

uint32_t Kind(uint32_t word) { return word & 3u; }
uint32_t FirstChild(uint32_t word) { return (word >> 2) & 0x3FFFu; }
// The cast to int16_t brings the sign back: a split of -70 sits in the upper half as 0xFFBA and
// returns as -70, the plane at -10 units.
int16_t Split(uint32_t word) { return int16_t(uint16_t(word >> 16)); }
uint32_t LeafCount(uint32_t word) { return (word >> 2) & 0x3Fu; }
uint32_t LeafFirst(uint32_t word) { return word >> 8; }

}  // namespace

BRZ_IMPLEMENT_CLASS(eLightGrid, cBase, TypeId::eLightGrid);

void eLightGrid::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    chunk.WriteUInt32(uint32_t(nodes.GetCount()));
    for (int32_t i = 0; i < nodes.GetCount(); ++i) {
        const uint32_t word = nodes[i];
        chunk.WriteUInt32(Kind(word));
        if (Kind(word) == kLeaf) {
            chunk.WriteUInt32(LeafCount(word));
            chunk.WriteUInt32(LeafFirst(word));
        } else {
            chunk.WriteUInt32(FirstChild(word));
            chunk.WriteInt32(Split(word));
        }
    }
    chunk.WriteUInt32(uint32_t(samples.GetCount()));
    for (int32_t i = 0; i < samples.GetCount(); ++i) {
        const eLightGridSample& s = samples[i];
        chunk.WriteUInt16(uint16_t(s.x));
        chunk.WriteUInt16(uint16_t(s.y));
        chunk.WriteUInt16(uint16_t(s.z));
        chunk.WriteUInt16(s.colour & 31u);
        chunk.WriteUInt16((s.colour >> 5) & 63u);
        chunk.WriteUInt16(s.colour >> 11);
    }
    chunk.End();
}

bool eLightGrid::Read(cObjectStream& stream, cMemPool*) {
    eGeomReadScope scope("eLightGrid", stream);
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    if (chunk.version != kVersion) {
        GeometryLog("eLightGrid: version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    const char* reason = nullptr;
    const uint32_t nodeCount = chunk.ReadUInt32();
    // The count is tested before the resize, so a damaged one cannot ask for far more memory than
    // the chunk could fill.
    if (!CountFits(chunk, nodeCount, kStoredNodeBytes) || !nodes.Resize(int32_t(nodeCount), 0u)) {
        reason = "node count damaged";
    }
    for (uint32_t i = 0; reason == nullptr && i < nodeCount; ++i) {
        const uint32_t kind = chunk.ReadUInt32();
        const uint32_t a = chunk.ReadUInt32();
        const uint32_t b = chunk.ReadUInt32();
        if (kind > kLeaf) {
            reason = "node kind damaged";
        } else if (kind == kLeaf) {
            // The limits are the widths of the packed fields. A larger value would spill into its
            // neighbour: a count of 64 would set bit 8 and change the first sample.
            if (a > 63u || b > 0xFFFFFFu) reason = "leaf damaged";
            else nodes[int32_t(i)] = LeafWord(a, b);
        } else {
            const int32_t split = int32_t(b);
            if (a > 0x3FFFu || split < INT16_MIN || split > INT16_MAX) reason = "inner node damaged";
            else nodes[int32_t(i)] = InnerWord(kind, a, int16_t(split));
        }
    }
    uint32_t sampleCount = 0;
    if (reason == nullptr) {
        sampleCount = chunk.ReadUInt32();
        if (!CountFits(chunk, sampleCount, kStoredSampleBytes) || !samples.Resize(int32_t(sampleCount))) {
            reason = "sample count damaged";
        }
    }
    for (uint32_t i = 0; reason == nullptr && i < sampleCount; ++i) {
        eLightGridSample& s = samples[int32_t(i)];
        s.x = int16_t(chunk.ReadUInt16());
        s.y = int16_t(chunk.ReadUInt16());
        s.z = int16_t(chunk.ReadUInt16());
        const uint32_t blue = chunk.ReadUInt16(), green = chunk.ReadUInt16(), red = chunk.ReadUInt16();
        s.colour = uint16_t((blue & 31u) | ((green & 63u) << 5) | ((red & 31u) << 11));
    }
    // The search follows the words unchecked: every child must lie after its
    // node and inside the array, every leaf range inside the samples.
    for (uint32_t i = 0; reason == nullptr && i < nodeCount; ++i) {
        // The two children sit side by side, so FirstChild + 1 must exist too: with 3 nodes the
        // root can only name node 1. Because indices grow on the way down, the search must end.
        const uint32_t word = nodes[int32_t(i)];
        if (Kind(word) == kLeaf) {
            if (uint64_t(LeafFirst(word)) + LeafCount(word) > sampleCount) reason = "leaf beyond the samples";
        } else if (FirstChild(word) <= i || uint64_t(FirstChild(word)) + 1 >= nodeCount) {
            reason = "child out of order";
        }
    }
    if (reason == nullptr && !chunk.IsOk()) {
        reason = "chunk short";
    }
    // Both arrays are emptied so that no half-read tree is left behind; Sample answers false for
    // an empty grid.
    if (reason != nullptr) {
        GeometryLog("eLightGrid: %s", reason);
        nodes.Clear();
        samples.Clear();
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

void eLightGrid::CopyFrom(const cBase* other) {
    if (const eLightGrid* source = Cast(other)) {
        nodes = source->nodes;
        samples = source->samples;
    }
}

bool eLightGrid::Sample(const cTransform& roomTransform, const cBox& roomBox, const cVector3& point,
                        uint8_t outColour[4]) const {
    if (nodes.GetCount() == 0 || samples.GetCount() == 0 || !roomBox.Contains(point)) {
        return false;
    }
    cVector3 offset, local;
    offset.SetSubtract(point, roomTransform.translation);
    local.SetInverseRotated(offset, roomTransform.rotation);
    // Starting at 1024 lets the radius prune from the first node on. The comparison in the leaves
    // is strict, so a sample at exactly 32 units is not taken.
    float best = kSearchRadiusSquared;
    int32_t index = -1;
    FindNearest(0, local, &best, &index);
    if (index < 0) {
        return false;
    }
    const uint32_t c = samples[index].colour;
    // The channels are scaled without filling their low bits, so full white comes out as 248, 252,
    // 248.
    outColour[0] = uint8_t((c >> 11) * 8);
    outColour[1] = uint8_t(((c >> 5) & 63u) * 4);
    outColour[2] = uint8_t((c & 31u) * 8);
    outColour[3] = 255;
    return true;
}

// Visits the side of the split plane that holds the point first, by recursion, then goes on with
// the other side in the loop. That side is at least |d| away, so it is skipped once the best
// squared distance is no more than d * d. With a split of 70 (10 units) and the point at 7, d is
// -3 and a best of 9 or less ends the visit.
void eLightGrid::FindNearest(uint32_t node, const cVector3& localPoint, float* bestDistanceSquared,
                             int32_t* bestIndex) const {
    uint32_t n = node;
    for (;;) {
        const uint32_t word = nodes[int32_t(n)];
        const uint32_t axis = Kind(word);
        if (axis == kLeaf) {
            break;
        }
        const float d = localPoint.Get(int(axis)) - float(Split(word)) / 7.0f;
        const uint32_t first = FirstChild(word);
        if (d < 0.0f) {
            FindNearest(first, localPoint, bestDistanceSquared, bestIndex);
            if (*bestDistanceSquared <= d * d) return;
            n = first + 1;
        } else {
            FindNearest(first + 1, localPoint, bestDistanceSquared, bestIndex);
            if (*bestDistanceSquared <= d * d) return;
            n = first;
        }
    }
    const uint32_t word = nodes[int32_t(n)];
    const uint32_t first = LeafFirst(word);
    for (uint32_t i = 0; i < LeafCount(word); ++i) {
        const eLightGridSample& s = samples[int32_t(first + i)];
        const float dx = float(s.x) / 7.0f - localPoint.x;
        const float dy = float(s.y) / 7.0f - localPoint.y;
        const float dz = float(s.z) / 7.0f - localPoint.z;
        const float distance = (dx * dx + dy * dy) + dz * dz;
        if (distance < *bestDistanceSquared) {
            *bestDistanceSquared = distance;
            *bestIndex = int32_t(first + i);
        }
    }
}
