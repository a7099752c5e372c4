/*
 * Builds the worlds the physics tests run in and tears them down again. A world fixture makes the
 * pool and the physics world; a scene on top of it adds a surface table, surfaces and a room, then
 * turns shapes into models through one path: shapes go into a mesh, the mesh into a template, the
 * template into a model whose controller is activated last. Teardown runs the other way, because
 * later objects refer to earlier ones by handle or raw pointer. The log sink, model calls and
 * static cull are process-wide hooks set by constructors and put back or cleared by destructors,
 * so those helpers have to be scoped around the code they serve.
 */
#include "tests/kit/kitPhysics.h"

#include "cCore/cMemoryStream.h"
#include "engine/geometry/eGeom.h"
#include "engine/physics/eFeaturePairTable.h"
#include "engine/physics/ePhysicsLog.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitShapes.h"
#include "tests/kit/kitWorld.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kit {

PhysicsLogLines::PhysicsLogLines() {
    // The sink captures this, so the object must stay at one address while installed. The
    // destructor leaves an empty sink, not whichever one was set before.
    SetPhysicsLogSink([this](const std::string& line) { lines.push_back(line); });
}

PhysicsLogLines::~PhysicsLogLines() { SetPhysicsLogSink({}); }

// ---- Bare bodies

namespace {

char gStandIns[4096];
ePhysicsModelCalls gRealCalls;

bool IsStandIn(const eDynamicModel* model) {
    const char* at = reinterpret_cast<const char*>(model);
    return at >= gStandIns && at < gStandIns + sizeof(gStandIns);
}

}  // namespace

// Indexes wrap at 4096, so 4097 gives the same pointer as 1; tests needing distinct models keep to
// 0 to 4095.
eDynamicModel* FakeModel(int32_t index) { return reinterpret_cast<eDynamicModel*>(&gStandIns[index % 4096]); }

// Stand-ins count as placed in a scene and a room and are asked nothing
// else; real models keep the geometry's answers.
PlacedModelCalls::PlacedModelCalls() : saved(GetPhysicsModelCalls()) {
    // The lambdas below capture nothing and so reach the previous calls through this global. It is
    // shared, so keep one instance alive at a time. Calls not replaced here stay as they were in
    // the saved table.
    gRealCalls = saved;
    ePhysicsModelCalls calls = saved;
    calls.hasScene = [](const eDynamicModel* model) {
        return IsStandIn(model) || (gRealCalls.hasScene != nullptr && gRealCalls.hasScene(model));
    };
    calls.isInRoom = [](eDynamicModel* model) {
        return IsStandIn(model) || (gRealCalls.isInRoom != nullptr && gRealCalls.isInRoom(model));
    };
    calls.updateTransform = [](eDynamicModel* model) {
        if (!IsStandIn(model) && gRealCalls.updateTransform != nullptr) gRealCalls.updateTransform(model);
    };
    calls.getOwningObject = [](eDynamicModel* model) -> cBase* {
        return IsStandIn(model) || gRealCalls.getOwningObject == nullptr ? nullptr : gRealCalls.getOwningObject(model);
    };
    SetPhysicsModelCalls(calls);
}

PlacedModelCalls::~PlacedModelCalls() { SetPhysicsModelCalls(saved); }

// ---- World

PhysicsWorldFixture::PhysicsWorldFixture(uint32_t nodes, uint32_t pairs, uint32_t points) {
    // A configuration is made only when a count differs from the defaults; it is then kept as long
    // as the fixture.
    eConfigValues defaults;
    if (nodes != defaults.physicsNodes || pairs != defaults.physicsPairs || points != defaults.physicsContactPoints) {
        config = std::make_unique<eConfigBase>();
        config->physicsNodes = nodes;
        config->physicsPairs = pairs;
        config->physicsContactPoints = points;
    }
    InitFeaturePairTable();
    pool = std::make_unique<cStaticMemPool>("Physics Pool", 0, 0);
    // The pool has to be in place before Create, and counters and stamp are reset first so that
    // nothing carries over from an earlier test.
    SetPhysicsMemPool(pool.get());
    GetPhysicsCounters() = ePhysicsCounters{};
    SetStepStamp(0);
    EXPECT_TRUE(ePhysicsWorld::Create());
}

