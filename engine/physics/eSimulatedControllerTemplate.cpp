/*
 * Loads, saves and copies rigid-body game data and works out how strongly each part resists being
 * moved or turned. Each class writes its own versioned chunk with its base class's data nested at
 * the front, so Read must take values in the order Write put them. Older layouts are turned into
 * the current fields while reading, and an old collision mask is passed from a configuration up to
 * its owning template. Inverse mass and inertia are not stored in these chunks; they are worked
 * out from the mesh's shapes when a different mesh handle is set, and CopyFrom carries them over
 * as they stand.
 */
#include "engine/physics/eSimulatedControllerTemplate.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cObject.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/physics/ePhysicsController.h"
#include "engine/physics/ePhysicsLog.h"
#include "engine/physics/ePhysicsWorld.h"
#include "engine/physics/eMeshShape.h"
#include "engine/physics/eShape.h"
#include "engine/physics/eSimulatedController.h"

#include <cmath>
#include <cstring>

namespace {

// The stored values of a configuration, read whole before any is kept.
struct ConfigValues {
    // Covers the stored fields alone. The derived inverse mass and inertia are left out, so a Read
    // through this struct does not touch them.
    float mass, airLinear, airAngular, fluidLinear, fluidAngular, drag, verticalDrag, buoyancy;
    uint32_t flags;
};

ConfigValues ValuesOf(const eSimulatedControllerConfig& c) {
    // The braces fill ConfigValues by position, so this order must match the struct's. Two swapped
    // floats would still compile and silently trade places.
    return ConfigValues{c.mass,         c.airLinearDamping, c.airAngularDamping, c.fluidLinearDamping,
                        c.fluidAngularDamping, c.drag,      c.verticalDrag,      c.buoyancy,
                        c.flags};
}

// Assigns every stored field at once, which lets Read work on a local copy and leave the object's
// values as they were when a chunk turns out damaged.
void Keep(eSimulatedControllerConfig& c, const ConfigValues& v) {
    c.mass = v.mass;
    c.airLinearDamping = v.airLinear;
    c.airAngularDamping = v.airAngular;
    c.fluidLinearDamping = v.fluidLinear;
    c.fluidAngularDamping = v.fluidAngular;
    c.drag = v.drag;
    c.verticalDrag = v.verticalDrag;
    c.buoyancy = v.buoyancy;
    c.flags = v.flags;
}

}  // namespace

// ---- Configurations

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(eSimulatedControllerConfig, ePhysicsControllerConfig,
                                    TypeId::eSimulatedControllerConfig);

// The base part goes between Begin and the first float because Read calls the base Read at that
// point. A new or moved value needs a higher kVersion and a matching branch in Read.
void eSimulatedControllerConfig::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    ePhysicsControllerConfig::Write(stream);
    for (float value : {mass, airLinearDamping, airAngularDamping, fluidLinearDamping, fluidAngularDamping, drag,
                        verticalDrag, buoyancy}) {
        chunk.WriteFloat(value);
    }
    chunk.WriteUInt32(flags);
    chunk.End();
}

