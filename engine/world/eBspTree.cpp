/*
 * Stores, checks and walks a tree of planes that tells whether a point lies inside. Reading goes
 * from the chunk header to the two arrays, then through IsWalkable, and last to the closing chunk;
 * damage at either of the later stages empties both arrays, so a half-read tree is not kept. The
 * point walk relies on that check for valid indices but still bounds itself, because the arrays
 * are public and can be filled without Read.
 */
#include "engine/world/eBspTree.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/world/eWorldLog.h"

namespace {

// Child indices are bytes: only nodes 0 to 255 can be reached, so only they
// can lie on a cycle.
constexpr int32_t kAddressableNodes = 256;

// The chunk every stored tree ends with; its payload means nothing here.
bool ReadTrailingChunk(cChunkReader& outer) {
    cChunkReader trailing;
    if (!trailing.Begin(*outer.stream, 1, 0)) {
        return false;
    }
    // Judged before the skip but returned after it, so the nested chunk is skipped even when its
    // version is unknown. Versions 0 and 1 pass.
    const bool known = trailing.version <= 1;
    return trailing.Skip() && known;
}

}  // namespace

BRZ_IMPLEMENT_CLASS(eBspTree, cBase, TypeId::eBspTree);

void eBspTree::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    // The closing chunk is begun and ended while the outer one is still open, so it lies inside
    // it, where Read looks for it after the payload.
    chunk.Begin(stream, kVersion);
    WritePayload(chunk);
    cChunkWriter trailing;
    trailing.Begin(stream, 1);
    trailing.End();
    chunk.End();
}

void eBspTree::WritePayload(cChunkWriter& writer) const {
    nodes.Write(writer);
    planes.Write(writer);
}

bool eBspTree::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    if (chunk.version != kVersion) {
        WorldLog("eBspTree: version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    if (!ReadPayload(chunk)) {
        chunk.Skip();
        return false;
    }
    if (!ReadTrailingChunk(chunk)) {
        WorldLog("eBspTree: closing chunk missing or unknown");
        nodes.Clear();
        planes.Clear();
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

bool eBspTree::ReadPayload(cChunkReader& reader) {
    // The planes are read only after the nodes succeeded, in the order WritePayload stores them,
    // and the index check runs only when both arrays are complete.
    const bool read = nodes.Read(reader) && planes.Read(reader);
    if (read && IsWalkable()) {
        return true;
    }
    WorldLog(read ? "eBspTree: index outside its array or a node reaching itself" : "eBspTree: arrays damaged");
    nodes.Clear();
    planes.Clear();
    return false;
}

bool eBspTree::ReadPayloadInto(cOwnedPtr& slot, cChunkReader& reader) {
    // A slot holding an object of another class counts as empty here and gets a new tree in its
    // place. The second cast below covers a creation that gave nothing.
    if (Cast(slot.Get()) == nullptr) {
        slot.Set(CreateInPool<eBspTree>(cMemPool::FindOwner(&slot), slot.GetParent()));
    }
    eBspTree* tree = Cast(slot.Get());
    return tree != nullptr && tree->ReadPayload(reader);
}

bool eBspTree::IsWalkable() const {
    const int32_t nodeCount = nodes.GetCount();
    const int32_t planeCount = planes.GetCount();
    for (int32_t i = 0; i < nodeCount; ++i) {
        const uint8_t* node = nodes[i].bytes;
        // Code 255 ends the walk only as a back child and 254 only as a front child. The other way
        // round they are plain indices: a back child of 254 needs at least 255 nodes.
        if (node[kPlane] >= planeCount || (node[kBack] != kOutside && node[kBack] >= nodeCount) ||
            (node[kFront] != kInside && node[kFront] >= nodeCount)) {
            return false;
        }
    }
    // Depth first from every node; a child still on the path closes a cycle.
    enum : uint8_t { kNew, kOnPath, kDone };
    const int32_t reachable = nodeCount < kAddressableNodes ? nodeCount : kAddressableNodes;
    uint8_t state[kAddressableNodes] = {};
    struct Frame {
        uint8_t node;
        uint8_t nextSide;  // 0: back, 1: front, 2: both done
    };
    // A node is pushed only while new and is marked at once, so it enters the path at most once
    // and 256 frames are enough.
    Frame path[kAddressableNodes];
    for (int32_t start = 0; start < reachable; ++start) {
        if (state[start] != kNew) continue;
        int32_t depth = 0;
        path[depth++] = {uint8_t(start), 0};
        state[start] = kOnPath;
        while (depth > 0) {
            Frame& top = path[depth - 1];
            if (top.nextSide == 2) {
                state[top.node] = kDone;
                --depth;
                continue;
            }
            const uint8_t side = top.nextSide++;
            const uint8_t child = nodes[top.node].bytes[side == 0 ? kBack : kFront];
            if (child == (side == 0 ? kOutside : kInside)) continue;
            // With node 0 leading back to 1 and node 1 leading front to 0, the walk from 0 pushes
            // 1 and then meets 0 on the path: a cycle. A node shared by two parents is already
            // done at the second meeting and is accepted.
            if (state[child] == kOnPath) return false;
            if (state[child] == kNew) {
                state[child] = kOnPath;
                path[depth++] = {child, 0};
            }
        }
    }
    return true;
}

void eBspTree::CopyFrom(const cBase* other) {
    if (const eBspTree* source = Cast(other); source != nullptr && source != this) {
        nodes = source->nodes;
        planes = source->planes;
        reservedWord = source->reservedWord;
    }
}

bool eBspTree::ContainsPoint(const cVector3& point) const {
    const int32_t nodeCount = nodes.GetCount();
    const int32_t planeCount = planes.GetCount();
    int32_t index = 0;
    // In a tree without cycles no node comes up twice, so the node count bounds the steps; the
    // same bound ends the walk on a cyclic tree. With no nodes the loop does not run and the root
    // is not touched.
    for (int32_t step = 0; step < nodeCount; ++step) {
        const uint8_t* node = nodes[index].bytes;
        if (node[kPlane] >= planeCount) return false;
        const cPlane& plane = planes[node[kPlane]];
        uint8_t child;
        // A point exactly on the plane gives 0 and goes to the front child.
        if (plane.Dot(point) - plane.d < 0.0f) {
            child = node[kBack];
            if (child == kOutside) return false;
        } else {
            child = node[kFront];
            if (child == kInside) return true;
        }
        if (child >= nodeCount) return false;
        index = child;
    }
    return false;
}
