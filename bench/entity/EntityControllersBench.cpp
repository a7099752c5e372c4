// The entity pass with controllers on 200 entities wearing the two-bone model
// fixture, playing a looping animation whose root moves 1 unit a frame,
// without a physics world. BM_Controllers: 100 simple controllers (root
// motion, the transform step, the trigger sweep) and 100 stationary ones
// whose configuration holds four timed events of one counting statement;
// UpdateEntityWorld (20) per iteration. BM_NoControllers, the baseline: 200
// entities of the same model without controllers, the animation pushed on
// each model directly, through the same pass. The active list holds 200, so
// each case lists its own entities before it runs. Before timing the smoke
// checks (the program exits 1 otherwise): the simple entities' positions
// after 60 frames (each moved 1 unit along its facing, +y, per frame), the
// timed events' count (4 per stationary entity per loop) and no heap
// allocation in the controllers' frames after the first.
// BM_PartialControllers: 100 more stationary entities of the same
// configuration, each also with a partial-body controller playing a looping
// partial animation in the model's partial slot and a look-at controller
// aiming its look slot at the next entity's "tip" bone; BM_NoPartialControllers,
// its baseline: 100 stationary entities alone. Their smoke checks: every look
// slot's point is its neighbour's bone, every partial slot plays the loop, and
// no heap allocation after the first frame.
#include "bench/BenchRatio.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAnimationConfig.h"
#include "game/entity/gcEntityPass.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/entity/gcLookAtController.h"
#include "game/entity/gcPartialBodyController.h"
#include "game/entity/gcSimpleController.h"
#include "game/script/gcAction.h"
#include "tests/game/script/CountingAllocator.h"
#include "tests/kit/kitAnimations.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitModels.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace kit {
// A statement that counts its runs.
class CountingStatement final : public gcAction {
public:
    static inline int64_t runs = 0;
    explicit CountingStatement(cBase* owner = nullptr) : gcAction(owner) {}
    BRZ_DECLARE_CLASS(CountingStatement);
    void CopyFrom(const cBase*) override {}
    float Evaluate() override {
        ++runs;
        return 0.0f;
    }
};
KIT_IMPLEMENT_CLASS(CountingStatement, gcAction, nullptr, nullptr, 0);
}  // namespace kit

using kit::CountingStatement;

namespace {

constexpr int32_t kHalf = kActiveEntityCapacity / 2;
constexpr int32_t kTicks = 20;
constexpr int32_t kCheckFrames = 60;
constexpr int32_t kTimedEvents = 4;
constexpr int32_t kLoopTicks = 40;

cTransform Start(int32_t i) {
    cTransform at = TransformIdentity();
    at.translation = cVector3{float(i % 20), float(i / 20), 0.0f, 0.0f};
    return at;
}

struct Scene {
    std::unique_ptr<kit::ModelFixture> fixture = kit::MakeModelFixture();
    std::unique_ptr<eAnimation> animation;
    std::unique_ptr<eAnimation> partialLoop;
    kit::EntityWorld world;
    gcEntityAnimationConfig moving;
    gcEntityAnimationConfig timed;
    gcEntityAnimationConfig waving;
    std::vector<gcEntity*> withControllers;  // the simple ones first
    std::vector<gcEntity*> plain;
    std::vector<gcEntity*> withPartials;  // each looking at the next
    std::vector<gcEntity*> stillAlone;

    Scene() {
        // The kit animation's root without its turn, slowed to a loop of 40
        // ticks: +2 along x a loop, 1 a frame.
        animation = kit::MakeRootMotionAnimation(false, kLoopTicks);
        if (animation == nullptr) {
            std::fprintf(stderr, "the animation did not read or has no handle\n");
            std::exit(1);
        }
        moving.animation = animation->GetHandle();
        timed.animation = animation->GetHandle();
        if (timed.timedEvents.Resize(kTimedEvents)) {
            for (uint32_t i = 0; i < kTimedEvents; ++i) {
                auto* event = new gcAnimationEvent;
                event->tick = uint32_t(kLoopTicks / kTimedEvents) * i;
                event->event.list.Append(new CountingStatement);
                timed.timedEvents.SetElement(i, event);
            }
        }
        gcEntityTemplate* simple = Template("simple", new gcSimpleControllerTemplate);
        gcEntityTemplate* still = Template("still", new gcStationaryControllerTemplate);
        gcEntityTemplate* bare = world.MakeTemplate("bare");
        bare->geometryTemplate = fixture->modelTemplate->GetHandle();
        for (int32_t i = 0; i < 2 * kHalf; ++i) {
            gcEntity* entity = Place(i < kHalf ? simple : still, i);
            if (entity->GetCurrentController() != nullptr) {
                entity->GetCurrentController()->PlayAnimationConfig(i < kHalf ? &moving : &timed, i % 20, false);
            }
            withControllers.push_back(entity);
        }
        for (int32_t i = 0; i < 2 * kHalf; ++i) {
            gcEntity* entity = Place(bare, i);
            int32_t length = 0;
            entity->model.PlayAnimation(&length, animation->GetHandle(), i % 20);
            plain.push_back(entity);
        }
        PlacePartials(still);
    }

