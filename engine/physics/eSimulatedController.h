#pragma once
// Simulated controllers move the bodies of one dynamic model as rigid
// bodies: one part per configuration of the template, bound to the model's
// body of the configuration's name. Forces and torques gather in the parts
// for one substep; the world turns them into velocities, the solver works on
// those, and the parts are integrated from the result (semi-implicit Euler).
// Part indices of these operations are the controller's own. Angular
// velocity and torque are in the body frame, force in the world frame. The
// rigid-body controller drives exactly one body. Main thread only.
#include "cCore/cArray.h"
#include "cCore/cBox.h"
#include "cCore/cObjectArray.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cPlane.h"
#include "engine/physics/ePhysicsController.h"

#include <cstdint>

struct eCollisionBody;
class eSimulatedControllerConfig;
class eSimulatedControllerTemplate;

// A contact of the last step, for the game.
struct eContactReport {
    cVector3 point;         // world
    cVector3 normal;        // from this controller's body toward the touched object
    cBase* touched = nullptr;  // the object owning the other model; null for static geometry
    cObjectHandle surface;  // the other side's
    int32_t part = -1;      // the other body's index in its model, -1 for static geometry
    float speed = 0.0f;     // relative speed
    float ratio = 1.0f;     // |relative velocity . normal| / speed
};

class eSimulatedController;

// The fluid search of one awake part each substep: true when a fluid of the
// model's rooms, or one placed outside rooms, acts on the part (gravity is
// the controller's gravity vector). The fluid volumes install it; without one
// no part is ever in a fluid.
using eFluidSearch = bool (*)(eSimulatedController& controller, int32_t part, const cVector3& gravity);
void SetFluidSearch(eFluidSearch search);

// What the search found of one fluid that holds some of a part: its surface
// in world space, the fluid behind it, and the fluid's two values.
struct alignas(16) eFluidSurface {
    cPlane plane;
    float densityFactor = 1.0f;
    float extraDrag = 0.0f;
};

struct alignas(16) eSimulatedControllerPart {
    cVector3 force = {0.0f, 0.0f, 0.0f, 0.0f};   // world
    cVector3 torque = {0.0f, 0.0f, 0.0f, 0.0f};  // body frame
    eCollisionBody* body = nullptr;
    const eSimulatedControllerConfig* config = nullptr;
    int32_t calmCount = 0;

    bool IsLive() const { return body != nullptr && config != nullptr; }
};

class eSimulatedController : public ePhysicsController {
public:
    static constexpr int32_t kReportCapacity = 4;
    static constexpr float kCalmSpeed = 0.05f;
    static constexpr float kCalmSpin = 0.02f;
    static constexpr int32_t kCalmSubsteps = 4;

    uint8_t noGravity = 0;
    uint8_t filedAsleep = 0;  // 1: in the world's sleeping ring
    cVector3 down = {0.0f, 0.0f, -1.0f, 0.0f};
    float gravityScale = 1.0f;
    uint32_t collisionMask = 0;
    cArray<eSimulatedControllerPart> parts;
    cObjectArray constraints{this};
    cObjectArray motors{this};
    eContactReport reports[kReportCapacity];
    int32_t reportCount = 0;
    eSimulatedController* ringNext = nullptr;  // the world's awake or sleeping ring
    eSimulatedController* ringPrev = nullptr;

    explicit eSimulatedController(cBase* owner = nullptr) : ePhysicsController(owner) {}
    BRZ_DECLARE_CLASS(eSimulatedController);

