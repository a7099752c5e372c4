#pragma once
// Physics fixtures: a world in its own "Physics Pool" made from given counts,
// and a scene on it: surfaces of a property table, one box room of a room set
// in the scene, where the world places the models, and dynamic models whose meshes
// carry a shape read from its own chunk, driven by rigid-body controllers
// made from templates built in code. A fake static cull hands out box items
// of one test geometry.
#include "cCore/cMemPool.h"
#include "engine/geometry/eDynamicMesh.h"
#include "engine/geometry/eDynamicModel.h"
#include "engine/geometry/eDynamicModelTemplate.h"
#include "engine/physics/eCollisionBody.h"
#include "engine/physics/ePhysicsWorld.h"
#include "engine/physics/eSimulatedConstraint.h"
#include "engine/physics/eSimulatedController.h"
#include "engine/physics/eSimulatedControllerTemplate.h"
#include "engine/video/eScene.h"
#include "engine/world/eConfigBase.h"
#include "engine/world/eRoomSet.h"
#include "tests/kit/kitWorldData.h"

#include <memory>
#include <string>
#include <vector>

namespace kit {

// The physics log's lines while it lives.
class PhysicsLogLines {
public:
    PhysicsLogLines();
    ~PhysicsLogLines();
    std::vector<std::string> lines;
};

// Model calls under which the stand-in models of bare bodies count as
// placed in a scene and a room and are asked nothing else; real models keep
// the geometry's answers, and the calls before are restored after.
class PlacedModelCalls {
public:
    PlacedModelCalls();
    ~PlacedModelCalls();

private:
    ePhysicsModelCalls saved;
};
// A distinct stand-in model for bare bodies: only ever handed back to the calls.
eDynamicModel* FakeModel(int32_t index);

// The world of one test, with the counters and step stamp cleared.
class PhysicsWorldFixture {
public:
    explicit PhysicsWorldFixture(uint32_t nodes = 500, uint32_t pairs = 1000, uint32_t points = 1000);
    ~PhysicsWorldFixture();
    PhysicsWorldFixture(const PhysicsWorldFixture&) = delete;
    PhysicsWorldFixture& operator=(const PhysicsWorldFixture&) = delete;

    ePhysicsWorld* world() const { return GetPhysicsWorld(); }
    cMemPool* Pool() { return pool.get(); }

private:
    std::unique_ptr<eConfigBase> config;
    std::unique_ptr<cStaticMemPool> pool;
};

struct SurfaceValues {
    float restitution = 0.3f;
    float friction = 0.5f;
    float rollingFriction = 0.1f;
    float rollingRadius = 0.01f;
};

struct BodyOptions {
    uint32_t configFlags = 0;  // eSimulatedControllerConfig flags
    float mass = 1.0f;
    int32_t surface = 0;       // index of the scene's surfaces
    uint32_t mask = 1;         // the template's collision mask
};

class PhysicsScene {
public:
    static constexpr int32_t kSurfaceCount = 3;

    PhysicsWorldFixture physics;
    std::unique_ptr<eSurfacePropertyTable> table;
    std::unique_ptr<TestSurface> surfaces[kSurfaceCount];
    WorldScene world;  // the world's placement and its link pools
    eRoom* room = nullptr;
    eRoomSet* roomSet = nullptr;

    // Every pair of kinds touches with values; the room spans the box.
    explicit PhysicsScene(const SurfaceValues& values = SurfaceValues{}, const cBox& roomBox = Box(-100, -100, -100,
                                                                                                   100, 100, 100),
                          uint32_t nodes = 500, uint32_t pairs = 1000, uint32_t points = 1000);
    ~PhysicsScene();
    PhysicsScene(const PhysicsScene&) = delete;
    PhysicsScene& operator=(const PhysicsScene&) = delete;

    void SetPairValues(int32_t a, int32_t b, const SurfaceValues& values);

