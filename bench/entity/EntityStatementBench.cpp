// The SpawnEntity statement against the calls it makes. BM_SpawnStatement
// runs 100 statements per iteration (placement at a point, aim at an entity
// ahead within 90 degrees, heading and pitch spreads, a half-second fade),
// each entity discarded again at once; BM_SpawnDirect, the baseline, makes
// the same entities by Spawn, SetTransform, the velocity, SetFadeIn and
// SetActive with the two spread draws, then discards them. Before timing,
// one entity from each side, made from the same unique words, must have the
// same transform and velocity (the program exits 1 otherwise).
#include "bench/BenchRatio.h"
#include "cCore/cGUID.h"
#include "cCore/cMath.h"
#include "engine/world/path/ePoint.h"
#include "game/entity/gcDoEntitySpawn.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcValNumber.h"
#include "tests/kit/kitEntity.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

namespace {

// Makes the same entity in two ways, by evaluating one prepared statement and by issuing the calls
// by hand, and times both. The Scene constructor sets up the target, the point and the script
// frame once, and ByStatement and Direct reuse them for every spawn. Both sides take their spreads
// from the shared unique word generator, so main seeds it alike before each side and compares the
// pair. The timed loops then run on without reseeding.
constexpr int32_t kSpawns = 100;
constexpr float kSpeed = 12.0f, kHeadingSpread = 6.0f, kPitchSpread = 3.0f, kFadeSeconds = 0.5f;

void Set(gcOperand& operand, float value) {
    auto* number = new gcValNumber;
    number->value = value;
    operand.SetChild(number);
}

// The factor is about 1 / 2^32, so the result runs from 1 down to -1: a word of 0 gives 1,
// 0x80000000 gives 0 and 0xC0000000 gives -0.5. Each call uses up a word, so the number and order
// of calls matter when two sides start from one seed.
float Draw() {
    return 1.0f - 2.0f * (float(NewUniqueWord()) * 2.3283060e-10f);
}

struct Scene {
    kit::EntityWorld world{true};
    gcEntityTemplate* made = world.MakeTemplate("made");
    gcEntity* target = nullptr;
    ePoint point;
    cTransform location = TransformIdentity();
    gcEventContext context;
    gcEventParams params;
    gcScriptFrame frame;
    gcDoEntitySpawn statement;

    Scene() {
        ePoint::GetStaticType();
        if (!made->controllerTemplates.Resize(1)) std::fprintf(stderr, "no controller slot\n");
        made->controllerTemplates.SetElement(0, new kit::TestControllerTemplate);
        target = world.Place(world.MakeTemplate("target"), "target");
        cTransform at = TransformIdentity();
        at.translation = cVector3{4.0f, 20.0f, 3.0f, 0.0f};
        target->SetTransform(at, false);
        target->SetActive(true);
        point.id = cGUID{0x5D00u, 7};
        point.flags |= cObject::kLoaded;
        if (!point.RegisterHandle()) std::fprintf(stderr, "the point has no handle\n");
        point.transform = TransformIdentity();
        point.transform.translation = cVector3{1.0f, 2.0f, 0.0f, 0.0f};
        context = gcEventContext(target, nullptr, &location);
        // The frame is given the addresses of context and params, and context that of location, so
        // all of them are members and stay alive until the destructor pops the frame.
        gcScriptFrame::Push(frame, &context, &params, nullptr);
        statement.entityTemplate.selector.object = made->GetHandle();
        statement.placement = gcDoEntitySpawn::kPoint;
        statement.placementPoint.selector.object = point.GetHandle();
        statement.aim = gcDoEntitySpawn::kAimEntity;
        statement.aimEntity.objectSelector.kind = gcObjectSelector::kExplicit;
        statement.aimEntity.objectSelector.object = target->GetHandle();
        // The target lies (3, 18, 3) away from the point, inside these limits. Direct applies no
        // limit, so a target moved outside them could make the two sides differ.
        Set(statement.maxHeadingChange, 90.0f);
        Set(statement.maxPitchChange, 90.0f);
        Set(statement.launchSpeed, kSpeed);
        Set(statement.headingSpread, kHeadingSpread);
        Set(statement.pitchSpread, kPitchSpread);
        Set(statement.fadeInSeconds, kFadeSeconds);
    }
    ~Scene() { gcScriptFrame::Pop(frame); }

