/*
 * Builds the benchmark's meshes, texels, placements and clears by arithmetic alone, from fixed
 * seeds, so each call with the same arguments returns the same data. Both meshes walk one grid of
 * 16 x 11 vertices row by row and share its index list. Placements take their numbers from a
 * sequence in a fixed order, so an added or dropped draw of a number moves everything after it and
 * changes the frame's hash. HashPixels reduces a finished frame to the one value that is compared.
 */
#include "bench/video/VideoFrameScene.h"

#include <cmath>
#include <cstring>

namespace videobench {

namespace {

constexpr int kGrid = 10;  // 10 x 15 quads: 300 triangles a mesh
constexpr int kGridX = 15;

// The numbers of the frame: a linear congruential sequence of floats in 0..1.
struct Sequence {
    uint32_t seed;
    // The seed wraps at 32 bits. Its upper 24 bits fit a float exactly, so the result stays below
    // 1.
    float Next() {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / 16777216.0f;
    }
};

// The first quad has corners 0, 1, 16 and 17 and gives triangles 0, 1, 16 and 1, 17, 16, wound the
// same way.
std::vector<uint16_t> GridIndices() {
    std::vector<uint16_t> list;
    for (int j = 0; j < kGrid; ++j) {
        for (int i = 0; i < kGridX; ++i) {
            const uint16_t a = uint16_t(j * (kGridX + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + kGridX + 1),
                           d = uint16_t(c + 1);
            list.insert(list.end(), {a, b, c, b, d, c});
        }
    }
    return list;
}

// A mesh about 55 pixels across somewhere in view, from 3 to 11 units away.
Placement Place(Sequence& numbers, float reach) {
    const float depth = 3.0f + 8.0f * numbers.Next();
    // Size grows with depth, so the size on screen stays the same: 0.23 x 0.75 x 320 is about 55
    // pixels across.
    const float size = depth * 0.23f;
    const float scale = size / 256.0f;
    Placement p;
    p.world.m[0][0] = p.world.m[1][1] = p.world.m[2][2] = scale;
    // At reach 1 the centre stays within 1.2 x 0.75 = 0.9 of the view's half width, which leaves
    // room for the mesh's own half, about 0.09.
    p.world.m[3][0] = (numbers.Next() * 2.0f - 1.0f) * depth * 1.2f * reach;
    p.world.m[3][1] = (numbers.Next() * 2.0f - 1.0f) * depth * 0.9f * reach;
    p.world.m[3][2] = depth;
    return p;
}

}  // namespace

Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix out;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a.m[r][k] * b.m[k][c];
            out.m[r][c] = sum;
        }
    }
    return out;
}

Matrix Projection() {
    Matrix p;
    p.m[0][0] = 0.75f;
    // Depth 1 gives 0; depth 20 gives 400/19 - 20/19 = 20, which divided by w = 20 is 1.
    p.m[2][2] = 20.0f / 19.0f;
    p.m[2][3] = 1.0f;
    p.m[3][2] = -20.0f / 19.0f;
    // Clears the identity's 1, so that w is the view depth alone.
    p.m[3][3] = 0.0f;
    return p;
}

PackedMesh MakePackedMesh() {
    PackedMesh mesh;
    for (int j = 0; j <= kGrid; ++j) {
        for (int i = 0; i <= kGridX; ++i) {
            // Integer division places the columns: i = 1 gives 17 - 128 = -111, and i = 15 gives
            // exactly 128.
            const int16_t v[4] = {int16_t(i * 256 / kGridX - 128), int16_t(j * 256 / kGrid - 128),
                                  int16_t(((i * 7 + j * 3) % 11) * 4), 1};
            const float uv[2] = {float(i) / kGridX, float(j) / kGrid};
            const size_t at = mesh.stream0.size();
            mesh.stream0.resize(at + 16);
            std::memcpy(mesh.stream0.data() + at, v, 8);
            std::memcpy(mesh.stream0.data() + at + 8, uv, 8);
            // Alpha alternates between 0x60 and 0xC0. Red ends at 0xB8 and green at 0xD0, so no
            // channel spills into the next.
            mesh.colours.push_back(0x60000000u * uint32_t((i + j) % 2 + 1) | uint32_t(0x40 + i * 8) << 16 |
                                   uint32_t(0x80 + j * 8) << 8 | 0xC0u);
        }
    }
    mesh.vertexCount = uint32_t(mesh.colours.size());
    mesh.indices = GridIndices();
    mesh.triangleCount = uint32_t(mesh.indices.size() / 3);
    return mesh;
}

