/*
 * Checks the skinning and morphing of 16-byte source vertices in both output layouts, 16 and 32
 * bytes per vertex. The fixture reads a small mesh from a stream and poses two bones; vertices
 * computed by hand are packed into the layout under test and compared as bytes, with no tolerance.
 * Morphing first fills a work buffer, which skinning then reads in place of the source. Other
 * tests build their parts by hand to cover full weights and the range spanned by a part's pieces.
 */
#include "engine/geometry/eModelSkinning.h"
#include "cCore/cMemoryStream.h"
#include "engine/geometry/eMesh.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitMeshes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Expected {
    float p[3], n[3], uv[2];
};

// The fixture's part 0: one-, two-, three- and four-bone vertices at z = 0,
// 0.25, 0.5, 0.75 with weights 127, 63, 31 (/ 255), normals (0, 0, 1).
// Bone 0 moves by (1, 0, 0), bone 1 by (0, 2, 0).
std::vector<Expected> HandSkinned(float morphX, float morphY, float morphZ) {
    // The stored weights are used as they are and need not add up to 1. Vertex 1 gets x = 127 /
    // 255 = 0.498, y = 2 * 63 / 255 = 0.494 and z = 0.25 * 190 / 255 = 0.186.
    const float w0 = 127.0f / 255.0f, w1 = 63.0f / 255.0f, w2 = 31.0f / 255.0f;
    // The fourth weight is what the others leave, 34 / 255. The brackets fix the order of the
    // additions, since another order can round differently and the comparison is exact.
    const float w3 = 1.0f - ((w0 + w1) + w2);
    // Sums weight times moved position in the listed order. The bones only translate, so the
    // normal never turns and its z is the plain sum of the weights.
    auto mix = [](std::initializer_list<std::pair<float, int>> terms, float x, float y, float z) {
        Expected e{{0, 0, 0}, {0, 0, 0}, {0, 0}};
        for (auto [w, bone] : terms) {
            const float px = x + (bone == 0 ? 1.0f : 0.0f), py = y + (bone == 1 ? 2.0f : 0.0f);
            e.p[0] += px * w;
            e.p[1] += py * w;
            e.p[2] += z * w;
            e.n[2] += 1.0f * w;
        }
        return e;
    };
    return {
        mix({{1.0f, 1}}, 0, 0, 0.0f),
        mix({{w0, 0}, {w1, 1}}, 0, 0, 0.25f),
        mix({{w0, 1}, {w1, 0}, {w2, 1}}, morphX, morphY, 0.5f + morphZ),
        mix({{w0, 0}, {w1, 1}, {w2, 0}, {w3, 1}}, 0, 0, 0.75f),
    };
}

class Skinning : public testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override {
        const uint32_t stride = GetParam();
        device = std::make_unique<kit::MeshDevice>(stride == 16 ? 3 : 0);
        f = kit::MakeSkinnedMesh();
        cMemoryStream stream(kit::SkinnedMeshBytes(f));
        ASSERT_TRUE(mesh.Read(stream, nullptr));
        ASSERT_NE(mesh.geometry, nullptr);
        matrices[0].SetIdentity();
        matrices[0].m[3][0] = 1.0f;
        matrices[1].SetIdentity();
        matrices[1].m[3][1] = 2.0f;
    }
    std::vector<uint8_t> Pack(const std::vector<Expected>& vertices) {
        std::vector<uint8_t> out(vertices.size() * GetParam());
        for (size_t i = 0; i < vertices.size(); ++i) {
            if (GetParam() == 16) PackShaderVertex(vertices[i].p, vertices[i].n, vertices[i].uv, 1024.0f, &out[i * 16]);
            else PackFixedVertex(vertices[i].p, vertices[i].n, vertices[i].uv, &out[i * 32]);
        }
        return out;
    }
    std::unique_ptr<kit::MeshDevice> device;
    kit::SkinnedMeshFixture f;
    eDynamicMesh mesh;
    cMatrix4 matrices[2];
};

TEST_P(Skinning, OneToFourBoneVerticesMatchHandComputedOnes) {
    const eSkinnedGeometry& g = *mesh.geometry;
    uint32_t first = 0, count = 0;
    ASSERT_TRUE(SkinnedPartRange(g.parts[0], &first, &count));
    ASSERT_EQ(count, 4u);
    std::vector<uint8_t> out(count * GetParam());
    // The source pointer and the index of its first vertex move together; the morph test passes a
    // work buffer with index 0 instead.
    SkinPartVertices(g, g.parts[0], g.sourceVertices + first * 16, first, matrices, 1024.0f, 1.0f / 1024.0f,
                     GetParam(), out.data());
    EXPECT_TRUE(kit::SameBytes(Pack(HandSkinned(0, 0, 0)), out));
}

