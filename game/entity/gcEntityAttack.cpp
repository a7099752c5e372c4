/*
 * Loads, saves and copies attacks and their hit points, and answers when an attack's hit window is
 * open and which set holds it. An attack embeds its animation configuration, hit event and entry
 * by value, so these are read and written straight on the stream inside the attack's chunk, while
 * the hit points are owned objects. Read accepts two versions, and Write produces the newer. A
 * custom attack wraps one attack as a named resource, much as a custom animation wraps a
 * configuration.
 */
#include "game/entity/gcEntityAttack.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"
#include "game/entity/gcEntityAttackState.h"
#include "game/entity/gcEntityLog.h"

BRZ_IMPLEMENT_CLASS(gcEntityAttackHelper, cBase, TypeId::gcEntityAttackHelper);
BRZ_IMPLEMENT_CLASS(gcEntityAttack, cBase, TypeId::gcEntityAttack);
BRZ_IMPLEMENT_CLASS(gcEntityAttackSet, gcNamedSet, TypeId::gcEntityAttackSet);
BRZ_IMPLEMENT_CLASS(gcEntityCustomAttack, cObject, TypeId::gcEntityCustomAttack);
BRZ_IMPLEMENT_CLASS(gcEntityCustomAttackGroup, cGroup, TypeId::gcEntityCustomAttackGroup);

// ---- Hit points ----

void gcEntityAttackHelper::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    bone.Write(chunk);
    chunk.WriteFloat(radius);
    chunk.WriteUInt8(helperFlag);
    chunk.End();
}

bool gcEntityAttackHelper::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcEntityAttackHelper")) return false;
    bone.Read(chunk);
    radius = chunk.ReadFloat();
    // Any non-zero byte becomes 1, so the flag holds 0 or 1 after loading: a stored 7 reads as 1.
    helperFlag = chunk.ReadUInt8() != 0 ? 1 : 0;
    return chunk.End();
}

void gcEntityAttackHelper::CopyFrom(const cBase* other) {
    const gcEntityAttackHelper* source = Cast(other);
    if (source == nullptr || source == this) return;
    bone = source->bone;
    radius = source->radius;
    helperFlag = source->helperFlag;
}

// ---- Attacks ----

void gcEntityAttack::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    // The embedded configuration writes its own chunk within this one. Its place before the window
    // ticks is part of the format and matches Read.
    config.Write(stream);
    chunk.WriteInt32(windowStart);
    chunk.WriteInt32(windowEnd);
    hitPoints.Write(chunk);
    onHit.Write(stream);
    chunk.WriteUInt32(collisionMask);
    chunk.WriteUInt8(sweepMode);
    chunk.WriteUInt8(surfaceEvent);
    entry.Write(stream);
    chunk.End();
}

bool gcEntityAttack::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    // Begin is used in place of BeginVersion because two versions are valid here; others are
    // handed to SkipUnknownVersion.
    if (chunk.version != kVersion && chunk.version != kOldestVersion) return chunk.SkipUnknownVersion("gcEntityAttack");
    bool ok = config.Read(stream, pool);
    windowStart = chunk.ReadInt32();
    windowEnd = chunk.ReadInt32();
    ok = ok && hitPoints.Read(chunk, gcEntityAttackHelper::GetStaticType());
    ok = ok && onHit.Read(stream, pool);
    collisionMask = chunk.ReadUInt32();
    // The older version has nothing after collisionMask. Clearing both fields first gives them 0
    // in that case instead of whatever an earlier load left.
    sweepMode = 0;
    surfaceEvent = 0;
    if (ok && chunk.version == kVersion) {
        sweepMode = chunk.ReadUInt8();
        surfaceEvent = chunk.ReadUInt8();
        ok = entry.Read(stream, pool);
    }
    ok = chunk.End() && ok;
    // Surplus hit points do not fail the load and stay in the array; SweptPointCount is what cuts
    // the number down. The line is logged only after a complete read, when the animation name and
    // the count are both valid.
    if (ok && int32_t(hitPoints.GetCount()) > gcAttackState::kHitPointLimit) {
        EntityLog("attack \"%s\": %u hit points; only the first %i are swept", config.animation.GetName(),
                  hitPoints.GetCount(), gcAttackState::kHitPointLimit);
    }
    return ok;
}

void gcEntityAttack::VisitReferences(uint32_t mask, cBase*, cVisitCallback callback, void* context, void* context2) {
    config.VisitReferences(mask, this, callback, context, context2);
    onHit.VisitReferences(mask, this, callback, context, context2);
    for (uint32_t i = 0; i < hitPoints.GetCount(); ++i) {
        if (cBase* point = hitPoints.GetElement(i)) point->VisitReferences(mask, this, callback, context, context2);
    }
    entry.VisitReferences(mask, this, callback, context, context2);
}

