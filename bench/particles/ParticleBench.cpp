// Particle systems on the headless software device: 20 world-space systems
// of 500 particles with colour ramps, fades, blinking, spin, turbulence,
// attraction, animated frames and stretched quads. One run is one 20-tick
// Update of every system and its quads written into the shared dynamic
// vertex buffer (no draw). The baseline, timed in the same iterations,
// advances the same particles by velocity x dt and writes camera-facing quads
// of one colour, the least any particle renderer does per frame. A second
// pair has every feature off (one colour, no fades, blinking, spin,
// turbulence, attraction, frames, deaths or speed and size ramps, and
// camera-facing quads) against the same baseline: the per-particle floor. A
// third times ten instances of one shared template against one instance.
// Times are processor time. Before timing the vertices of a seeded run of
// each kind must hash to their pinned values.
#include "cCore/cCommandLine.h"
#include "cCore/cCoreStartUp.h"
#include "cCore/cCrc32.h"
#include "cCore/cGUID.h"
#include "engine/geometry/eParticleSystem.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eTexture.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoPresent.h"
#include "engine/video/eVideoRegisterInit.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eMaterial.h"
#include "tests/kit/kitDynamicVertices.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kSystems = 20;
constexpr int kParticles = 500;
constexpr int32_t kTicks = 20;
constexpr uint32_t kPinnedHash = 0xE77181F3u;       // the seeded first run's vertices
constexpr uint32_t kPinnedPlainHash = 0x09E947A9u;  // the same with every feature off

void Fail(const char* what) {
    std::fprintf(stderr, "particles: %s\n", what);
    std::exit(1);
}

void Describe(eParticleSystemTemplate& t) {
    t.maxParticles = kParticles;
    t.emissionRate = 0;  // every update refills what died
    t.lifetime = 600, t.lifetimeVariation = 50.0f;
    t.startColour = cColor{0xFFFF8020u}, t.endColour = cColor{0x4020A0FFu};
    t.fadeIn = 60, t.fadeOut = 120;
    t.blinkPeriod = 300, t.blinkRamp = 60;
    t.spin = 90.0f, t.spinVariation = 20.0f, t.randomStartAngle = 1;
    t.turbulence = 1, t.turbulenceAmplitude = {0.5f, 0.5f, 0.2f, 0.0f}, t.turbulencePeriod = 40;
    t.attract = 1, t.attraction = 0.5f, t.target = {0.0f, 0.0f, 2.0f, 0.0f};
    t.framesAnimated = 1, t.randomStartFrame = 1, t.frameColumns = 4, t.frameRows = 4, t.lastFrame = 15;
    t.frameRate = 8;
    t.orientation = 4, t.stretchFactor = 0.5f;
    t.startSpeed = 2.0f, t.endSpeed = 1.0f, t.maxSpeed = 3.0f, t.gravityFactor = 0.2f;
    t.emitterSize = {1.0f, 1.0f, 0.5f, 0.0f};
    t.startSize = 0.5f, t.endSize = 1.5f;
}

// Every feature off: what any particle costs.
void DescribePlain(eParticleSystemTemplate& t) {
    t.maxParticles = kParticles;
    t.emissionRate = 0;
    t.lifetime = 0;  // never dies
    t.startColour = t.endColour = cColor{0xFFFF8020u};
    t.orientation = 0;
    t.startSpeed = t.endSpeed = 2.0f, t.maxSpeed = 3.0f, t.gravityFactor = 0.0f;
    t.emitterSize = {1.0f, 1.0f, 0.5f, 0.0f};
    t.startSize = t.endSize = 0.5f;
}

using Systems = std::vector<std::unique_ptr<eParticleSystem>>;

struct Scene {
    eParticleSystemTemplate own;
    eParticleSystemTemplate plain;
    eParticleSystemTemplate shared;
    Systems systems, plainSystems;
    std::vector<std::unique_ptr<eParticleSystem>> sharers;
    eCamera camera;
    eRenderQueueItem item;

