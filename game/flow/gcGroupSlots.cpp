/*
 * Builds a factory's groups from a table of class ids and reads a stored group list back into
 * them. Both functions rely on types[i] describing groups[i]. Reading walks the slots forward
 * without turning back, so stored groups must come in table order to be found.
 */
#include "game/flow/gcGroupSlots.h"

#include "cCore/cChunkReader.h"
#include "cCore/cFactory.h"
#include "cCore/cGroup.h"
#include "cCore/cObjectStream.h"
#include "game/flow/gcFlowLog.h"

void CreateGroupsByClass(const uint32_t* types, cGroup** groups, uint32_t count, cMemPool* pool, cFactory* owner) {
    for (uint32_t i = 0; i < count; ++i) {
        groups[i] = nullptr;
        const cType* type = cType::Find(types[i]);
        if (type == nullptr || type->factory == nullptr) continue;
        cBase* made = type->factory(pool, owner);
        groups[i] = cGroup::Cast(made);
        // An object that is not a group gets no slot to own it, so it is deleted here.
        if (groups[i] == nullptr) delete made;
    }
}

bool ReadGroupsByClass(const uint32_t* types, cGroup** groups, uint32_t count, cObjectStream& stream, cMemPool* pool,
                       const char* owner) {
    if (!stream.namesLeftOut) {
        for (uint32_t i = 0; i < count; ++i) {
            if (groups[i] != nullptr) groups[i]->DeleteAllItems(cObject::kLocalised);
        }
    }
    cChunkReader reader(stream);
    const uint32_t storedCount = reader.ReadUInt32();
    uint32_t next = 0;
    bool ok = true;
    // Each stored group takes at least one byte, so a damaged count ends with the stream.
    for (uint32_t stored = 0; stored < storedCount && !stream.IsFailed(); ++stored) {
        if (reader.ReadUInt8() == 0) {
            ++next;  // an absent stored group passes over its slot
            continue;
        }
        const uint32_t classId = reader.ReadUInt32();
        if (stream.IsFailed()) break;
        uint32_t slot = next;
        while (slot < count && types[slot] != classId) ++slot;
        cGroup* group = slot < count ? groups[slot] : nullptr;
        // A group is filled only if it lies in the pool being read into; otherwise its chunk is
        // skipped.
        if (group != nullptr && cMemPool::FindOwner(group) == pool) {
            ok = group->Read(stream, pool) && ok;
        } else {
            FlowLog("%s: stored group of class %u skipped (%s)", owner, classId,
                    slot < count ? "class not built" : "no such group");
            cChunkReader skipped;
            if (!skipped.SkipNestedChunk(stream)) ok = false;
        }
        // After slot 4 the search resumes at 5. An unknown class leaves next unchanged, so later
        // groups still find their slots.
        if (slot < count) next = slot + 1;
    }
    return ok && !stream.IsFailed();
}
