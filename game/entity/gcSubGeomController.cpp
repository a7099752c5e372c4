/*
 * Drives one piece of an entity's geometry: it fades it, places it by angles, and for some kinds
 * passes on a scale or a target. Setters only store values, and Update later applies them to the
 * geometry. SyncState sends or receives the same values in blocks, each with its own record, and
 * derived classes run the base block before their own. Writer and reader must therefore keep the
 * same order of blocks and fields. A controller without geometry does nothing in Update.
 */
#include "game/entity/gcSubGeomController.h"

#include "cCore/cBitStream.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eDynamicGeom.h"
#include "engine/geometry/eParticleSystem.h"
#include "engine/world/path/ePoint.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityConfigs.h"
#include "game/flow/gcFrameLoop.h"
#include "game/script/gcTicks.h"

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(gcSubGeomController, cBase, TypeId::gcSubGeomController);
BRZ_IMPLEMENT_CLASS(gcDynamicModelController, gcSubGeomController, TypeId::gcDynamicModelController);
BRZ_IMPLEMENT_CLASS(gcGeomTrailController, gcSubGeomController, TypeId::gcGeomTrailController);
BRZ_IMPLEMENT_CLASS(gcShadowController, gcSubGeomController, TypeId::gcShadowController);
BRZ_IMPLEMENT_CLASS(gcParticleSystemController, gcSubGeomController, TypeId::gcParticleSystemController);

namespace {
// The fade's fixed-point form: 2 integer and 10 fraction bits, compact.
constexpr int32_t kFadeInteger = 2, kFadeFraction = 10;
// The uniform scale's: 11 integer and 10 fraction bits, compact.
constexpr int32_t kScaleInteger = 11, kScaleFraction = 10;
// Selects the top three bits of the geometry's flags, the ones that travel with the scale.
constexpr uint8_t kScaleFlagBits = 0xE0;
// A delta walk sends the fade at most once every 30 sync frames.
constexpr int32_t kFadeInterval = 30;
}  // namespace

// ---- The base ----

void gcSubGeomController::Write(cObjectStream& stream) const {
    // Writes two nested chunks without content: the fade, angles and targets are not stored in the
    // object stream.
    cChunkWriter outer;
    outer.Begin(stream, 1);
    cChunkWriter inner;
    inner.Begin(stream, 1);
    inner.End();
    outer.End();
}

bool gcSubGeomController::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader outer;
    if (!outer.BeginVersion(stream, 1, "gcSubGeomController")) return false;
    cChunkReader inner;
    // The inner End runs only after a successful Begin, while the outer chunk is closed in either
    // case.
    const bool ok = inner.BeginVersion(stream, 1, "gcSubGeomController") && inner.End();
    return outer.End() && ok;
}

gcSubGeomController::~gcSubGeomController() {
    configuration = nullptr;
    geometry = nullptr;
}

// The copy points to the same configuration and geometry as the source; neither is duplicated.
void gcSubGeomController::CopyBaseFrom(const gcSubGeomController& source) {
    placementChanged = source.placementChanged;
    for (int i = 0; i < 3; ++i) placementAngles[i] = source.placementAngles[i];
    configuration = source.configuration;
    geometry = source.geometry;
    fadeValue = source.fadeValue;
    fadeTarget = source.fadeTarget;
    fadeRate = source.fadeRate;
    fadeRecord = source.fadeRecord;
}

void gcSubGeomController::CopyFrom(const cBase* other) {
    const gcSubGeomController* source = Cast(other);
    // The source must be of exactly this object's class; a different derived class is refused even
    // though it shares the base.
    if (source == nullptr || source == this || !source->IsExactly(GetType())) return;
    CopyBaseFrom(*source);
}

// The entity is the owner; null when the owner is something else.
gcEntity* gcSubGeomController::GetEntity() const {
    return gcEntity::Cast(owner);
}

// Takes effect in the next Update that has both geometry and a configuration; until then the
// change flag stays set.
void gcSubGeomController::SetPlacementAngles(float yaw, float pitch, float roll) {
    placementAngles[0] = yaw;
    placementAngles[1] = pitch;
    placementAngles[2] = roll;
    placementChanged = 1;
}

// Fades to the target over the given ticks. Below 1 tick the level is set at once and a running
// fade ends.
void gcSubGeomController::SetLevel(float target, int32_t ticks) {
    fadeTarget = target;
    if (ticks < 1) {
        fadeValue = target;
        fadeRate = 0.0f;
        return;
    }
    // Turns the duration into a number of updates, using the tick length at the time of the call.
    // Going from 0 to 1 in 600 ticks at 20 ticks per frame gives 30 frames and a rate of 1/30 per
    // update. Later changes in frame length do not alter the rate.
    const float frames = (float(ticks) * kSecondsPerTick) / (float(GetScaledTicks()) * kSecondsPerTick);
    fadeRate = (target - fadeValue) / frames;
}

