/*
 * Keeps the record of a controller's attacks behind a table of untyped calls, from the request of
 * an attack to its hits and its network form. An attack enters as pending, by request or out of a
 * queued place, and promotePending makes it current. Placing stores where the current attack's
 * bones are, and TestHits sweeps from those stored positions to the bones' present ones, so
 * placing has to come first. Objects a sweep finds go into the hit list, which keeps later sweeps
 * from reporting them again. Streams name attacks by handle or by set indices rather than by
 * pointer.
 */
#include "game/entity/gcEntityAttackState.h"

#include "cCore/cBitStream.h"
#include "cCore/cObjectArray.h"
#include "engine/physics/eSphereQuery.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAttack.h"
#include "game/entity/gcEntityLog.h"
#include "game/entity/gcEntitySeams.h"
#include "game/flow/gcSurface.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcStatementList.h"

namespace {
// The limits follow from the widths: 1 << 5 gives 32 sets and 1 << 6 gives 64 elements, so the
// highest indices that travel are 31 and 63. Writer and reader must use the same widths, or the
// bits after an index are misread.
constexpr int32_t kSetIndexBits = 5, kElementIndexBits = 6;
constexpr int32_t kSetLimit = 1 << kSetIndexBits, kElementLimit = 1 << kElementIndexBits;

// The object a swept geometry stands for: itself or its nearest owner that is an object.
cObject* HitObject(cBase* geom) {
    // Starts with the geometry itself, so a geometry that is an object is its own result; a null
    // geometry or a chain without an object gives null.
    for (cBase* at = geom; at != nullptr; at = at->owner) {
        if (cObject* object = cObject::Cast(at)) return object;
    }
    return nullptr;
}

// Runs the surface's own handler and hands it the attack's enumeration entry as the first enum
// parameter, so script can tell attacks apart. A handle that resolves to no surface runs nothing.
void RunSurfaceAttackEvent(const gcEntityAttack& attack, gcEntity& entity, cObject* hit, uint32_t surfaceHandle) {
    cObjectHandle handle;
    handle.value = surfaceHandle;
    gcSurface* surface = gcSurface::Cast(handle.Get());
    if (surface == nullptr) return;
    gcEventContext context(&entity, hit, nullptr);
    gcEventParams params(0.0f, 0.0f, 0.0f, 0.0f);
    const gcEnumerationEntryRef entry = attack.entry.GetEntry();
    CopyEnumerationEntryRef(params.enumParam[0], entry);
    gcStatementList::RunWithArgs(&surface->events[gcSurface::OnTouchedAttack], &context, &params);
}
}  // namespace

// ---- The record ----

void gcAttackState::Clear() {
    current = nullptr;
    pending = nullptr;
    queued[0] = queued[1] = nullptr;
    takenMask = 0;
    for (cObjectHandle& hit : hits) hit = cObjectHandle{};
}

bool gcAttackState::IsHit(const cObject* object) const {
    // An empty place resolves to null, so without this test a null object would match it and count
    // as hit.
    if (object == nullptr) return false;
    for (const cObjectHandle& hit : hits) {
        if (hit.Get() == object) return true;
    }
    return false;
}

void gcAttackState::AddHit(const cObject* object) {
    for (cObjectHandle& hit : hits) {
        // A place is free when its handle resolves to nothing, which covers both unused places and
        // objects that are gone since they were hit.
        if (hit.Get() == nullptr) {
            hit = cObjectHandle::FromObject(object);
            return;
        }
    }
    hits[0] = cObjectHandle::FromObject(object);
}

// ---- Placing, taking, testing ----

void gcEntityAttack::PlaceHitPoints(const gcAttackState& state, gcEntity& entity, cVector3* out) {
    const gcEntityAttack* attack = state.current;
    if (attack == nullptr) return;
    const int32_t count = attack->SweptPointCount();
    for (int32_t i = 0; i < count; ++i) {
        const gcEntityAttackHelper* point = attack->GetHitPoint(i);
        // A point without a helper or with an unknown bone name falls back to bone 0 instead of
        // being skipped, so out[i] is filled for each swept point and the indices stay in step
        // with GetHitPoint.
        const int32_t bone = point != nullptr ? entity.model.FindBone(point->bone.text, 0) : -1;
        cTransform matrix;
        entity.model.GetBoneMatrix(bone < 0 ? 0 : bone, matrix);
        out[i] = matrix.translation;
        out[i].w = 0.0f;
    }
}

gcEntityAnimationConfig* gcEntityAttack::TakeNextQueued(gcAttackState& state) {
    gcEntityAttack* next = nullptr;
    for (int32_t i = 0; i < 2 && next == nullptr; ++i) {
        // Place 0 wins over place 1 when both hold an attack. A place whose taken bit is set is
        // passed over.
        if (state.queued[i] != nullptr && (state.takenMask & (1u << i)) == 0) next = state.queued[i];
    }
    // The choice has to be made before this call, because Clear empties the queued places and the
    // mask.
    state.Clear();
    if (next == nullptr) return nullptr;
    state.pending = next;
    return &next->config;
}

