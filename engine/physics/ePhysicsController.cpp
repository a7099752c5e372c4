/*
 * Supplies the neutral behaviour a controller kind has until it overrides a method: queries answer
 * zero or identity, and changes are ignored. In the stream this class is an empty versioned chunk.
 * BeginWrapperChunk is the opening step shared by Read here and the header's ReadWrapperChunk;
 * only when it returns true is the chunk left open for the caller to read and End.
 */
#include "engine/physics/ePhysicsController.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/physics/ePhysicsLog.h"

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(ePhysicsController, cBase, TypeId::ePhysicsController);

void ePhysicsController::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    chunk.End();
}

// End runs only after a successful opening; a refused version has already been skipped.
bool ePhysicsController::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    return BeginWrapperChunk(chunk, stream, kVersion, "ePhysicsController") && chunk.End();
}

void ePhysicsController::AddToWorld(eDynamicModel*) {}
void ePhysicsController::RemoveFromWorld(eDynamicModel*) {}
void ePhysicsController::GetShapeTransform(cTransform*, const cTransform&) const {}
float ePhysicsController::GetGroundOffset() { return 0.0f; }

void ePhysicsController::GetVelocities(int32_t, cVector3* outLinear, cVector3* outAngular) const {
    *outLinear = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
    *outAngular = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
}

void ePhysicsController::GetPointVelocity(int32_t, const cVector3&, cVector3* outVelocity) const {
    *outVelocity = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
}

// Zero inverse mass and inertia make a body immovable to a solver, since an impulse multiplied by
// them changes no velocity.
void ePhysicsController::GetInverseMass(int32_t, float* outInverseMass, float outInverseInertia[3]) const {
    *outInverseMass = 0.0f;
    outInverseInertia[0] = outInverseInertia[1] = outInverseInertia[2] = 0.0f;
}

void ePhysicsController::GetTransform(int32_t, cTransform* outTransform) const { outTransform->SetIdentity(); }
void ePhysicsController::GetPosition(int32_t, cVector3* outPosition) const {
    *outPosition = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
}
void ePhysicsController::SetPosition(int32_t, const cVector3&) {}
void ePhysicsController::AddVelocity(int32_t, const cVector3&, const cVector3&) {}
void ePhysicsController::AddForce(int32_t, const cVector3&, const cVector3&) {}
void ePhysicsController::AddPseudoVelocity(int32_t, const cVector3&) {}
void ePhysicsController::ApplyImpulseAtPoint(int32_t, const cVector3&, const cVector3&) {}
void ePhysicsController::AddForceAtPoint(int32_t, const cVector3&, const cVector3&) {}
int32_t ePhysicsController::ResetConstraints() { return 0; }
void ePhysicsController::Reset() {}
// The mask reads 0 whatever was passed to SetCollisionMask, which stores nothing.
uint32_t ePhysicsController::GetCollisionMask() const { return 0; }
int32_t ePhysicsController::SetCollisionMask(uint32_t) { return 0; }

bool BeginWrapperChunk(cChunkReader& chunk, cObjectStream& stream, uint32_t version, const char* className) {
    if (!chunk.Begin(stream, version, 0)) {
        return false;
    }
    // The match is exact, with older versions refused like newer ones: a caller asking for 2
    // rejects both 1 and 3.
    if (chunk.version != version) {
        PhysicsLog("%s: version %u unknown, skipped", className, chunk.version);
        chunk.Skip();
        return false;
    }
    return true;
}

