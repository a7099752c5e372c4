/*
 * Stores, restores and copies a group of rooms with its portal list, and renders a ring of such
 * groups. ReadSet loads the room tree first, because a version 1 chunk has no portal list and
 * GatherPortals collects one from the rooms of that tree. A failure in either step empties the
 * portal list.
 */
#include "engine/world/eRoomSet.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/world/eRoom.h"
#include "engine/world/eWorldLog.h"

BRZ_IMPLEMENT_CLASS(eRoomSet, cObject, TypeId::eRoomSet);

void eRoomSet::WriteSet(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    tree.Write(chunk);
    portals.Write(chunk);
    chunk.End();
}

bool eRoomSet::ReadSet(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    if (chunk.version < 1 || chunk.version > kVersion) {
        WorldLog("eRoomSet: version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    const char* failure = nullptr;
    if (!cObject::Read(stream, pool)) {
        failure = "object part damaged";
    } else if (!tree.Read(chunk)) {
        failure = "room tree damaged";
    } else if (chunk.version >= 2 ? !portals.Read(chunk) : !GatherPortals()) {
        failure = chunk.version >= 2 ? "portals damaged" : "rooms hold more portals than a set gathers";
    }
    if (failure != nullptr) {
        WorldLog("eRoomSet: %s (version %u)", failure, chunk.version);
        portals.Clear();
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

// Keeps the first appearance of each handle, in room order: rooms holding p, q and q, r give p, q,
// r. The search through the gathered handles is linear, and the member list is not touched until
// the gathering is complete.
bool eRoomSet::GatherPortals() {
    cObjectHandle gathered[kMostRebuiltPortals];
    int32_t count = 0;
    for (int32_t r = 0; r < tree.rooms.GetCount(); ++r) {
        const eRoom* room = eRoom::Cast(tree.rooms[r].Get());
        // A handle that yields no room is passed over and adds no portals.
        if (room == nullptr) continue;
        for (int32_t p = 0; p < room->portals.GetCount(); ++p) {
            const cObjectHandle portal = room->portals[p];
            bool known = false;
            for (int32_t k = 0; k < count && !known; ++k) known = gathered[k] == portal;
            if (known) continue;
            // Tested after the duplicate check, so exactly 1024 distinct portals fit and repeats
            // do not count; the 1025th distinct one fails the read.
            if (count == kMostRebuiltPortals) return false;
            gathered[count++] = portal;
        }
    }
    if (!portals.Resize(count)) return false;
    for (int32_t i = 0; i < count; ++i) portals[i] = gathered[i];
    return true;
}

void eRoomSet::VisitSetReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                  void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    VisitHandles(tree.rooms.data, tree.rooms.GetCount(), mask, this, callback, context, context2);
    VisitHandles(portals.data, portals.GetCount(), mask, this, callback, context, context2);
}

void eRoomSet::CopySet(const cBase* other) {
    const eRoomSet* source = Cast(other);
    if (source == nullptr || source == this) return;
    // next and previous are not copied, since the ring links of the source do not lead to this
    // set.
    cObject::CopyFrom(source);
    tree = source->tree;
    portals = source->portals;
    environment = source->environment;
}

void eRoomSet::RenderRing(uint32_t stamp, eCamera* camera, const cFrustum& frustum, eRenderQueue* queue,
                          int32_t overrideCount, void* const* overrides, float argument) {
    eRoomSet* set = this;
    do {
        set->tree.Render(stamp, camera, frustum, queue, overrideCount, overrides, argument);
        // A set outside a ring has a null next and is rendered once; in a ring the loop ends on
        // returning to this set.
        set = set->next;
    } while (set != nullptr && set != this);
}