void gcEntityAttack::CopyFrom(const cBase* other) {
    const gcEntityAttack* source = Cast(other);
    if (source == nullptr || source == this) return;
    // The embedded objects are copied through their own CopyFrom, which keeps this attack as their
    // owner and clones what they own.
    config.CopyFrom(&source->config);
    windowStart = source->windowStart;
    windowEnd = source->windowEnd;
    collisionMask = source->collisionMask;
    onHit.CopyFrom(&source->onHit);
    sweepMode = source->sweepMode;
    surfaceEvent = source->surfaceEvent;
    entry.CopyFrom(&source->entry);
    hitPoints.CopyFrom(source->hitPoints);
}

gcEntityAttackHelper* gcEntityAttack::GetHitPoint(int32_t index) const {
    // Checks against the full count, not the swept one, so points beyond kHitPointLimit can still
    // be fetched.
    if (index < 0 || uint32_t(index) >= hitPoints.GetCount()) return nullptr;
    return gcEntityAttackHelper::Cast(hitPoints.GetElement(uint32_t(index)));
}

int32_t gcEntityAttack::SweptPointCount() const {
    const int32_t count = int32_t(hitPoints.GetCount());
    // Loops that sweep hit points should take their bound from here and not from the array's own
    // count, which may be larger.
    return count < gcAttackState::kHitPointLimit ? count : gcAttackState::kHitPointLimit;
}

// Rounds both ends of the window to the nearest whole frame and tests the time against them,
// excluding the start and including the end. With 160 ticks per frame, a window of 300 to 500
// becomes 320 to 480, so time 320 is outside and 480 is inside. A window of 300 to 350 rounds to
// 320 at both ends and holds no time at all.
bool gcEntityAttack::WindowHolds(int32_t time, int32_t ticksPerFrame) const {
    // Also keeps the divisions below from dividing by zero.
    if (ticksPerFrame <= 0) return false;
    const int32_t half = ticksPerFrame / 2;
    // Widened to 64 bits because adding half a frame to a tick near the 32-bit limit would
    // overflow.
    const int64_t start = int64_t((int64_t(windowStart) + half) / ticksPerFrame) * ticksPerFrame;
    const int64_t end = int64_t((int64_t(windowEnd) + half) / ticksPerFrame) * ticksPerFrame;
    return start < time && time <= end;
}

// ---- Sets ----

bool FindAttackInSets(const cObjectArray& attackSets, const gcEntityAttack* attack, int32_t* set, int32_t* element) {
    // The null test sits in the loop condition, so a null attack falls straight through to false.
    // The search is by address: the attack must be the object a set owns, not a copy of it.
    for (uint32_t i = 0; attack != nullptr && i < attackSets.GetCount(); ++i) {
        const gcEntityAttackSet* held = gcEntityAttackSet::Cast(attackSets.GetElement(i));
        const int32_t index = held != nullptr ? held->IndexOf(attack) : -1;
        if (index >= 0) {
            *set = int32_t(i);
            *element = index;
            return true;
        }
    }
    return false;
}

// ---- Custom attacks ----

gcEntityCustomAttack::gcEntityCustomAttack(cBase* owner) : cObject(owner) {
    // The attack exists from construction on, but GetAttack can still give null later if a load or
    // a copy leaves the pointer empty.
    attack.Set(CreateInPool<gcEntityAttack>(cMemPool::FindOwner(this), this));
}

void gcEntityCustomAttack::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    attack.Write(chunk);
    chunk.End();
}

bool gcEntityCustomAttack::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcEntityCustomAttack")) return false;
    bool ok = cObject::Read(stream, pool);
    ok = ok && attack.Read(chunk, gcEntityAttack::GetStaticType());
    // Closes the chunk even when the base part or the attack failed, and still reports that
    // failure.
    return chunk.End() && ok;
}

void gcEntityCustomAttack::Initialise(cMemPool* pool, uint32_t flag) {
    cObject::Initialise(pool, flag);
    const gcEntityAttack* own = GetAttack();
    // The name comes from the animation inside the attack's configuration, and only for an unnamed
    // resource whose animation resolves.
    if (name.text[0] != '\0' || own == nullptr || own->config.animation.Get() == nullptr) return;
    SetName(own->config.animation.GetName());
}

void gcEntityCustomAttack::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                           void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    if (cBase* own = attack.Get()) own->VisitReferences(mask, this, callback, context, context2);
}

void gcEntityCustomAttack::CopyFrom(const cBase* other) {
    const gcEntityCustomAttack* source = Cast(other);
    if (source == nullptr || source == this) return;
    cObject::CopyFrom(source);
    // The base part is copied by cObject, and the attack goes through the owning pointer, unlike
    // the embedded members of gcEntityAttack.
    attack.Assign(source->attack);
}

gcEntityAttack* gcEntityCustomAttack::GetAttack() const {
    return gcEntityAttack::Cast(attack.Get());
}