    // The model fixture's partial slot and look slot, both 0.
    void PlacePartials(gcEntityTemplate* still) {
        partialLoop = kit::MakeRootMotionAnimation(true, kLoopTicks);
        if (partialLoop == nullptr) std::exit(1);
        partialLoop->partial = 1;
        waving.animation = partialLoop->GetHandle();
        gcEntityTemplate* watcher = Template("watcher", new gcStationaryControllerTemplate);
        if (watcher->partialControllerTemplates.Resize(2)) {
            watcher->partialControllerTemplates.SetElement(0, new gcPartialBodyControllerTemplate);
            auto* look = new gcLookAtControllerTemplate;
            look->slotIndex = 0;
            watcher->partialControllerTemplates.SetElement(1, look);
        }
        for (int32_t i = 0; i < kHalf; ++i) {
            gcEntity* entity = Place(watcher, i);
            entity->GetCurrentController()->PlayAnimationConfig(&timed, i % 20, false);
            withPartials.push_back(entity);
            gcEntity* alone = Place(still, i);
            alone->GetCurrentController()->PlayAnimationConfig(&timed, i % 20, false);
            stillAlone.push_back(alone);
        }
        for (int32_t i = 0; i < kHalf; ++i) {
            auto* body = gcPartialBodyController::Cast(withPartials[i]->partialControllers.GetElement(0));
            auto* look = gcLookAtController::Cast(withPartials[i]->partialControllers.GetElement(1));
            if (body == nullptr || look == nullptr) {
                std::fprintf(stderr, "the watcher has no partial controllers\n");
                std::exit(1);
            }
            body->SetActive(true);
            body->PlayAnimationConfig(&waving, false);
            look->SetActive(true);
            look->SetTarget(withPartials[(i + 1) % kHalf]->GetHandle(), "tip");
        }
    }

    // Every look slot aims at its neighbour's tip and every partial slot plays the loop.
    bool PartialsInPlace() const {
        for (int32_t i = 0; i < kHalf; ++i) {
            gcEntity* neighbour = withPartials[(i + 1) % kHalf];
            cTransform tip;
            neighbour->model.GetBoneMatrix(neighbour->model.FindBone("tip", 0), tip);
            const eDynamicModel& model = withPartials[i]->model;
            const eAimRecord& aim = model.aimRecords[0];
            const float* t = aim.target;
            if ((aim.flags & eAimRecord::kPoint) == 0 || std::fabs(t[0] - tip.translation.x) > 1e-4f ||
                std::fabs(t[1] - tip.translation.y) > 1e-4f || std::fabs(t[2] - tip.translation.z) > 1e-4f) {
                std::fprintf(stderr, "look slot %d at (%g, %g, %g), its neighbour's tip at (%g, %g, %g)\n", i, t[0],
                             t[1], t[2], tip.translation.x, tip.translation.y, tip.translation.z);
                return false;
            }
            if (model.partialSlots.GetCount() < 1 || model.partialSlots[0].layers[0].animation != partialLoop->GetHandle()) {
                std::fprintf(stderr, "partial slot of entity %d does not play the loop\n", i);
                return false;
            }
        }
        return true;
    }

    gcEntityTemplate* Template(const char* name, gcEntityControllerTemplate* controller) {
        gcEntityTemplate* made = world.MakeTemplate(name);
        made->geometryTemplate = fixture->modelTemplate->GetHandle();
        if (made->controllerTemplates.Resize(1)) made->controllerTemplates.SetElement(0, controller);
        return made;
    }

