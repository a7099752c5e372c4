// The cast statement against the query calls it makes. BM_CastStatement runs
// 1000 statements per iteration (a ray from an entity along its heading, 20
// units, one exclusion) at a wall entity's box through the collision-query
// hooks; BM_CastDirect, the baseline, makes the same casts by InitRay,
// AddExclusion and CastRay. Before timing both sides must hit the wall at
// the same distance (the program exits 1 otherwise).
#include "bench/BenchRatio.h"
#include "engine/physics/eCollisionQuery.h"
#include "game/data/gcDataServices.h"
#include "game/entity/gcDoEntityCastRay.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityServiceEntries.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcValNumber.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitQueries.h"
#include "tests/kit/kitShapes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kCasts = 1000;
constexpr float kLength = 20.0f;

eScene* mapScene = nullptr;

cTransform At(float x, float y, float z) {
    cTransform t = TransformIdentity();
    t.translation = cVector3{x, y, z, 0.0f};
    return t;
}

// A caster at the origin facing +y and a wall entity whose unit box is
// centred 10 units ahead, in a query scene that is the current map's.
struct Scene {
    kit::EntityWorld world;
    kit::QueryScene query;
    gcEntityTemplate* thing = world.MakeTemplate("thing");
    gcEntity* caster = world.Place(thing, "caster");
    gcEntity* wall = world.Place(thing, "wall");
    gcEventContext context;
    gcEventParams params;
    gcScriptFrame frame;
    gcDoEntityCastRay statement;

    Scene() {
        caster->SetTransform(At(0.0f, 0.0f, 0.0f), false);
        std::vector<std::unique_ptr<eShape>> shapes;
        shapes.push_back(kit::MakeBox(0.5f, 0.5f, 0.5f));
        query.AddParts(std::move(shapes), 0, At(0.0f, 10.0f, 0.0f), kit::BodyOptions{}, &wall->model);
        wall->model.SetActiveController(nullptr);
        wall->model.partSet = query.surfaceSet.GetHandle();
        wall->SetTransform(At(0.0f, 10.0f, 0.0f), true);
        mapScene = query.Scene();
        InstallEntityServiceEntries();
        gcFlowServices flow;
        flow.currentMapScene = [] { return mapScene; };
        InstallFlowServices(flow);
        context = gcEventContext(caster, nullptr, nullptr);
        gcScriptFrame::Push(frame, &context, &params, nullptr);
        auto* length = new gcValNumber;
        length->value = kLength;
        statement.maxDistance.SetChild(length);
        cFlaggedRef self;  // the initiator
        if (!statement.exclusions.Resize(1, self)) std::fprintf(stderr, "no exclusion\n");
    }
    ~Scene() {
        gcScriptFrame::Pop(frame);
        ResetDataServices();
        wall->model.SetFlags(0, geomflags::Collidable | geomflags::Active);
    }

    float Direct() {
        const cTransform& from = caster->GetTransform();
        cVector3 end = from.translation;
        end.AddScaled(from.rotation.row1, kLength);
        eCollisionQuery ray;
        ray.InitRay(from.translation, end, 0xFFFFFFFFu, false);
        ray.AddExclusion(caster->model.GetRoot());
        return ray.CastRay(query.Scene(), caster->model.GetRoom()) ? ray.hit.distance : 0.0f;
    }
};

Scene* scene = nullptr;

void BM_CastStatement(benchmark::State& state) {
    for (auto _ : state) {
        float sum = 0.0f;
        for (int32_t i = 0; i < kCasts; ++i) sum += scene->statement.Evaluate();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCasts);
}

void BM_CastDirect(benchmark::State& state) {
    for (auto _ : state) {
        float sum = 0.0f;
        for (int32_t i = 0; i < kCasts; ++i) sum += scene->Direct();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCasts);
}

}  // namespace

BENCHMARK(BM_CastStatement)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CastDirect)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    Scene built;
    scene = &built;
    const float byStatement = built.statement.Evaluate();
    const float direct = built.Direct();
    if (std::fabs(byStatement - 9.5f) > 1e-3f || std::fabs(byStatement - direct) > 1e-5f) {
        std::fprintf(stderr, "the statement and the direct calls differ: %g, %g\n", byStatement, direct);
        return 1;
    }
    return bench::RunWithRatios(argc, argv, {{"BM_CastStatement", "BM_CastDirect"}});
}