// Version 1 holds five floats and a mask. Version 2 adds two flag bytes, version 3 a third,
// version 4 the fluid dampings, vertical drag and one more flag byte, and version 5 another byte.
// Version 6 packs the flags into one word, and version 7 drops the mask. A failure before Keep
// leaves the stored values and the name unchanged.
bool eSimulatedControllerConfig::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    const uint32_t version = chunk.version;
    if (version < 1 || version > kVersion) {
        PhysicsLog("eSimulatedControllerConfig: version %u unknown, skipped", version);
        chunk.Skip();
        return false;
    }
    // The base Read can change the name before a later step fails, so the old one is held for both
    // failure paths.
    const cNameKey oldName = name;
    if (!ePhysicsControllerConfig::Read(stream, pool)) {
        name = oldName;
        chunk.Skip();
        return false;
    }
    // Starting from the current values means that fields an old version lacks keep what the object
    // already had. A version 3 chunk, for instance, leaves both fluid dampings and the vertical
    // drag alone.
    ConfigValues v = ValuesOf(*this);
    v.mass = chunk.ReadFloat();
    v.airLinear = chunk.ReadFloat();
    v.airAngular = chunk.ReadFloat();
    if (version >= 4) {
        v.fluidLinear = chunk.ReadFloat();
        v.fluidAngular = chunk.ReadFloat();
    }
    v.drag = chunk.ReadFloat();
    if (version >= 4) v.verticalDrag = chunk.ReadFloat();
    v.buoyancy = chunk.ReadFloat();
    const bool hasLegacyMask = version <= 6;
    // The mask sits between buoyancy and the flags, so it has to be read here even though it is
    // applied only after the whole chunk has proved good.
    const uint32_t legacyMask = hasLegacyMask ? chunk.ReadUInt32() : 0;
    if (version >= 6) {
        v.flags = chunk.ReadUInt32();
    } else {
        // Before version 6 each flag was a byte of its own, and the order of these reads is the
        // stored order. Version 5 bytes 1, 0, 0, 1, 1 give kReportsContacts, kImmovable and
        // kSplitDrag, that is 0x0C1.
        v.flags = 0;
        if (version >= 2) {
            if (chunk.ReadUInt8() != 0) v.flags |= kReportsContacts;
            if (chunk.ReadUInt8() != 0) v.flags |= kTouchesSensors;
        }
        if (version >= 3 && chunk.ReadUInt8() != 0) v.flags |= kNoRotation;
        if (version == 5 && chunk.ReadUInt8() != 0) v.flags |= kImmovable;
        if (version >= 4 && chunk.ReadUInt8() != 0) v.flags |= kSplitDrag;
    }
    // One check covers all the reads above. Nothing but the name has to be undone, since the
    // values are still in the local copy.
    if (!chunk.IsOk()) {
        PhysicsLog("eSimulatedControllerConfig: chunk damaged");
        name = oldName;
        chunk.Skip();
        return false;
    }
    Keep(*this, v);
    if (hasLegacyMask) {
        if (ePhysicsControllerTemplate* t = ePhysicsControllerTemplate::Cast(owner)) {
            // A template mask still at 1 counts as not yet set, so the first configuration with
            // another value decides. Masks 1, 6 and 9 read in that order leave the template at 6.
            if (t->collisionMask == 1) t->collisionMask = legacyMask;
        }
    }
    return chunk.End();
}

void eSimulatedControllerConfig::GetDisplayName(char* buffer) const {
    // Copies exactly kTextSize bytes and adds no terminator, so the buffer needs at least that
    // much room and the caller must not rely on a closing zero.
    std::memcpy(buffer, name.text, cNameKey::kTextSize);
}

void eSimulatedControllerConfig::CopyFrom(const cBase* other) {
    // The cast is to the concrete class, so a source of another type leaves this object unchanged.
    const eRigidBodyControllerConfig* source = eRigidBodyControllerConfig::Cast(other);
    if (source == nullptr) return;
    ePhysicsControllerConfig::CopyFrom(source);
    Keep(*this, ValuesOf(*source));
    // These lie outside ConfigValues and are copied separately, so the copy has usable mass
    // properties without another derivation.
    inverseMass = source->inverseMass;
    inverseInertia = source->inverseInertia;
}

BRZ_IMPLEMENT_CLASS(eRigidBodyControllerConfig, eSimulatedControllerConfig, TypeId::eRigidBodyControllerConfig);

void eRigidBodyControllerConfig::Write(cObjectStream& stream) const {
    WriteWrapperChunk(stream, kVersion, [&] { eSimulatedControllerConfig::Write(stream); });
}