    // A one-body model of the shape (read from its chunk), placed at pose,
    // collidable, in the scene and the room, with its rigid-body controller
    // active (the body asleep unless the flags say it never sleeps).
    eDynamicModel* Add(std::unique_ptr<eShape> shape, const cTransform& pose, const BodyOptions& options = {});
    // A model of several shapes ("part0", "part1", ...) whose controller's
    // one configuration binds the shape of index driven. With into, that
    // model (an entity's, say) is set up in place of a new one.
    eDynamicModel* AddParts(std::vector<std::unique_ptr<eShape>> shapes, int32_t driven, const cTransform& pose,
                            const BodyOptions& options = {}, eDynamicModel* into = nullptr);
    // A model of the shapes ("part0", ...) with the one controller template
    // (owned by the model's template), active; every body on the surface.
    // With into, that model is set up in place of a new one.
    eDynamicModel* AddWithController(std::vector<std::unique_ptr<eShape>> shapes,
                                     ePhysicsControllerTemplate* controller, const cTransform& pose,
                                     int32_t surface = 0, eDynamicModel* into = nullptr);
    eDynamicModel* AddBox(float hx, float hy, float hz, const cTransform& pose, const BodyOptions& options = {});
    eDynamicModel* AddSphere(float radius, const cTransform& pose, const BodyOptions& options = {});
    // A box that neither moves nor turns, whose top face lies at z = top (tilted by pitch degrees about x).
    eDynamicModel* AddGround(float hx, float hy, float hz, float top = 0.0f, float pitch = 0.0f,
                             const BodyOptions& options = {});

    // The body the model's controller drives.
    static eCollisionBody& Body(eDynamicModel* model);
    static eRigidBodyController* Controller(eDynamicModel* model);
    // Wakes every model's body.
    void WakeAll();
    void Step(int32_t frames, int32_t ticks = 20);
    // One substep of dt as a step runs it (stamp advanced, in-step flag set).
    static void Substep(float dt);
    // Takes the model out of the world and the scene (its controller let go first).
    void Remove(eDynamicModel* model);

private:
    struct Part {
        std::unique_ptr<eDynamicMesh> mesh;
        std::unique_ptr<eDynamicModelTemplate> modelTemplate;
        std::unique_ptr<eDynamicModel> model;
    };
    std::vector<Part> parts;
};

// A motor and a constraint of the tests with their configurations: the
// motor counts its updates, the constraint its re-anchors.
class StepMotor final : public eSimulatedMotor {
public:
    int32_t updates = 0;
    float lastDt = 0.0f;
    eSimulatedController* controller = nullptr;
    explicit StepMotor(cBase* owner = nullptr) : eSimulatedMotor(owner) {}
    BRZ_DECLARE_CLASS(StepMotor);
    void CopyFrom(const cBase*) override {}
    bool Update(float dt) override;
    uint8_t Bind(const cBase* configuration, eSimulatedController* bound) override;
};

class StepMotorConfig final : public ePhysicsMotorConfig {
public:
    explicit StepMotorConfig(cBase* owner = nullptr) : ePhysicsMotorConfig(owner) {}
    BRZ_DECLARE_CLASS(StepMotorConfig);
    void CopyFrom(const cBase*) override {}
    cType* GetObjectType() const override { return StepMotor::GetStaticType(); }
};

class StepConstraint final : public eSimulatedConstraint {
public:
    int32_t reanchors = 0;
    explicit StepConstraint(cBase* owner = nullptr) : eSimulatedConstraint(owner) {}
    BRZ_DECLARE_CLASS(StepConstraint);
    void CopyFrom(const cBase*) override {}
    bool Update(float) override { return true; }
    uint8_t Bind(const cBase* configuration, eSimulatedController*) override;
    void Reanchor() override { ++reanchors; }
};

class StepConstraintConfig final : public ePhysicsConstraintConfig {
public:
    explicit StepConstraintConfig(cBase* owner = nullptr) : ePhysicsConstraintConfig(owner) {}
    BRZ_DECLARE_CLASS(StepConstraintConfig);
    void CopyFrom(const cBase*) override {}
    cType* GetObjectType() const override { return StepConstraint::GetStaticType(); }
};

// Box items of one geometry for the static cull, while installed.
class StaticBoxes {
public:
    // A geometry whose every surface key is surface, at the identity.
    class Geom;
    std::unique_ptr<Geom> geom;
    std::vector<std::unique_ptr<eShape>> shapes;
    std::vector<eShapePrimitiveRef> items;
    int32_t culls = 0;

    explicit StaticBoxes(const cObjectHandle& surface);
    ~StaticBoxes();
    // An item of a box of half extents h whose world place is the geometry's
    // (its origin); of this one's geometry unless another is given.
    void Add(float hx, float hy, float hz, uint16_t primitive = 0, cBase* geometry = nullptr);
    cBase* Geometry();
    // Where the geometry, and so every item, stands.
    void Place(const cTransform& transform);
};

}  // namespace kit