TEST_P(Skinning, MorphDeltaMovesItsVertexByValueTimesFactor) {
    const eSkinnedGeometry& g = *mesh.geometry;
    std::vector<uint8_t> work(4 * 16), out(4 * GetParam());
    const float values[1] = {1.0f};
    // The target's factor is 0.5: the delta (10, -20, 30) moves vertex 2 by (5, -10, 15).
    ApplyMorphTargets(g, g.parts[0], 0, 4, 1u, values, 1, 1024.0f, 1.0f / 1024.0f, work.data());
    SkinPartVertices(g, g.parts[0], work.data(), 0, matrices, 1024.0f, 1.0f / 1024.0f, GetParam(), out.data());
    EXPECT_TRUE(kit::SameBytes(Pack(HandSkinned(5, -10, 15)), out));

    // Mask bit clear: the copy is the plain source.
    ApplyMorphTargets(g, g.parts[0], 0, 4, 0u, values, 1, 1024.0f, 1.0f / 1024.0f, work.data());
    // The work buffer still held the morphed vertex, so a match also shows that it was written
    // again from the source.
    SkinPartVertices(g, g.parts[0], work.data(), 0, matrices, 1024.0f, 1.0f / 1024.0f, GetParam(), out.data());
    EXPECT_TRUE(kit::SameBytes(Pack(HandSkinned(0, 0, 0)), out));
}

// Every four-bone vertex whose three stored weights sum to 255: the fourth
// bone, far away, must add nothing. 1 - (w0 + w1 + w2) in floats comes out
// slightly below 0 for some of them.
TEST_P(Skinning, FourthWeightOfFullWeightsIsZero) {
    std::vector<uint8_t> sources;
    uint32_t negatives = 0;
    for (uint32_t a = 0; a <= 255; ++a) {
        for (uint32_t b = 0; a + b <= 255; ++b) {
            const uint32_t c = 255 - a - b;
            uint8_t v[16] = {};
            // Bones 0 to 3 go into bytes 6, 7, 11 and 15 and the stored weights into 12 to 14. No
            // byte holds the fourth weight; skinning has to derive it.
            v[6] = 0, v[7] = 1, v[11] = 2, v[15] = 3;
            v[10] = 64;  // normal (0, 0, 1)
            v[12] = uint8_t(a), v[13] = uint8_t(b), v[14] = uint8_t(c);
            sources.insert(sources.end(), v, v + 16);
            const float sum = (float(a) / 255.0f + float(b) / 255.0f) + float(c) / 255.0f;
            negatives += 1.0f - sum < 0.0f ? 1 : 0;
        }
    }
    const uint32_t count = uint32_t(sources.size() / 16);
    // 256 * 257 / 2 triples, which still fits the piece's 16-bit counts.
    ASSERT_EQ(count, 32896u);
    EXPECT_GT(negatives, 0u);
    std::vector<int16_t> texCoords(size_t(count) * 2, 0);
    eSkinnedPiece piece;
    piece.firstSourceVertex = 0;
    piece.vertexCount = uint16_t(count);
    piece.boneCounts[3] = uint16_t(count);
    eSkinnedGeometry g;
    g.parts[0].skinnedCount = 1;
    g.parts[0].skinned = &piece;
    g.sourceVertexCount = count;
    g.sourceVertices = sources.data();
    g.texCoords = texCoords.data();
    cMatrix4 bones[4];
    for (cMatrix4& m : bones) m.SetIdentity();
    // Makes a tiny leftover weight visible: -2^-23, the float step just past a sum of 1, times 1e6
    // is a shift of about 0.12 units.
    bones[3].m[3][0] = 1.0e6f;
    std::vector<uint8_t> out(size_t(count) * GetParam());
    SkinPartVertices(g, g.parts[0], sources.data(), 0, bones, 1024.0f, 1.0f / 1024.0f, GetParam(), out.data());
    // The position (0, 0, 0) stays at x = 0: two zero bytes of i16, four of f32.
    uint32_t moved = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* x = &out[size_t(i) * GetParam()];
        for (uint32_t k = 0; k < (GetParam() == 16 ? 2u : 4u); ++k) moved += x[k] != 0 ? 1 : 0;
    }
    EXPECT_EQ(moved, 0u);
}

INSTANTIATE_TEST_SUITE_P(eModelSkinning, Skinning, testing::Values(16u, 32u));

// Every piece is skinned into the part's reservation, so the reservation runs
// to the furthest end of any piece, not to the end of the first one.
TEST(eModelSkinning, PartRangeCoversEveryPiece) {
    // The pieces hold vertices 10-11 and 11-15 and overlap at 11. The range ends at the larger of
    // 12 and 16, so its count is 16 - 10 = 6, not 2 + 5 = 7.
    eSkinnedPiece pieces[2];
    pieces[0].firstSourceVertex = 10;
    pieces[0].vertexCount = 2;
    pieces[1].firstSourceVertex = 11;
    pieces[1].vertexCount = 5;
    eSkinnedPart part;
    part.skinnedCount = 2;
    part.skinned = pieces;
    uint32_t first = 0, count = 0;
    ASSERT_TRUE(SkinnedPartRange(part, &first, &count));
    EXPECT_EQ(first, 10u);
    EXPECT_EQ(count, 6u);
    part.skinnedCount = 1;
    ASSERT_TRUE(SkinnedPartRange(part, &first, &count));
    EXPECT_EQ(count, 2u);
    part.skinnedCount = 0;
    EXPECT_FALSE(SkinnedPartRange(part, &first, &count));
}

}  // namespace
