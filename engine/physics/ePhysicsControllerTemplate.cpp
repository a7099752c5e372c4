/*
 * Stores and restores the data controllers are made from: named part configurations, constraints,
 * motors and a collision mask. The template's Write and Read must keep the same field order, and
 * Read takes older layouts by stopping at the fields their version had. Derived kinds take part
 * through NewPartConfig, which decides whether the oldest layout's inline name can be kept. The
 * mesh handle is not streamed; it arrives through SetMesh or CopyFrom.
 */
#include "engine/physics/ePhysicsControllerTemplate.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/physics/ePhysicsLog.h"

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(ePhysicsControllerConfig, cBase, TypeId::ePhysicsControllerConfig);

void ePhysicsControllerConfig::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    name.Write(chunk);
    chunk.End();
}

bool ePhysicsControllerConfig::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    // Unlike the template below, a configuration accepts just its current version.
    if (chunk.version != kVersion) {
        PhysicsLog("ePhysicsControllerConfig: version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    name.Read(chunk);
    return chunk.End();
}

void ePhysicsControllerConfig::CopyFrom(const cBase* other) {
    if (const ePhysicsControllerConfig* source = Cast(other)) {
        name = source->name;
    }
}

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(ePhysicsControllerTemplate, cBase, TypeId::ePhysicsControllerTemplate);

// The mask comes last because each later version appended its field: 2 has the parts, 3 adds
// constraints, 4 motors and 5 the mask.
void ePhysicsControllerTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    partList.Write(chunk);
    constraintList.Write(chunk);
    motorList.Write(chunk);
    chunk.WriteUInt32(collisionMask);
    chunk.End();
}

bool ePhysicsControllerTemplate::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    if (chunk.version < 1 || chunk.version > kVersion) {
        PhysicsLog("ePhysicsControllerTemplate: version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    bool ok = true;
    if (chunk.version == 1) {
        // The one part is named inline; a kind without configurations drops the name.
        cNameKey inlineName;
        inlineName.Read(chunk);
        // An existing first part is kept and merely renamed below; one is made only for an empty
        // list.
        if (partList.GetCount() == 0) {
            if (ePhysicsControllerConfig* config = NewPartConfig()) {
                if (partList.Resize(1)) {
                    partList.SetElement(0, config);
                } else {
                    // The list never received the configuration, so it is still owned here.
                    delete config;
                }
            }
        }
        if (partList.GetCount() > 0) {
            if (ePhysicsControllerConfig* first = ePhysicsControllerConfig::Cast(partList.GetElement(0))) {
                first->name = inlineName;
            }
        }
    } else {
        // Elements of kinds this program does not build stay empty; only a damaged stream fails.
        (void)partList.Read(chunk, ePhysicsControllerConfig::GetStaticType());
        // Each field is read only while the stream is sound and the version has it. A version 3
        // chunk ends after the constraints, leaving motorList and collisionMask as they were
        // before the call.
        if (chunk.IsOk() && chunk.version >= 3) (void)constraintList.Read(chunk);
        if (chunk.IsOk() && chunk.version >= 4) (void)motorList.Read(chunk);
        if (chunk.IsOk() && chunk.version >= 5) collisionMask = chunk.ReadUInt32();
        ok = chunk.IsOk();
    }
    if (!ok) {
        PhysicsLog("ePhysicsControllerTemplate: lists damaged");
    }
    // End comes first in the test so that the chunk is closed even when its lists were damaged.
    return chunk.End() && ok;
}

void ePhysicsControllerTemplate::CopyFrom(const cBase* other) {
    // A source of another kind leaves this template unchanged.
    if (const ePhysicsControllerTemplate* source = Cast(other)) {
        partList.CopyFrom(source->partList);
        constraintList.CopyFrom(source->constraintList);
        motorList.CopyFrom(source->motorList);
        collisionMask = source->collisionMask;
        mesh = source->mesh;
    }
}

void ePhysicsControllerTemplate::SetMesh(cObjectHandle meshHandle) { mesh = meshHandle; }

cType* ePhysicsControllerTemplate::GetControllerType() const { return nullptr; }

// With this default, a version 1 name is kept only if the list already holds a part.
ePhysicsControllerConfig* ePhysicsControllerTemplate::NewPartConfig() { return nullptr; }

const ePhysicsControllerConfig* ePhysicsControllerTemplate::GetPartConfig(int32_t index) const {
    // The negative test must precede the cast, which would turn -1 into a huge unsigned index.
    if (index < 0 || uint32_t(index) >= partList.GetCount()) {
        return nullptr;
    }
    return ePhysicsControllerConfig::Cast(partList.GetElement(uint32_t(index)));
}
