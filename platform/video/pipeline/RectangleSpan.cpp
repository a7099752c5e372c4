// The rectangle path (RectangleQuad in Raster.h): a screen rectangle's two
// triangles drawn by columns and rows, with the general path's pixels.
#include "platform/video/pipeline/Raster.h"

#include "platform/video/pipeline/RasterPixel.h"
#include "platform/video/pipeline/Sampler.h"
#include "platform/video/simd/Lanes.h"

#include <array>
#include <bit>
#include <cstdint>

namespace platform::pipeline {

using namespace raster;

namespace {

int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The pixels of row y that the triangle covers, as TriangleSpan's edge tests
// decide them, within [from, to): each edge function is linear in x, so its
// inside is a half-line whose end an exact integer division gives.
void RowCover(const int64_t ex[3], const int64_t ey[3], const int64_t bias[3], const TrianglePrim& p, int32_t y,
              int32_t from, int32_t to, int32_t* outFirst, int32_t* outEnd) {
    int64_t first = from, last = static_cast<int64_t>(to) - 1;
    for (int i = 0; i < 3 && first <= last; ++i) {
        // Edge i at (x, y): c - k * x.
        const int64_t c = ex[i] * ((static_cast<int64_t>(y) << kSubPixelBits) - p.y[i]) + ey[i] * p.x[i];
        const int64_t k = ey[i] << kSubPixelBits;
        if (k == 0) {
            if (c < bias[i]) last = first - 1;
        } else if (k > 0) {
            const int64_t end = FloorDiv(c - bias[i], k);
            last = end < last ? end : last;
        } else {
            const int64_t start = -FloorDiv(c - bias[i], -k);  // ceil((bias - c) / -k)
            first = start > first ? start : first;
        }
    }
    *outFirst = static_cast<int32_t>(first);
    *outEnd = static_cast<int32_t>(last < first ? first : last + 1);
}

// The texels of one stage along the columns or rows of a tile.
struct StageAxes {
    const TextureLevel* level;
    bool linear;
    AxisTexels column[kTileSize + 2];
    AxisTexels row[kTileSize + 2];
};

// RGBA of a sampled level as the kernel's KernelSampleLevel forms it from the
// axes' texels and weights, and as its Put hands it over.
[[gnu::always_inline]] inline Float4 SampleTexels(const StageAxes& a, const AxisTexels& cu, const AxisTexels& cv) {
    using namespace simd::sse2;
    const TextureLevel& l = *a.level;
    const uint8_t* row0 = l.bgra + static_cast<size_t>(cv.first) * static_cast<size_t>(l.pitchBytes);
    Lanes4 bgra;
    if (!a.linear) {
        bgra = UnitBytes4(row0 + static_cast<size_t>(cu.first) * 4);
    } else {
        const uint8_t* row1 = l.bgra + static_cast<size_t>(cv.second) * static_cast<size_t>(l.pitchBytes);
        const size_t x0 = static_cast<size_t>(cu.first) * 4, x1 = static_cast<size_t>(cu.second) * 4;
        const Lanes8 left = UnitBytes8(row0 + x0, row1 + x0);
        const Lanes8 right = UnitBytes8(row0 + x1, row1 + x1);
        const Lanes8 rows = left * Splat8(cu.keep) + right * Splat8(cu.take);
        bgra = Low(rows) * Splat4(cv.keep) + High(rows) * Splat4(cv.take);
    }
    alignas(16) float c[4];
    Store(bgra, c);
    return {c[2], c[1], c[0], c[3]};
}

// The level a stage of the rectangle path reads, or -1 when it would read more
// than one or its sample depends on the footprint.
int32_t SingleLevel(const TextureView& t, const SamplerState& s, int divide) {
    if (t.levelCount <= 0 || divide >= 0 || s.minFilter != s.magFilter) return -1;
    if (s.minFilter != TextureFilter::Point && s.minFilter != TextureFilter::Linear) return -1;
    const int32_t last = t.levelCount - 1;
    if (last > 0 && s.mipFilter != TextureFilter::None) return -1;
    return static_cast<int32_t>(s.maxMipLevel < static_cast<uint32_t>(last) ? s.maxMipLevel : last);
}

// The values the rectangle path interpolates per pixel, as planes: depth, the
// four colour channels and fog.
constexpr int kRectanglePlanes[] = {1, 2, 3, 4, 5, 22};
constexpr int kRectanglePlaneCount = 6;

// TriangleSpan for a triangle RectangleQuad took: the same coverage, depth and
// shading per quad. A plane's value a0 + dx * (x - x0) + dy * (y - y0) is
// evaluated in that order, so it is the sum of a column's part and a row's
// part, each formed once per tile; each stage's coordinates, texels and
// weights are formed once per column and once per row.
template <int Depth, int DepthWrite, int Fog, int Blend>
void RectangleSpan(const TrianglePrim& p, const DrawRecord& d, const Rect& tile) {
    const Rect r = Intersect(p.bounds, tile);
    if (Empty(r)) return;
    int64_t ex[3], ey[3], bias[3];
    for (int i = 0; i < 3; ++i) {
        ex[i] = static_cast<int64_t>(p.x[(i + 1) % 3]) - p.x[i];
        ey[i] = static_cast<int64_t>(p.y[(i + 1) % 3]) - p.y[i];
        bias[i] = p.topLeft[i] ? 0 : 1;
    }
    const int32_t qx0 = r.left & ~1, qy0 = r.top & ~1;
    // Quads reach one column and row past r: their lanes outside still carry values.
    const int32_t columns = ((r.right + 1) & ~1) - qx0, rows = ((r.bottom + 1) & ~1) - qy0;
    // 1/w is a0[0] at every pixel: its slopes are zero and a0[0] is not.
    const float w = 1.0f / p.a0[0];
    alignas(16) float columnPart[kRectanglePlaneCount][kTileSize + 2];
    alignas(16) float rowPart[kRectanglePlaneCount][kTileSize + 2];
    for (int k = 0; k < kRectanglePlaneCount; ++k) {
        const int plane = kRectanglePlanes[k];
        for (int32_t i = 0; i < columns; ++i) {
            columnPart[k][i] = p.a0[plane] + p.dx[plane] * (static_cast<float>(qx0 + i) - p.originX);
        }
        for (int32_t i = 0; i < rows; ++i) rowPart[k][i] = p.dy[plane] * (static_cast<float>(qy0 + i) - p.originY);
    }
    StageAxes axes[kStageCount];
    int stages[kStageCount], stageCount = 0;
    for (int s = 0; s < kStageCount; ++s) {
        if ((d.sampleMask & (1u << s)) == 0) continue;
        StageAxes& a = axes[s];
        const SamplerState& sampler = d.samplers[s];
        a.level = &d.textures[s].levels[SingleLevel(d.textures[s], sampler, d.divide[s])];
        a.linear = sampler.magFilter != TextureFilter::Point;
        const int u = 6 + s * 4, v = u + 1;
        for (int32_t x = r.left; x < r.right; ++x) {
            const float cu = p.a0[u] + p.dx[u] * (static_cast<float>(x) - p.originX);
            a.column[x - qx0] = SampleAxis(cu * w, a.level->width, sampler.addressU, a.linear);
        }
        for (int32_t y = r.top; y < r.bottom; ++y) {
            const float cv = p.a0[v] + p.dy[v] * (static_cast<float>(y) - p.originY);
            a.row[y - qy0] = SampleAxis(cv * w, a.level->height, sampler.addressV, a.linear);
        }
        stages[stageCount++] = s;
    }
    QuadValues q;
    PixelQuad pq;
    for (int32_t qy = qy0; qy < r.bottom; qy += 2) {
        int32_t first[2], end[2];
        for (int k = 0; k < 2; ++k) {
            first[k] = end[k] = r.left;
            const int32_t y = qy + k;
            if (y >= r.top && y < r.bottom) RowCover(ex, ey, bias, p, y, r.left, r.right, &first[k], &end[k]);
        }
        int32_t from = INT32_MAX, to = INT32_MIN;
        for (int k = 0; k < 2; ++k) {
            if (first[k] >= end[k]) continue;
            from = first[k] < from ? first[k] : from;
            to = end[k] > to ? end[k] : to;
        }
        const int32_t j = qy - qy0;
        for (int32_t qx = from & ~1; qx < to; qx += 2) {
            q.mask = 0;
            for (int l = 0; l < 4; ++l) {
                const int32_t px = qx + (l & 1), row = l >> 1;
                if (px >= first[row] && px < end[row]) q.mask |= 1u << l;
            }
            const int32_t i = qx - qx0;
            float z[4];
            for (int l = 0; l < 4; ++l) z[l] = columnPart[0][i + (l & 1)] + rowPart[0][j + (l >> 1)];
            const DepthPass pass = DepthPretest<Depth>(d, qx, qy, q.mask, z);
            if (pass.live == 0) continue;
            q.x = qx;
            q.y = qy;
            for (int l = 0; l < 4; ++l) {
                const int32_t c = i + (l & 1), rw = j + (l >> 1);
                q.w[l] = w;
                q.z[l] = z[l];
                q.colour[l] = {(columnPart[1][c] + rowPart[1][rw]) * w, (columnPart[2][c] + rowPart[2][rw]) * w,
                               (columnPart[3][c] + rowPart[3][rw]) * w, (columnPart[4][c] + rowPart[4][rw]) * w};
                q.fog[l] = (columnPart[5][c] + rowPart[5][rw]) * w;
            }
            for (int n = 0; n < stageCount; ++n) {
                const int s = stages[n];
                for (int l = 0; l < 4; ++l) {
                    pq.t[s][l] = (pass.live & (1u << l)) == 0
                                     ? Float4{}
                                     : SampleTexels(axes[s], axes[s].column[i + (l & 1)], axes[s].row[j + (l >> 1)]);
                }
            }
            ShadeSampled<Depth, DepthWrite, Fog, Blend>(d, q, pass, pq);
        }
    }
}

struct RectangleSpans {
    template <int Depth, int DepthWrite, int Fog, int Blend>
    static constexpr TriangleSpanFn At() {
        return RectangleSpan<Depth, DepthWrite, Fog, Blend>;
    }
};

constexpr std::array<TriangleSpanFn, kSpanCount> kRectangleSpans = MakeSpanTable<RectangleSpans>();

}  // namespace

TriangleSpanFn RectangleSpanFor(const PixelKey& key) { return kRectangleSpans[SpanIndex(key)]; }

bool RectangleQuad(const TrianglePrim& a, const TrianglePrim& b, const DrawRecord& d) {
    if (d.rectangleSpan == nullptr || d.sampleMask == 0) return false;
    for (int s = 0; s < kStageCount; ++s) {
        if ((d.sampleMask & (1u << s)) != 0 && SingleLevel(d.textures[s], d.samplers[s], d.divide[s]) < 0) {
            return false;
        }
    }
    for (const TrianglePrim* p : {&a, &b}) {
        if (!(p->a0[0] > 0.0f) || p->dx[0] != 0.0f || p->dy[0] != 0.0f) return false;
        for (int s = 0; s < kStageCount; ++s) {
            if ((d.sampleMask & (1u << s)) != 0 && (p->dy[6 + s * 4] != 0.0f || p->dx[7 + s * 4] != 0.0f)) {
                return false;
            }
        }
    }
    // Corners: the two x and two y positions; each triangle holds three
    // distinct corners and leaves out one, the two left out lie opposite.
    const int32_t x0 = a.x[0], y0 = a.y[0];
    int32_t x1 = x0, y1 = y0;
    for (const TrianglePrim* p : {&a, &b}) {
        for (int i = 0; i < 3; ++i) {
            if (p->x[i] != x0) x1 = p->x[i];
            if (p->y[i] != y0) y1 = p->y[i];
        }
    }
    if (x1 == x0 || y1 == y0) return false;
    int missing[2];
    for (int t = 0; t < 2; ++t) {
        const TrianglePrim& p = t == 0 ? a : b;
        unsigned corners = 0;
        for (int i = 0; i < 3; ++i) {
            if ((p.x[i] != x0 && p.x[i] != x1) || (p.y[i] != y0 && p.y[i] != y1)) return false;
            corners |= 1u << ((p.x[i] == x1 ? 1 : 0) + (p.y[i] == y1 ? 2 : 0));
        }
        if (std::popcount(corners) != 3) return false;
        missing[t] = std::countr_zero(~corners & 0xFu);
    }
    return (missing[0] ^ missing[1]) == 3;
}

}  // namespace platform::pipeline
