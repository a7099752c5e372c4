/*
 * Saves, loads, copies and names the geometry, sound and rumble records of an entity template, and
 * works out how strongly a rumble reaches one player. Each Read takes the fields in the order its
 * Write put them, inside a versioned chunk, so the two must change together with the version.
 * Rumble is the one record with behaviour here: Apply finds the distance from the entity to the
 * player, turns it into a weight and adds the weighted strengths to the gamepad and the camera
 * state.
 */
#include "game/entity/gcEntityConfigs.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "cCore/cVector3.h"
#include "engine/audio_input/eInputState.h"
#include "game/entity/gcEntity.h"
#include "game/flow/gcPlayer.h"
#include "game/flow/gcViewport.h"

#include <cmath>
#include <cstdio>

BRZ_IMPLEMENT_CLASS(gcEntityGeomConfig, cBase, TypeId::gcEntityGeomConfig);
BRZ_IMPLEMENT_CLASS(gcEntitySoundConfig, cBase, TypeId::gcEntitySoundConfig);
BRZ_IMPLEMENT_CLASS(gcEntityRumbleConfig, cBase, TypeId::gcEntityRumbleConfig);

// ---- Geometry ----

void gcEntityGeomConfig::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    geometryTemplate.Write(chunk);
    bone.Write(chunk);
    chunk.WriteInt32(start);
    for (float value : offset) chunk.WriteFloat(value);
    for (float value : angles) chunk.WriteFloat(value);
    chunk.WriteUInt8(controllable);
    chunk.End();
}

bool gcEntityGeomConfig::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcEntityGeomConfig")) return false;
    // A failed template read is remembered instead of returned at once, so the other fields are
    // still consumed and End still closes the chunk. For the same reason End stands before ok in
    // the final test.
    bool ok = geometryTemplate.Read(chunk, pool);
    bone.Read(chunk);
    start = chunk.ReadInt32();
    for (float& value : offset) value = chunk.ReadFloat();
    for (float& value : angles) value = chunk.ReadFloat();
    controllable = chunk.ReadUInt8() != 0 ? 1 : 0;
    return chunk.End() && ok;
}

void gcEntityGeomConfig::GetDisplayName(char* buffer) const {
    const char* name = geometryTemplate.GetName();
    // The buffer must hold 64 bytes, and longer text is cut at 63 characters. The suffix takes 15
    // of them, so a name of more than 48 characters loses part or all of it.
    std::snprintf(buffer, 64, controllable != 0 ? "%s [Controllable]" : "%s", name);
}

void gcEntityGeomConfig::VisitReferences(uint32_t mask, cBase*, cVisitCallback callback, void* context,
                                         void* context2) {
    VisitHandle(geometryTemplate, mask, this, callback, context, context2);
}

void gcEntityGeomConfig::CopyFrom(const cBase* other) {
    const gcEntityGeomConfig* source = Cast(other);
    // This class can be derived from, so the source must be of exactly this object's class. A
    // null, foreign or differently derived source leaves the record untouched.
    if (source == nullptr || source == this || !source->IsExactly(GetType())) return;
    geometryTemplate = source->geometryTemplate;
    bone = source->bone;
    start = source->start;
    for (int i = 0; i < 3; ++i) {
        offset[i] = source->offset[i];
        angles[i] = source->angles[i];
    }
    controllable = source->controllable;
}

// ---- Sound ----

void gcEntitySoundConfig::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    soundData.Write(chunk);
    bone.Write(chunk);
    chunk.WriteInt32(start);
    chunk.WriteUInt16(soundFlags);
    chunk.End();
}

bool gcEntitySoundConfig::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcEntitySoundConfig")) return false;
    bool ok = soundData.Read(chunk, pool);
    bone.Read(chunk);
    start = chunk.ReadInt32();
    soundFlags = chunk.ReadUInt16();
    return chunk.End() && ok;
}

void gcEntitySoundConfig::GetDisplayName(char* buffer) const {
    std::snprintf(buffer, 64, "%s", soundData.GetName());
}

void gcEntitySoundConfig::VisitReferences(uint32_t mask, cBase*, cVisitCallback callback, void* context,
                                          void* context2) {
    VisitHandle(soundData, mask, this, callback, context, context2);
}