// The wrapper holds a version of its own around the base class's chunk, so the two layouts can
// change independently.
bool eRigidBodyControllerConfig::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadWrapperChunk(stream, kVersion, "eRigidBodyControllerConfig", [&] { return eSimulatedControllerConfig::Read(stream, pool); });
}

void eRigidBodyControllerConfig::CopyFrom(const cBase* other) { eSimulatedControllerConfig::CopyFrom(other); }

// ---- Templates

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(eSimulatedControllerTemplate, ePhysicsControllerTemplate,
                                    TypeId::eSimulatedControllerTemplate);

void eSimulatedControllerTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    ePhysicsControllerTemplate::Write(stream);
    chunk.WriteFloat(gravityScale);
    chunk.End();
}

// Version 6 stores just the gravity scale after the base data. Version 5 stores six floats and a
// mask there, some of which now belong to the first configuration.
bool eSimulatedControllerTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    const uint32_t version = chunk.version;
    if (version != 5 && version != 6) {
        PhysicsLog("eSimulatedControllerTemplate: version %u unknown, skipped", version);
        chunk.Skip();
        return false;
    }
    // The base has to be read first, both for the stream order and because the version 5 branch
    // looks in the part list.
    bool ok = ePhysicsControllerTemplate::Read(stream, pool);
    if (ok && version == 6) {
        const float scale = chunk.ReadFloat();
        if (chunk.IsOk()) gravityScale = scale;
    } else if (ok) {
        // The first configuration's values and the template's scale and mask, held here before version 6.
        float values[6];
        // The stored order is mass, linear and angular air damping, gravity scale, drag, buoyancy.
        // The scale sits in the middle, hence index 3 going to the template below.
        for (float& value : values) value = chunk.ReadFloat();
        const uint32_t mask = chunk.ReadUInt32();
        if (chunk.IsOk()) {
            eSimulatedControllerConfig* first =
                partList.GetCount() > 0 ? eSimulatedControllerConfig::Cast(partList.GetElement(0)) : nullptr;
            if (first != nullptr) {
                first->mass = values[0];
                first->airLinearDamping = values[1];
                first->airAngularDamping = values[2];
                first->drag = values[4];
                first->buoyancy = values[5];
            }
            gravityScale = values[3];
            // This replaces whatever mask the template has by now, including one passed up by a
            // configuration's Read.
            collisionMask = mask;
        }
    }
    ok = ok && chunk.IsOk();
    if (!ok) PhysicsLog("eSimulatedControllerTemplate: chunk damaged");
    // End stands first so that it runs even when ok is already false; swapping the operands would
    // skip it after a failure.
    return chunk.End() && ok;
}

void eSimulatedControllerTemplate::CopyFrom(const cBase* other) {
    const eRigidBodyControllerTemplate* source = eRigidBodyControllerTemplate::Cast(other);
    if (source == nullptr) return;
    ePhysicsControllerTemplate::CopyFrom(source);
    gravityScale = source->gravityScale;
}

BRZ_IMPLEMENT_CLASS(eRigidBodyControllerTemplate, eSimulatedControllerTemplate, TypeId::eRigidBodyControllerTemplate);

void eRigidBodyControllerTemplate::Write(cObjectStream& stream) const {
    WriteWrapperChunk(stream, kVersion, [&] { eSimulatedControllerTemplate::Write(stream); });
}

bool eRigidBodyControllerTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    if (chunk.version != 1 && chunk.version != 2) {
        PhysicsLog("eRigidBodyControllerTemplate: version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    if (chunk.version == 1) {
        // The one configuration of the oldest form, filled by the nested chunk.
        if (partList.Resize(1)) partList.SetElement(0, NewPartConfig());
    }
    const bool ok = eSimulatedControllerTemplate::Read(stream, pool);
    return chunk.End() && ok;
}

void eRigidBodyControllerTemplate::CopyFrom(const cBase* other) { eSimulatedControllerTemplate::CopyFrom(other); }

