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

class eCamera;
class eRenderQueue;
struct cFrustum;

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

struct eRoomTree {
    cArray<eRoomTreeNode> nodes;
    cArray<cObjectHandle> rooms;  // eRoom

    // The room containing the point: depth first from the root through every
    // node whose box holds it (child c + 1 before c), asking the rooms of each
    // leaf in order; the first live answer, else 0. Stale handles are passed over.
    cObjectHandle FindRoomAtPoint(const cVector3& point) const;
    // The node count and nodes, then the rooms. False, with the tree empty,
    // when the tree is damaged.
    [[nodiscard]] bool Read(cChunkReader& reader);
    void Write(cChunkWriter& writer) const;
    bool IsSearchable() const;
    void Clear();

    // Depth first from node 0 (the scene walk's unit holds its body).
    void Render(uint32_t stamp, eCamera* camera, const cFrustum& frustum, eRenderQueue* queue, int32_t overrideCount,
                void* const* overrides, float argument) const;
};