// The rate is added once per Update and its sign must point toward the target. With a positive
// rate and a target below the present level, the next Update jumps straight to the target.
void gcSubGeomController::SetFade(float target, float rate) {
    fadeTarget = target;
    fadeRate = rate;
}

int32_t gcSubGeomController::SyncState(gcSyncContext& context) {
    if (context.IsWriting()) {
        cBitStream* stream = context.BeginWriteBlock(fadeRecord, kFadeInterval);
        if (stream == nullptr) return 0;
        // The rate goes first because it tells the reader what the second number means: the target
        // while a fade runs, else the resting level.
        stream->WriteFixedSaturated(fadeRate, kFadeInteger, kFadeFraction, true);
        stream->WriteFixedSaturated(fadeRate != 0.0f ? fadeTarget : fadeValue, kFadeInteger, kFadeFraction, true);
        context.EndWriteBlock();
    } else if (context.IsReading()) {
        cBitStream* stream = context.BeginReadBlock(fadeRecord);
        if (stream == nullptr) return 0;
        float rate = 0.0f, value = 0.0f;
        // Both numbers are read before either is stored, so a short block changes nothing.
        if (stream->ReadFixed(&rate, kFadeInteger, kFadeFraction, true) &&
            stream->ReadFixed(&value, kFadeInteger, kFadeFraction, true)) {
            fadeRate = rate;
            (rate != 0.0f ? fadeTarget : fadeValue) = value;
        }
        context.EndReadBlock();
    }
    return 0;
}

void gcSubGeomController::Update(int32_t ticks) {
    if (geometry == nullptr) return;
    geometry->Update(ticks);
    if (fadeRate != 0.0f) {
        // One step per call, whatever the ticks. At 0.9 with a rate of 0.2 and a target of 1 the
        // sum is 1.1, so the level is set to 1 and the fade stops.
        fadeValue += fadeRate;
        if ((fadeRate > 0.0f && fadeTarget <= fadeValue) || (fadeRate < 0.0f && fadeTarget >= fadeValue)) {
            fadeValue = fadeTarget;
            fadeRate = 0.0f;
        }
    }
    if (placementChanged != 0 && configuration != nullptr) {
        // The configuration is the template's, shared by every entity made
        // from it: the angles stay the controller's.
        placementChanged = 0;
        cTransform placed;
        placed.rotation.SetFromEuler(placementAngles[0], placementAngles[1], placementAngles[2]);
        placed.translation = cVector3{configuration->offset[0], configuration->offset[1], configuration->offset[2], 0.0f};
        static_cast<void>(geometry->SetTransformIfChanged(placed));
    }
    // Uses the level just advanced, so a fade shows in the same update. A level of 0.5 halves the
    // geometry's scale value and 1 leaves it as it is.
    geometry->lodScale *= fadeValue;
}

// ---- Dynamic model ----

void gcDynamicModelController::CopyFrom(const cBase* other) {
    const gcDynamicModelController* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyBaseFrom(*source);
    scaleRecord = source->scaleRecord;
}

int32_t gcDynamicModelController::SyncState(gcSyncContext& context) {
    // The base's fade block comes first on both sides; the scale block follows in a record of its
    // own.
    gcSubGeomController::SyncState(context);
    if (geometry == nullptr) return 0;
    if (context.IsWriting()) {
        cBitStream* stream = context.BeginWriteBlock(scaleRecord, 1);
        if (stream == nullptr) return 0;
        const uint8_t bits = geometry->flags & kScaleFlagBits;
        // Geometry with none of the three flags set sends this one bit and no scale.
        stream->WriteBit(bits != 0);
        if (bits != 0) {
            stream->WriteInt(bits, 8, true);
            stream->WriteFixedSaturated(geometry->scale, kScaleInteger, kScaleFraction, true);
        }
        context.EndWriteBlock();
    } else if (context.IsReading()) {
        cBitStream* stream = context.BeginReadBlock(scaleRecord);
        if (stream == nullptr) return 0;
        uint8_t scaled = 0, bits = 0;
        float value = 1.0f;
        // Each read depends on the one before, so the scale is applied only when the flag was set
        // and both values arrived.
        if (stream->ReadBit(&scaled) && scaled != 0 && stream->ReadUInt8(&bits, 8, true) &&
            stream->ReadFixed(&value, kScaleInteger, kScaleFraction, true)) {
            geometry->SetScale(value, bits & kScaleFlagBits);
        }
        context.EndReadBlock();
    }
    return 0;
}