cType* eRigidBodyControllerTemplate::GetControllerType() const { return eRigidBodyController::GetStaticType(); }

ePhysicsControllerConfig* eRigidBodyControllerTemplate::NewPartConfig() {
    // The new object goes into the pool that holds this template, with the template as its owner.
    // A configuration's Read uses that owner to pass an old collision mask upward.
    return static_cast<ePhysicsControllerConfig*>(
        CreateInPool<eRigidBodyControllerConfig>(cMemPool::FindOwner(this), this));
}

eSimulatedControllerConfig* eRigidBodyControllerTemplate::GetConfig(int32_t index) const {
    if (index < 0 || uint32_t(index) >= partList.GetCount()) return nullptr;
    return eSimulatedControllerConfig::Cast(partList.GetElement(uint32_t(index)));
}

void eRigidBodyControllerTemplate::SetMesh(cObjectHandle meshHandle) {
    // Setting the same handle again derives nothing. After changing a mass or flag under the same
    // mesh, call DeriveMassProperties directly.
    if (meshHandle.value == mesh.value) return;
    mesh = meshHandle;
    DeriveMassProperties();
}

void eRigidBodyControllerTemplate::DeriveMassProperties() {
    cObject* meshObject = mesh.Get();
    const bool usable = meshObject != nullptr && (meshObject->flags & cObject::kPlaceholder) == 0;
    const ePhysicsModelCalls& calls = GetPhysicsModelCalls();
    for (int32_t i = 0; i < int32_t(partList.GetCount()); ++i) {
        eSimulatedControllerConfig* config = GetConfig(i);
        if (config == nullptr) continue;
        // Zeroing first means that each early continue below leaves a part that cannot be moved or
        // turned, instead of one with values from an earlier mesh.
        config->inverseMass = 0.0f;
        config->inverseInertia = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
        const eShape* shape = usable && calls.findMeshShape != nullptr ? calls.findMeshShape(meshObject, config->name)
                                                                       : nullptr;
        // Triangle-mesh shapes are passed over like missing ones, so such parts keep zero inverse
        // mass and inertia.
        if (shape == nullptr || shape->IsKindOf(eMeshShape::GetStaticType())) continue;
        const float mass = config->mass;
        // Written as a negated test so that NaN is caught along with infinity, zero and negative
        // masses.
        if (!(std::isfinite(mass) && mass > 0.0f)) {
            // The extra byte ends the text, because the stored name may fill all of kTextSize.
            char name[cNameKey::kTextSize + 1] = {};
            std::memcpy(name, config->name.text, cNameKey::kTextSize);
            PhysicsLog("eRigidBodyControllerTemplate: part \"%s\" has mass %g, made immovable", name, double(mass));
            continue;
        }
        const uint32_t flags = config->flags;
        // An immovable part keeps inverse mass 0 but still goes on to the inertia, so it can turn
        // in place unless a rotation flag forbids it.
        if ((flags & eSimulatedControllerConfig::kImmovable) == 0) config->inverseMass = 1.0f / mass;
        if ((flags & eSimulatedControllerConfig::kNoRotation) != 0) continue;
        float inertia[3] = {0.0f, 0.0f, 0.0f};
        shape->GetInertia(mass, inertia);
        const uint32_t axisFlags[3] = {eSimulatedControllerConfig::kNoRotationX, eSimulatedControllerConfig::kNoRotationY,
                                       eSimulatedControllerConfig::kNoRotationZ};
        for (int axis = 0; axis < 3; ++axis) {
            const float value = inertia[axis];
            const bool keep = (flags & axisFlags[axis]) == 0 && std::isfinite(value) && value > 0.0f;
            // Zero stands for an axis that cannot turn. Inertia (2, 0, 8) with kNoRotationZ gives
            // (0.5, 0, 0): the second has no usable inertia and the third is locked.
            config->inverseInertia.Set(axis, keep ? 1.0f / value : 0.0f);
        }
    }
}
