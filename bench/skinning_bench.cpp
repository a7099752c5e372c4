// CPU skinning of a model of 6000 skinned vertices over 2 parts and 60 skin
// bones (40 % one-bone in runs, 30 % two-, 20 % three-, 10 % four-bone) into
// both vertex forms, against a plain scalar loop of the same sums in the same
// binary. The skinned output must equal the plain loop's byte for byte before
// anything is timed; the run ends with the ratio of the two per vertex form.
#include "engine/geometry/eMesh.h"
#include "engine/geometry/eModelSkinning.h"
#include "tools/meshbuild/MeshBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kPartVertices = 3000, kParts = 2, kBones = 60;

// geometry holds raw pointers into the vectors beside it, so these must not be resized once the
// pointers are set. Moving a Scene keeps them valid, as a moved vector hands over its storage; a
// copy would still point into the original.
struct Scene {
    std::vector<uint8_t> sources;
    std::vector<int16_t> texCoords;
    std::vector<eSkinnedPiece> pieces;
    std::vector<cMatrix4> matrices;
    eSkinnedGeometry geometry;
};

Scene& GetScene() {
    static Scene scene = [] {
        Scene s;
        const uint32_t total = kPartVertices * kParts;
        s.sources.resize(size_t(total) * 16);
        s.texCoords.resize(size_t(total) * 2);
        s.pieces.resize(kParts);
        for (uint32_t p = 0; p < kParts; ++p) {
            const uint32_t first = p * kPartVertices;
            // Gives 1200, 900, 600 and 300 vertices with one to four bones, 3000 in all. They are
            // laid out in this order, and PlainSkin relies on it: it takes a vertex's bone count
            // from its place in the piece.
            const uint32_t counts[4] = {kPartVertices * 4 / 10, kPartVertices * 3 / 10, kPartVertices * 2 / 10,
                                        kPartVertices / 10};
            uint32_t v = first;
            for (int bones = 1; bones <= 4; ++bones) {
                for (uint32_t n = 0; n < counts[bones - 1]; ++n, ++v) {
                    meshbuild::SourceVertex sv;
                    sv.position[0] = float(v % 97) * 0.01f;
                    sv.position[1] = float(v % 89) * 0.01f;
                    sv.position[2] = float(v % 83) * 0.01f;
                    sv.normal[0] = 0.6f, sv.normal[1] = 0.0f, sv.normal[2] = 0.8f;
                    for (int b = 0; b < 4; ++b) sv.bones[b] = uint8_t((v * 7 + uint32_t(b) * 13) % kBones);
                    sv.weights[0] = 0.4f, sv.weights[1] = 0.3f, sv.weights[2] = 0.2f;
                    if (bones == 1) {
                        // A one-bone run stores its length in its first vertex and 0 in the other
                        // 19. n = 0 .. 19 use bone 0, n = 20 .. 39 bone 1, and the 1200 vertices
                        // make 60 full runs, one per bone.
                        sv.runLength = n % 20 == 0 ? 20 : 0;
                        sv.bones[0] = uint8_t((n / 20) % kBones);
                    }
                    meshbuild::PackSourceVertex(sv, 1024.0f, &s.sources[size_t(v) * 16]);
                    // Texture coordinates are fixed point with 1024 steps to one unit, so 512
                    // stands for 0.5.
                    s.texCoords[size_t(v) * 2] = int16_t(v % 1024);
                    s.texCoords[size_t(v) * 2 + 1] = int16_t((v * 3) % 1024);
                }
            }
            eSkinnedPiece& piece = s.pieces[p];
            piece.firstSourceVertex = uint16_t(first);
            piece.vertexCount = uint16_t(kPartVertices);
            for (int k = 0; k < 4; ++k) piece.boneCounts[k] = uint16_t(counts[k]);
            s.geometry.parts[p].skinnedCount = 1;
            s.geometry.parts[p].skinned = &s.pieces[p];
        }
        s.geometry.sourceVertexCount = total;
        s.geometry.sourceVertices = s.sources.data();
        s.geometry.texCoords = s.texCoords.data();
        s.matrices.resize(kBones);
        for (uint32_t b = 0; b < kBones; ++b) {
            cTransform x;
            x.rotation.SetFromAxisAngle(cVector3{0.0f, 0.0f, 1.0f, 0.0f}, float(b) * 3.0f);
            x.translation = cVector3{float(b) * 0.1f, 0.0f, 1.0f, 0.0f};
            s.matrices[b].SetFromTransform(x);
        }
        return s;
    }();
    return scene;
}