    void Write(cObjectStream& stream) const override;                                                   // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;                            // 5
    void Initialise(cMemPool* pool, uint32_t flag) override;                                            // 6
    // Leaves the world first when it is still filed there.
    ~eSimulatedController() override;                                                                  // 9
    void CopyFrom(const cBase* other) override;                                                         // 12
    void AddToWorld(eDynamicModel* model) override;                                                     // 13
    void RemoveFromWorld(eDynamicModel* model) override;                                                // 14
    void GetShapeTransform(cTransform* outTransform, const cTransform& source) const override = 0;      // 15
    float GetGroundOffset() override;                                                                   // 16
    void GetVelocities(int32_t part, cVector3* outLinear, cVector3* outAngular) const override;         // 17
    void GetPointVelocity(int32_t part, const cVector3& point, cVector3* outVelocity) const override;   // 18
    void GetInverseMass(int32_t part, float* outInverseMass, float outInverseInertia[3]) const override;  // 19
    void GetTransform(int32_t part, cTransform* outTransform) const override;                           // 20
    void GetPosition(int32_t part, cVector3* outPosition) const override;                               // 21
    void SetPosition(int32_t part, const cVector3& position) override;                                  // 22
    void AddVelocity(int32_t part, const cVector3& linear, const cVector3& angular) override;           // 23
    void AddForce(int32_t part, const cVector3& force, const cVector3& torque) override;                // 24
    void AddPseudoVelocity(int32_t part, const cVector3& velocity) override;                            // 25
    void ApplyImpulseAtPoint(int32_t part, const cVector3& impulse, const cVector3& point) override;    // 26
    void AddForceAtPoint(int32_t part, const cVector3& force, const cVector3& point) override;          // 27
    int32_t ResetConstraints() override;                                                                // 28
    uint32_t GetCollisionMask() const override;                                                         // 30
    int32_t SetCollisionMask(uint32_t mask) override;                                                   // 31
    virtual void GetBounds(cBox* outBox, cVector3* outPosition) const = 0;                              // 32

    int32_t GetPartCount() const { return parts.GetCount(); }
    // The part when its index is in range and it is live, else null.
    eSimulatedControllerPart* GetLivePart(int32_t part);
    const eSimulatedControllerPart* GetLivePart(int32_t part) const;
    // Every part's body asleep (true without parts).
    bool IsAsleep() const;
    bool IsInFluid() const;
    int32_t FindPartByName(const cNameKey& name) const;
    const eSimulatedControllerTemplate* GetSimulatedTemplate() const;

    // Torque in the body frame (motors).
    void AddTorque(int32_t part, const cVector3& torque);
    void ApplyGravityAndFluids(float dt, float gravity);
    // Buoyancy at the centre of the submerged part, the push along a tilted
    // surface and the drag against the motion through the fluid; true when
    // the fluid acts (some of the part is below the surface and the shape
    // has a volume). gravity is the controller's gravity vector.
    bool ApplyFluid(int32_t part, const eFluidSurface& fluid, const cVector3& gravity);
    void IntegrateForces(float dt);
    void IntegratePart(int32_t part, float dt, int32_t substepCount);
    void UpdateCalmCount(int32_t part);
    void AddContactReport(const cVector3& point, const cVector3& normal, cBase* touched, const cObjectHandle& surface,
                          int32_t part, float speed, float ratio);

    // Sleeping and waking. Waking spreads through touching sleepers and,
    // inside a step, collides the woken body's pairs at once.
    void WakePart(int32_t part);
    void PutPartToSleep(int32_t part);
    int32_t SetAsleep(bool asleep);

protected:
    // The body part's asleep flag cleared, its pairs and this controller refiled, its calm count 0.
    void WakeOnePart(eSimulatedControllerPart& part);
    // A live part of a body that may still move in the world: placed and awake.
    eSimulatedControllerPart* GetMovingPart(int32_t part);
    void WakeIfAsleep(eSimulatedControllerPart& part, int32_t index);
};

class eRigidBodyController final : public eSimulatedController {
public:
    explicit eRigidBodyController(cBase* owner = nullptr) : eSimulatedController(owner) {}
    BRZ_DECLARE_CLASS(eRigidBodyController);

    void Write(cObjectStream& stream) const override;                                               // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;                        // 5
    void CopyFrom(const cBase* other) override;                                                     // 12
    void AddToWorld(eDynamicModel* model) override;                                                 // 13
    void RemoveFromWorld(eDynamicModel* model) override;                                            // 14
    void GetShapeTransform(cTransform* outTransform, const cTransform& source) const override;      // 15
    void GetBounds(cBox* outBox, cVector3* outPosition) const override;                             // 32

    // The first motor whose configuration bears the name, or -1.
    int32_t FindIndexByName(const cNameKey& name) const;
    // One configuration, a live part 0 and a shape hung from no bone: otherwise inert.
    bool IsUsable() const;
};
