#pragma once
// Clipping, triangle and line set-up (submit side) and tile rasterisation with
// shading and the per-pixel operations (worker side). Positions snap to 1/256
// pixel; pixel centres lie at integers; edges are exact integer functions with
// the top-left rule. Depth is linear in screen space; other values perspective-correct.
#include "platform/video/pipeline/Pipeline.h"

#include <cstdint>
#include <vector>

namespace platform::pipeline {

// Interpolated values: 0 1/w, 1 depth, 2-5 colour, 6-21 coordinates (stage-major), 22 fog.
constexpr int kValueCount = 23;
constexpr int kPlaneCount = 24;  // kValueCount padded for whole SIMD groups

struct DrawRecord;
struct TrianglePrim;

// The state that changes the per-pixel code, zero-filled, folded once per draw.
// depth: kDepthNone (no test), kDepthWord32 (D24 and D16 in 32-bit words), kDepthWord16.
// fog: kFogNone, kFogTableW, kFogTableZ, kFogVertex. blend: kBlendOff,
// kBlendSrcAlpha (SRCALPHA, INVSRCALPHA, ADD), kBlendOther.
enum : uint8_t { kDepthNone = 0, kDepthWord32 = 1, kDepthWord16 = 2 };
enum : uint8_t { kFogNone = 0, kFogTableW = 1, kFogTableZ = 2, kFogVertex = 3 };
enum : uint8_t { kBlendOff = 0, kBlendSrcAlpha = 1, kBlendOther = 2 };

struct PixelKey {
    uint8_t depth;
    uint8_t depthWrite;
    uint8_t fog;
    uint8_t blend;
};

// Rasterises one triangle within a tile: an instance of one template per key.
using TriangleSpanFn = void (*)(const TrianglePrim& prim, const DrawRecord& draw, const Rect& tile);

struct DrawRecord {
    bool program = false;
    std::shared_ptr<const PixelProgram> pixelProgram;
    Float4 pixelConstants[kPixelConstantCount];
    Combiner combiner;
    Float4 textureFactor;
    uint32_t sampleMask = 0;
    SampleQuadFn sampleKernel = nullptr;  // the sampling kernel of this pipeline's instruction path
    TriangleSpanFn triangleSpan = nullptr;  // picked by the key; null: read the state per pixel
    TriangleSpanFn rectangleSpan = nullptr;  // the rectangle path's, picked by the key; null: path off
    TextureView textures[kStageCount];
    SamplerState samplers[kStageCount];
    int divide[kStageCount] = {-1, -1, -1, -1};
    OutputState output;
    bool vertexFog = false;
    Rect clip;  // scissor, viewport and target together
    ColourTarget colour;
    DepthTarget depth;
    std::vector<std::shared_ptr<const void>> keepAlive;
};

struct TrianglePrim {
    uint32_t draw;
    int32_t x[3], y[3];  // 1/256 pixel, positive area
    bool topLeft[3];     // edge i runs from vertex i to vertex i + 1
    bool rectangle = false;  // half of a rectangle the rectangle path draws (RectangleQuad)
    float originX, originY;
    // Value k at pixel (x, y): a0[k] + dx[k] * (x - originX) + dy[k] * (y - originY).
    alignas(16) float a0[kPlaneCount];
    alignas(16) float dx[kPlaneCount];
    alignas(16) float dy[kPlaneCount];
    Rect bounds;  // pixels, within the draw's clip
    // At most the depth the span computes at any covered pixel (the least corner
    // depth less a margin for the rounding of the plane); -infinity when unbounded.
    float zMin;
};

struct LinePrim {
    uint32_t draw;
    int32_t x[2], y[2];
    float values[2][kValueCount];  // 1/w, depth, then values times 1/w
    Rect bounds;
};

struct ClearRecord {
    ColourTarget colour;
    DepthTarget depth;
    Rect rect;
    uint32_t flags;
    uint8_t bgra[4];
    uint32_t depthValue;
    uint8_t stencil;
    std::vector<std::shared_ptr<const void>> keepAlive;  // held until the clear completes
};

struct ScreenVertex {
    int32_t x, y;  // 1/256 pixel
    float values[kValueCount];
};

// Per-vertex set-up shared by the triangles of one draw: whether a vertex lies
// inside every clip plane and, if so, its screen form. Reset before each draw.
struct VertexSetupCache {
    std::vector<uint8_t> state;
    std::vector<ScreenVertex> screen;
    void Reset(size_t vertexCount);
};
constexpr size_t kMaxCachedVertices = 4096;  // larger draws set up each triangle alone

// Which interpolated values a draw reads beyond 1/w, depth and colour: bit N the
// coordinates of stage N, kValueGroupFog the vertex fog. Planes of the others are zero.
constexpr uint32_t kValueGroupFog = 1u << kStageCount;
constexpr uint32_t kAllValueGroups = ((1u << kStageCount) - 1) | kValueGroupFog;

// Clips and sets up one triangle; appends 0 or more primitives. Returns false
// when the triangle had a non-finite position.
[[nodiscard]] bool SetupTriangle(const VertexOut& a, const VertexOut& b, const VertexOut& c, CullMode cull,
                                 const Viewport& viewport, const Rect& clip, uint32_t draw,
                                 std::vector<TrianglePrim>* out, uint32_t groups = kAllValueGroups);
// As SetupTriangle for vertices[index[0..2]], sharing the work of vertices met before.
[[nodiscard]] bool SetupTriangleCached(const VertexOut* vertices, const uint32_t index[3],
                                       VertexSetupCache* cache, CullMode cull, const Viewport& viewport,
                                       const Rect& clip, uint32_t draw, std::vector<TrianglePrim>* out,
                                       uint32_t groups = kAllValueGroups);
[[nodiscard]] bool SetupLine(const VertexOut& a, const VertexOut& b, const Viewport& viewport,
                             const Rect& clip, uint32_t draw, std::vector<LinePrim>* out);

PixelKey MakePixelKey(const DrawRecord& draw);
TriangleSpanFn TriangleSpanFor(const PixelKey& key);
TriangleSpanFn RectangleSpanFor(const PixelKey& key);

// The rectangle path draws a screen rectangle's two triangles without the
// per-pixel interpolation of coordinates and the sampler's per-quad footprint,
// giving the general path's pixels exactly. It takes a and b, the set-up of a
// two-triangle draw, when:
// - they are the two halves of one axis-aligned rectangle (corners at two x
//   and two y positions, the diagonal shared);
// - each has one w (its 1/w plane constant and positive) and, for every stage
//   the draw samples, u a function of x alone and v of y alone (planes of zero
//   slope in y and x), so each column's u and each row's v give the general
//   path's coordinates, up to the sign of a zero, which no sample can tell;
// - every sampled stage reads one level (one level, or no mip filter), with the
//   same minification and magnification filter, point or linear, and without
//   the projected divide, so the sample is the same whatever the footprint.
// Everything else per pixel (coverage, depth, colour, fog, shading, blending)
// is the general path's own code or arithmetic.
bool RectangleQuad(const TrianglePrim& a, const TrianglePrim& b, const DrawRecord& draw);

void RasteriseTriangle(const TrianglePrim& prim, const DrawRecord& draw, const Rect& tile);

// Bounds on the stored depths of a tile's 4x4 pixel parts, as the depth test
// reads them: each 8x8 block's parts are measured from the surface when first
// asked for, and again after a draw may have written depth in the block. A LESS
// or LESSEQUAL test fails at every pixel of a part whose bound is below a
// triangle's zMin, so skipping a triangle whose parts all are changes nothing.
class TileDepthBounds {
public:
    // Whether no covered pixel of prim within tile can pass the draw's depth test.
    bool Hidden(const TrianglePrim& prim, const DrawRecord& draw, const Rect& tile);
    // After prim was drawn in the tile.
    void Drawn(const TrianglePrim& prim, const DrawRecord& draw, const Rect& tile);
    // After anything else that may write depth in the tile (a clear, lines).
    void Forget() { stale_ = ~uint64_t(0); }

private:
    static constexpr int32_t kBlock = 8, kBlocks = kTileSize / kBlock, kPart = 4, kParts = kTileSize / kPart;
    static_assert(kBlocks * kBlocks <= 64);
    uint64_t Blocks(const TrianglePrim& prim, const Rect& tile) const;
    void Measure(int32_t block, int mode, const Rect& tile);
    bool Same(const DepthTarget& depth) const;
    uint32_t bound_[kParts * kParts];
    uint64_t stale_ = ~uint64_t(0);  // blocks to measure before use
    DepthTarget surface_;
};

void RasteriseLine(const LinePrim& prim, const DrawRecord& draw, const Rect& tile);
// True when it wrote depth words in the tile.
bool RunClear(const ClearRecord& clear, const Rect& tile);

}  // namespace platform::pipeline
