#pragma once
// The benchmark frame, described once for the software device and for the peer
// renderer: a 640 x 480 frame of 1,000 indexed draws of about 55-pixel meshes,
// from 3 to 11 units away, two mip-mapped 256 x 256 textures, a third of the
// draws blended, linear fog and LESSEQUAL depth, read back whole at the end.
//
// The plain frame draws one packed mesh (SHORT4 positions, a colour stream)
// 1,000 times. The extended frame adds what a game frame does besides: it first
// draws into a 256 x 256 target (two target switches), every third draw is a
// second mesh lit by its vertex program and sampling that target or one of four
// small textures that the frame rewrites (locks of textures no queued work
// reads), and ten viewport clears fall between the draws.
#include <cstdint>
#include <vector>

namespace videobench {

constexpr uint32_t kWidth = 640, kHeight = 480;
constexpr int kDraws = 1000;
constexpr uint32_t kTextureSize = 256;  // the two textures of the packed mesh, full mip chains
constexpr uint32_t kTargetSize = 256;
constexpr int kTargetDraws = 24;        // packed-mesh draws into the target, at its start
constexpr int kStreamedTextures = 4;
constexpr uint32_t kStreamedSize = 64;  // one level
constexpr int kStreamedLockDraw = 400;  // the streamed textures are rewritten before this draw
constexpr int kLitEvery = 3;            // extended frame: draw n is lit when n % kLitEvery == 1

constexpr uint32_t kClearColour = 0xFF203040;
constexpr uint32_t kFogColour = 0xFF8090A0;
constexpr float kFogStart = 2.0f, kFogEnd = 12.0f;

struct Matrix {  // rows, row vectors: v' = v * M
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};
Matrix Multiply(const Matrix& a, const Matrix& b);

// 90 degrees at 4:3, near 1, far 20, depth 0..1, w = view z.
Matrix Projection();

// Stream 0: SHORT4 position (x, y, z, 1) in 1/256 units then FLOAT2 coordinates,
// 16 bytes a vertex; stream 1: a colour word a vertex (0xAARRGGBB).
struct PackedMesh {
    std::vector<uint8_t> stream0;
    std::vector<uint32_t> colours;
    std::vector<uint16_t> indices;
    uint32_t vertexCount = 0, triangleCount = 0;
};
PackedMesh MakePackedMesh();

// One stream: FLOAT3 position, FLOAT3 normal, FLOAT2 coordinates, 32 bytes a vertex.
struct LitMesh {
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    uint32_t vertexCount = 0, triangleCount = 0;
};
LitMesh MakeLitMesh();
constexpr uint32_t kLitStride = 32;

// The lit mesh's light, in world space, and its ambient colour.
constexpr float kLightDirection[3] = {0.36f, -0.48f, 0.8f};  // unit length, towards the scene
constexpr float kLightColour[3] = {1.0f, 0.92f, 0.8f};
constexpr float kAmbient[3] = {0.22f, 0.24f, 0.3f};

// A level of texture t (0 or 1): 0xAARRGGBB words, size x size.
std::vector<uint32_t> TextureLevel(int texture, uint32_t level);
// Streamed texture t (0 to 3), 64 x 64, rewritten every frame with these texels.
std::vector<uint32_t> StreamedTexels(int texture);

struct Placement {
    Matrix world;  // scale 1/256 folded in for the packed mesh
    bool blended = false;
    bool lit = false;
    int litTexture = 0;  // lit draws: 0 the target, 1 to 4 a streamed texture (only after the rewrite)
};
std::vector<Placement> Placements(bool extended);
// The draws into the target: packed meshes filling the target's view.
std::vector<Placement> TargetPlacements();

// Viewport clears of the extended frame: colour and depth of a rectangle, before draw beforeDraw.
struct ViewportClear {
    uint32_t x, y, width, height;
    uint32_t colour;
    int beforeDraw;
};
std::vector<ViewportClear> ViewportClears();

// FNV-1a over 0xAARRGGBB words, low byte first.
uint64_t HashPixels(const std::vector<uint32_t>& pixels);

}  // namespace videobench
