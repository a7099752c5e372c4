// The rigid-body push and decal statements against the calls they make.
// BM_ImpulseStatement runs 200 ApplyImpulseAtHelper statements per iteration,
// one for each of 200 entities whose models are boxes of the kit's physics
// world driven by their rigid-body controllers; BM_ImpulseDirect, its
// baseline, gives each controller the same impulse at the model's origin by
// ApplyImpulseAtPoint. BM_DecalStatement runs 200 DecalSpawn statements at
// the event location into the current map's decal system; BM_DecalDirect
// calls AddDecal 200 times with the same values. The decal ring is emptied
// outside the timing after each 200. Before timing the smoke checks (the
// program exits 1 otherwise): one push of each side leaves every body with
// the same velocity, and 200 decals of each side the same count and corners.
#include "bench/BenchRatio.h"
#include "engine/geometry/eDecalSystem.h"
#include "engine/physics/eSimulatedController.h"
#include "game/entity/gcDoEntityApplyRigidBodyImpulse.h"
#include "game/entity/gcDoPhysicsOp.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityServiceEntries.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcValNumber.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitMaps.h"
#include "tests/kit/kitPhysics.h"
#include "tests/kit/kitShapes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kCount = 200;
constexpr float kHeading = 30.0f, kPitch = 10.0f, kMagnitude = 0.5f;
constexpr float kDecalSize = 0.25f, kDecalAngle = 40.0f;

void Set(gcOperand& operand, float value) {
    auto* number = new gcValNumber;
    number->value = value;
    operand.SetChild(number);
}

struct Scene {
    kit::PhysicsScene physics;
    kit::EntityWorld world{true};
    gcEntityTemplate* crate = world.MakeTemplate("crate");
    std::vector<gcEntity*> entities;
    std::vector<std::unique_ptr<gcDoEntityApplyRigidBodyImpulse>> impulses;
    gcMap* map = nullptr;
    cTransform location = TransformIdentity();
    gcEventContext context;
    gcEventParams params;
    gcScriptFrame frame;
    gcDoDecalSpawn decal;

    Scene() {
        kit::RegisterEntityKitClasses();
        InstallEntityServiceEntries();  // references ask the entity who controls it
        if (!crate->controllerTemplates.Resize(1)) std::fprintf(stderr, "no controller slot\n");
        crate->controllerTemplates.SetElement(0, new kit::TestControllerTemplate);
        kit::BodyOptions options;
        options.configFlags = 0;
        for (int32_t i = 0; i < kCount; ++i) {
            gcEntity* entity = world.Place(crate, "crate");
            const cTransform pose =
                kit::Placed(float(i % 20) * 3.0f - 30.0f, float(i / 20) * 3.0f - 30.0f, 50.0f);
            std::vector<std::unique_ptr<eShape>> shapes;
            shapes.push_back(kit::MakeBox(0.5f, 0.5f, 0.5f));
            physics.AddParts(std::move(shapes), 0, pose, options, &entity->model);
            entity->SetTransform(pose, true);
            entity->SetActive(true);  // which gives it its current controller
            entities.push_back(entity);
            auto statement = std::make_unique<gcDoEntityApplyRigidBodyImpulse>();
            statement->impulseEntity.objectSelector.kind = gcObjectSelector::kExplicit;
            statement->impulseEntity.objectSelector.object = entity->GetHandle();
            Set(statement->heading, kHeading);
            Set(statement->pitch, kPitch);
            Set(statement->magnitude, kMagnitude);
            impulses.push_back(std::move(statement));
        }
        map = world.Game()->CreateMap(kit::kKindOneMap, 0);
        location.translation = cVector3{1.0f, 2.0f, 3.0f, 0.0f};
        context = gcEventContext(nullptr, nullptr, &location);
        gcScriptFrame::Push(frame, &context, &params, nullptr);
        decal.size = kDecalSize;
        decal.randomRotation = 0;
        Set(decal.angle, kDecalAngle);
    }
    ~Scene() {
        gcScriptFrame::Pop(frame);
        delete GetCurrentMap();
        for (gcEntity* entity : entities) {
            entity->model.SetActiveController(nullptr);
            entity->model.SetFlags(0, geomflags::Collidable | geomflags::Active);
        }
    }

