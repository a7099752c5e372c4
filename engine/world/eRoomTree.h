#pragma once
// The box tree over a set of rooms (a room set's, or a room's own child
// rooms): node 0 is the root, a leaf lists a run of the rooms array, an inner
// node's children are nodes c and c + 1. Embedded in its holder, with no
// chunk of its own. Read accepts only trees a search can follow: every node
// reached once from the root, children and leaf runs inside their arrays.
#include "cCore/cArray.h"
#include "cCore/cBox.h"
#include "cCore/cObjectHandle.h"

#include <cstdint>
#include <vector>

class cBase;
class eCamera;
class eRenderQueue;
class eScene;
struct cFrustum;
struct eVolumeQuery;

struct eRoomTreeNode {
    static constexpr uint16_t kInner = 0x8000;

    uint16_t firstRoom = 0;  // leaf: its first entry of the rooms array
    uint16_t count = 0;      // bit 15 clear: the leaf's room count; set: bits 0-14 the first of two children
    cBox box;                // bounds of everything below the node

    bool IsInner() const { return (count & kInner) != 0; }
    uint32_t FirstChild() const { return count & 0x7FFFu; }
};

// Stored as first, count or child, then the box's min and max (28 bytes).
template <>
struct cArrayElement<eRoomTreeNode> {
    static constexpr uint32_t kLeastStoredBytes = 28;
    static bool ReadElements(cChunkReader& reader, int32_t count, eRoomTreeNode* first);
    static void WriteElements(cChunkWriter& writer, int32_t count, const eRoomTreeNode* first);
};

// Pending nodes of a tree walk: 64 in place, more only for trees that deep.
class eRoomTreeStack {
public:
    bool IsEmpty() const { return size == 0; }
    void Push(uint32_t node) {
        if (size < kLocal) local[size] = node;
        else spill.push_back(node);
        ++size;
    }
    uint32_t Pop() {
        --size;
        if (size < kLocal) return local[size];
        const uint32_t node = spill.back();
        spill.pop_back();
        return node;
    }

private:
    static constexpr uint32_t kLocal = 64;
    uint32_t local[kLocal];
    std::vector<uint32_t> spill;
    uint32_t size = 0;
};

class eRoom;

// One point lookup through rooms and their child rooms: the rooms it has
// asked, so that a tree listing a room twice, or rooms listing each other,
// asks each room once, and how deep it has nested. Local to the lookup.
class eRoomLookup {
public:
    static constexpr int32_t kMostNested = 32;
    int32_t depth = 0;
    // False when the lookup asked the room before; else marks it asked.
    bool Mark(const eRoom* room);

private:
    static constexpr int32_t kLocal = 32;
    const eRoom* local[kLocal];
    int32_t count = 0;
    std::vector<const eRoom*> spill;
};

struct eRoomTree {
    cArray<eRoomTreeNode> nodes;
    cArray<cObjectHandle> rooms;  // eRoom

    // The room containing the point: depth first from the root through every
    // node whose box holds it (child c + 1 before c), asking the rooms of each
    // leaf in order; the first live answer, else 0. Stale handles are passed over.
    cObjectHandle FindRoomAtPoint(const cVector3& point) const;
    // The same within a lookup: rooms it asked before are passed over.
    cObjectHandle FindRoomAtPoint(const cVector3& point, eRoomLookup& lookup) const;
    // The node count and nodes, then the rooms. False, with the tree empty,
    // when the tree is damaged.
    [[nodiscard]] bool Read(cChunkReader& reader);
    void Write(cChunkWriter& writer) const;
    bool IsSearchable() const;
    void Clear();

    // Depth first from the root (child c + 1 before c) through every node
    // whose box enters accepts, handing the room handles of each leaf to visit
    // in order until it answers true.
    template <class Enters, class Visit>
    void VisitRooms(Enters enters, Visit visit) const;
    // Depth first through every node whose box touches the query sphere; the
    // volumes of each leaf's rooms are tested.
    void QueryVolumes(eScene& scene, eVolumeQuery& query, const cBase* owner, uint32_t stamp) const;
    // Depth first from node 0 (the scene walk's unit holds its body).
    void Render(uint32_t stamp, eCamera* camera, const cFrustum& frustum, eRenderQueue* queue, int32_t overrideCount,
                void* const* overrides, float argument) const;
};

template <class Enters, class Visit>
void eRoomTree::VisitRooms(Enters enters, Visit visit) const {
    const uint32_t nodeCount = uint32_t(nodes.GetCount());
    const uint32_t roomCount = uint32_t(rooms.GetCount());
    if (nodeCount == 0) return;
    eRoomTreeStack stack;
    stack.Push(0);
    // A read tree reaches each node once; the bound keeps a tree built by hand finite.
    for (uint32_t visits = 0; !stack.IsEmpty() && visits <= 2 * nodeCount; ++visits) {
        const uint32_t index = stack.Pop();
        if (index >= nodeCount) continue;
        const eRoomTreeNode& node = nodes[int32_t(index)];
        if (!enters(node.box)) continue;
        if (node.IsInner()) {
            stack.Push(node.FirstChild());
            stack.Push(node.FirstChild() + 1);
            continue;
        }
        for (uint32_t k = 0; k < node.count && node.firstRoom + k < roomCount; ++k) {
            if (visit(rooms[int32_t(node.firstRoom + k)])) return;
        }
    }
}
