#pragma once
// The biped controller: moves a character's collision body by sweeping its
// shape along the wanted motion once per world step, sliding along what it
// meets, with gravity along its own down direction, ground detection,
// platform riding and the contacts it touched. The world steps every biped
// in its ring before the substeps. Its configuration names the body and its
// mass; its template carries the gravity scale and the slope limit.
#include "cCore/cArray.h"
#include "cCore/cMatrix3.h"
#include "engine/physics/eCollisionBody.h"
#include "engine/physics/ePhysicsController.h"
#include "engine/physics/ePhysicsControllerTemplate.h"

class eContactBlock;
struct eContactCollector;
struct eHandlerContact;
class eSurface;

class eBipedControllerConfig final : public ePhysicsControllerConfig {
public:
    static constexpr uint32_t kVersion = 4;
    static constexpr uint32_t kOldestVersion = 2;

    float mass = 1.0f;

    explicit eBipedControllerConfig(cBase* owner = nullptr) : ePhysicsControllerConfig(owner) {}
    BRZ_DECLARE_CLASS(eBipedControllerConfig);

    void Write(cObjectStream& stream) const override;  // 4
    // Versions 2 and 3 carry a mask, which moves to the owning template
    // while its mask is still 1; version 2 has no mass.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12
};

class eBipedControllerTemplate final : public ePhysicsControllerTemplate {
public:
    static constexpr uint32_t kVersion = 4;
    static constexpr uint32_t kOldestVersion = 3;

    float gravityScale = 1.0f;
    float slopeLimit = 50.0f;  // degrees

    explicit eBipedControllerTemplate(cBase* owner = nullptr) : ePhysicsControllerTemplate(owner) {}
    BRZ_DECLARE_CLASS(eBipedControllerTemplate);

    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12
    cType* GetControllerType() const override;                                // 14
    ePhysicsControllerConfig* NewPartConfig() override;
};

class alignas(16) eBipedController final : public ePhysicsController {
public:
    static constexpr int32_t kMaxContacts = 8;
    static constexpr float kMinSweep = 0.001f;

    struct Candidate {
        eCollisionBody* body = nullptr;
        const eBipedControllerConfig* config = nullptr;
    };
    struct alignas(16) ContactRecord {
        cVector3 point;
        cVector3 normal;
        cBase* owner = nullptr;
        const eSurface* surface = nullptr;
    };

    int32_t activeCandidate = 0;
    uint8_t noGravity = 0;  // the vertical speed stays 0
    uint8_t ghost = 0;      // moves by its velocity through everything
    cVector3 down = {0.0f, 0.0f, -1.0f, 0.0f};
    cArray<Candidate> candidates;
    uint8_t steepContact = 0;
    uint8_t specialSurfaceFlag = 0;
    const eSurface* specialSurface = nullptr;
    uint8_t probeGround = 0;
    float probeGap = 0.0f;
    cBase* groundObject = nullptr;
    int32_t groundPart = -1;
    cTransform groundTransform;  // the ground part's when touched
    float verticalSpeed = 0.0f;  // along down, units per second
    cVector3 velocity = {0.0f, 0.0f, 0.0f, 0.0f};
    cMatrix3 desiredRotation;
    uint8_t customDown = 0;
    cVector3 driftVelocity = {0.0f, 0.0f, 0.0f, 0.0f};  // a conveyor's, for the next step
    cVector3 accumulatedNormals = {0.0f, 0.0f, 0.0f, 0.0f};
    float slopeLimit = 50.0f;
    uint32_t collisionMask = 1;
    int32_t contactCount = 0;
    ContactRecord contacts[kMaxContacts];
    eBipedController* bipedNext = nullptr;  // the world's biped ring
    eBipedController* bipedPrev = nullptr;

    explicit eBipedController(cBase* owner = nullptr);
    BRZ_DECLARE_CLASS(eBipedController);

    void Initialise(cMemPool* pool, uint32_t flag) override;                                           // 6
    // Leaves the world's biped ring when still in it.
    ~eBipedController() override;                                                                     // 9
    void CopyFrom(const cBase* other) override;                                                        // 12
    void AddToWorld(eDynamicModel* model) override;                                                    // 13
    void RemoveFromWorld(eDynamicModel* model) override;                                               // 14
    void GetShapeTransform(cTransform* outTransform, const cTransform& source) const override;         // 15
    float GetGroundOffset() override;                                                                  // 16
    void GetVelocities(int32_t part, cVector3* outLinear, cVector3* outAngular) const override;        // 17
    void GetPointVelocity(int32_t part, const cVector3& point, cVector3* outVelocity) const override;  // 18
    void GetInverseMass(int32_t part, float* outInverseMass,
                        float outInverseInertia[3]) const override;                            // 19
    void GetTransform(int32_t part, cTransform* outTransform) const override;                  // 20
    void GetPosition(int32_t part, cVector3* outPosition) const override;                      // 21
    void SetPosition(int32_t part, const cVector3& position) override;                         // 22
    void AddVelocity(int32_t part, const cVector3& linear, const cVector3& angular) override;  // 23
    void Reset() override;                                                                     // 29
    uint32_t GetCollisionMask() const override;                                                // 30
    int32_t SetCollisionMask(uint32_t mask) override;                                          // 31

    // The owner's inputs; a value that is not finite is refused with a log line.
    void SetVelocity(const cVector3& wanted);
    void SetDesiredRotation(const cMatrix3& rotation);
    // Switches the active body; false for a candidate out of range or
    // without a body, or while the current shape's flag byte is not 0.
    bool SetShape(int32_t index, const cVector3& offset);
    void SetCustomDown(bool on);
    bool IsGrounded() const;
    bool IsFalling() const;
    bool IsSliding() const;
    // One world step of ticks (of 1/600 s) under gravity.
    void Step(int32_t ticks, float gravity);
    // The active body and its config when the biped can step, else null.
    eCollisionBody* GetActiveBody() const;

    // The sweeps' contact callbacks (context: the biped).
    static void OnMoveContacts(eContactBlock* block, void* context, eHandlerContact* list, int32_t count);
    static void OnProbeContacts(eContactBlock* block, void* context, eHandlerContact* list, int32_t count);
    static void RecordContacts(eContactBlock* block, void* context, eHandlerContact* list, int32_t count);

private:
    // Sweeps the active shape from start by displacement; the end position.
    cVector3 SweepShape(const eContactCollector* collector, const cVector3& start,
                        const cVector3& displacement, bool sliding,
                        void (*callback)(eContactBlock*, void*, eHandlerContact*, int32_t),
                        const cBase* extraObject, int32_t extraPart);
    cVector3 Depenetrate(const eContactCollector* collector, const cVector3& position);
    void GetPlatformMotion(const cVector3& p, cVector3* outDisplacement, cMatrix3* outRotation) const;
    void LimitPlatformRise(cVector3* displacement, cVector3* platform) const;
    void TakeGround(const eHandlerContact& contact);
    void TakeConveyor(const eHandlerContact& contact);
    void PlaceBody(eCollisionBody* body, const cVector3& position);
    // Registers the body with its model as driven by driver (awake, the
    // biped's mask), or hands it back to the model's default owner.
    void SetBodyOwner(eDynamicModel* owned, eCollisionBody* body, ePhysicsController* driver);
    cBase* OwnGeometry() const;
};