void gcEntityAttack::TestHits(gcAttackState& state, gcEntity& entity, int32_t time, int32_t ticksPerFrame) {
    gcEntityAttack* attack = state.current;
    // Hits are found just where the entity is controlled locally. The window test comes before the
    // sweeps, so ticks outside it cost no bone lookups.
    if (attack == nullptr || !entity.IsLocallyControlled() || !attack->WindowHolds(time, ticksPerFrame)) return;
    cVector3 placed[gcAttackState::kHitPointLimit];
    PlaceHitPoints(state, entity, placed);
    const int32_t count = attack->SweptPointCount();
    for (int32_t i = 0; i < count; ++i) {
        const gcEntityAttackHelper* point = attack->GetHitPoint(i);
        if (point == nullptr) continue;
        eSphereQuery query;
        // The stored positions are the sweep's start and are left unchanged here; placeHitPoints
        // is what moves them on. A stale start would stretch the sweep over several frames.
        eSphereCast(query, state.positions[i], placed[i], point->radius, attack->collisionMask, eSphereQuery::kModeCast);
        query.skipSensors = attack->sweepMode == 0 ? 1 : 0;
        query.AddExclusion(&entity.model);
        if (!query.Cast(entity.model.scene, entity.model.room)) continue;
        cObject* hit = HitObject(query.hit.geom);
        if (hit == nullptr || state.IsHit(hit)) continue;
        // Recorded before the events run, so the object counts as hit while they do, and a second
        // hit point touching it in this loop is skipped.
        state.AddHit(hit);
        if (attack->surfaceEvent != 0) RunSurfaceAttackEvent(*attack, entity, hit, query.hit.surfaceHandle);
        gcEventContext context(&entity, hit, nullptr);
        gcEventParams params(0.0f, 0.0f, 0.0f, 0.0f);
        gcStatementList::RunWithArgs(&attack->onHit, &context, &params);
        // Script may have requested another attack or cleared the record. The count, the points
        // and the placed positions belong to the attack read at the top, so the remaining sweeps
        // are dropped.
        if (state.current != attack) return;
    }
}

// ---- The wire ----

void WriteAttackRef(cBitStream& stream, const cObjectArray& attackSets, const gcEntityAttack* attack) {
    // No attack is the single bit 0. A custom attack is 1, 1 and its handle; one in set 3 at
    // element 10 is 1, 0, 1, then 3 and 10; one that can't be indexed is 1, 0, 0.
    stream.WriteBit(attack != nullptr);
    if (attack == nullptr) return;
    const gcEntityCustomAttack* custom = gcEntityCustomAttack::Cast(attack->owner);
    stream.WriteBit(custom != nullptr);
    if (custom != nullptr) {
        custom->GetHandle().WriteBits(stream);
        return;
    }
    int32_t set = -1, element = -1;
    const bool found = FindAttackInSets(attackSets, attack, &set, &element) && set < kSetLimit && element < kElementLimit;
    stream.WriteBit(found);
    if (!found) return;
    stream.WriteInt(set, kSetIndexBits, true);
    stream.WriteInt(element, kElementIndexBits, true);
}

bool ReadAttackRef(cBitStream& stream, const cObjectArray& attackSets, gcEntityAttack** out) {
    *out = nullptr;
    uint8_t bit = 0;
    if (!stream.ReadBit(&bit)) return false;
    // True with a null result means that no attack was named, while false means that the stream
    // failed; callers have to keep the two apart.
    if (bit == 0) return true;
    if (!stream.ReadBit(&bit)) return false;
    if (bit != 0) {
        cObjectHandle handle;
        if (!handle.ReadBits(stream)) return false;
        const gcEntityCustomAttack* custom = gcEntityCustomAttack::Cast(handle.Get());
        *out = custom != nullptr ? custom->GetAttack() : nullptr;
        return true;
    }
    if (!stream.ReadBit(&bit)) return false;
    if (bit == 0) return true;
    uint32_t set = 0, element = 0;
    if (!stream.ReadUInt(&set, kSetIndexBits, true) || !stream.ReadUInt(&element, kElementIndexBits, true)) return false;
    // The indices come from the stream and the local sets may be fewer, so the set index is
    // checked against the count before use.
    const gcEntityAttackSet* held =
        set < attackSets.GetCount() ? gcEntityAttackSet::Cast(attackSets.GetElement(set)) : nullptr;
    *out = held != nullptr ? held->GetAttack(int32_t(element)) : nullptr;
    return true;
}

