// The navigation statement and the path values against the navigation and
// path calls they make. BM_QueryNavMeshStatement casts 1000 rays of 1.5
// metres per iteration from an entity over a 4 x 4 grid mesh by statement;
// BM_QueryNavMeshDirect places the location and walks it by Resolve and
// MoveTo. BM_PathValue reads 1000 path distances (the position expression
// cycling over a 16-point path) by value; BM_PathDirect finds the entity's
// path, clamps the position and calls GetPositionAt. Before timing both sides must give equal answers
// (the program exits 1 otherwise).
#include "bench/BenchRatio.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityServiceEntries.h"
#include "game/entity/gcNavigationValues.h"
#include "game/flow/gcMap.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcValNumber.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitNav.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int32_t kEvaluations = 1000;
// Shared by the statement's length and the direct walk. From y = 0.5 heading +y the ray ends at y
// = 2, and main expects it to run its full length on the grid.
constexpr float kRay = 1.5f;
constexpr int32_t kPathPoints = 16;

// An entity at (1.3, 0.5) heading +y on the grid (its controller gives it a
// movement state), following a 16-point zigzag path.
struct Scene {
    kit::NavMeshSet meshes;
    kit::EntityWorld world;
    gcMap map;
    // This initialiser calls into world, so world has to stay declared above it: members are
    // initialised in order of declaration.
    gcEntityTemplate* walker = world.MakeTemplate("walker");
    gcEntity* entity = nullptr;
    ePath path;
    gcEventContext context;
    gcEventParams params;
    gcScriptFrame frame;
    gcDoQueryNavMesh query;
    gcValEntityPathDistance distance;
    // Handed to the distance value as its child in the constructor. The pointer is kept so that
    // the loops can change the position in place without rebuilding the expression.
    gcValNumber* position = new gcValNumber;

    Scene() {
        InstallEntityServiceEntries();
        kit::RegisterEntityKitClasses();
        kit::AddNavGrid(meshes);
        meshes.RegisterAll();
        if (!walker->controllerTemplates.Resize(1)) std::fprintf(stderr, "no controller\n");
        // The controller template goes in before Place, because the entity gets its movement state
        // through its controller and the path is attached to that state below.
        walker->controllerTemplates.SetElement(0, new kit::TestControllerTemplate);
        entity = world.Place(walker, "walker");
        entity->SetActive(true);
        cTransform at = TransformIdentity();
        at.translation = cVector3{1.3f, 0.5f, 0.0f, 0.0f};
        entity->SetTransform(at, true);
        if (!path.nodes.Resize(kPathPoints)) std::fprintf(stderr, "no path\n");
        float along = 0.0f;
        // Nodes alternate between y = 0 and y = 3 one unit apart in x: (0, 0), (1, 3), (2, 0) and
        // so on. Each segment is sqrt(10), about 3.162 long, so the 15 segments give a length near
        // 47.43.
        for (int32_t i = 0; i < kPathPoints; ++i) {
            ePathNode& node = path.nodes[i];
            node.position = cVector3{float(i), float(i % 2) * 3.0f, 0.0f, 0.0f};
            if (i > 0) along += node.position.Distance(path.nodes[i - 1].position);
            node.roll = 0.0f;
            // Holds the running distance from the start, 0 at the first node, so nodes must be
            // filled in order.
            node.distance = along;
        }
        path.length = along;
        // The follower refers to the path by handle, so the handle is registered before GetHandle
        // is used on the next line.
        if (!path.RegisterHandle()) std::fprintf(stderr, "no path handle\n");
        entity->movementState->pathFollower.path = path.GetHandle();
        // Built only now because it needs the placed entity. It makes that entity the initiator,
        // which the query's default source resolves to.
        context = gcEventContext(entity, nullptr, nullptr);
        gcScriptFrame::Push(frame, &context, &params, nullptr);
        query.source.Set(new gcDesiredEntity);  // the initiator
        auto* length = new gcValNumber;
        length->value = kRay;
        query.distance.SetChild(length);
        distance.choice = gcValEntityPathDistance::kExpression;
        distance.position.SetChild(position);
    }
    ~Scene() { gcScriptFrame::Pop(frame); }

