// Camera statements against the calls they make. BM_CameraStatements runs
// 1000 statements per iteration on viewport 1's camera state, a fixed mix
// in turn: a field-of-view goal over half a second, the follow target's
// orbit offset goal written through the camera variable, a fixed mode pushed
// from one of two points with a half-second blend, and an effect slot
// started. BM_CameraDirect, the baseline, makes the same changes by
// gcCameraState::SetFieldOfView, the goal field, PushMode with the eye and
// angles, and eCamera::SetEffectSlot. Before timing, both sides run once from
// a reset state and must leave the same goals, stack and slots (the program
// exits 1 otherwise). Run with --benchmark_repetitions and
// --benchmark_enable_random_interleaving to alternate the two.
#include "bench/BenchRatio.h"
#include "engine/world/path/ePoint.h"
#include "game/flow/gcDataServiceEntries.h"
#include "game/flow/gcRegisterFlowClasses.h"
#include "game/flow/gcViewport.h"
#include "game/script/gcScriptFrame.h"
#include "tests/kit/kitFlowScript.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int32_t kStatements = 1000;
constexpr int32_t kMix = 4;
constexpr int32_t kTicks = 300;  // half a second
constexpr uint32_t kCamera = gcDesiredCamera::kViewport1;
const cObjectHandle kEffect{0x1234};

struct Scene {
    kit::ScriptKit script;
    gcEventContext context;
    gcEventParams params;
    gcScriptFrame frame;
    ePoint points[2];
    gcAction* statements[kMix] = {};
    gcValCameraVariable* orbit = nullptr;
    gcCameraState* state = nullptr;
    bool ready = false;

    Scene() {
        RegisterFlowClasses();
        ePoint::GetStaticType();
        InstallFlowDataServices();
        if (!InitViewports()) return;
        state = GetViewportCameraState(0);
        for (int32_t i = 0; i < 2; ++i) {
            points[i].transform.SetIdentity();
            points[i].transform.translation = cVector3{float(i), 2.0f, 3.0f, 0.0f};
            if (!points[i].RegisterHandle()) return;
        }
        gcScriptFrame::Push(frame, &context, &params, nullptr);
        statements[0] = kit::CameraOp(script, kCamera, gcDoCameraOp::kSetFieldOfView, script.Number(70.0f),
                                      script.Number(0.5f));
        statements[1] = nullptr;  // the variable write
        statements[2] = kit::LookFromPoint(script, kCamera, points[0].GetHandle(), {}, script.Number(0.5f));
        statements[3] = kit::CameraOp(script, kCamera, gcDoCameraOp::kStartEffect, script.Number(3.0f),
                                      script.Number(0.5f));
        static_cast<gcDoCameraOp*>(statements[3])->effect = kEffect;
        orbit = kit::CameraVariable(script, kCamera, 28);
        ready = true;
    }
    ~Scene() {
        if (ready) gcScriptFrame::Pop(frame);
    }

    // Statement i of the run: its values move with i so that no change repeats.
    void ByStatement(int32_t i) {
        const float value = float(i % 50);
        switch (i % kMix) {
            case 0:
                static_cast<gcValNumber*>(static_cast<gcDoCameraOp*>(statements[0])->value.Get())->value = 40.0f + value;
                statements[0]->Evaluate();
                break;
            case 1: orbit->Assign(value); break;
            case 2: {
                auto* look = static_cast<gcDoCameraLookFromPoint*>(statements[2]);
                look->point.selector.object = points[(i / kMix) & 1].GetHandle();
                look->Evaluate();
                break;
            }
            default: statements[3]->Evaluate(); break;
        }
    }

    void Direct(int32_t i) {
        const float value = float(i % 50);
        switch (i % kMix) {
            case 0: state->SetFieldOfView(40.0f + value, kTicks); break;
            case 1: state->Top().target.orbitOffset.goal.x = value; break;
            case 2: {
                const ePoint& point = points[(i / kMix) & 1];
                gcCameraMode& mode = state->PushMode(gcCameraMode::kFixed, kTicks, {});
                mode.position = point.transform.translation;
                mode.position.w = 0.0f;
                point.transform.rotation.GetEulerVector(mode.baseAngles);
                mode.baseAngles.w = 0.0f;
                break;
            }
            default: state->camera.SetEffectSlot(3, true, kTicks, kEffect); break;
        }
    }

    // Advances the stack so that each push adds a record instead of
    // replacing the one before (its elapsed ticks above 0).
    void Age() {
        if (state->modeCount > 0) state->Top().elapsed = 1;
    }
};

Scene* scene = nullptr;

void BM_CameraStatements(benchmark::State& state) {
    for (auto _ : state) {
        for (int32_t i = 0; i < kStatements; ++i) {
            scene->ByStatement(i);
            scene->Age();
        }
    }
    state.SetItemsProcessed(state.iterations() * kStatements);
}

void BM_CameraDirect(benchmark::State& state) {
    for (auto _ : state) {
        for (int32_t i = 0; i < kStatements; ++i) {
            scene->Direct(i);
            scene->Age();
        }
    }
    state.SetItemsProcessed(state.iterations() * kStatements);
}

struct Snapshot {
    float fieldOfView = 0, fieldOfViewRate = 0, orbitGoal = 0;
    int32_t modeCount = 0;
    cVector3 topPosition{};
    uint8_t slotActive = 0;
    int32_t slotDuration = 0;
};

Snapshot Take(const gcCameraState& s) {
    const gcCameraMode& top = s.modes[s.modeCount - 1];
    return {s.fieldOfView.goal, s.fieldOfView.maxSpeed, top.target.orbitOffset.goal.x, s.modeCount, top.position,
            s.camera.effects.slots[3].active, s.camera.effects.slots[3].duration};
}

bool Same(const Snapshot& a, const Snapshot& b) {
    return a.fieldOfView == b.fieldOfView && a.fieldOfViewRate == b.fieldOfViewRate && a.orbitGoal == b.orbitGoal &&
           a.modeCount == b.modeCount && a.topPosition.x == b.topPosition.x && a.topPosition.y == b.topPosition.y &&
           a.topPosition.z == b.topPosition.z && a.slotActive == b.slotActive && a.slotDuration == b.slotDuration;
}

}  // namespace

BENCHMARK(BM_CameraStatements)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CameraDirect)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    Scene built;
    if (!built.ready) {
        std::fprintf(stderr, "the scene did not start\n");
        return 1;
    }
    scene = &built;
    Snapshot sides[2];
    for (int32_t side = 0; side < 2; ++side) {
        built.state->Reset();
        built.state->camera.effects.Reset();
        for (int32_t i = 0; i < kStatements; ++i) {
            if (side == 0) built.ByStatement(i);
            if (side == 1) built.Direct(i);
            built.Age();
        }
        sides[side] = Take(*built.state);
    }
    if (!Same(sides[0], sides[1]) || sides[0].modeCount < 2 || sides[0].slotActive != 1) {
        std::fprintf(stderr, "the statements and the direct calls differ\n");
        return 1;
    }
    return bench::RunWithRatios(argc, argv, {{"BM_CameraStatements", "BM_CameraDirect"}});
}