PhysicsWorldFixture::~PhysicsWorldFixture() {
    // The world goes while its pool is still set; the pool itself is freed after this body, when
    // the members are destroyed.
    ePhysicsWorld::Destroy();
    SetPhysicsMemPool(nullptr);
}

// ---- Scene

PhysicsScene::PhysicsScene(const SurfaceValues& values, const cBox& roomBox, uint32_t nodes, uint32_t pairs,
                           uint32_t points)
    : physics(nodes, pairs, points) {
    InstallPhysicsModelCalls();
    table = std::make_unique<eSurfacePropertyTable>();
    EXPECT_TRUE(table->properties.Resize(kSurfaceCount));
    for (int32_t i = 0; i < kSurfaceCount; ++i) {
        auto* property = new eSurfaceProperty;
        // Names are k0, k1 and k2. The single digit holds only while kSurfaceCount is at most 10.
        char name[3] = {'k', char('0' + i), '\0'};
        property->SetName(name);
        table->properties.SetElement(uint32_t(i), property);
    }
    table->Initialise(nullptr, 0);
    EXPECT_TRUE(table->RegisterHandle());
    for (int32_t i = 0; i < kSurfaceCount; ++i) {
        surfaces[i] = std::make_unique<TestSurface>();
        // Surface i finds its property by the table's handle and key i, so the table must be
        // registered before this loop.
        surfaces[i]->property.container = table->GetHandle();
        surfaces[i]->property.key = uint32_t(i);
        EXPECT_TRUE(surfaces[i]->RegisterHandle());
        // Starting j at i visits each unordered pair once: 0-0, 0-1, 0-2, 1-1, 1-2 and 2-2, six
        // records for three kinds.
        for (int32_t j = i; j < kSurfaceCount; ++j) SetPairValues(i, j, values);
    }
    room = world.objects.AddRoom(roomBox);
    roomSet = world.objects.Make<eRoomSet>();
    SetLeafTree(roomSet->tree, roomBox, {room});
    roomSet->AddToScene(&world.scene);
}

PhysicsScene::~PhysicsScene() {
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        // A model supplied through into has no part.model and is skipped here, as it belongs to
        // the caller. The others leave the world newest first, before any mesh or template is
        // freed and before the room set goes.
        if (it->model != nullptr) Remove(it->model.get());
    }
    parts.clear();
    roomSet->RemoveFromScene(&world.scene);
    delete roomSet;
}

// The table is triangular: row a starts at the pair a-a, so the smaller index must come first. For
// a = 2 and b = 1 the swap gives rows[1][1].
void PhysicsScene::SetPairValues(int32_t a, int32_t b, const SurfaceValues& values) {
    if (a > b) std::swap(a, b);
    eSurfacePairRecord& record = table->rows[a][b - a];
    record.restitution = values.restitution;
    record.friction = values.friction;
    record.rollingFriction = values.rollingFriction;
    record.rollingRadius = values.rollingRadius;
}

eRigidBodyController* PhysicsScene::Controller(eDynamicModel* model) {
    return eRigidBodyController::Cast(model->GetActiveController());
}

// Falls back to the model's first body when there is no rigid-body controller or its part 0 is not
// live, so the model must have at least one body.
eCollisionBody& PhysicsScene::Body(eDynamicModel* model) {
    eRigidBodyController* controller = Controller(model);
    eSimulatedControllerPart* part = controller != nullptr ? controller->GetLivePart(0) : nullptr;
    return part != nullptr ? *part->body : model->bodies[0];
}

eDynamicModel* PhysicsScene::Add(std::unique_ptr<eShape> shape, const cTransform& pose, const BodyOptions& options) {
    std::vector<std::unique_ptr<eShape>> shapes;
    shapes.push_back(std::move(shape));
    return AddParts(std::move(shapes), 0, pose, options);
}

eDynamicModel* PhysicsScene::AddParts(std::vector<std::unique_ptr<eShape>> shapes, int32_t driven,
                                      const cTransform& pose, const BodyOptions& options, eDynamicModel* into) {
    auto* rigid = new eRigidBodyControllerTemplate;
    rigid->collisionMask = options.mask;
    EXPECT_TRUE(rigid->partList.Resize(1));
    auto* config = new eRigidBodyControllerConfig;
    // This name has to match the one AddWithController gives the shape: driven = 1 makes "part1",
    // the second shape. The hash is computed after the text is set, here as for the shapes.
    config->name.Format("part%d", int(driven));
    config->name.ComputeHash();
    config->mass = options.mass;
    config->flags = options.configFlags;
    rigid->partList.SetElement(0, config);
    return AddWithController(std::move(shapes), rigid, pose, options.surface, into);
}