LitMesh MakeLitMesh() {
    LitMesh mesh;
    // A dome over the packed mesh's extent: height h(x, y) in the same 1/256 units.
    auto height = [](float x, float y) { return 48.0f - 0.0016f * (x * x + y * y); };
    for (int j = 0; j <= kGrid; ++j) {
        for (int i = 0; i <= kGridX; ++i) {
            const float x = float(i * 256 / kGridX - 128), y = float(j * 256 / kGrid - 128);
            // The normal of z = h(x, y), facing the camera (towards -z).
            const float dx = 0.0032f * x, dy = 0.0032f * y;
            // The stored z is -h, so its slopes are dx and dy and the normal is (dx, dy, -1) over
            // its length; at the middle it is (0, 0, -1).
            const float length = std::sqrt(dx * dx + dy * dy + 1.0f);
            const float v[8] = {x,  y, -height(x, y), dx / length, dy / length, -1.0f / length,
                                float(i) / kGridX * 2.0f, float(j) / kGrid * 2.0f};
            mesh.vertices.insert(mesh.vertices.end(), v, v + 8);
        }
    }
    mesh.vertexCount = uint32_t(mesh.vertices.size() / 8);
    mesh.indices = GridIndices();
    mesh.triangleCount = uint32_t(mesh.indices.size() / 3);
    return mesh;
}

std::vector<uint32_t> TextureLevel(int texture, uint32_t level) {
    const uint32_t size = kTextureSize >> level;
    std::vector<uint32_t> texels(size_t(size) * size);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            // Squares are 8 texels wide at every level, so from level 5 (8 x 8) down a level is
            // one colour. The texture number swaps light and dark.
            const bool on = ((x >> 3) ^ (y >> 3) ^ uint32_t(texture)) & 1;
            texels[size_t(y) * size + x] = on ? 0xFFE0D0C0u - level * 0x101010u : 0xFF405060u + level * 0x080808u;
        }
    }
    return texels;
}

std::vector<uint32_t> StreamedTexels(int texture) {
    std::vector<uint32_t> texels(size_t(kStreamedSize) * kStreamedSize);
    for (uint32_t y = 0; y < kStreamedSize; ++y) {
        for (uint32_t x = 0; x < kStreamedSize; ++x) {
            // The unsigned differences wrap, but their squares come out right: x = 30 gives 4.
            const uint32_t ring = ((x - 32) * (x - 32) + (y - 32) * (y - 32)) / (40 + 20 * uint32_t(texture));
            const uint32_t c = (ring & 1) ? 0xF0u : 0x50u + 0x20u * uint32_t(texture);
            texels[size_t(y) * kStreamedSize + x] = 0xFF000000u | c << 16 | (0xC0u - c / 2) << 8 | (0x40u + c / 3);
        }
    }
    return texels;
}

std::vector<Placement> Placements(bool extended) {
    std::vector<Placement> out;
    Sequence numbers{12345};
    for (int n = 0; n < kDraws; ++n) {
        Placement p = Place(numbers, 1.0f);
        // Lit draws have n % 3 = 1 and blended ones 2, so none is both. Draw 400 is lit with
        // texture 133 % 5 = 3.
        p.lit = extended && n % kLitEvery == 1;
        p.blended = n % 3 == 2;
        // Before the streamed textures are rewritten lit draws sample only the target.
        p.litTexture = n < kStreamedLockDraw ? 0 : (n / kLitEvery) % (kStreamedTextures + 1);
        out.push_back(p);
    }
    return out;
}

std::vector<Placement> TargetPlacements() {
    std::vector<Placement> out;
    // A seed of its own keeps the target's draws from shifting the main frame's placements.
    Sequence numbers{777};
    for (int n = 0; n < kTargetDraws; ++n) out.push_back(Place(numbers, 0.5f));
    return out;
}

std::vector<ViewportClear> ViewportClears() {
    std::vector<ViewportClear> out;
    for (uint32_t i = 0; i < 10; ++i) {
        // Clears alternate between the top and bottom edges, in rising order of beforeDraw, 50 to
        // 950; the last ends at x = 622, inside the frame.
        out.push_back({8 + 62 * i, i % 2 ? 440u : 8u, 56, 32, 0xFF102030u + 0x0A0806u * i, int(50 + 100 * i)});
    }
    return out;
}

uint64_t HashPixels(const std::vector<uint32_t>& pixels) {
    uint64_t hash = 1469598103934665603ull;
    for (uint32_t p : pixels) {
        // Bytes are taken by shifting, so the hash does not depend on the machine's byte order.
        for (int b = 0; b < 4; ++b) hash = (hash ^ ((p >> (8 * b)) & 0xFF)) * 1099511628211ull;
    }
    return hash;
}

}  // namespace videobench