// ---- Trail and shadow: the base alone ----

void gcGeomTrailController::CopyFrom(const cBase* other) {
    if (const gcGeomTrailController* source = Cast(other); source != nullptr && source != this) CopyBaseFrom(*source);
}

void gcShadowController::CopyFrom(const cBase* other) {
    if (const gcShadowController* source = Cast(other); source != nullptr && source != this) CopyBaseFrom(*source);
}

// ---- Targets ----

void gcTargetedSubGeomController::CopyTargetFrom(const gcTargetedSubGeomController& source) {
    // Copies the base values as well, so the derived CopyFrom needs this one call.
    CopyBaseFrom(source);
    pointTarget = source.pointTarget;
    entityTarget = source.entityTarget;
    targetMode = source.targetMode;
    pointIndex = source.pointIndex;
    targetRecord = source.targetRecord;
}

// Looks the bone up by name now, not in later updates, so the entity must already resolve here.
// Without an entity or a name the index is -1. The point target is cleared, as one target is in
// use at a time.
void gcTargetedSubGeomController::SetTarget(const cObjectHandle& entity, const char* pointName) {
    targetMode = kEntityPoint;
    entityTarget = entity;
    pointTarget = cObjectHandle{};
    gcEntity* target = gcEntity::Cast(entity.Get());
    pointIndex = int16_t(target != nullptr && pointName != nullptr ? target->model.FindBone(pointName, 0) : -1);
}

void gcTargetedSubGeomController::SetPointTarget(const cObjectHandle& point) {
    targetMode = kPoint;
    pointTarget = point;
    entityTarget = cObjectHandle{};
}

// Returns false and leaves out unchanged when there is no target, when it no longer resolves, or
// when the entity carries one of the blocking flags. Points are not subject to those flags.
bool gcTargetedSubGeomController::FindTargetTransform(cTransform& out, uint32_t blockingFlags) const {
    if (targetMode == kEntityPoint) {
        gcEntity* target = gcEntity::Cast(entityTarget.Get());
        if (target == nullptr || (target->entityFlags & blockingFlags) != 0) return false;
        target->model.GetBoneMatrix(pointIndex, out);
        return true;
    }
    if (targetMode == kPoint) {
        const ePoint* point = ePoint::Cast(pointTarget.Get());
        if (point == nullptr) return false;
        out = point->transform;
        return true;
    }
    return false;
}

int32_t gcTargetedSubGeomController::SyncState(gcSyncContext& context) {
    gcSubGeomController::SyncState(context);
    if (context.IsWriting()) {
        cBitStream* stream = context.BeginWriteBlock(targetRecord, 1);
        if (stream == nullptr) return 0;
        // The mode decides which fields follow: a bone index in 8 bits and an entity, a point
        // alone, or nothing.
        stream->WriteInt(targetMode & 3, 2, true);
        if (targetMode == kEntityPoint) {
            stream->WriteInt(pointIndex, 8, true);
            entityTarget.WriteBits(*stream);
        } else if (targetMode == kPoint) {
            pointTarget.WriteBits(*stream);
        }
        context.EndWriteBlock();
    } else if (context.IsReading()) {
        cBitStream* stream = context.BeginReadBlock(targetRecord);
        if (stream == nullptr) return 0;
        uint16_t mode = 0;
        int16_t index = -1;
        cObjectHandle handle;
        bool ok = stream->ReadUInt16(&mode, 2, true);
        if (ok && mode == kEntityPoint) ok = stream->ReadInt16(&index, 8, true) && handle.ReadBits(*stream);
        if (ok && mode == kPoint) ok = handle.ReadBits(*stream);
        // Only the field of the received mode is replaced. The other handle may keep an old value,
        // which does no harm because FindTargetTransform goes by targetMode.
        if (ok) {
            targetMode = mode;
            if (mode == kEntityPoint) {
                pointIndex = index;
                entityTarget = handle;
            } else if (mode == kPoint) {
                pointTarget = handle;
            }
        }
        context.EndReadBlock();
    }
    return 0;
}

// ---- Particle system ----

void gcParticleSystemController::CopyFrom(const cBase* other) {
    // A source of another class, or this object itself, is ignored.
    const gcParticleSystemController* source = Cast(other);
    if (source != nullptr && source != this) CopyTargetFrom(*source);
}

void gcParticleSystemController::Update(int32_t ticks) {
    gcSubGeomController::Update(ticks);
    eParticleSystem* system = eParticleSystem::Cast(geometry);
    cTransform at;
    // Passing 0 means that no entity flag blocks the target. When the target cannot be found, the
    // system's last target stays in place.
    if (system != nullptr && FindTargetTransform(at, 0)) system->SetTarget(at.translation);
}