    static eSimulatedController* Body(gcEntity* entity) {
        return eSimulatedController::Cast(entity->model.GetActiveController());
    }
    void PushByStatements() {
        for (const auto& statement : impulses) statement->Evaluate();
    }
    void PushDirectly() {
        for (gcEntity* entity : entities) {
            // The push along a heading and pitch, as each call site works it out.
            cVector3 push;
            push.SetFromHeadingPitch(kHeading, kPitch);
            push.Scale(kMagnitude);
            if (eSimulatedController* body = Body(entity)) {
                body->ApplyImpulseAtPoint(0, push, entity->model.GetWorldMatrix().translation);
            }
        }
    }
    // Every body's linear and angular velocity, then each set back to rest.
    std::vector<cVector3> TakeVelocities() {
        std::vector<cVector3> out;
        for (gcEntity* entity : entities) {
            eSimulatedController* body = Body(entity);
            if (body == nullptr) continue;
            cVector3 linear, angular;
            body->GetVelocities(0, &linear, &angular);
            out.push_back(linear);
            out.push_back(angular);
            cVector3 backLinear, backAngular;
            backLinear.SetScaled(linear, -1.0f);
            backAngular.SetScaled(angular, -1.0f);
            body->AddVelocity(0, backLinear, backAngular);
        }
        return out;
    }
    void DecalsByStatements() {
        for (int32_t i = 0; i < kCount; ++i) decal.Evaluate();
    }
    void DecalsDirectly() {
        for (int32_t i = 0; i < kCount; ++i) {
            map->decals->AddDecal(location, kDecalSize, false, kDecalAngle, cObjectHandle{});
        }
    }
    void ClearDecals() { map->decals->Initialise(nullptr, 0); }
};

Scene* scene = nullptr;

// Items are statements (or direct calls); the time of one is printed beside.
void PerStatement(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kCount);
    state.counters["per_item"] = benchmark::Counter(
        double(kCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ImpulseStatement(benchmark::State& state) {
    for (auto _ : state) scene->PushByStatements();
    PerStatement(state);
}

void BM_ImpulseDirect(benchmark::State& state) {
    for (auto _ : state) scene->PushDirectly();
    PerStatement(state);
}

void BM_DecalStatement(benchmark::State& state) {
    for (auto _ : state) {
        scene->DecalsByStatements();
        state.PauseTiming();
        scene->ClearDecals();
        state.ResumeTiming();
    }
    PerStatement(state);
}

void BM_DecalDirect(benchmark::State& state) {
    for (auto _ : state) {
        scene->DecalsDirectly();
        state.PauseTiming();
        scene->ClearDecals();
        state.ResumeTiming();
    }
    PerStatement(state);
}

bool Same(const cVector3& a, const cVector3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The smoke checks of both pairs.
bool SidesAgree(Scene& built) {
    built.TakeVelocities();
    built.PushByStatements();
    const std::vector<cVector3> byStatement = built.TakeVelocities();
    built.PushDirectly();
    const std::vector<cVector3> direct = built.TakeVelocities();
    if (byStatement.size() != 2 * size_t(kCount) || byStatement.size() != direct.size()) {
        std::fprintf(stderr, "bodies %zu %zu\n", byStatement.size(), direct.size());
        return false;
    }
    for (size_t i = 0; i < direct.size(); ++i) {
        if (!Same(byStatement[i], direct[i])) {
            std::fprintf(stderr, "%zu: %g %g %g / %g %g %g\n", i, byStatement[i].x, byStatement[i].y,
                         byStatement[i].z, direct[i].x, direct[i].y, direct[i].z);
            return false;
        }
    }
    if (byStatement[0].Length() < 1e-4f) {
        std::fprintf(stderr, "unmoved\n");
        return false;  // the pushes moved the bodies
    }

    built.ClearDecals();
    built.DecalsByStatements();
    const uint32_t statementCount = built.map->decals->decalCount;
    std::vector<eDecal> statementDecals;
    for (int32_t i = 0; i < kCount; ++i) statementDecals.push_back(built.map->decals->decals[i]);
    built.ClearDecals();
    built.DecalsDirectly();
    const eDecalSystem& direct2 = *built.map->decals;
    bool corners = statementCount == uint32_t(kCount) && direct2.decalCount == statementCount;
    for (int32_t i = 0; corners && i < kCount; ++i) {
        corners = std::memcmp(statementDecals[size_t(i)].corners, direct2.decals[i].corners,
                              sizeof statementDecals[0].corners) == 0;
    }
    built.ClearDecals();
    return corners;
}

}  // namespace

BENCHMARK(BM_ImpulseStatement)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImpulseDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecalStatement)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecalDirect)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    Scene built;
    scene = &built;
    if (built.map == nullptr || built.map->decals == nullptr || !SidesAgree(built)) {
        std::fprintf(stderr, "the statements and the direct calls differ\n");
        return 1;
    }
    return bench::RunWithRatios(
        argc, argv, {{"BM_ImpulseStatement", "BM_ImpulseDirect"}, {"BM_DecalStatement", "BM_DecalDirect"}});
}
