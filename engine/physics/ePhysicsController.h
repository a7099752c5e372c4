#pragma once
// The physics controller interface: how the collision bodies of one dynamic
// model move. Controllers are made from their templates per model instance
// and store nothing. Operations that a kind does not support have no effect.
#include "cCore/cBase.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cTransform.h"
#include "cCore/cVector3.h"

#include <cstdint>

class eDynamicModel;
class ePhysicsControllerTemplate;

class ePhysicsController : public cBase {
public:
    static constexpr uint32_t kVersion = 1;

    ePhysicsControllerTemplate* controllerTemplate = nullptr;
    eDynamicModel* model = nullptr;

    explicit ePhysicsController(cBase* owner = nullptr) : cBase(owner) {}
    BRZ_DECLARE_CLASS(ePhysicsController);

    void Write(cObjectStream& stream) const override;                                                  // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;                           // 5
    virtual void AddToWorld(eDynamicModel* model);                                                     // 13
    virtual void RemoveFromWorld(eDynamicModel* model);                                                // 14
    virtual void GetShapeTransform(cTransform* outTransform, const cTransform& source) const;          // 15
    virtual float GetGroundOffset();                                                                   // 16
    virtual void GetVelocities(int32_t part, cVector3* outLinear, cVector3* outAngular) const;         // 17
    virtual void GetPointVelocity(int32_t part, const cVector3& point, cVector3* outVelocity) const;   // 18
    virtual void GetInverseMass(int32_t part, float* outInverseMass, float outInverseInertia[3]) const;  // 19
    virtual void GetTransform(int32_t part, cTransform* outTransform) const;                           // 20
    virtual void GetPosition(int32_t part, cVector3* outPosition) const;                               // 21
    virtual void SetPosition(int32_t part, const cVector3& position);                                  // 22
    virtual void AddVelocity(int32_t part, const cVector3& linear, const cVector3& angular);           // 23
    virtual void AddForce(int32_t part, const cVector3& force, const cVector3& torque);                // 24
    virtual void AddPseudoVelocity(int32_t part, const cVector3& velocity);                            // 25
    virtual void ApplyImpulseAtPoint(int32_t part, const cVector3& impulse, const cVector3& point);    // 26
    virtual void AddForceAtPoint(int32_t part, const cVector3& force, const cVector3& point);          // 27
    virtual int32_t ResetConstraints();                                                                // 28
    virtual void Reset();                                                                              // 29
    virtual uint32_t GetCollisionMask() const;                                                         // 30
    virtual int32_t SetCollisionMask(uint32_t mask);                                                   // 31
};

// Opens a chunk of exactly version that holds only its base class's chunk;
// another version is skipped with one line naming className.
[[nodiscard]] bool BeginWrapperChunk(cChunkReader& chunk, cObjectStream& stream, uint32_t version,
                                     const char* className);

// That chunk, its base class's part written by writeBase.
template <class WriteBase>
void WriteWrapperChunk(cObjectStream& stream, uint32_t version, WriteBase writeBase) {
    cChunkWriter chunk;
    chunk.Begin(stream, version);
    writeBase();
    chunk.End();
}

// That chunk, its base class's part read by readBase (true when it read).
template <class ReadBase>
[[nodiscard]] bool ReadWrapperChunk(cObjectStream& stream, uint32_t version, const char* className,
                                    ReadBase readBase) {
    cChunkReader chunk;
    if (!BeginWrapperChunk(chunk, stream, version, className)) return false;
    const bool ok = readBase();
    return chunk.End() && ok;
}