void WriteAttackState(const gcAttackState& state, cBitStream& stream, const cObjectArray& attackSets, bool full) {
    WriteAttackRef(stream, attackSets, state.current);
    WriteAttackRef(stream, attackSets, state.pending);
    if (!full) return;
    WriteAttackRef(stream, attackSets, state.queued[0]);
    WriteAttackRef(stream, attackSets, state.queued[1]);
    stream.WriteInt(state.takenMask & 3, 2, false);
}

bool ReadAttackState(gcAttackState& state, cBitStream& stream, const cObjectArray& attackSets, bool full) {
    // All values are read into locals first, so a stream that ends early leaves the record as it
    // was.
    gcEntityAttack* read[4] = {};
    if (!ReadAttackRef(stream, attackSets, &read[0]) || !ReadAttackRef(stream, attackSets, &read[1])) return false;
    uint32_t mask = 0;
    if (full && (!ReadAttackRef(stream, attackSets, &read[2]) || !ReadAttackRef(stream, attackSets, &read[3]) ||
                 !stream.ReadUInt(&mask, 2, false))) {
        return false;
    }
    // The hit list belongs to the current attack, so it is emptied when that changes, and kept
    // when the same attack is read again. The comparison has to precede the assignment below.
    if (read[0] != state.current) {
        for (cObjectHandle& hit : state.hits) hit = cObjectHandle{};
    }
    state.current = read[0];
    state.pending = read[1];
    if (full) {
        state.queued[0] = read[2];
        state.queued[1] = read[3];
        state.takenMask = uint8_t(mask & 3);
    }
    return true;
}

// ---- The calls ----

namespace {
gcAttackState& Record(void* state) {
    return *static_cast<gcAttackState*>(state);
}
const gcAttackState& Record(const void* state) {
    return *static_cast<const gcAttackState*>(state);
}
}  // namespace

void InstallEntityAttackStates() {
    gcAttackStateCalls calls;
    calls.create = [](cMemPool*) -> void* { return new gcAttackState; };
    calls.destroy = [](void* state) { delete static_cast<gcAttackState*>(state); };
    calls.clear = [](void* state) { Record(state).Clear(); };
    calls.hasCurrentAttack = [](const void* state) { return Record(state).current != nullptr; };
    calls.takeNextQueued = [](void* state) { return gcEntityAttack::TakeNextQueued(Record(state)); };
    // The hit list is not emptied here: request and TakeNextQueued both go through Clear, so it is
    // already empty after them. Without a pending attack the current one stays.
    calls.promotePending = [](void* state) {
        gcAttackState& record = Record(state);
        if (record.pending == nullptr) return;
        record.current = record.pending;
        record.pending = nullptr;
    };
    calls.request = [](void* state, gcEntityAttack* attack) {
        Record(state).Clear();
        Record(state).pending = attack;
    };
    calls.queue = [](void* state, int32_t branch, gcEntityAttack* attack) {
        gcAttackState& record = Record(state);
        // The range test stands before the shift, which would be undefined for a negative branch.
        // A later call for an open branch replaces the attack queued there.
        if (branch >= 0 && branch < 2 && (record.takenMask & (1u << branch)) == 0) record.queued[branch] = attack;
    };
    calls.endBranch = [](void* state, int32_t branch) {
        gcAttackState& record = Record(state);
        if (branch < 0 || branch >= 2) return;
        record.queued[branch] = nullptr;
        // Closes the branch until Clear resets the mask: ending branch 1 turns a mask of 0 into 2,
        // after which queue ignores branch 1 but still accepts branch 0.
        record.takenMask = uint8_t(record.takenMask | (1u << branch));
    };
    calls.placeHitPoints = [](void* state, gcEntity& entity) {
        gcEntityAttack::PlaceHitPoints(Record(state), entity, Record(state).positions);
    };
    calls.testHits = [](void* state, gcEntity& entity, int32_t time, int32_t ticks) {
        gcEntityAttack::TestHits(Record(state), entity, time, ticks);
    };
    calls.currentConfig = [](const void* state) -> gcEntityAnimationConfig* {
        gcEntityAttack* current = Record(state).current;
        return current != nullptr ? &current->config : nullptr;
    };
    calls.write = [](const void* state, cBitStream& stream, const cObjectArray& attackSets, bool full) {
        WriteAttackState(Record(state), stream, attackSets, full);
    };
    calls.read = [](void* state, cBitStream& stream, const cObjectArray& attackSets, bool full) {
        return ReadAttackState(Record(state), stream, attackSets, full);
    };
    calls.refersToReleased = [](const void* state, cMemPool* pool, uint32_t mask) {
        const gcAttackState& record = Record(state);
        gcEntityAttack* held[4] = {record.current, record.pending, record.queued[0], record.queued[1]};
        for (gcEntityAttack* attack : held) {
            if (attack != nullptr && IsReferenceReleased(attack, pool, mask)) return true;
        }
        return false;
    };
    InstallAttackStateCalls(calls);
}
