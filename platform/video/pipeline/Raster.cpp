#include "platform/video/pipeline/Raster.h"

#include "platform/video/pipeline/FloatRules.h"
#include "platform/video/simd/Lanes.h"

#include <array>
#include <bit>
#include <cmath>
#include <utility>
#include <cstring>

namespace platform::pipeline {

namespace {

// Clip space: 0 <= z <= w, and a guard band of kGuardBand times the viewport
// around it in x and y. Clipping runs in double and puts each new vertex exactly
// on its plane, so for any finite input every vertex that reaches the screen has
// |x|, |y| <= kGuardBand w (up to a rounding), and snapped positions stay within
// about 4.5 viewports of the origin: far inside 32 bits.
constexpr float kGuardBand = 8.0f;
constexpr int kFlatCount = 25;
constexpr int kMaxClipVertices = 12;

// Position, colour, coordinates and fog in one row, as floats or (clipping) doubles.
template <class T>
struct FlatVertex {
    T f[kFlatCount];
};
using ClipVertex = FlatVertex<double>;

template <class T>
void ToFlat(const VertexOut& v, FlatVertex<T>* out) {
    T* f = out->f;
    const float p[] = {v.position.x, v.position.y, v.position.z, v.position.w,
                       v.colour.x,   v.colour.y,   v.colour.z,   v.colour.w};
    for (int i = 0; i < 8; ++i) f[i] = p[i];
    for (int s = 0; s < kStageCount; ++s) {
        f[8 + s * 4 + 0] = v.texCoord[s].x;
        f[8 + s * 4 + 1] = v.texCoord[s].y;
        f[8 + s * 4 + 2] = v.texCoord[s].z;
        f[8 + s * 4 + 3] = v.texCoord[s].w;
    }
    f[24] = v.fog;
}

template <class T>
T PlaneDistance(const FlatVertex<T>& v, int plane) {
    const T x = v.f[0], y = v.f[1], z = v.f[2], w = v.f[3];
    const T band = kGuardBand;
    switch (plane) {
    case 0: return z;
    case 1: return w - z;
    case 2: return band * w - x;
    case 3: return band * w + x;
    case 4: return band * w - y;
    default: return band * w + y;
    }
}

ClipVertex Lerp(const ClipVertex& a, const ClipVertex& b, double t) {
    ClipVertex r;
    for (int i = 0; i < kFlatCount; ++i) r.f[i] = a.f[i] + (b.f[i] - a.f[i]) * t;
    return r;
}

// The point where edge a-b crosses the plane (a and b on opposite sides), with
// the plane's coordinate set exactly: rounding in a huge edge never leaves it
// off the plane, whatever the other coordinates' rounding.
ClipVertex Cross(const ClipVertex& a, const ClipVertex& b, int plane) {
    const double da = PlaneDistance(a, plane), db = PlaneDistance(b, plane);
    ClipVertex r = Lerp(a, b, da / (da - db));
    double& x = r.f[0];
    double& y = r.f[1];
    double& z = r.f[2];
    const double w = r.f[3], band = kGuardBand;
    switch (plane) {
    case 0: z = 0.0; break;
    case 1: z = w; break;
    case 2: x = band * w; break;
    case 3: x = -band * w; break;
    case 4: y = band * w; break;
    default: y = -band * w; break;
    }
    return r;
}

// Sutherland-Hodgman against the six planes; returns the vertex count.
int ClipPolygon(ClipVertex* poly, int count) {
    ClipVertex scratch[kMaxClipVertices];
    for (int plane = 0; plane < 6 && count > 0; ++plane) {
        bool anyOut = false;
        for (int i = 0; i < count; ++i) anyOut = anyOut || PlaneDistance(poly[i], plane) < 0.0;
        if (!anyOut) continue;
        int n = 0;
        for (int i = 0; i < count; ++i) {
            const ClipVertex& a = poly[i];
            const ClipVertex& b = poly[(i + 1) % count];
            const bool aIn = PlaneDistance(a, plane) >= 0.0;
            if (aIn) scratch[n++] = a;
            if (aIn != (PlaneDistance(b, plane) >= 0.0)) scratch[n++] = Cross(a, b, plane);
        }
        count = n;
        for (int i = 0; i < count; ++i) poly[i] = scratch[i];
    }
    return count;
}

int32_t Snap(float v) {
    return ToInt32(std::floor(static_cast<double>(v) * (1 << kSubPixelBits) + 0.5));
}

// Divisions run in T and round to float: for float inputs, a double quotient
// rounded to float is the float quotient, so both forms give the same bits.
template <class T>
bool ToScreen(const FlatVertex<T>& c, const Viewport& vp, ScreenVertex* out) {
    const T w = c.f[3];
    if (!(w > T(0))) return false;
    const float invW = static_cast<float>(T(1) / w);
    const float sx = (static_cast<float>(c.f[0] / w) + 1.0f) * (static_cast<float>(vp.width) * 0.5f) +
                     static_cast<float>(vp.x);
    const float sy = (1.0f - static_cast<float>(c.f[1] / w)) * (static_cast<float>(vp.height) * 0.5f) +
                     static_cast<float>(vp.y);
    const float sz = vp.minZ + static_cast<float>(c.f[2] / w) * (vp.maxZ - vp.minZ);
    if (!IsFinite(sx) || !IsFinite(sy) || !IsFinite(sz) || !IsFinite(invW)) return false;
    out->x = Snap(sx);
    out->y = Snap(sy);
    out->values[0] = invW;
    out->values[1] = sz;
    for (int i = 4; i < kFlatCount; ++i) out->values[i - 2] = static_cast<float>(c.f[i]) * invW;
    return true;
}

bool FinitePosition(const VertexOut& v) {
    return IsFinite(v.position.x) && IsFinite(v.position.y) && IsFinite(v.position.z) && IsFinite(v.position.w);
}

Rect Intersect(const Rect& a, const Rect& b) {
    Rect r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
           a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
    return r;
}

bool Empty(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

// Vertices by reference: a screen vertex is a hundred bytes, and most triangles
// are small enough that copying them would cost more than setting them up.
void EmitTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, CullMode cull,
                  const Rect& clip, uint32_t draw, uint32_t groups, std::vector<TrianglePrim>* out) {
    // Differences in 64 bits: exact for any two 32-bit positions.
    auto diff = [](int32_t to, int32_t from) { return static_cast<int64_t>(to) - static_cast<int64_t>(from); };
    const int64_t area = diff(b.x, a.x) * diff(c.y, a.y) - diff(b.y, a.y) * diff(c.x, a.x);
    if (area == 0) return;
    // y points down: a positive area is clockwise as seen on the target.
    if ((cull == CullMode::Cw && area > 0) || (cull == CullMode::Ccw && area < 0)) return;
    const ScreenVertex& v0 = a;
    const ScreenVertex& v1 = area < 0 ? c : b;
    const ScreenVertex& v2 = area < 0 ? b : c;
    const ScreenVertex* v[3] = {&v0, &v1, &v2};
    int32_t minX = v0.x, maxX = v0.x, minY = v0.y, maxY = v0.y;
    for (int i = 1; i < 3; ++i) {
        minX = v[i]->x < minX ? v[i]->x : minX;
        maxX = v[i]->x > maxX ? v[i]->x : maxX;
        minY = v[i]->y < minY ? v[i]->y : minY;
        maxY = v[i]->y > maxY ? v[i]->y : maxY;
    }
    const Rect box{(minX + 255) >> kSubPixelBits, (minY + 255) >> kSubPixelBits, (maxX >> kSubPixelBits) + 1,
                   (maxY >> kSubPixelBits) + 1};
    const Rect bounds = Intersect(box, clip);
    if (Empty(bounds)) return;
    TrianglePrim& p = out->emplace_back();
    p.draw = draw;
    p.bounds = bounds;
    for (int i = 0; i < 3; ++i) {
        p.x[i] = v[i]->x;
        p.y[i] = v[i]->y;
    }
    for (int i = 0; i < 3; ++i) {
        const int64_t dx = diff(p.x[(i + 1) % 3], p.x[i]);
        const int64_t dy = diff(p.y[(i + 1) % 3], p.y[i]);
        p.topLeft[i] = dy < 0 || (dy == 0 && dx > 0);
    }

    const double scale = 1.0 / (1 << kSubPixelBits);
    const double x0 = p.x[0] * scale, y0 = p.y[0] * scale;
    const double x1 = p.x[1] * scale - x0, y1 = p.y[1] * scale - y0;
    const double x2 = p.x[2] * scale - x0, y2 = p.y[2] * scale - y0;
    const double det = x1 * y2 - x2 * y1;
    p.originX = static_cast<float>(x0);
    p.originY = static_cast<float>(y0);
    auto planes = [&](int from, int to) {
        for (int k = from; k < to; ++k) {
            const double a0 = v0.values[k];
            const double d1 = static_cast<double>(v1.values[k]) - a0;
            const double d2 = static_cast<double>(v2.values[k]) - a0;
            p.a0[k] = v0.values[k];
            p.dx[k] = static_cast<float>((d1 * y2 - d2 * y1) / det);
            p.dy[k] = static_cast<float>((d2 * x1 - d1 * x2) / det);
        }
    };
    auto zero = [&p](int from, int to) {
        for (int k = from; k < to; ++k) p.a0[k] = p.dx[k] = p.dy[k] = 0.0f;
    };
    planes(0, 6);  // 1/w, depth, colour
    for (int s = 0; s < kStageCount; ++s) {
        if ((groups & (1u << s)) != 0) {
            planes(6 + 4 * s, 10 + 4 * s);
        } else {
            zero(6 + 4 * s, 10 + 4 * s);
        }
    }
    if ((groups & kValueGroupFog) != 0) {
        planes(22, 23);
    } else {
        zero(22, 23);
    }
    zero(kValueCount, kPlaneCount);

    // The span computes a0 + dx * (x - originX) + dy * (y - originY) in floats from
    // planes rounded to floats; inside the triangle the exact plane lies between the
    // corner depths, so a margin far above those roundings keeps zMin below any result.
    float zLow = v0.values[1];
    zLow = v1.values[1] < zLow ? v1.values[1] : zLow;
    zLow = v2.values[1] < zLow ? v2.values[1] : zLow;
    auto reach = [](int32_t lo, int32_t hi, float origin) {
        const float a = std::fabs(static_cast<float>(lo) - origin), b = std::fabs(static_cast<float>(hi) - origin);
        return (a > b ? a : b) + 1.0f;
    };
    const float size = std::fabs(p.a0[1]) + std::fabs(p.dx[1]) * reach(bounds.left, bounds.right, p.originX) +
                       std::fabs(p.dy[1]) * reach(bounds.top, bounds.bottom, p.originY);
    p.zMin = size < 1e30f ? zLow - size * (1.0f / 65536.0f) - 1e-6f : -INFINITY;
}

}  // namespace

bool SetupTriangle(const VertexOut& a, const VertexOut& b, const VertexOut& c, CullMode cull, const Viewport& vp,
                   const Rect& clip, uint32_t draw, std::vector<TrianglePrim>* out, uint32_t groups) {
    if (!FinitePosition(a) || !FinitePosition(b) || !FinitePosition(c)) return false;
    ClipVertex poly[kMaxClipVertices];
    ToFlat(a, &poly[0]);
    ToFlat(b, &poly[1]);
    ToFlat(c, &poly[2]);
    const int count = ClipPolygon(poly, 3);
    if (count < 3) return true;
    ScreenVertex screen[kMaxClipVertices];
    for (int i = 0; i < count; ++i) {
        if (!ToScreen(poly[i], vp, &screen[i])) return true;  // degenerate after clipping
    }
    for (int i = 1; i + 1 < count; ++i) {
        EmitTriangle(screen[0], screen[i], screen[i + 1], cull, clip, draw, groups, out);
    }
    return true;
}

namespace {

constexpr uint8_t kVertexUnknown = 0, kVertexInside = 1, kVertexNoScreen = 2, kVertexOther = 3;

// The set-up of one vertex as an unclipped triangle would do it.
uint8_t PrepareVertex(const VertexOut& v, const Viewport& vp, ScreenVertex* screen) {
    if (!FinitePosition(v)) return kVertexOther;
    FlatVertex<float> c;
    ToFlat(v, &c);
    for (int plane = 0; plane < 6; ++plane) {
        if (PlaneDistance(c, plane) < 0.0f) return kVertexOther;
    }
    return ToScreen(c, vp, screen) ? kVertexInside : kVertexNoScreen;
}

}  // namespace

void VertexSetupCache::Reset(size_t vertexCount) {
    state.assign(vertexCount, kVertexUnknown);
    if (screen.size() < vertexCount) screen.resize(vertexCount);
}

bool SetupTriangleCached(const VertexOut* vertices, const uint32_t index[3], VertexSetupCache* cache, CullMode cull,
                         const Viewport& vp, const Rect& clip, uint32_t draw, std::vector<TrianglePrim>* out,
                         uint32_t groups) {
    bool inside = true, screenFailed = false;
    for (int i = 0; i < 3; ++i) {
        uint8_t& state = cache->state[index[i]];
        if (state == kVertexUnknown) state = PrepareVertex(vertices[index[i]], vp, &cache->screen[index[i]]);
        inside = inside && state != kVertexOther;
        screenFailed = screenFailed || state == kVertexNoScreen;
    }
    if (!inside) {
        return SetupTriangle(vertices[index[0]], vertices[index[1]], vertices[index[2]], cull, vp, clip, draw, out,
                             groups);
    }
    // Inside every clip plane: no clipping, so the vertices' own screen forms.
    if (!screenFailed) {
        EmitTriangle(cache->screen[index[0]], cache->screen[index[1]], cache->screen[index[2]], cull, clip, draw,
                     groups, out);
    }
    return true;
}

bool SetupLine(const VertexOut& a, const VertexOut& b, const Viewport& vp, const Rect& clip, uint32_t draw,
               std::vector<LinePrim>* out) {
    if (!FinitePosition(a) || !FinitePosition(b)) return false;
    ClipVertex c0, c1;
    ToFlat(a, &c0);
    ToFlat(b, &c1);
    for (int plane = 0; plane < 6; ++plane) {
        const bool in0 = PlaneDistance(c0, plane) >= 0.0, in1 = PlaneDistance(c1, plane) >= 0.0;
        if (!in0 && !in1) return true;
        if (!in0) c0 = Cross(c0, c1, plane);
        if (!in1) c1 = Cross(c0, c1, plane);
    }
    ScreenVertex s0, s1;
    if (!ToScreen(c0, vp, &s0) || !ToScreen(c1, vp, &s1)) return true;
    LinePrim p;
    p.draw = draw;
    p.x[0] = s0.x; p.y[0] = s0.y; p.x[1] = s1.x; p.y[1] = s1.y;
    for (int k = 0; k < kValueCount; ++k) {
        p.values[0][k] = s0.values[k];
        p.values[1][k] = s1.values[k];
    }
    const int32_t minX = s0.x < s1.x ? s0.x : s1.x, maxX = s0.x < s1.x ? s1.x : s0.x;
    const int32_t minY = s0.y < s1.y ? s0.y : s1.y, maxY = s0.y < s1.y ? s1.y : s0.y;
    const Rect box{(minX >> kSubPixelBits) - 1, (minY >> kSubPixelBits) - 1, (maxX >> kSubPixelBits) + 2,
                   (maxY >> kSubPixelBits) + 2};
    p.bounds = Intersect(box, clip);
    if (!Empty(p.bounds)) out->push_back(p);
    return true;
}

uint32_t QuantiseDepth(float z, DepthFormat format) {
    const double zc = z > 0.0f ? (z < 1.0f ? z : 1.0f) : 0.0;
    const double top = format == DepthFormat::D24 ? 16777215.0 : 65535.0;
    return static_cast<uint32_t>(zc * top + 0.5);
}

namespace {

// Four floats without initialisers: a quad's values are written before they
// are read, and zero-filling them for every primitive would cost more than the
// small ones take to draw.
struct Raw4 {
    float x, y, z, w;
    Float4 Get() const { return {x, y, z, w}; }
};

struct QuadValues {
    int32_t x, y;
    uint32_t mask;
    float w[4], z[4], fog[4];
    Raw4 colour[4];
    Raw4 tex[kStageCount][4];
};

// One lane's values divided by its interpolated 1/w, given w; values the draw
// does not read are left out.
void Finish(const float v[kPlaneCount], float w, int lane, const DrawRecord& d, QuadValues* q) {
    using namespace simd::sse2;
    const Lanes4 wide = Splat4(w);
    q->w[lane] = w;
    q->z[lane] = v[1];
    Store(Load4(v + 2) * wide, &q->colour[lane].x);
    for (int s = 0; s < kStageCount; ++s) {
        if ((d.sampleMask & (1u << s)) == 0) continue;
        Store(Load4(v + 6 + s * 4) * wide, &q->tex[s][lane].x);
    }
    if (d.vertexFog) q->fog[lane] = v[22] * w;
}

void Finish(const float v[kPlaneCount], int lane, const DrawRecord& d, QuadValues* q) {
    Finish(v, 1.0f / v[0], lane, d, q);
}

bool DepthAddress(const DepthTarget& d, int32_t x, int32_t y, uint8_t** out) {
    if (d.data == nullptr || x >= d.width || y >= d.height) return false;
    const size_t bytes = d.format == DepthFormat::D16 ? 2 : 4;
    *out = static_cast<uint8_t*>(d.data) + static_cast<size_t>(y) * static_cast<size_t>(d.pitchBytes) +
           static_cast<size_t>(x) * bytes;
    return true;
}


// Depth runs before shading: a pixel that fails it is never written whatever
// the alpha test says, and one that passes is written only when the alpha test
// passes too, so testing first changes no result and skips the interpolation
// and shading of hidden quads. Only lanes that may be written are sampled.
// The per-pixel code is one template over the PixelKey's fields; kAny in a
// field reads that choice from the draw's state at run time (lines use it).
constexpr int kAny = -1;

int DepthModeOf(const DrawRecord& d) {
    if (!d.output.depthTest || d.depth.data == nullptr) return kDepthNone;
    return d.depth.format == DepthFormat::D16 ? kDepthWord16 : kDepthWord32;
}

int FogModeOf(const DrawRecord& d) {
    const OutputState& o = d.output;
    if (!o.fog) return kFogNone;
    if (o.fogTableMode == FogMode::Linear) return o.fogUsesW ? kFogTableW : kFogTableZ;
    // Fog on with neither table nor vertex fog: f = 1 leaves every colour as it is.
    return d.vertexFog ? kFogVertex : kFogNone;
}

int BlendModeOf(const DrawRecord& d) {
    const OutputState& o = d.output;
    if (!o.blend) return kBlendOff;
    if (o.srcBlend == BlendFactor::SrcAlpha && o.destBlend == BlendFactor::InvSrcAlpha && o.blendOp == BlendOp::Add) {
        return kBlendSrcAlpha;
    }
    return kBlendOther;
}

struct DepthPass {
    uint32_t live;  // lanes still to shade
    uint8_t* at[4];
    uint32_t value[4];
};

// Runs the depth test of the covered lanes against the stored depths without
// writing; z holds each lane's interpolated depth.
template <int Depth>
DepthPass DepthPretest(const DrawRecord& d, int32_t qx, int32_t qy, uint32_t mask, const float z[4]) {
    DepthPass pass{mask, {nullptr, nullptr, nullptr, nullptr}, {0, 0, 0, 0}};
    const int depthMode = Depth == kAny ? DepthModeOf(d) : Depth;
    if (depthMode == kDepthNone) return pass;
    const OutputState& o = d.output;
    for (int l = 0; l < 4; ++l) {
        if ((mask & (1u << l)) == 0) continue;
        uint8_t* depth;
        if (!DepthAddress(d.depth, qx + (l & 1), qy + (l >> 1), &depth)) continue;
        const uint32_t value = QuantiseDepth(z[l], d.depth.format);
        uint32_t stored;
        if (depthMode == kDepthWord16) {
            uint16_t stored16;
            std::memcpy(&stored16, depth, 2);
            stored = stored16;
        } else {
            std::memcpy(&stored, depth, 4);
            stored &= 0xFFFFFF;
        }
        if (!Compare(o.depthFunc, value, stored)) {
            pass.live &= ~(1u << l);
            continue;
        }
        pass.at[l] = depth;
        pass.value[l] = value;
    }
    return pass;
}

// Blends a saturated source over destination bytes B, G, R, A and writes through the colour mask.
template <int Blend>
void Write(const DrawRecord& d, const Float4& source, uint8_t* bgra) {
    const OutputState& o = d.output;
    const int blendMode = Blend == kAny ? BlendModeOf(d) : Blend;
    if (blendMode == kBlendOther) {
        BlendAndWrite(o, source, bgra);
        return;
    }
    // Channels in R, G, B, A order; memory holds B, G, R, A.
    uint8_t result[4] = {UnitToByte(source.x), UnitToByte(source.y), UnitToByte(source.z), UnitToByte(source.w)};
    if (blendMode == kBlendSrcAlpha) {
        // As BlendAndWrite computes SRCALPHA, INVSRCALPHA, ADD.
        const uint8_t dstBytes[4] = {bgra[2], bgra[1], bgra[0], bgra[3]};
        float src[4], dst[4];
        for (int c = 0; c < 4; ++c) {
            src[c] = static_cast<float>(result[c]) / 255.0f;
            dst[c] = static_cast<float>(dstBytes[c]) / 255.0f;
        }
        const float inverse = 1.0f - src[3];
        for (int c = 0; c < 4; ++c) result[c] = UnitToByte(src[c] * src[3] + dst[c] * inverse);
    }
    const uint32_t mask = o.colourWriteMask;
    if (mask == 0xF) {
        const uint8_t bytes[4] = {result[2], result[1], result[0], result[3]};
        std::memcpy(bgra, bytes, 4);
        return;
    }
    if (mask & 1) bgra[2] = result[0];
    if (mask & 2) bgra[1] = result[1];
    if (mask & 4) bgra[0] = result[2];
    if (mask & 8) bgra[3] = result[3];
}

// Samples the stages the draw reads into pq.t from the quad's coordinates.
// pq is the caller's, made once per primitive: stages the draw does not sample
// stay (0, 0, 0, 0) in it; lanes not sampled are set to (0, 0, 0, 0) here.
void SampleStages(const DrawRecord& d, const QuadValues& q, uint32_t live, PixelQuad& pq) {
    Float4 (&sampled)[kStageCount][4] = pq.t;
    for (int s = 0; s < kStageCount; ++s) {
        if ((d.sampleMask & (1u << s)) == 0) continue;
        for (int l = 0; l < 4; ++l) {
            if ((live & (1u << l)) == 0) sampled[s][l] = Float4{};
        }
        // The lanes' coordinates as rows of x, y, z and w, stored whole so the
        // sampler's vector reads of u and v come straight from these stores.
        simd::sse2::Lanes4 rows[4];
        for (int l = 0; l < 4; ++l) rows[l] = simd::sse2::Load4(&q.tex[s][l].x);
        simd::sse2::Transpose(rows[0], rows[1], rows[2], rows[3]);
        alignas(16) float u[4], v[4];
        if (d.divide[s] >= 0) {
            simd::sse2::Store(rows[0] / rows[d.divide[s]], u);
            simd::sse2::Store(rows[1] / rows[d.divide[s]], v);
        } else {
            simd::sse2::Store(rows[0], u);
            simd::sse2::Store(rows[1], v);
        }
        SampleQuad(d.textures[s], d.samplers[s], u, v, sampled[s], live, d.sampleKernel);
    }
}

// Shades the quad's live lanes from the samples in pq.t, then runs the alpha
// test, depth write, fog and blend of each.
template <int Depth, int DepthWrite, int Fog, int Blend>
void ShadeSampled(const DrawRecord& d, const QuadValues& q, const DepthPass& pass, PixelQuad& pq) {
    const OutputState& o = d.output;
    const int depthMode = Depth == kAny ? DepthModeOf(d) : Depth;
    const bool depthWrite = DepthWrite == kAny ? o.depthWrite : DepthWrite != 0;
    const int fogMode = Fog == kAny ? FogModeOf(d) : Fog;
    const uint32_t live = pass.live;
    const Float4 (&sampled)[kStageCount][4] = pq.t;
    Float4 shaded[4];
    if (d.program) {
        for (int l = 0; l < 4; ++l) pq.v0[l] = q.colour[l].Get();
        pq.constants = d.pixelConstants;
        d.pixelProgram->Run(pq, shaded);
    } else {
        for (int l = 0; l < 4; ++l) {
            if ((live & (1u << l)) == 0) continue;
            const Float4 lane[kStageCount] = {sampled[0][l], sampled[1][l], sampled[2][l], sampled[3][l]};
            shaded[l] = RunCombiner(d.combiner, q.colour[l].Get(), lane, d.textureFactor);
        }
    }
    for (int l = 0; l < 4; ++l) {
        if ((live & (1u << l)) == 0) continue;
        const int32_t x = q.x + (l & 1);
        const int32_t y = q.y + (l >> 1);
        Float4 c{Saturate(shaded[l].x), Saturate(shaded[l].y), Saturate(shaded[l].z), Saturate(shaded[l].w)};
        if (o.alphaTest && !Compare(o.alphaFunc, UnitToByte(c.w), o.alphaRef & 0xFF)) continue;
        if (depthMode != kDepthNone && depthWrite && pass.at[l] != nullptr) {
            if (depthMode == kDepthWord16) {
                const uint16_t v16 = static_cast<uint16_t>(pass.value[l]);
                std::memcpy(pass.at[l], &v16, 2);
            } else {
                uint32_t stored;
                std::memcpy(&stored, pass.at[l], 4);
                const uint32_t v32 = (stored & 0xFF000000u) | pass.value[l];
                std::memcpy(pass.at[l], &v32, 4);
            }
        }
        if (fogMode != kFogNone) {
            const float f = fogMode == kFogTableW   ? LinearFogFactor(q.w[l], o.fogStart, o.fogEnd)
                            : fogMode == kFogTableZ ? LinearFogFactor(q.z[l], o.fogStart, o.fogEnd)
                                                    : Saturate(q.fog[l]);
            const Float4 fogColour = ColourFromWord(o.fogColour);
            const float g = 1.0f - f;
            c = {f * c.x + g * fogColour.x, f * c.y + g * fogColour.y, f * c.z + g * fogColour.z, c.w};
        }
        uint8_t* pixel = d.colour.bgra + static_cast<size_t>(y) * static_cast<size_t>(d.colour.pitchBytes) +
                         static_cast<size_t>(x) * 4;
        Write<Blend>(d, c, pixel);
    }
}

template <int Depth, int DepthWrite, int Fog, int Blend>
void ShadeQuad(const DrawRecord& d, const QuadValues& q, const DepthPass& pass, PixelQuad& pq) {
    SampleStages(d, q, pass.live, pq);
    ShadeSampled<Depth, DepthWrite, Fog, Blend>(d, q, pass, pq);
}

// How many planes, in whole groups of four, hold every value Finish reads:
// 1/w, depth and colour, the coordinates up to the last stage sampled, and
// the vertex fog (the last plane) when the draw has it.
int ReadPlaneCount(const DrawRecord& d) {
    if (d.vertexFog) return kPlaneCount;
    const int stages = d.sampleMask == 0 ? 0 : 32 - std::countl_zero(d.sampleMask);
    return (6 + 4 * stages + 3) & ~3;
}

template <int Depth, int DepthWrite, int Fog, int Blend>
void TriangleSpan(const TrianglePrim& p, const DrawRecord& d, const Rect& tile) {
    const Rect r = Intersect(p.bounds, tile);
    if (Empty(r)) return;
    const int planes = ReadPlaneCount(d);
    // Edge i at pixel (x, y): ex * (y * 256 - y_i) - ey * (x * 256 - x_i), exact in
    // 64 bits; a step of one pixel adds ex * 256 (down) or subtracts ey * 256 (right).
    int64_t ex[3], ey[3], bias[3];
    for (int i = 0; i < 3; ++i) {
        ex[i] = static_cast<int64_t>(p.x[(i + 1) % 3]) - p.x[i];
        ey[i] = static_cast<int64_t>(p.y[(i + 1) % 3]) - p.y[i];
        bias[i] = p.topLeft[i] ? 0 : 1;  // inside: e > 0, or e == 0 on a top or left edge
    }
    const int32_t qx0 = r.left & ~1, qy0 = r.top & ~1;
    QuadValues q;
    PixelQuad pq;
    for (int32_t qy = qy0; qy < r.bottom; qy += 2) {
        int64_t rowEdge[3];
        for (int i = 0; i < 3; ++i) {
            rowEdge[i] = ex[i] * ((static_cast<int64_t>(qy) << kSubPixelBits) - p.y[i]) -
                         ey[i] * ((static_cast<int64_t>(qx0) << kSubPixelBits) - p.x[i]);
        }
        for (int32_t qx = qx0; qx < r.right; qx += 2) {
            q.mask = 0;
            for (int l = 0; l < 4; ++l) {
                const int32_t px = qx + (l & 1), py = qy + (l >> 1);
                if (px < r.left || px >= r.right || py < r.top || py >= r.bottom) continue;
                bool in = true;
                for (int i = 0; i < 3; ++i) {
                    const int64_t e = rowEdge[i] + ((l >> 1) ? ex[i] << kSubPixelBits : 0) -
                                      ((l & 1) ? ey[i] << kSubPixelBits : 0);
                    in = in && e >= bias[i];
                }
                if (in) q.mask |= 1u << l;
            }
            for (int i = 0; i < 3; ++i) rowEdge[i] -= ey[i] << (kSubPixelBits + 1);
            if (q.mask == 0) continue;
            float z[4];
            for (int l = 0; l < 4; ++l) {
                const float dx = static_cast<float>(qx + (l & 1)) - p.originX;
                const float dy = static_cast<float>(qy + (l >> 1)) - p.originY;
                z[l] = p.a0[1] + p.dx[1] * dx + p.dy[1] * dy;
            }
            const DepthPass pass = DepthPretest<Depth>(d, qx, qy, q.mask, z);
            if (pass.live == 0) continue;
            q.x = qx;
            q.y = qy;
            alignas(16) float v[4][kPlaneCount];
            for (int l = 0; l < 4; ++l) {
                const float dx = static_cast<float>(qx + (l & 1)) - p.originX;
                const float dy = static_cast<float>(qy + (l >> 1)) - p.originY;
                for (int k = 0; k < planes; ++k) v[l][k] = p.a0[k] + p.dx[k] * dx + p.dy[k] * dy;
            }
            // 1 / (1/w) for the four lanes at once.
            alignas(16) float w[4];
            simd::sse2::Store(simd::sse2::Splat4(1.0f) / simd::sse2::Set4(v[0][0], v[1][0], v[2][0], v[3][0]), w);
            for (int l = 0; l < 4; ++l) Finish(v[l], w[l], l, d, &q);
            ShadeQuad<Depth, DepthWrite, Fog, Blend>(d, q, pass, pq);
        }
    }
}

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

// The tables of triangle and rectangle spans, indexed as PixelKey's fields give.
constexpr size_t kSpanCount = 3 * 2 * 4 * 3;

template <size_t I, bool Rectangle>
constexpr TriangleSpanFn SpanAt() {
    constexpr int depth = static_cast<int>(I / 24), write = static_cast<int>(I / 12 % 2),
                  fog = static_cast<int>(I / 3 % 4), blend = static_cast<int>(I % 3);
    if constexpr (Rectangle) {
        return RectangleSpan<depth, write, fog, blend>;
    } else {
        return TriangleSpan<depth, write, fog, blend>;
    }
}

template <bool Rectangle, size_t... I>
constexpr std::array<TriangleSpanFn, sizeof...(I)> MakeSpans(std::index_sequence<I...>) {
    return {SpanAt<I, Rectangle>()...};
}

constexpr std::array<TriangleSpanFn, kSpanCount> kSpans =
    MakeSpans<false>(std::make_index_sequence<kSpanCount>());
constexpr std::array<TriangleSpanFn, kSpanCount> kRectangleSpans =
    MakeSpans<true>(std::make_index_sequence<kSpanCount>());

size_t SpanIndex(const PixelKey& key) {
    return ((static_cast<size_t>(key.depth) * 2 + key.depthWrite) * 4 + key.fog) * 3 + key.blend;
}

}  // namespace

PixelKey MakePixelKey(const DrawRecord& d) {
    PixelKey key{};
    key.depth = static_cast<uint8_t>(DepthModeOf(d));
    key.depthWrite = key.depth != kDepthNone && d.output.depthWrite ? 1 : 0;
    key.fog = static_cast<uint8_t>(FogModeOf(d));
    key.blend = static_cast<uint8_t>(BlendModeOf(d));
    return key;
}

TriangleSpanFn TriangleSpanFor(const PixelKey& key) { return kSpans[SpanIndex(key)]; }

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

void RasteriseTriangle(const TrianglePrim& p, const DrawRecord& d, const Rect& tile) {
    if (p.rectangle) {
        d.rectangleSpan(p, d, tile);
        return;
    }
    (d.triangleSpan != nullptr ? d.triangleSpan : TriangleSpan<kAny, kAny, kAny, kAny>)(p, d, tile);
}

bool TileDepthBounds::Same(const DepthTarget& depth) const {
    return depth.data == surface_.data && depth.format == surface_.format && depth.width == surface_.width &&
           depth.height == surface_.height && depth.pitchBytes == surface_.pitchBytes;
}

// The blocks prim's bounds touch within tile, as bits.
uint64_t TileDepthBounds::Blocks(const TrianglePrim& p, const Rect& tile) const {
    const Rect r = Intersect(p.bounds, tile);
    if (Empty(r)) return 0;
    const int32_t bx0 = (r.left - tile.left) / kBlock, bx1 = (r.right - 1 - tile.left) / kBlock;
    const int32_t by0 = (r.top - tile.top) / kBlock, by1 = (r.bottom - 1 - tile.top) / kBlock;
    const uint64_t row = ((uint64_t(2) << bx1) - 1) & ~((uint64_t(1) << bx0) - 1);
    uint64_t bits = 0;
    for (int32_t by = by0; by <= by1; ++by) bits |= row << (by * kBlocks);
    return bits;
}

void TileDepthBounds::Measure(int32_t block, int mode, const Rect& tile) {
    const DepthTarget& depth = surface_;
    const int32_t bx = block % kBlocks * (kBlock / kPart), by = block / kBlocks * (kBlock / kPart);
    for (int32_t py = by; py < by + kBlock / kPart; ++py) {
        for (int32_t px = bx; px < bx + kBlock / kPart; ++px) {
            const int32_t x0 = tile.left + px * kPart, y0 = tile.top + py * kPart;
            uint32_t high = 0;
            if (x0 + kPart > depth.width || y0 + kPart > depth.height) {
                high = UINT32_MAX;  // pixels off the surface pass untested
            } else {
                for (int32_t y = y0; y < y0 + kPart; ++y) {
                    const uint8_t* row = static_cast<const uint8_t*>(depth.data) +
                                         static_cast<size_t>(y) * static_cast<size_t>(depth.pitchBytes);
                    for (int32_t x = x0; x < x0 + kPart; ++x) {
                        uint32_t stored;
                        if (mode == kDepthWord16) {
                            uint16_t stored16;
                            std::memcpy(&stored16, row + static_cast<size_t>(x) * 2, 2);
                            stored = stored16;
                        } else {
                            std::memcpy(&stored, row + static_cast<size_t>(x) * 4, 4);
                            stored &= 0xFFFFFF;
                        }
                        high = stored > high ? stored : high;
                    }
                }
            }
            bound_[py * kParts + px] = high;
        }
    }
}

bool TileDepthBounds::Hidden(const TrianglePrim& p, const DrawRecord& d, const Rect& tile) {
    const int mode = DepthModeOf(d);
    const CompareFunc func = d.output.depthFunc;
    if (mode == kDepthNone || (func != CompareFunc::Less && func != CompareFunc::LessEqual)) return false;
    if (!Same(d.depth)) {
        surface_ = d.depth;
        stale_ = ~uint64_t(0);
    }
    const Rect r = Intersect(p.bounds, tile);
    if (Empty(r)) return false;
    const uint32_t value = QuantiseDepth(p.zMin, d.depth.format);
    const int32_t px0 = (r.left - tile.left) / kPart, px1 = (r.right - 1 - tile.left) / kPart;
    const int32_t py0 = (r.top - tile.top) / kPart, py1 = (r.bottom - 1 - tile.top) / kPart;
    for (int32_t py = py0; py <= py1; ++py) {
        for (int32_t px = px0; px <= px1; ++px) {
            const int32_t block = py / (kBlock / kPart) * kBlocks + px / (kBlock / kPart);
            if ((stale_ >> block) & 1) {
                Measure(block, mode, tile);
                stale_ &= ~(uint64_t(1) << block);
            }
            if (bound_[py * kParts + px] >= value) return false;
        }
    }
    return true;
}

void TileDepthBounds::Drawn(const TrianglePrim& p, const DrawRecord& d, const Rect& tile) {
    if (DepthModeOf(d) != kDepthNone && d.output.depthWrite) stale_ |= Blocks(p, tile);
}

// Lines: one pixel for each pixel centre crossed along the major axis, from the
// start point (included) to the end point (excluded); the minor coordinate
// rounds to nearest, halves towards larger coordinates.
void RasteriseLine(const LinePrim& p, const DrawRecord& d, const Rect& tile) {
    const Rect r = Intersect(p.bounds, tile);
    if (Empty(r)) return;
    const int64_t dx = static_cast<int64_t>(p.x[1]) - p.x[0];
    const int64_t dy = static_cast<int64_t>(p.y[1]) - p.y[0];
    if (dx == 0 && dy == 0) return;
    const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    const int64_t a0 = xMajor ? p.x[0] : p.y[0], a1 = xMajor ? p.x[1] : p.y[1];
    const int64_t m0 = xMajor ? p.y[0] : p.x[0], m1 = xMajor ? p.y[1] : p.x[1];
    constexpr int64_t kOne = 1 << kSubPixelBits;
    auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    int64_t first, last;  // pixel centres along the major axis, inclusive
    if (a1 > a0) {
        first = floorDiv(a0 + kOne - 1, kOne);
        last = floorDiv(a1 + kOne - 1, kOne) - 1;
    } else {
        first = floorDiv(a1, kOne) + 1;
        last = floorDiv(a0, kOne);
    }
    const int64_t lo = xMajor ? r.left : r.top, hi = (xMajor ? r.right : r.bottom) - 1;
    if (first < lo) first = lo;
    if (last > hi) last = hi;
    QuadValues q;
    PixelQuad pq;
    for (int64_t c = first; c <= last; ++c) {
        const double t = static_cast<double>(c * kOne - a0) / static_cast<double>(a1 - a0);
        const double m = static_cast<double>(m0) + static_cast<double>(m1 - m0) * t;
        const int64_t minor = static_cast<int64_t>(std::floor((m + kOne / 2) / kOne));
        const int64_t px = xMajor ? c : minor, py = xMajor ? minor : c;
        if (px < r.left || px >= r.right || py < r.top || py >= r.bottom) continue;
        const float tf = static_cast<float>(t);
        float v[kPlaneCount] = {};
        for (int k = 0; k < kValueCount; ++k) v[k] = p.values[0][k] + (p.values[1][k] - p.values[0][k]) * tf;
        // A lone pixel: all lanes alike, so textures see no footprint and magnify.
        q.x = static_cast<int32_t>(px);
        q.y = static_cast<int32_t>(py);
        q.mask = 1;
        for (int l = 0; l < 4; ++l) Finish(v, l, d, &q);
        const DepthPass pass = DepthPretest<kAny>(d, q.x, q.y, q.mask, q.z);
        if (pass.live != 0) ShadeQuad<kAny, kAny, kAny, kAny>(d, q, pass, pq);
    }
}

bool RunClear(const ClearRecord& c, const Rect& tile) {
    const Rect r = Intersect(c.rect, tile);
    if (Empty(r)) return false;
    if ((c.flags & kClearTarget) && c.colour.bgra) {
        const Rect t = Intersect(r, {0, 0, c.colour.width, c.colour.height});
        uint32_t word;
        std::memcpy(&word, c.bgra, 4);
        for (int32_t y = t.top; y < t.bottom; ++y) {
            uint8_t* row = c.colour.bgra + static_cast<size_t>(y) * static_cast<size_t>(c.colour.pitchBytes);
            for (int32_t x = t.left; x < t.right; ++x) std::memcpy(row + static_cast<size_t>(x) * 4, &word, 4);
        }
    }
    const uint32_t depthFlags = c.flags & (kClearDepth | kClearStencil);
    if (depthFlags == 0 || c.depth.data == nullptr) return false;
    const Rect d = Intersect(r, {0, 0, c.depth.width, c.depth.height});
    // 32-bit words keep the bits the clear does not name: the stencil byte, or the depth below it.
    const uint32_t keep = (c.flags & kClearDepth ? 0u : 0xFFFFFFu) | (c.flags & kClearStencil ? 0u : 0xFF000000u);
    const uint32_t value = ((c.flags & kClearDepth) ? c.depthValue : 0u) |
                           ((c.flags & kClearStencil) ? static_cast<uint32_t>(c.stencil) << 24 : 0u);
    for (int32_t y = d.top; y < d.bottom; ++y) {
        uint8_t* row = static_cast<uint8_t*>(c.depth.data) + static_cast<size_t>(y) * static_cast<size_t>(c.depth.pitchBytes);
        for (int32_t x = d.left; x < d.right; ++x) {
            if (c.depth.format == DepthFormat::D16) {
                if (c.flags & kClearDepth) {
                    const uint16_t v = static_cast<uint16_t>(c.depthValue);
                    std::memcpy(row + static_cast<size_t>(x) * 2, &v, 2);
                }
                continue;
            }
            uint8_t* at = row + static_cast<size_t>(x) * 4;
            uint32_t v;
            std::memcpy(&v, at, 4);
            v = (v & keep) | value;
            std::memcpy(at, &v, 4);
        }
    }
    return !Empty(d);
}

}  // namespace platform::pipeline