eDynamicModel* PhysicsScene::AddWithController(std::vector<std::unique_ptr<eShape>> shapes,
                                               ePhysicsControllerTemplate* controller, const cTransform& pose,
                                               int32_t surface, eDynamicModel* into) {
    Part part;
    part.mesh = std::make_unique<eDynamicMesh>();
    eDynamicMesh& mesh = *part.mesh;
    EXPECT_TRUE(mesh.skeleton.Resize(1));
    mesh.skeleton[0].local.SetIdentity();
    mesh.skeleton[0].name.SetText("root");
    mesh.skeleton[0].name.ComputeHash();
    mesh.radius = 1.0f;
    EXPECT_TRUE(mesh.shapes.Resize(uint32_t(shapes.size())));
    for (size_t i = 0; i < shapes.size(); ++i) {
        eShape* shape = shapes[i].release();
        shape->name.Format("part%d", int(i));
        shape->name.ComputeHash();
        // The radius starts at 1 and only grows: bounding radii of 0.5 and 2 give 2, while 0.5
        // alone leaves 1.
        mesh.radius = std::max(mesh.radius, shape->boundingRadius);
        mesh.shapes.SetElement(uint32_t(i), shape);
    }
    // Registered before the template asks for the mesh's handle below.
    EXPECT_TRUE(mesh.RegisterHandle());

    part.modelTemplate = std::make_unique<eDynamicModelTemplate>();
    eDynamicModelTemplate& t = *part.modelTemplate;
    t.mesh = mesh.GetHandle();
    EXPECT_TRUE(t.controllerTemplates.Resize(1));
    t.controllerTemplates.SetElement(0, controller);
    t.Initialise(nullptr, 0);

    if (into == nullptr) part.model = std::make_unique<eDynamicModel>();
    eDynamicModel* model = into != nullptr ? into : part.model.get();
    // The template is on the heap, so this pointer stays good when part is moved into the vector,
    // and when that vector grows.
    model->geomTemplate = &t;
    model->Initialise(nullptr, 1);
    model->scene = &world.scene;
    model->SetTransform(pose);
    model->SetFlags(geomflags::Active | geomflags::Collidable, 0);
    model->Update(0);
    // Every body gets its surface before the controller becomes active; surface must be from 0 to
    // kSurfaceCount - 1.
    for (int32_t i = 0; i < model->bodies.GetCount(); ++i) {
        model->bodies[i].surface = surfaces[surface]->GetHandle();
    }
    EXPECT_TRUE(model->SetActiveController(controller->GetControllerType()));
    parts.push_back(std::move(part));
    return model;
}

eDynamicModel* PhysicsScene::AddBox(float hx, float hy, float hz, const cTransform& pose, const BodyOptions& options) {
    return Add(MakeBox(hx, hy, hz), pose, options);
}

eDynamicModel* PhysicsScene::AddSphere(float radius, const cTransform& pose, const BodyOptions& options) {
    return Add(MakeSphere(radius), pose, options);
}

eDynamicModel* PhysicsScene::AddGround(float hx, float hy, float hz, float top, float pitch,
                                       const BodyOptions& options) {
    BodyOptions immovable = options;
    // Immovable alone keeps the inertia, so the ground could still turn.
    immovable.configFlags |= eSimulatedControllerConfig::kImmovable | eSimulatedControllerConfig::kNoRotation;
    // With top = 2, hz = 0.5 and no pitch the centre ends at z = 1.5; with a pitch it also shifts
    // sideways, so that the face's centre stays on the z axis.
    cTransform pose = Placed(0.0f, 0.0f, 0.0f, 0.0f, pitch, 0.0f);
    // The top face's centre at (0, 0, top): the centre lies hz below it along the box's z row.
    pose.translation.SetAddScaled(cVector3{0.0f, 0.0f, top, 0.0f}, pose.rotation.row2, -hz);
    return AddBox(hx, hy, hz, pose, immovable);
}

