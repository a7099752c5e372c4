// The entity pass on 200 active entities without controllers, each wearing
// the two-bone model fixture playing its looping "tip" animation, without a
// physics world. BM_EntityPass runs
// UpdateEntityWorld (20) once per iteration; BM_ModelsDirect, the baseline,
// drives 200 models of the same template directly: Update (20) and the
// transform refresh. Before timing, both sides run the same frames and must
// leave equal model and bone transforms (the program exits 1 otherwise).
#include "bench/BenchRatio.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityPass.h"
#include "game/entity/gcEntityTemplate.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitModels.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Pairs each entity with a bare model of the same index, placed alike and started on the same
// animation, so that the two sides can be compared bone by bone. main steps both sides together,
// compares them, and only then starts the timed loops. Those share one Scene through a global
// pointer and go on advancing the animation from where the last run left it. The count is the
// capacity of the active list, so the pass is timed on a full one.
constexpr int32_t kEntities = kActiveEntityCapacity;
constexpr int32_t kTicks = 20;
constexpr int32_t kCheckFrames = 5;

// The fixture and the animation are declared ahead of the world and the models that use them, so
// they are destroyed after them.
struct Scene {
    std::unique_ptr<kit::ModelFixture> fixture = kit::MakeModelFixture();
    std::unique_ptr<eAnimation> animation = kit::MakeTipAnimation();
    kit::EntityWorld world;
    gcEntityTemplate* entityTemplate = world.MakeTemplate("bench");
    std::vector<gcEntity*> entities;
    std::vector<std::unique_ptr<eDynamicModel>> models;

    Scene() {
        entityTemplate->geometryTemplate = fixture->modelTemplate->GetHandle();
        animation->id = cGUID{0xA17u, 1u};
        if (!animation->RegisterHandle()) std::fprintf(stderr, "the animation has no handle\n");
        for (int32_t i = 0; i < kEntities; ++i) {
            gcEntity* entity = world.Place(entityTemplate, "bench");
            cTransform at = TransformIdentity();
            // A grid in rows of 20: i = 45 lands at x = 5, y = 2.
            at.translation = cVector3{float(i % 20), float(i / 20), 0.0f, 0.0f};
            entity->SetTransform(at, true);
            entity->SetActive(true);
            int32_t length = 0;
            // The last argument differs from entity to entity, and the model of the same index
            // gets the same value below; without that the pair would not be started alike. The
            // length is written but not read.
            entity->model.PlayAnimation(&length, animation->GetHandle(), i);
            entities.push_back(entity);
            models.push_back(kit::MakeModel(*fixture));
            models.back()->SetTransform(at);
            models.back()->PlayAnimation(&length, animation->GetHandle(), i);
        }
    }

    void DriveModels() {
        for (auto& model : models) {
            model->Update(kTicks);
            if (model->IsDirty()) model->UpdateTransform();
        }
    }

    bool SameTransforms() {
        for (int32_t i = 0; i < kEntities; ++i) {
            eDynamicModel& a = entities[i]->model;
            eDynamicModel& b = *models[i];
            if (TransformDiffers(a.GetWorldMatrix(), b.GetWorldMatrix())) return false;
            // The counts must match before the loop, which indexes both bone lists up to the count
            // of a.
            if (a.bones.GetCount() != b.bones.GetCount()) return false;
            for (int32_t bone = 0; bone < a.bones.GetCount(); ++bone) {
                if (TransformDiffers(a.bones[bone], b.bones[bone])) return false;
            }
        }
        return true;
    }
};

Scene* scene = nullptr;

void BM_EntityPass(benchmark::State& state) {
    for (auto _ : state) UpdateEntityWorld(kTicks);
}

void BM_ModelsDirect(benchmark::State& state) {
    for (auto _ : state) scene->DriveModels();
}

}  // namespace

BENCHMARK(BM_EntityPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModelsDirect)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    Scene built;
    scene = &built;
    for (int32_t frame = 0; frame < kCheckFrames; ++frame) {
        UpdateEntityWorld(kTicks);
        built.DriveModels();
    }
    // With fewer active entities than models the pass would do less work than its baseline, so the
    // count is checked along with the transforms.
    if (ActiveEntities().count != kEntities || !built.SameTransforms()) {
        std::fprintf(stderr, "the pass and the direct models differ\n");
        return 1;
    }
    return bench::RunWithRatios(argc, argv, {{"BM_EntityPass", "BM_ModelsDirect"}});
}
