// PC bipeds walking on the flat floor of the biped scene, with the physics
// world. BM_BipedControllers (case C): 64 entities whose PC biped
// controllers walk a looping root-motion animation (1 unit a 60-tick loop,
// 10 units a second) at 64 different steering yaws; UpdateEntityWorld (20)
// with the world's 64 biped steps. BM_BipedsAlone (case D, the baseline):
// 64 entities of the same models without controllers, each model's physics
// biped active and given, before each frame, the velocity and rotation the
// controllers compute, through the same pass. Before timing the smoke
// checks (the program exits 1 otherwise): after 60 frames every C entity
// stands where its D twin stands (within 1e-3) and every biped is grounded;
// it reports the heap allocations of a frame of each case.
#include "bench/BenchRatio.h"
#include "cCore/cMath.h"
#include "engine/physics/eBipedController.h"
#include "game/entity/gcBipedController.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAnimationConfig.h"
#include "game/entity/gcEntityPass.h"
#include "game/entity/gcEntityTemplate.h"
#include "tests/game/script/CountingAllocator.h"
#include "tests/kit/kitAnimations.h"
#include "tests/kit/kitBiped.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitShapes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kCount = 64;
constexpr int32_t kTicks = 20;
constexpr int32_t kCheckFrames = 60;
constexpr float kStand = 0.8f;   // the capsule's centre over the floor
constexpr float kSpeed = 10.0f;  // units a second

// A fan of headings one degree apart, so that no two walkers meet; every
// 60 frames the fan turns about, so that the walkers stay on the floor.
float Yaw(int32_t i, int32_t frame = 0) {
    return float(i - kCount / 2) + ((frame / kCheckFrames) % 2 != 0 ? 180.0f : 0.0f);
}

cTransform Start(int32_t i, float y) {
    return kit::Placed(2.0f * float(i - kCount / 2), y, kStand);
}

struct Scene {
    kit::BipedScene physics;
    kit::EntityWorld world;
    std::unique_ptr<eAnimation> animation = kit::MakeRootMotionAnimation(false, 120);
    gcEntityAnimationConfig walk;
    std::vector<gcEntity*> walkers;  // case C
    std::vector<gcEntity*> twins;    // case D
    std::vector<eBipedController*> twinBipeds;
    int32_t walkerFrame = 0;  // of each case's timed runs, for the turns
    int32_t twinFrame = 0;

    Scene() {
        for (const float x : {-64.0f, 0.0f, 64.0f}) {
            for (const float y : {-32.0f, 32.0f}) physics.AddFloor(cVector3{x, y, 0.0f, 0.0f}, 64);
        }
        gcEntityTemplate* pc = world.MakeTemplate("pc");
        if (pc->controllerTemplates.Resize(1)) pc->controllerTemplates.SetElement(0, new gcPCBipedControllerTemplate);
        gcEntityTemplate* bare = world.MakeTemplate("bare");
        if (animation != nullptr) walk.animation = animation->GetHandle();
        for (int32_t i = 0; i < kCount; ++i) {
            gcEntity* walker = Place(pc, "walker", Start(i, -40.0f));
            if (auto* controller = gcBipedController::Cast(walker->GetCurrentController())) {
                controller->OnActivated();
                controller->PlayAnimationConfig(&walk, 0, false);
            }
            walker->movementState->steeringYaw = Yaw(i);
            walkers.push_back(walker);
            gcEntity* twin = Place(bare, "twin", Start(i, 10.0f));
            twins.push_back(twin);
            twinBipeds.push_back(eBipedController::Cast(twin->model.GetActiveController()));
        }
    }

    gcEntity* Place(gcEntityTemplate* source, const char* name, const cTransform& at) {
        gcEntity* entity = world.Place(source, name);
        physics.AddBiped(kit::MakeCapsule(0.3f, 0.5f), at, 80.0f, 50.0f, &entity->model);
        entity->SetTransform(at, true);
        if (entity->model.layers.Resize(4)) {}
        return entity;
    }

    // The twins' models take their bipeds' results, as the controllers'
    // after-physics step does.
    void PlaceTwins() {
        for (int32_t i = 0; i < kCount; ++i) {
            if (twinBipeds[i] == nullptr) continue;
            cTransform result = twins[i]->GetTransform();
            twinBipeds[i]->GetShapeTransform(&result, result);
            twins[i]->model.SetTransform(result);
        }
    }