// The plain scalar loop the skinning is measured against: the same sums in the
// same order, one float at a time, with its own unpacking and packing (built
// without auto-vectorisation, so that it stays the plain form it stands for).
// The scene's values lie well inside 16 bits, so the packing truncates with a
// plain conversion.
__attribute__((optimize("no-tree-vectorize"))) void PlainSkin(const Scene& s, uint32_t stride,
                                                                std::vector<uint8_t>& out) {
    const float inverse = 1.0f / 1024.0f;
    // Stores the low byte first, after truncating toward zero: 1.5 * 1024 = 1536 is 0x0600 and is
    // written as 00 06.
    auto put16 = [](uint8_t* at, float value) {
        const int32_t v = int32_t(value);
        at[0] = uint8_t(v);
        at[1] = uint8_t(v >> 8);
    };
    for (uint32_t p = 0; p < kParts; ++p) {
        const eSkinnedPiece& piece = s.pieces[p];
        uint32_t v = piece.firstSourceVertex;
        uint8_t runBone = 0;
        uint32_t runLeft = 0;
        for (int bones = 1; bones <= 4; ++bones) {
            for (uint32_t n = 0; n < piece.boneCounts[bones - 1]; ++n, ++v) {
                // Layout of the 16 source bytes: position in 0 .. 5 as three little-endian int16,
                // bones in 6, 7, 11 and 15, normal in 8 .. 10 as signed 64ths, and in 12 .. 14
                // either three weights in 255ths or, for one-bone vertices, a run length in 12 and
                // 13.
                const uint8_t* src = &s.sources[size_t(v) * 16];
                auto i16 = [&](int o) { return float(int16_t(uint16_t(src[o] | (src[o + 1] << 8)))); };
                const float pos[3] = {i16(0) * inverse, i16(2) * inverse, i16(4) * inverse};
                const float nrm[3] = {float(int8_t(src[8])) / 64.0f, float(int8_t(src[9])) / 64.0f,
                                      float(int8_t(src[10])) / 64.0f};
                uint8_t boneList[4] = {src[6], src[7], src[11], src[15]};
                float w[4] = {1.0f, 0, 0, 0};
                if (bones == 1) {
                    // Bone and length are read from the first vertex of a run; the others reuse
                    // runBone. The length read here must be at least 1, since the unsigned runLeft
                    // is decremented at once and would wrap from 0.
                    if (runLeft == 0) {
                        runBone = src[6];
                        runLeft = uint32_t(src[12]) | (uint32_t(src[13]) << 8);
                    }
                    --runLeft;
                    boneList[0] = runBone;
                } else {
                    w[0] = float(src[12]) / 255.0f, w[1] = float(src[13]) / 255.0f, w[2] = float(src[14]) / 255.0f;
                    if (bones == 4) {
                        // The fourth weight is not stored but is what the others leave of 1, here
                        // about 0.1. Weights come in steps of 1/255, so three stored ones may add
                        // up to slightly more than 1; the rest is then held at 0.
                        w[3] = 1.0f - ((w[0] + w[1]) + w[2]);
                        if (w[3] < 0.0f) w[3] = 0.0f;
                    }
                }
                float op[3] = {}, on[3] = {};
                for (int k = 0; k < bones; ++k) {
                    const cMatrix4& m = s.matrices[boneList[k]];
                    for (int c = 0; c < 3; ++c) {
                        // Row vectors: row 3 of the matrix is the translation, added for positions
                        // and left out for normals. The brackets fix the order of the float sums;
                        // another order may round differently and break the byte comparison.
                        const float pc = ((pos[0] * m.m[0][c] + pos[1] * m.m[1][c]) + pos[2] * m.m[2][c]) + m.m[3][c];
                        const float nc = (nrm[0] * m.m[0][c] + nrm[1] * m.m[1][c]) + nrm[2] * m.m[2][c];
                        op[c] = op[c] + pc * w[k];
                        on[c] = on[c] + nc * w[k];
                    }
                }
                const float uv[2] = {float(s.texCoords[size_t(v) * 2]) / 1024.0f,
                                     float(s.texCoords[size_t(v) * 2 + 1]) / 1024.0f};
                uint8_t* target = &out[size_t(v) * stride];
                // The 16-byte form puts u and v in the gaps after position and normal: position in
                // 0 .. 5, u in 6, normal in 8 .. 13, v in 14. A normal component of 1.0 becomes
                // 16384. The 32-byte form keeps plain floats at 0, 12 and 24.
                if (stride == 16) {
                    for (int c = 0; c < 3; ++c) put16(target + 2 * c, op[c] * 1024.0f);
                    put16(target + 6, uv[0] * 1024.0f);
                    for (int c = 0; c < 3; ++c) put16(target + 8 + 2 * c, on[c] * 16384.0f);
                    put16(target + 14, uv[1] * 1024.0f);
                } else {
                    std::memcpy(target, op, 12);
                    std::memcpy(target + 12, on, 12);
                    std::memcpy(target + 24, uv, 8);
                }
            }
        }
    }
}