    gcEntity* ByStatement() {
        statement.storeResult = true;
        // Cleared first, so that a run which stores nothing cannot hand back the entity of the run
        // before, which the timed loop has already discarded.
        params.tempObject[0] = nullptr;
        statement.Evaluate();
        return gcEntity::Cast(params.tempObject[0]);
    }

    gcEntity* Direct() {
        gcEntity* e = made->Spawn(cGUID{}, -1, -1);
        if (e == nullptr) return nullptr;
        // 0.5 seconds times 600 gives 300; main compares the fadeLength of both sides exactly.
        e->SetFadeIn(int32_t(600.0f * kFadeSeconds), true);
        cVector3 d;
        d.SetSubtract(target->GetTransform().translation, point.transform.translation);
        d.Normalise();
        float h = 0.0f, p = 0.0f;
        Vec3YawPitchDegrees(d, h, p);
        cTransform placed;
        placed.rotation.SetFromEuler(h, p, 0.0f);
        placed.translation = point.transform.translation;
        e->SetTransform(placed, false);
        // The spread reaches the launch direction only, as the rotation was already set from h and
        // p. With a spread of 6, a draw of -0.5 turns the heading by -3 degrees. The heading must
        // draw before the pitch, or the two words change places and the velocities no longer match
        // the statement's.
        const float h2 = h + kHeadingSpread * Draw();
        const float p2 = p + kPitchSpread * Draw();
        cVector3 v{0.0f, 0.0f, 0.0f, 0.0f};
        v.SetFromHeadingPitch(h2, p2);
        v.Scale(kSpeed);
        e->movementState->velocity = v;
        e->SetActive(true);
        return e;
    }
};

Scene* scene = nullptr;

void BM_SpawnStatement(benchmark::State& state) {
    for (auto _ : state) {
        for (int32_t i = 0; i < kSpawns; ++i) {
            // Discarding at once keeps entities from piling up over the iterations; its cost is
            // timed in both loops alike.
            if (gcEntity* e = scene->ByStatement()) e->Discard();
        }
    }
    state.SetItemsProcessed(state.iterations() * kSpawns);
}

void BM_SpawnDirect(benchmark::State& state) {
    for (auto _ : state) {
        for (int32_t i = 0; i < kSpawns; ++i) {
            if (gcEntity* e = scene->Direct()) e->Discard();
        }
    }
    state.SetItemsProcessed(state.iterations() * kSpawns);
}

bool Same(const cVector3& a, const cVector3& b) {
    return std::fabs(a.x - b.x) <= 1e-4f && std::fabs(a.y - b.y) <= 1e-4f && std::fabs(a.z - b.z) <= 1e-4f;
}

}  // namespace

BENCHMARK(BM_SpawnStatement)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpawnDirect)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    Scene built;
    scene = &built;
    SeedUniqueWord(11);
    gcEntity* a = built.ByStatement();
    SeedUniqueWord(11);
    gcEntity* b = built.Direct();
    // The length test rules out two velocities that agree only because neither side launched; the
    // expected speed is 12.
    const bool same = a != nullptr && b != nullptr && a->movementState != nullptr &&
                      Same(a->GetTransform().translation, b->GetTransform().translation) &&
                      Same(a->GetTransform().rotation.row1, b->GetTransform().rotation.row1) &&
                      Same(a->movementState->velocity, b->movementState->velocity) &&
                      a->movementState->velocity.Length() > 11.9f && a->fadeLength == b->fadeLength;
    if (!same) {
        std::fprintf(stderr, "the statement and the direct calls differ\n");
        return 1;
    }
    a->Discard();
    b->Discard();
    return bench::RunWithRatios(argc, argv, {{"BM_SpawnStatement", "BM_SpawnDirect"}});
}