    Scene() {
        Describe(own);
        own.Initialise(nullptr, 0);
        DescribePlain(plain);
        plain.Initialise(nullptr, 0);
        Describe(shared);
        shared.shared = 1;
        shared.Initialise(nullptr, 0);
        for (int i = 0; i < kSystems; ++i) {
            systems.push_back(Make(own, float(i) * 3.0f));
            plainSystems.push_back(Make(plain, float(i) * 3.0f));
        }
        for (int i = 0; i < 10; ++i) sharers.push_back(Make(shared, float(i) * 3.0f));
        camera.SetViewport(nullptr, true);
        camera.SetPerspective(75.0f, 0.1f, 500.0f);
        cTransform view = TransformIdentity();
        view.translation = {30.0f, -40.0f, 5.0f, 0.0f};
        camera.SetViewTransform(view, true);
        item.camera = &camera;
        item.opacity = 1.0f;
    }
    static std::unique_ptr<eParticleSystem> Make(eParticleSystemTemplate& t, float x) {
        auto system = std::make_unique<eParticleSystem>();
        system->geomTemplate = &t;
        system->Initialise(nullptr, 1);
        cTransform placed = TransformIdentity();
        placed.translation = {x, 0.0f, 0.0f, 0.0f};
        system->SetTransform(placed);
        return system;
    }
};

void CheckHash(const char* what, Systems& systems, eParticleSystemTemplate& t, const eRenderQueueItem& item,
               uint32_t pinned) {
    uint32_t hash = 0;
    for (auto& system : systems) {
        EndFrameDynamicVertexBuffer();
        eDynamicVertBatch batch;
        if (!system->BuildVertices(batch, item, t, system->particles, system->state, cColor{0xFFFFFFFFu})) {
            Fail("no vertices");
        }
        const std::vector<kit::DynamicVertex> v = kit::ReadDynamicVertices(batch.first, batch.count);
        hash = Crc32(v.data(), v.size() * sizeof(kit::DynamicVertex), hash);
    }
    if (hash != pinned) {
        std::fprintf(stderr, "particles: %s %08X, pinned %08X\n", what, hash, pinned);
        std::exit(1);
    }
    std::printf("particles: %s %08X\n", what, hash);
}

Scene& GetScene() {
    static std::unique_ptr<Scene> scene;
    if (scene == nullptr) {
        SetCommandLine("");
        RegisterCoreClasses();
        RegisterTextureClasses();
        RegisterMaterialClasses();
        VideoRegisterResourceHolders();
        if (!VideoSetWindowed(nullptr, 640, 480)) Fail("no device");
        SeedUniqueWord(2024);
        scene = std::make_unique<Scene>();
        // A few updates so that every feature is under way, then the pinned hashes.
        for (Systems* kind : {&scene->systems, &scene->plainSystems}) {
            for (int step = 0; step < 5; ++step) {
                for (auto& system : *kind) system->Update(kTicks);
            }
        }
        CheckHash("vertex hash", scene->systems, scene->own, scene->item, kPinnedHash);
        CheckHash("features-off vertex hash", scene->plainSystems, scene->plain, scene->item, kPinnedPlainHash);
    }
    return *scene;
}

// Processor time, so that the shared machine's load does not enter the
// ratio; the device's workers are idle, since nothing is drawn.
struct Clock {
    using time_point = std::clock_t;
    static time_point now() { return std::clock(); }
};

double Seconds(Clock::time_point from, Clock::time_point to) { return double(to - from) / CLOCKS_PER_SEC; }

void Report(benchmark::State& state, double ours, double baseline) {
    const double n = double(state.iterations());
    state.counters["ours_us"] = ours / n * 1e6;
    state.counters["baseline_us"] = baseline / n * 1e6;
    state.counters["ratio"] = baseline > 0.0 ? ours / baseline : 0.0;
}

// The baseline's particles: position, velocity and size of a copy.
struct Plain {
    float x, y, z, vx, vy, vz, size;
};

