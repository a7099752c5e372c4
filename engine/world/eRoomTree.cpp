/*
 * Loads, checks, searches and draws the box tree over rooms. Read keeps the two arrays only when
 * IsSearchable can follow every link from the root. Point lookups then go through VisitRooms and
 * carry one eRoomLookup from room to room. Render walks with a stack of its own, because it needs
 * the plane mask of each leaf for the rooms below it.
 */
#include "engine/world/eRoomTree.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFrustum.h"
#include "engine/world/eRoom.h"
#include "engine/world/eWorldLog.h"
#include "engine/world/eWorldSeam.h"

bool cArrayElement<eRoomTreeNode>::ReadElements(cChunkReader& reader, int32_t count, eRoomTreeNode* first) {
    for (int32_t i = 0; i < count; ++i) {
        first[i].firstRoom = reader.ReadUInt16();
        first[i].count = reader.ReadUInt16();
        first[i].box.Read(reader);
    }
    // A failed read shows only here, after the whole run, so the elements may hold partial values
    // when this is false.
    return reader.IsOk();
}

void cArrayElement<eRoomTreeNode>::WriteElements(cChunkWriter& writer, int32_t count, const eRoomTreeNode* first) {
    for (int32_t i = 0; i < count; ++i) {
        writer.WriteUInt16(first[i].firstRoom);
        writer.WriteUInt16(first[i].count);
        first[i].box.Write(writer);
    }
}

bool eRoomLookup::Mark(const eRoom* room) {
    // The count runs on past the local array, so it is capped here: after 40 rooms, 32 are
    // searched in local and 8 in spill.
    const int32_t held = count < kLocal ? count : kLocal;
    for (int32_t i = 0; i < held; ++i) {
        if (local[i] == room) return false;
    }
    for (const eRoom* asked : spill) {
        if (asked == room) return false;
    }
    if (count < kLocal) local[count] = room;
    else spill.push_back(room);
    ++count;
    return true;
}

cObjectHandle eRoomTree::FindRoomAtPoint(const cVector3& point) const {
    eRoomLookup lookup;
    return FindRoomAtPoint(point, lookup);
}

cObjectHandle eRoomTree::FindRoomAtPoint(const cVector3& point, eRoomLookup& lookup) const {
    cObjectHandle found;
    VisitRooms([&](const cBox& box) { return box.Contains(point); },
               [&](const cObjectHandle& handle) {
                   const eRoom* room = eRoom::Cast(handle.Get());
                   if (room == nullptr) return false;
                   found = room->FindRoomAtPoint(point, lookup);
                   // True stops VisitRooms; a room without a live answer lets the search go on to
                   // other leaves whose boxes also hold the point.
                   return found.Get() != nullptr;
               });
    // The last room asked may have left a stale handle in found, so that becomes an empty one.
    return found.Get() != nullptr ? found : cObjectHandle{};
}

bool eRoomTree::Read(cChunkReader& reader) {
    const bool read = nodes.Read(reader) && rooms.Read(reader);
    if (read && IsSearchable()) return true;
    WorldLog(read ? "eRoomTree: node reached twice, or a child or room run outside its array"
                  : "eRoomTree: arrays damaged");
    Clear();
    return false;
}

void eRoomTree::Write(cChunkWriter& writer) const {
    nodes.Write(writer);
    rooms.Write(writer);
}

bool eRoomTree::IsSearchable() const {
    const int32_t nodeCount = nodes.GetCount();
    if (nodeCount == 0) return true;
    // Breadth first from the root, each node queued when first reached.
    cArray<uint8_t> reached;
    cArray<uint32_t> queue;
    // One slot per node is enough for the queue, since a node is queued only when first marked
    // reached.
    if (!reached.Resize(nodeCount, 0) || !queue.Resize(nodeCount)) return false;
    int32_t head = 0, tail = 0;
    queue[tail++] = 0;
    reached[0] = 1;
    while (head < tail) {
        const eRoomTreeNode& node = nodes[int32_t(queue[head++])];
        if (!node.IsInner()) {
            // Added in 32 bits, as the sum can pass 16: 65535 + 32767 is 98302.
            if (uint32_t(node.firstRoom) + node.count > uint32_t(rooms.GetCount())) return false;
            continue;
        }
        const uint32_t child = node.FirstChild();
        // Both children must exist: of 5 nodes, child 3 passes with 3 and 4, child 4 fails.
        if (child + 1 >= uint32_t(nodeCount)) return false;
        for (uint32_t c : {child, child + 1}) {
            // A second arrival means a loop or a shared child. The root is marked from the start,
            // so a link back to it fails too.
            if (reached[int32_t(c)] != 0) return false;
            reached[int32_t(c)] = 1;
            queue[tail++] = c;
        }
    }
    return true;
}

void eRoomTree::Clear() {
    nodes.Clear();
    rooms.Clear();
}

void eRoomTree::Render(uint32_t stamp, eCamera* camera, const cFrustum& frustum, eRenderQueue* queue,
                       int32_t overrideCount, void* const* overrides, float argument) const {
    const int32_t nodeCount = nodes.GetCount();
    const int32_t roomCount = rooms.GetCount();
    eWorldServices* world = GetWorldServices();
    if (nodeCount <= 0 || world == nullptr) {
        return;
    }
    eRoomTreeStack stack;
    stack.Push(0);
    uint32_t visited = 0;
    // A sound tree pops each node once and stays below this bound; it ends the walk when nodes
    // form a loop.
    while (!stack.IsEmpty() && visited++ < uint32_t(nodeCount) * 2u) {
        const uint32_t index = stack.Pop();
        if (index >= uint32_t(nodeCount)) continue;
        const eRoomTreeNode& node = nodes[int32_t(index)];
        // Each node is tested against the full mask, as the stack carries indexes only and not the
        // parent's result.
        const uint32_t mask = frustum.TestBox(node.box, kFrustumRootMask);
        if (mask == 0) continue;
        if (node.IsInner()) {
            stack.Push(node.FirstChild());
            stack.Push(node.FirstChild() + 1);
            continue;
        }
        for (uint32_t r = node.firstRoom; r < uint32_t(node.firstRoom) + node.count && r < uint32_t(roomCount); ++r) {
            eRoom* room = world->ResolveRoom(rooms[int32_t(r)].value);
            if (room == nullptr) continue;
            // A leaf mask of 127 lets its rooms through without a test of their own; with another
            // mask the room's bounds are tested against it.
            if (mask != 127 && frustum.TestBox(room->bounds, mask) == 0) continue;
            world->DrawContents(room, stamp, camera, frustum, queue, overrideCount, overrides, argument);
        }
    }
}