    // The walkers' steering for this frame of the timed runs.
    void SteerWalkers() {
        for (int32_t i = 0; i < kCount; ++i) walkers[i]->movementState->steeringYaw = Yaw(i, walkerFrame);
    }

    // What the controllers hand their bipeds: 10 units a second along the yaw.
    void DriveTwins(int32_t frame = 0) {
        for (int32_t i = 0; i < kCount; ++i) {
            eBipedController* biped = twinBipeds[i];
            if (biped == nullptr) continue;
            cVector3 v;
            v.SetFromHeadingPitch(Yaw(i, frame), 0.0f);
            biped->SetVelocity(cVector3{v.x * kSpeed, v.y * kSpeed, 0.0f, 0.0f});
            cMatrix3 facing;
            facing.SetFromHeading(Yaw(i, frame));
            biped->SetDesiredRotation(facing);
        }
    }

    static void List(const std::vector<gcEntity*>& on, const std::vector<gcEntity*>& off) {
        for (gcEntity* entity : off) entity->SetActive(false);
        PruneInactiveEntities();
        for (gcEntity* entity : on) entity->SetActive(true);
    }

    bool TwinsAgree() const {
        for (int32_t i = 0; i < kCount; ++i) {
            const cVector3& a = walkers[i]->GetTransform().translation;
            const cVector3& b = twins[i]->GetTransform().translation;
            const eBipedController* walkerBiped = eBipedController::Cast(walkers[i]->model.GetActiveController());
            const bool grounded = walkerBiped != nullptr && walkerBiped->IsGrounded() && twinBipeds[i] != nullptr &&
                                  twinBipeds[i]->IsGrounded();
            if (!grounded || std::fabs(a.x - b.x) > 1e-3f || std::fabs(a.y + 50.0f - b.y) > 1e-3f ||
                std::fabs(a.z - b.z) > 1e-3f) {
                std::fprintf(stderr, "walker %d at (%g, %g, %g), twin at (%g, %g, %g), grounded %d\n", i, a.x, a.y, a.z,
                             b.x, b.y, b.z, grounded ? 1 : 0);
                return false;
            }
        }
        return true;
    }
};

Scene* scene = nullptr;

void BM_BipedControllers(benchmark::State& state) {
    Scene::List(scene->walkers, scene->twins);
    for (auto _ : state) {
        scene->SteerWalkers();
        UpdateEntityWorld(kTicks);
        ++scene->walkerFrame;
    }
}

void BM_BipedsAlone(benchmark::State& state) {
    Scene::List(scene->twins, scene->walkers);
    for (auto _ : state) {
        scene->DriveTwins(scene->twinFrame);
        UpdateEntityWorld(kTicks);
        scene->PlaceTwins();
        ++scene->twinFrame;
    }
}

}  // namespace

BENCHMARK(BM_BipedControllers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BipedsAlone)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    Scene built;
    scene = &built;
    if (built.animation == nullptr) {
        std::fprintf(stderr, "the animation did not read\n");
        return 1;
    }
    // Both sets walk side by side for the check: C by its controllers, D driven.
    Scene::List(built.walkers, {});
    for (gcEntity* twin : built.twins) twin->SetActive(true);
    built.DriveTwins();
    UpdateEntityWorld(kTicks);
    built.PlaceTwins();
    CountedHeapAllocations() = 0;
    CountingHeapAllocations() = true;
    for (int32_t frame = 1; frame < kCheckFrames; ++frame) {
        built.DriveTwins();
        UpdateEntityWorld(kTicks);
        built.PlaceTwins();
    }
    CountingHeapAllocations() = false;
    if (!built.TwinsAgree()) return 1;
    // One frame of each case alone, its allocations counted.
    auto allocationsOfAFrame = [&built](bool controllers) {
        Scene::List(controllers ? built.walkers : built.twins, controllers ? built.twins : built.walkers);
        UpdateEntityWorld(kTicks);
        CountedHeapAllocations() = 0;
        CountingHeapAllocations() = true;
        if (!controllers) built.DriveTwins();
        UpdateEntityWorld(kTicks);
        if (!controllers) built.PlaceTwins();
        CountingHeapAllocations() = false;
        return CountedHeapAllocations();
    };
    const int c = allocationsOfAFrame(true);
    const int d = allocationsOfAFrame(false);
    std::printf("heap allocations a frame: %d with controllers, %d without\n", c, d);
    return bench::RunWithRatios(argc, argv, {{"BM_BipedControllers", "BM_BipedsAlone"}});
}