void PhysicsScene::WakeAll() {
    for (Part& part : parts) {
        if (eRigidBodyController* c = Controller(part.model.get())) c->SetAsleep(false);
    }
}

void PhysicsScene::Step(int32_t frames, int32_t ticks) {
    for (int32_t i = 0; i < frames; ++i) {
        if (ePhysicsWorld* world = GetPhysicsWorld()) world->Step(ticks);
    }
}

void PhysicsScene::Substep(float dt) {
    ePhysicsWorld* world = GetPhysicsWorld();
    if (world == nullptr) return;
    const uint16_t stamp = GetStepStamp();
    // The stamp wraps from 65535 to 1, so 0 occurs only as the fixture's starting value.
    SetStepStamp(uint16_t(stamp == 65535 ? 1 : stamp + 1));
    world->inStep = 1;
    world->Substep(dt);
    world->inStep = 0;
}

void PhysicsScene::Remove(eDynamicModel* model) {
    // The first argument of SetFlags sets flags and the second clears them. The model object
    // itself lives on until its part is destroyed.
    EXPECT_TRUE(model->SetActiveController(nullptr));
    model->SetFlags(0, geomflags::Collidable | geomflags::Active);
}

// ---- Step objects

KIT_IMPLEMENT_CLASS(StepMotor, eSimulatedMotor, nullptr, nullptr, 0);
KIT_IMPLEMENT_CLASS(StepMotorConfig, ePhysicsMotorConfig, nullptr, nullptr, 0);
KIT_IMPLEMENT_CLASS(StepConstraint, eSimulatedConstraint, nullptr, nullptr, 0);
KIT_IMPLEMENT_CLASS(StepConstraintConfig, ePhysicsConstraintConfig, nullptr, nullptr, 0);

bool StepMotor::Update(float dt) {
    ++updates;
    lastDt = dt;
    return true;
}

// The controller is kept for tests to inspect; Update only counts and records dt, so the motor
// leaves the body's motion alone.
uint8_t StepMotor::Bind(const cBase* configuration, eSimulatedController* bound) {
    config = configuration;
    controller = bound;
    enabled = 1;
    return enabled;
}

uint8_t StepConstraint::Bind(const cBase* configuration, eSimulatedController*) {
    config = configuration;
    return 1;
}

// ---- Static items

class StaticBoxes::Geom final : public eGeom {
public:
    cObjectHandle surface;
    void CopyFrom(const cBase*) override {}
    void GetSurface(uint32_t* outHandle, uint32_t) override { *outHandle = surface.value; }
};

namespace {
StaticBoxes* gBoxes = nullptr;

// Ignores the model, mask and box and offers every item, so tests get candidates whatever the
// query. Items beyond capacity are dropped: three items with room for two return 2.
int32_t CullBoxes(eDynamicModel*, uint32_t, const cBox&, eShapePrimitiveRef* out, int32_t capacity) {
    if (gBoxes == nullptr) return 0;
    ++gBoxes->culls;
    int32_t count = 0;
    for (const eShapePrimitiveRef& item : gBoxes->items) {
        if (count < capacity) out[count++] = item;
    }
    return count;
}
}  // namespace

StaticBoxes::StaticBoxes(const cObjectHandle& surface) : geom(std::make_unique<Geom>()) {
    geom->surface = surface;
    // The cull hook is a plain function and finds its items through this global, so one
    // StaticBoxes at a time can serve it.
    gBoxes = this;
    SetStaticCull(&CullBoxes);
}

StaticBoxes::~StaticBoxes() {
    SetStaticCull(nullptr);
    gBoxes = nullptr;
}

void StaticBoxes::Add(float hx, float hy, float hz, uint16_t primitive, cBase* geometry) {
    shapes.push_back(MakeBox(hx, hy, hz));
    eShapePrimitiveRef item;
    item.geom = geometry != nullptr ? geometry : geom.get();
    // The item keeps a raw pointer to the shape, which stays valid as shapes grows because the
    // vector holds owning pointers, not the shapes. A geometry passed in must outlive the item.
    item.shape = shapes.back().get();
    item.primitiveIndex = primitive;
    items.push_back(item);
}

cBase* StaticBoxes::Geometry() { return geom.get(); }

void StaticBoxes::Place(const cTransform& transform) { geom->SetTransform(transform); }

}  // namespace kit