    // Makes the statement's calls by hand. The end point is measured from the resolved position,
    // not the entity's own, and a position that can't be placed on the mesh gives 0.
    float Ray() {
        eNavLocation location;
        location.position = entity->GetTransform().translation;
        if (!location.Resolve()) return 0.0f;
        cVector3 end = location.position;
        end.AddScaled(entity->GetTransform().rotation.row1, kRay);
        // Copied first because MoveTo changes location.position. When it returns true the result
        // is the distance actually covered; otherwise the ray ran its full length.
        const cVector3 start = location.position;
        return location.MoveTo(end, false) ? location.position.Distance(start) : kRay;
    }
    // Straight-line distance from the entity to the path at position t, which is clamped to the
    // path's ends: -2 is read as 0. It relies on the follower having a path, which the constructor
    // gives it.
    float PathDistance(float t) {
        const ePath* followed = entity->movementState->pathFollower.GetPath();
        const cVector3 at = followed->GetPositionAt(std::clamp(t, 0.0f, followed->GetLastIndex()));
        cVector3 offset;
        offset.SetSubtract(at, entity->GetTransform().translation);
        return std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
    }
    // Steps by 0.5 from -2 at i = 0 to 17.5 at i = 39, then repeats, so 1000 evaluations make 25
    // cycles. Going past both ends of the path exercises the clamping too.
    static float PathPosition(int32_t i) { return float(i % 40) * 0.5f - 2.0f; }
};

Scene* scene = nullptr;

void BM_QueryNavMeshStatement(benchmark::State& state) {
    for (auto _ : state) {
        float sum = 0.0f;
        for (int32_t i = 0; i < kEvaluations; ++i) sum += scene->query.Evaluate();
        // The sum is handed to DoNotOptimize so that the compiler can't discard the evaluations as
        // unused.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEvaluations);
}

void BM_QueryNavMeshDirect(benchmark::State& state) {
    for (auto _ : state) {
        float sum = 0.0f;
        for (int32_t i = 0; i < kEvaluations; ++i) sum += scene->Ray();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEvaluations);
}

void BM_PathValue(benchmark::State& state) {
    for (auto _ : state) {
        float sum = 0.0f;
        for (int32_t i = 0; i < kEvaluations; ++i) {
            scene->position->value = Scene::PathPosition(i);
            sum += scene->distance.Evaluate();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEvaluations);
}

void BM_PathDirect(benchmark::State& state) {
    for (auto _ : state) {
        float sum = 0.0f;
        for (int32_t i = 0; i < kEvaluations; ++i) {
            // The direct side doesn't need the node, but storing to it gives both loops the same
            // cost for working out and writing the position.
            scene->position->value = Scene::PathPosition(i);
            sum += scene->PathDistance(scene->position->value);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEvaluations);
}

}  // namespace

BENCHMARK(BM_QueryNavMeshStatement)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueryNavMeshDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PathValue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PathDirect)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    Scene built;
    scene = &built;
    const float ray = built.query.Evaluate();
    // Comparing with kRay first matters: if the entity were off the mesh, both sides could return
    // the same wrong answer and still agree with each other.
    if (std::fabs(ray - kRay) > 1e-5f || std::fabs(ray - built.Ray()) > 1e-6f) {
        std::fprintf(stderr, "the ray statement and the direct calls differ: %g, %g\n", ray, built.Ray());
        return 1;
    }
    // Forty steps cover one full cycle of PathPosition, so each position used in the timed loops
    // is compared here.
    for (int32_t i = 0; i < 40; ++i) {
        built.position->value = Scene::PathPosition(i);
        const float value = built.distance.Evaluate();
        const float direct = built.PathDistance(built.position->value);
        if (value < 0.0f || std::fabs(value - direct) > 1e-6f) {
            std::fprintf(stderr, "the path value and the direct calls differ at %d: %g, %g\n", i, value, direct);
            return 1;
        }
    }
    return bench::RunWithRatios(argc, argv,
                                {{"BM_QueryNavMeshStatement", "BM_QueryNavMeshDirect"}, {"BM_PathValue", "BM_PathDirect"}});
}
