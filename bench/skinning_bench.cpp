// CPU skinning of a model of 6000 skinned vertices over 2 parts and 60 skin
// bones (40 % one-bone in runs, 30 % two-, 20 % three-, 10 % four-bone) into
// both vertex forms, against a baseline that moves the same vertices by one
// matrix each into the same output. The skinned output is checked once
// against a scalar reference before timing.
#include "engine/geometry/eMesh.h"
#include "engine/geometry/eModelSkinning.h"
#include "tools/meshbuild/MeshBuilder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kPartVertices = 3000, kParts = 2, kBones = 60;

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
                        sv.runLength = n % 20 == 0 ? 20 : 0;
                        sv.bones[0] = uint8_t((n / 20) % kBones);
                    }
                    meshbuild::PackSourceVertex(sv, 1024.0f, &s.sources[size_t(v) * 16]);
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

// The plain scalar form of the same sums, for the check.
void ReferenceSkin(const Scene& s, uint32_t stride, std::vector<uint8_t>& out) {
    const float inverse = 1.0f / 1024.0f;
    for (uint32_t p = 0; p < kParts; ++p) {
        const eSkinnedPiece& piece = s.pieces[p];
        uint32_t v = piece.firstSourceVertex;
        uint8_t runBone = 0;
        uint32_t runLeft = 0;
        for (int bones = 1; bones <= 4; ++bones) {
            for (uint32_t n = 0; n < piece.boneCounts[bones - 1]; ++n, ++v) {
                const uint8_t* src = &s.sources[size_t(v) * 16];
                auto i16 = [&](int o) { return float(int16_t(uint16_t(src[o] | (src[o + 1] << 8)))); };
                const float pos[3] = {i16(0) * inverse, i16(2) * inverse, i16(4) * inverse};
                const float nrm[3] = {float(int8_t(src[8])) / 64.0f, float(int8_t(src[9])) / 64.0f,
                                      float(int8_t(src[10])) / 64.0f};
                uint8_t boneList[4] = {src[6], src[7], src[11], src[15]};
                float w[4] = {1.0f, 0, 0, 0};
                if (bones == 1) {
                    if (runLeft == 0) {
                        runBone = src[6];
                        runLeft = uint32_t(src[12]) | (uint32_t(src[13]) << 8);
                    }
                    --runLeft;
                    boneList[0] = runBone;
                } else {
                    w[0] = float(src[12]) / 255.0f, w[1] = float(src[13]) / 255.0f, w[2] = float(src[14]) / 255.0f;
                    if (bones == 4) w[3] = 1.0f - ((w[0] + w[1]) + w[2]);
                }
                float op[4] = {}, on[4] = {};
                for (int k = 0; k < bones; ++k) {
                    const cMatrix4& m = s.matrices[boneList[k]];
                    for (int c = 0; c < 4; ++c) {
                        const float pc = ((pos[0] * m.m[0][c] + pos[1] * m.m[1][c]) + pos[2] * m.m[2][c]) + m.m[3][c];
                        const float nc = (nrm[0] * m.m[0][c] + nrm[1] * m.m[1][c]) + nrm[2] * m.m[2][c];
                        op[c] = op[c] + pc * w[k];
                        on[c] = on[c] + nc * w[k];
                    }
                }
                const float uv[2] = {float(s.texCoords[size_t(v) * 2]) / 1024.0f,
                                     float(s.texCoords[size_t(v) * 2 + 1]) / 1024.0f};
                uint8_t* target = &out[size_t(v) * stride];
                if (stride == 16) PackShaderVertex(op, on, uv, 1024.0f, target);
                else PackFixedVertex(op, on, uv, target);
            }
        }
    }
}

void BM_Skinning(benchmark::State& state) {
    Scene& s = GetScene();
    const uint32_t stride = uint32_t(state.range(0));
    std::vector<uint8_t> out(size_t(kPartVertices) * kParts * stride), reference(out.size());
    for (uint32_t p = 0; p < kParts; ++p) {
        SkinPartVertices(s.geometry, s.geometry.parts[p], &s.sources[size_t(p) * kPartVertices * 16],
                         p * kPartVertices, s.matrices.data(), 1024.0f, 1.0f / 1024.0f, stride,
                         &out[size_t(p) * kPartVertices * stride]);
    }
    ReferenceSkin(s, stride, reference);
    if (out != reference) {
        state.SkipWithError("skinned vertices differ from the reference");
        return;
    }
    for (auto _ : state) {
        for (uint32_t p = 0; p < kParts; ++p) {
            SkinPartVertices(s.geometry, s.geometry.parts[p], &s.sources[size_t(p) * kPartVertices * 16],
                             p * kPartVertices, s.matrices.data(), 1024.0f, 1.0f / 1024.0f, stride,
                             &out[size_t(p) * kPartVertices * stride]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPartVertices * kParts);
}
BENCHMARK(BM_Skinning)->Arg(16)->Arg(32);

// One matrix per vertex, the same unpacking and output.
void BM_SkinningBaseline(benchmark::State& state) {
    Scene& s = GetScene();
    const uint32_t stride = uint32_t(state.range(0));
    const uint32_t total = kPartVertices * kParts;
    std::vector<uint8_t> out(size_t(total) * stride);
    const float inverse = 1.0f / 1024.0f;
    for (auto _ : state) {
        for (uint32_t v = 0; v < total; ++v) {
            const uint8_t* src = &s.sources[size_t(v) * 16];
            const cMatrix4& m = s.matrices[src[6] % kBones];
            auto i16 = [&](int o) { return float(int16_t(uint16_t(src[o] | (src[o + 1] << 8)))); };
            const float pos[3] = {i16(0) * inverse, i16(2) * inverse, i16(4) * inverse};
            const float nrm[3] = {float(int8_t(src[8])) / 64.0f, float(int8_t(src[9])) / 64.0f,
                                  float(int8_t(src[10])) / 64.0f};
            float op[3], on[3];
            for (int c = 0; c < 3; ++c) {
                op[c] = ((pos[0] * m.m[0][c] + pos[1] * m.m[1][c]) + pos[2] * m.m[2][c]) + m.m[3][c];
                on[c] = (nrm[0] * m.m[0][c] + nrm[1] * m.m[1][c]) + nrm[2] * m.m[2][c];
            }
            const float uv[2] = {float(s.texCoords[size_t(v) * 2]) / 1024.0f,
                                 float(s.texCoords[size_t(v) * 2 + 1]) / 1024.0f};
            if (stride == 16) PackShaderVertex(op, on, uv, 1024.0f, &out[size_t(v) * 16]);
            else PackFixedVertex(op, on, uv, &out[size_t(v) * 32]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * total);
}
BENCHMARK(BM_SkinningBaseline)->Arg(16)->Arg(32);

}  // namespace

BENCHMARK_MAIN();