    gcEntity* Place(gcEntityTemplate* source, int32_t i) {
        gcEntity* entity = world.Place(source, source->name.text);
        entity->SetTransform(Start(i), true);
        return entity;
    }

    // Lists one set of entities alone.
    static void List(const std::vector<gcEntity*>& on, const std::vector<gcEntity*>& off) {
        for (gcEntity* entity : off) entity->SetActive(false);
        PruneInactiveEntities();
        for (gcEntity* entity : on) entity->SetActive(true);
    }

    bool PositionsAfter(int32_t frames) const {
        for (int32_t i = 0; i < kHalf; ++i) {
            const cVector3 expected = Start(i).translation;
            const cVector3& at = withControllers[i]->GetTransform().translation;
            if (std::fabs(at.x - expected.x) > 1e-4f || std::fabs(at.y - (expected.y + float(frames))) > 1e-4f ||
                std::fabs(at.z - expected.z) > 1e-4f) {
                std::fprintf(stderr, "simple entity %d at (%g, %g, %g)\n", i, at.x, at.y, at.z);
                return false;
            }
        }
        return true;
    }
};

Scene* scene = nullptr;

void BM_Controllers(benchmark::State& state) {
    Scene::List(scene->withControllers, scene->plain);
    for (auto _ : state) UpdateEntityWorld(kTicks);
}

void BM_NoControllers(benchmark::State& state) {
    Scene::List(scene->plain, scene->withControllers);
    for (auto _ : state) UpdateEntityWorld(kTicks);
}

void BM_PartialControllers(benchmark::State& state) {
    Scene::List(scene->withPartials, scene->stillAlone);
    for (auto _ : state) UpdateEntityWorld(kTicks);
}

void BM_NoPartialControllers(benchmark::State& state) {
    Scene::List(scene->stillAlone, scene->withPartials);
    for (auto _ : state) UpdateEntityWorld(kTicks);
}

}  // namespace

BENCHMARK(BM_Controllers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NoControllers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PartialControllers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NoPartialControllers)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    CountingStatement::GetStaticType();
    Scene built;
    scene = &built;
    kit::TestController::recording = false;
    Scene::List(built.withControllers, built.plain);
    UpdateEntityWorld(kTicks);
    CountedHeapAllocations() = 0;
    CountingHeapAllocations() = true;
    for (int32_t frame = 1; frame < kCheckFrames; ++frame) UpdateEntityWorld(kTicks);
    CountingHeapAllocations() = false;
    // Each event once a loop, a loop every two frames.
    const int64_t expectedRuns = int64_t(kHalf) * kTimedEvents * kCheckFrames * kTicks / kLoopTicks;
    if (ActiveEntities().count != 2 * kHalf || !built.PositionsAfter(kCheckFrames) ||
        CountingStatement::runs != expectedRuns || CountedHeapAllocations() != 0) {
        std::fprintf(stderr, "the controllers' pass is off: %lld timed events (%lld wanted), %d allocations\n",
                     static_cast<long long>(CountingStatement::runs), static_cast<long long>(expectedRuns),
                     CountedHeapAllocations());
        return 1;
    }
    // The partial controllers' entities, listed alone: after the warm-up
    // frame, a frame of no ticks lets every look slot take its neighbour's
    // bone as it now stands.
    Scene::List(built.withPartials, built.withControllers);
    UpdateEntityWorld(kTicks);
    CountedHeapAllocations() = 0;
    CountingHeapAllocations() = true;
    for (int32_t frame = 1; frame < kCheckFrames; ++frame) UpdateEntityWorld(kTicks);
    CountingHeapAllocations() = false;
    const int32_t partialAllocations = CountedHeapAllocations();
    UpdateEntityWorld(0);
    if (ActiveEntities().count != kHalf || !built.PartialsInPlace() || partialAllocations != 0) {
        std::fprintf(stderr, "the partial controllers' pass is off: %d listed, %d allocations\n", ActiveEntities().count,
                     partialAllocations);
        return 1;
    }
    return bench::RunWithRatios(argc, argv,
                                {{"BM_Controllers", "BM_NoControllers"}, {"BM_PartialControllers", "BM_NoPartialControllers"}});
}
