/*
 * Stores a motor's settings and turns them, at each Update, into a torque or a change of spin on
 * one controller part. Bind keeps the configuration and resolves the part index; Update reads
 * speed, strength and mode from the configuration afresh, so a change there acts at the next call.
 * The result reaches the body through the controller, whose calls also wake a sleeping part.
 */
#include "engine/physics/eSimpleMotor.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "engine/physics/eBodyWorldConstraint.h"
#include "engine/physics/ePhysicsLog.h"
#include "engine/physics/eSimulatedController.h"

// ---- Configuration

BRZ_IMPLEMENT_CLASS(eSimpleMotorConfig, ePhysicsMotorConfig, TypeId::eSimpleMotorConfig);

void eSimpleMotorConfig::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    // The base chunk goes to the stream ahead of the motor's own fields, and Read expects it
    // there.
    WriteBase(stream);
    axis.Write(chunk);
    chunk.WriteFloat(speed);
    chunk.WriteFloat(strength);
    chunk.WriteUInt32(partIndex);
    chunk.WriteUInt8(enabledAtStart);
    chunk.WriteUInt8(velocityMode);
    chunk.End();
}

bool eSimpleMotorConfig::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    const uint32_t version = chunk.version;
    if (version < 1 || version > kVersion) {
        PhysicsLog("eSimpleMotorConfig: version %u unknown, skipped", version);
        chunk.Skip();
        return false;
    }
    // A temporary takes the values, so this object changes only at CopyFrom, after the checks. Its
    // initialisers fill what older chunks lack: version 1 yields enabledAtStart 1 and velocityMode
    // 0.
    eSimpleMotorConfig read;
    if (!ReadBase(stream, &read.name)) {
        chunk.Skip();
        return false;
    }
    read.axis.Read(chunk);
    read.speed = chunk.ReadFloat();
    read.strength = chunk.ReadFloat();
    read.partIndex = chunk.ReadUInt32();
    if (version >= 2) read.enabledAtStart = chunk.ReadUInt8();
    if (version >= 3) read.velocityMode = chunk.ReadUInt8();
    if (!chunk.IsOk()) {
        PhysicsLog("eSimpleMotorConfig: chunk damaged");
        chunk.Skip();
        return false;
    }
    CopyFrom(&read);
    return chunk.End();
}

void eSimpleMotorConfig::CopyFrom(const cBase* other) {
    const eSimpleMotorConfig* source = Cast(other);
    if (source == nullptr) return;
    name = source->name;
    axis = source->axis;
    speed = source->speed;
    strength = source->strength;
    partIndex = source->partIndex;
    enabledAtStart = source->enabledAtStart;
    velocityMode = source->velocityMode;
}

// The controller's Initialise calls this type's factory to make the motor.
cType* eSimpleMotorConfig::GetObjectType() const { return eSimpleMotor::GetStaticType(); }

// ---- Motor

BRZ_IMPLEMENT_CLASS(eSimpleMotor, eSimulatedMotor, TypeId::eSimpleMotor);

void eSimpleMotor::Write(cObjectStream& stream) const { WriteEmptyStepObject(stream); }

bool eSimpleMotor::Read(cObjectStream& stream, cMemPool*) { return ReadEmptyStepObject(stream, "eSimpleMotor"); }

void eSimpleMotor::CopyFrom(const cBase* other) {
    const eSimpleMotor* source = Cast(other);
    if (source == nullptr) return;
    config = source->config;
    enabled = source->enabled;
    controller = source->controller;
    part = source->part;
    // The ring links stay the copy's own: a copy is in no ring.
}

uint8_t eSimpleMotor::Bind(const cBase* configuration, eSimulatedController* bound) {
    config = configuration;
    controller = bound;
    const eSimpleMotorConfig* c = eSimpleMotorConfig::Cast(configuration);
    // A configuration of another class leaves the motor disabled and without a part.
    enabled = c != nullptr ? c->enabledAtStart : 0;
    part = c != nullptr ? BindPart("eSimpleMotor", c->partIndex, bound) : -1;
    return enabled;
}

bool eSimpleMotor::Update(float dt) {
    const eSimpleMotorConfig* c = eSimpleMotorConfig::Cast(config);
    if (enabled == 0 || c == nullptr || controller == nullptr || controller->GetLivePart(part) == nullptr) return true;
    cVector3 linear, spin;
    controller->GetVelocities(part, &linear, &spin);
    const cVector3& a = c->axis;
    const float target = c->speed * dt;
    if (c->velocityMode != 0) {
        cVector3 change;
        change.SetScaled(a, target);
        // Target minus present spin, so the addition also removes whatever spin lies across the
        // axis.
        change.Subtract(spin);
        controller->AddVelocity(part, cVector3{0.0f, 0.0f, 0.0f, 0.0f}, change);
        return true;
    }
    if (target == 0.0f) return true;  // no finite gain
    // With a unit axis the torque along it is strength x (1 - spin / target). Speed 45 and dt 1/60
    // give target 0.75; strength 0.1 then gives 0.1 at rest, 0.05 at spin 0.375 and 0 at 0.75.
    // Adding the axial part once more in damped doubles it, which cancels the 2 here; spin across
    // the axis is just damped by gain.
    const float gain = c->strength / (2.0f * target);
    cVector3 damped, torque;
    damped.SetAddScaled(spin, a, a.Dot(spin));
    torque.SetWeightedSum(a, c->strength, damped, -gain);
    controller->AddTorque(part, torque);
    return true;
}