// Skins part by part, with source and output pointers both moved to the part's first vertex: part
// 1 starts at byte 48000 of the sources and at byte 48000 or 96000 of the output, depending on the
// stride.
void SkinScene(const Scene& s, uint32_t stride, std::vector<uint8_t>& out) {
    for (uint32_t p = 0; p < kParts; ++p) {
        SkinPartVertices(s.geometry, s.geometry.parts[p], &s.sources[size_t(p) * kPartVertices * 16], p * kPartVertices,
                         s.matrices.data(), 1024.0f, 1.0f / 1024.0f, stride, &out[size_t(p) * kPartVertices * stride]);
    }
}

// A fast wrong answer fails: the skinning must give the plain loop's bytes.
void RequireSameAsPlainLoop(uint32_t stride) {
    const Scene& s = GetScene();
    std::vector<uint8_t> skinned(size_t(kPartVertices) * kParts * stride), plain(skinned.size());
    SkinScene(s, stride, skinned);
    PlainSkin(s, stride, plain);
    if (skinned != plain) {
        std::fprintf(stderr, "bench_skinning: %u-byte vertices differ from the plain loop's\n", stride);
        std::exit(1);
    }
}

void BM_Skinning(benchmark::State& state) {
    const Scene& s = GetScene();
    const uint32_t stride = uint32_t(state.range(0));
    // The check stays outside the timed loop. The library may call this function several times to
    // settle the iteration count, and each call checks again.
    RequireSameAsPlainLoop(stride);
    std::vector<uint8_t> out(size_t(kPartVertices) * kParts * stride);
    for (auto _ : state) {
        SkinScene(s, stride, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPartVertices * kParts);
}
// The argument is the vertex stride and becomes part of the case's name, such as BM_Skinning/16,
// under which main finds the time.
BENCHMARK(BM_Skinning)->Arg(16)->Arg(32);

void BM_SkinningPlainLoop(benchmark::State& state) {
    const Scene& s = GetScene();
    const uint32_t stride = uint32_t(state.range(0));
    std::vector<uint8_t> out(size_t(kPartVertices) * kParts * stride);
    for (auto _ : state) {
        PlainSkin(s, stride, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPartVertices * kParts);
}
BENCHMARK(BM_SkinningPlainLoop)->Arg(16)->Arg(32);

// Passes every report on to the console and keeps each case's CPU time per
// iteration: the median when repetitions give one, else the single run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // run_name leaves out the aggregate suffix, so a median lands under the same key as
            // its single runs.
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") times[name] = run.GetAdjustedCPUTime();
            } else if (times.count(name) == 0 || run.repetitions <= 1) {
                // With repetitions, a single run only fills an empty entry, and the median,
                // reported after the runs, replaces it. Without them the latest report overwrites
                // the entry.
                times[name] = run.GetAdjustedCPUTime();
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* form : {"16", "32"}) {
        const auto skinned = reporter.times.find(std::string("BM_Skinning/") + form);
        const auto plain = reporter.times.find(std::string("BM_SkinningPlainLoop/") + form);
        if (skinned == reporter.times.end() || plain == reporter.times.end() || skinned->second <= 0.0) continue;
        // Above 1 the skinning is faster: 300 for the plain loop against 100 gives 3.00x. Both
        // cases report in the same time unit, which cancels out.
        std::printf("%s-byte vertices: skinning runs %.2fx the plain loop\n", form, plain->second / skinned->second);
    }
    benchmark::Shutdown();
    return 0;
}