void gcEntitySoundConfig::CopyFrom(const cBase* other) {
    const gcEntitySoundConfig* source = Cast(other);
    if (source == nullptr || source == this) return;
    soundData = source->soundData;
    bone = source->bone;
    start = source->start;
    soundFlags = source->soundFlags;
}

// ---- Rumble ----

void gcEntityRumbleConfig::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    chunk.WriteInt32(start);
    chunk.WriteInt32(end);
    chunk.WriteFloat(radius);
    chunk.WriteFloat(rumbleStrength);
    chunk.WriteFloat(shakeStrength);
    chunk.End();
}

bool gcEntityRumbleConfig::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcEntityRumbleConfig")) return false;
    start = chunk.ReadInt32();
    end = chunk.ReadInt32();
    radius = chunk.ReadFloat();
    rumbleStrength = chunk.ReadFloat();
    shakeStrength = chunk.ReadFloat();
    return chunk.End();
}

void gcEntityRumbleConfig::CopyFrom(const cBase* other) {
    const gcEntityRumbleConfig* source = Cast(other);
    if (source == nullptr || source == this) return;
    start = source->start;
    end = source->end;
    radius = source->radius;
    rumbleStrength = source->rumbleStrength;
    shakeStrength = source->shakeStrength;
}

float gcEntityRumbleConfig::DistanceWeight(float distance, float radius) {
    // A radius of 0 would divide 0 by 0 and a negative one turn every ratio
    // negative, which would rumble at full strength at any distance.
    if (!(radius > 0.0f) || !std::isfinite(radius)) return 0.0f;
    // With a radius of 10, a distance of 2.5 gives the ratio 0.25 and the weight 0.75; from a
    // distance of 10 on, the weight is 0.
    float ratio = distance / radius;
    // Written as a negated comparison so that a NaN ratio also becomes 0, which keeps the result
    // between 0 and 1.
    if (!(ratio > 0.0f)) ratio = 0.0f;
    return 1.0f - (ratio < 1.0f ? ratio : 1.0f);
}

void gcEntityRumbleConfig::Apply(gcEntity& entity, const gcEntityRumbleConfig& config, int32_t playerIndex) {
    const gcPlayer& player = GetPlayer(playerIndex);
    const int32_t pad = player.controller;
    // The index is used on the gamepad array below, so a player without a gamepad is left out
    // here, camera shake included.
    if (pad < 0 || pad >= kGamepadCount) return;
    // The last tick still counts: with an end of 300, age 300 rumbles and age 301 does not. An end
    // of 0 skips both this test and the fade.
    if (config.end != 0 && entity.age > config.end) return;
    float rumble = config.rumbleStrength;
    float shake = config.shakeStrength;
    if (config.end != 0) {
        float t = static_cast<float>(entity.age - config.start) / static_cast<float>(config.end);
        if (!(t > 0.0f)) t = 0.0f;
        if (t > 1.0f) t = 1.0f;
        rumble *= 1.0f - t;
        shake *= 1.0f - t;
    }
    gcCameraState* state = player.viewport >= 0 ? GetViewportCameraState(player.viewport) : nullptr;
    const cVector3& position = entity.GetTransform().translation;
    float distance = 0.0f;
    const gcEntity* controlled = gcEntity::Cast(player.entity.Get());
    cVector3 other{0.0f, 0.0f, 0.0f, 0.0f};
    bool haveOther = false;
    // Distance is measured to the player's active entity, or else to the camera. With neither it
    // stays 0, which gives full weight for a valid radius.
    if (controlled != nullptr && controlled->IsActive()) {
        other = const_cast<gcEntity*>(controlled)->GetTransform().translation;
        haveOther = true;
    } else if (state != nullptr) {
        other = state->camera.view.translation;
        haveOther = true;
    }
    if (haveOther) {
        const float dx = position.x - other.x, dy = position.y - other.y, dz = position.z - other.z;
        distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    const float weight = DistanceWeight(distance, config.radius);
    // Added rather than assigned, so several rumbling entities sum up on one gamepad. The sum is
    // not limited here.
    GetInputRecords().gamepads[pad].rumbleStrength += weight * rumble;
    if (state != nullptr) state->AddShake(weight * shake);
}