// One 20-tick update and the quads of every system, against the baseline on copies of the same particles.
void RunAgainstBaseline(benchmark::State& state, Systems& systems, eParticleSystemTemplate& t) {
    Scene& s = GetScene();
    std::vector<std::vector<Plain>> plain(systems.size());
    for (size_t i = 0; i < systems.size(); ++i) {
        const eParticleSystem& system = *systems[i];
        for (int32_t k = 0; k < system.state.count; ++k) {
            const eParticle& p = system.particles[k];
            plain[i].push_back({p.position.x, p.position.y, p.position.z, p.velocity.x, p.velocity.y, p.velocity.z,
                                p.size});
        }
    }
    const cMatrix3& axes = s.camera.view.rotation;
    const float dt = float(kTicks) / 600.0f;
    double ours = 0.0, baseline = 0.0;
    for (auto _ : state) {
        EndFrameDynamicVertexBuffer();
        const Clock::time_point start = Clock::now();
        for (auto& system : systems) {
            system->Update(kTicks);
            eDynamicVertBatch batch;
            benchmark::DoNotOptimize(
                system->BuildVertices(batch, s.item, t, system->particles, system->state, cColor{0xFFFFFFFFu}));
        }
        const Clock::time_point built = Clock::now();
        EndFrameDynamicVertexBuffer();
        const Clock::time_point plainStart = Clock::now();
        for (std::vector<Plain>& list : plain) {
            eDynamicVertBatch batch;
            if (!batch.Begin(uint32_t(list.size()) * 4u)) continue;
            uint8_t* out = reinterpret_cast<uint8_t*>(batch.position);
            for (Plain& p : list) {
                p.x += p.vx * dt, p.y += p.vy * dt, p.z += p.vz * dt;
                const float h = p.size * 0.5f;
                const float rx = axes.row0.x * h, ry = axes.row0.y * h, rz = axes.row0.z * h;
                const float ux = axes.row2.x * h, uy = axes.row2.y * h, uz = axes.row2.z * h;
                WriteDynamicVertex(out, p.x - ux - rx, p.y - uy - ry, p.z - uz - rz, 0xFFFFFFFFu, 0.0f, 1.0f);
                WriteDynamicVertex(out + 24, p.x - ux + rx, p.y - uy + ry, p.z - uz + rz, 0xFFFFFFFFu, 1.0f, 1.0f);
                WriteDynamicVertex(out + 48, p.x + ux - rx, p.y + uy - ry, p.z + uz - rz, 0xFFFFFFFFu, 0.0f, 0.0f);
                WriteDynamicVertex(out + 72, p.x + ux + rx, p.y + uy + ry, p.z + uz + rz, 0xFFFFFFFFu, 1.0f, 0.0f);
                out += 96;
            }
            DynamicVertexBufferUnlock(0);
        }
        const Clock::time_point plainEnd = Clock::now();
        ours += Seconds(start, built);
        baseline += Seconds(plainStart, plainEnd);
    }
    Report(state, ours, baseline);
}

void BM_Particles(benchmark::State& state) {
    Scene& s = GetScene();
    RunAgainstBaseline(state, s.systems, s.own);
}
BENCHMARK(BM_Particles);

void BM_FeaturesOff(benchmark::State& state) {
    Scene& s = GetScene();
    RunAgainstBaseline(state, s.plainSystems, s.plain);
}
BENCHMARK(BM_FeaturesOff);

// Ten instances of a shared template against one, a new video frame each run.
void BM_SharedTemplate(benchmark::State& state) {
    Scene& s = GetScene();
    double ten = 0.0, one = 0.0;
    int32_t& frame = GetVideoFrameState().frameCounter;
    for (auto _ : state) {
        ++frame;
        const Clock::time_point start = Clock::now();
        for (auto& system : s.sharers) system->Update(kTicks);
        const Clock::time_point tenDone = Clock::now();
        ++frame;
        s.sharers[0]->Update(kTicks);
        const Clock::time_point oneDone = Clock::now();
        ten += Seconds(start, tenDone);
        one += Seconds(tenDone, oneDone);
    }
    Report(state, ten, one);
}
BENCHMARK(BM_SharedTemplate);

}  // namespace
