/*
 * Turns transformed vertices into screen primitives and fills them one tile at a time. The set-up
 * functions clip in clip space, project to fixed-point positions with 8 fractional bits and append
 * primitives holding bounds and interpolation data; the rasterise functions later intersect those
 * bounds with a tile, find covered pixels and hand them to the depth pretest and the shading.
 * Attributes travel divided by w, so they are linear on screen and Finish gets w back for
 * triangles. TileDepthBounds keeps a cached farthest depth for parts of a tile, so each
 * depth-writing draw has to be reported through Drawn before the next Hidden query. RunClear fills
 * colour and depth directly.
 */
#include "platform/video/pipeline/Raster.h"

#include "platform/video/pipeline/FloatRules.h"
#include "platform/video/pipeline/RasterPixel.h"
#include "platform/video/simd/Lanes.h"

#include <array>
#include <bit>
#include <cmath>
#include <utility>
#include <cstring>

namespace platform::pipeline {

using namespace raster;

namespace {

// Clip space: 0 <= z <= w, and a guard band of kGuardBand times the viewport
// around it in x and y. Clipping runs in double and puts each new vertex exactly
// on its plane, so for any finite input every vertex that reaches the screen has
// |x|, |y| <= kGuardBand w (up to a rounding), and snapped positions stay within
// about 4.5 viewports of the origin: far inside 32 bits.
constexpr float kGuardBand = 8.0f;
// Four position values, four colour values, sixteen texture coordinate values and one fog value.
constexpr int kFlatCount = 25;
// Clipping a convex polygon adds at most one vertex per plane, so three corners and six planes
// give at most 9; the rest is headroom.
constexpr int kMaxClipVertices = 12;

// Position, colour, coordinates and fog in one row, as floats or (clipping) doubles.
template <class T>
struct FlatVertex {
    // Order: position 0-3, colour 4-7, coordinates from 8 in fours, fog at 24. ToScreen relies on
    // it when it moves entry i to values[i - 2].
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

// Signed measure of how far a vertex lies inside one plane: zero or more is inside, negative
// outside. With the band at 8, w = 1 and x = 9 give -1 for plane 2, so that vertex is outside on
// the right.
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

// Mixes the whole row, attributes included. This is valid because it runs before the division by
// w, while every value is still linear along the edge.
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
    // The distances have opposite signs, so the divisor cannot be zero. For da = 3 and db = -1, t
    // is 0.75: three quarters of the way from a to b.
    ClipVertex r = Lerp(a, b, da / (da - db));
    double& x = r.f[0];
    double& y = r.f[1];
    double& z = r.f[2];
    // w is taken after the interpolation, because the bounds of the new vertex depend on its own w
    // and not on that of either end.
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
        // A polygon with nothing outside this plane is left untouched, so its vertices keep their
        // exact values and are not copied through scratch.
        bool anyOut = false;
        for (int i = 0; i < count; ++i) anyOut = anyOut || PlaneDistance(poly[i], plane) < 0.0;
        if (!anyOut) continue;
        int n = 0;
        for (int i = 0; i < count; ++i) {
            const ClipVertex& a = poly[i];
            const ClipVertex& b = poly[(i + 1) % count];
            // A vertex exactly on the plane counts as inside. If its neighbour is outside, Cross
            // yields the same point again; the duplicate only makes a zero-area triangle, which
            // EmitTriangle drops.
            const bool aIn = PlaneDistance(a, plane) >= 0.0;
            if (aIn) scratch[n++] = a;
            if (aIn != (PlaneDistance(b, plane) >= 0.0)) scratch[n++] = Cross(a, b, plane);
        }
        count = n;
        for (int i = 0; i < count; ++i) poly[i] = scratch[i];
    }
    return count;
}

// Rounds a pixel coordinate to the nearest 1/256, halves upwards: 10.5 becomes 2688. Floor after
// adding 0.5 keeps the rounding direction the same for negative coordinates, where a plain cast
// would turn towards zero.
int32_t Snap(float v) {
    return ToInt32(std::floor(static_cast<double>(v) * (1 << kSubPixelBits) + 0.5));
}

// Divisions run in T and round to float: for float inputs, a double quotient
// rounded to float is the float quotient, so both forms give the same bits.
template <class T>
bool ToScreen(const FlatVertex<T>& c, const Viewport& vp, ScreenVertex* out) {
    const T w = c.f[3];
    // Written as a negated comparison so that a NaN w is refused together with zero and negative
    // ones.
    if (!(w > T(0))) return false;
    const float invW = static_cast<float>(T(1) / w);
    // Maps -1..1 to the viewport's width: x / w = 0.5 in a 640 wide viewport at 0 gives 1.5 * 320
    // = 480. The y line subtracts instead, since clip space y points up and target rows count
    // down.
    const float sx = (static_cast<float>(c.f[0] / w) + 1.0f) * (static_cast<float>(vp.width) * 0.5f) +
                     static_cast<float>(vp.x);
    const float sy = (1.0f - static_cast<float>(c.f[1] / w)) * (static_cast<float>(vp.height) * 0.5f) +
                     static_cast<float>(vp.y);
    const float sz = vp.minZ + static_cast<float>(c.f[2] / w) * (vp.maxZ - vp.minZ);
    // Tested before snapping, so that no infinite or NaN coordinate is converted to an integer.
    if (!IsFinite(sx) || !IsFinite(sy) || !IsFinite(sz) || !IsFinite(invW)) return false;
    out->x = Snap(sx);
    out->y = Snap(sy);
    out->values[0] = invW;
    out->values[1] = sz;
    // Colour lands at 2-5, coordinates from 6 and fog at 22, each multiplied by 1/w.
    // EmitTriangle's plane ranges and ReadPlaneCount use these same positions and must change with
    // them.
    for (int i = 4; i < kFlatCount; ++i) out->values[i - 2] = static_cast<float>(c.f[i]) * invW;
    return true;
}

// Checks the position only; colours, coordinates and fog may still be infinite or NaN and pass
// through set-up unchecked.
bool FinitePosition(const VertexOut& v) {
    return IsFinite(v.position.x) && IsFinite(v.position.y) && IsFinite(v.position.z) && IsFinite(v.position.w);
}

// Vertices by reference: a screen vertex is a hundred bytes, and most triangles
// are small enough that copying them would cost more than setting them up.
void EmitTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, CullMode cull,
                  const Rect& clip, uint32_t draw, uint32_t groups, std::vector<TrianglePrim>* out) {
    // Differences in 64 bits: exact for any two 32-bit positions.
    auto diff = [](int32_t to, int32_t from) { return static_cast<int64_t>(to) - static_cast<int64_t>(from); };
    // Twice the signed area in 1/256 pixel units. The sign gives the winding, and zero covers
    // collinear and repeated vertices, which would also make the plane divisor zero further down.
    const int64_t area = diff(b.x, a.x) * diff(c.y, a.y) - diff(b.y, a.y) * diff(c.x, a.x);
    if (area == 0) return;
    // y points down: a positive area is clockwise as seen on the target.
    if ((cull == CullMode::Cw && area > 0) || (cull == CullMode::Ccw && area < 0)) return;
    const ScreenVertex& v0 = a;
    // Swapping two corners of an anticlockwise triangle makes the area positive, so one inside
    // test (edge value positive) serves both windings. Culling has to come first, as the swap
    // hides the original winding.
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
    // Pixel centres lie on whole coordinates. Left and top round up and right and bottom are
    // exclusive: minX = 257 starts at pixel 2, minX = 256 at pixel 1, and maxX = 512 ends at 3, so
    // pixel 2 is still included.
    const Rect box{(minX + 255) >> kSubPixelBits, (minY + 255) >> kSubPixelBits, (maxX >> kSubPixelBits) + 1,
                   (maxY >> kSubPixelBits) + 1};
    const Rect bounds = Intersect(box, clip);
    if (Empty(bounds)) return;
    // Appended only after every rejection, so the list never receives a triangle that covers no
    // pixel of its bounds rectangle by being empty. The reference stays valid because nothing else
    // is appended while it is filled.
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
        // With clockwise order and y down, a left edge runs upwards and a top edge runs to the
        // right. A neighbour walks a shared edge in the opposite direction, so a pixel centre
        // exactly on it belongs to just one of the two triangles.
        p.topLeft[i] = dy < 0 || (dy == 0 && dx > 0);
    }

    const double scale = 1.0 / (1 << kSubPixelBits);
    // The planes are anchored at corner 0 instead of the target's origin, which keeps the offsets
    // multiplied by the gradients small and limits float rounding.
    const double x0 = p.x[0] * scale, y0 = p.y[0] * scale;
    const double x1 = p.x[1] * scale - x0, y1 = p.y[1] * scale - y0;
    const double x2 = p.x[2] * scale - x0, y2 = p.y[2] * scale - y0;
    const double det = x1 * y2 - x2 * y1;
    p.originX = static_cast<float>(x0);
    p.originY = static_cast<float>(y0);
    // Solves for the gradient that gives the differences d1 and d2 at the other two corners. With
    // corners at (4, 0) and (0, 4) from the first, d1 = 2 and d2 = 0, det is 16, dx is 8 / 16 =
    // 0.5 and dy is 0.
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
    // Planes of groups the draw does not ask for still need defined values, because TriangleSpan
    // evaluates planes in runs of four and may reach them.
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
    // Bounds the size of the terms summed for depth anywhere in the bounds; the margin is 1/65536
    // of it plus a small constant. A huge or NaN size fails the comparison and gives minus
    // infinity, which quantises to 0, so Hidden can never reject that triangle.
    const float size = std::fabs(p.a0[1]) + std::fabs(p.dx[1]) * reach(bounds.left, bounds.right, p.originX) +
                       std::fabs(p.dy[1]) * reach(bounds.top, bounds.bottom, p.originY);
    p.zMin = size < 1e30f ? zLow - size * (1.0f / 65536.0f) - 1e-6f : -INFINITY;
}

}  // namespace

// Returns false only for a non-finite position. True means the input was handled, even if
// clipping, culling or the bounds left nothing to append.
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
    // The clipped polygon is convex, so a fan around vertex 0 covers it: five vertices give the
    // triangles 0-1-2, 0-2-3 and 0-3-4, each with the winding of the input.
    for (int i = 1; i + 1 < count; ++i) {
        EmitTriangle(screen[0], screen[i], screen[i + 1], cull, clip, draw, groups, out);
    }
    return true;
}

namespace {

// Unknown: not prepared yet. Inside: within all planes with a valid screen form. NoScreen: within
// all planes but refused by ToScreen, as when x, y, z and w are all 0. Other: non-finite or
// outside some plane, so the full path must decide.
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

// Needed before a different vertex array or viewport is used, since the cached results depend on
// both. Old screen entries are left in place; they are read only after the state says they have
// been rewritten. The count must be above every index used later.
void VertexSetupCache::Reset(size_t vertexCount) {
    state.assign(vertexCount, kVertexUnknown);
    if (screen.size() < vertexCount) screen.resize(vertexCount);
}

// Gives the result of SetupTriangle while preparing a shared vertex once. Triangles with all
// corners inside go straight to EmitTriangle; a single corner marked Other sends the original
// vertices through clipping.
bool SetupTriangleCached(const VertexOut* vertices, const uint32_t index[3], VertexSetupCache* cache, CullMode cull,
                         const Viewport& vp, const Rect& clip, uint32_t draw, std::vector<TrianglePrim>* out,
                         uint32_t groups) {
    bool inside = true, screenFailed = false;
    for (int i = 0; i < 3; ++i) {
        // A reference, so the prepared state is stored for later triangles and for a repeated
        // index within this one.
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
    // Also reached when a corner has no screen form: the triangle is dropped but counts as
    // handled, just as in SetupTriangle.
    return true;
}

// Clips the segment against each plane in turn, keeping its direction, because RasteriseLine
// includes the start and excludes the end. False again means only a non-finite position.
bool SetupLine(const VertexOut& a, const VertexOut& b, const Viewport& vp, const Rect& clip, uint32_t draw,
               std::vector<LinePrim>* out) {
    if (!FinitePosition(a) || !FinitePosition(b)) return false;
    ClipVertex c0, c1;
    ToFlat(a, &c0);
    ToFlat(b, &c1);
    for (int plane = 0; plane < 6; ++plane) {
        const bool in0 = PlaneDistance(c0, plane) >= 0.0, in1 = PlaneDistance(c1, plane) >= 0.0;
        if (!in0 && !in1) return true;
        // At most one end is outside here, so at most one of these two replacements runs, and the
        // other end still lies on the inner side as Cross requires.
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
    // One pixel wider on each side than the end points, since the minor coordinate rounds to
    // nearest: an end at 2.5 is drawn at pixel 3, beyond its floor of 2.
    const Rect box{(minX >> kSubPixelBits) - 1, (minY >> kSubPixelBits) - 1, (maxX >> kSubPixelBits) + 2,
                   (maxY >> kSubPixelBits) + 2};
    p.bounds = Intersect(box, clip);
    if (!Empty(p.bounds)) out->push_back(p);
    return true;
}

// Clamps to 0..1 and rounds to the nearest step; NaN fails the first comparison and becomes 0. In
// 16 bits 0.5 gives 32767.5 + 0.5 = 32768. Double arithmetic is needed because a 24-bit value plus
// a half does not fit a float. The result never falls as z grows, which Hidden relies on.
uint32_t QuantiseDepth(float z, DepthFormat format) {
    const double zc = z > 0.0f ? (z < 1.0f ? z : 1.0f) : 0.0;
    const double top = format == DepthFormat::D24 ? 16777215.0 : 65535.0;
    return static_cast<uint32_t>(zc * top + 0.5);
}

namespace {

// How many planes, in whole groups of four, hold every value Finish reads:
// 1/w, depth and colour, the coordinates up to the last stage sampled, and
// the vertex fog (the last plane) when the draw has it.
int ReadPlaneCount(const DrawRecord& d) {
    if (d.vertexFog) return kPlaneCount;
    // Counts up to the highest sampled stage, gaps included: mask 5 (stages 0 and 2) gives 3
    // stages, 18 values, rounded up to 20. With no stage sampled the result is 8.
    const int stages = d.sampleMask == 0 ? 0 : 32 - std::countl_zero(d.sampleMask);
    return (6 + 4 * stages + 3) & ~3;
}

// Walks the overlap of bounds and tile in 2x2 quads: coverage first, then depth, and the remaining
// planes only for quads that still have a live pixel. The template arguments fix the modes at
// compile time; kAny serves as the general form.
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
    // Quads start on even coordinates whatever the bounds, so a left edge of 5 starts at 4. The
    // lanes this adds outside the rectangle are masked out below.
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
                    // Lane 1 and 3 are one pixel right, lanes 2 and 3 one pixel down; the edge
                    // value moves by the matching whole-pixel step, with no rounding.
                    const int64_t e = rowEdge[i] + ((l >> 1) ? ex[i] << kSubPixelBits : 0) -
                                      ((l & 1) ? ey[i] << kSubPixelBits : 0);
                    in = in && e >= bias[i];
                }
                if (in) q.mask |= 1u << l;
            }
            // Moves two pixels right. It has to stand before the early continues, or a skipped
            // quad would leave the edge values behind for the rest of the row.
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
            // All four lanes are evaluated, covered or not, because the differences between lanes
            // give textures their footprint.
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

// The table of triangle spans, indexed as SpanIndex gives.
struct TriangleSpans {
    template <int Depth, int DepthWrite, int Fog, int Blend>
    static constexpr TriangleSpanFn At() {
        return TriangleSpan<Depth, DepthWrite, Fog, Blend>;
    }
};

// Built at compile time with one function per mode combination, so choosing a span at run time is
// a single lookup.
constexpr std::array<TriangleSpanFn, kSpanCount> kSpans = MakeSpanTable<TriangleSpans>();

}  // namespace

PixelKey MakePixelKey(const DrawRecord& d) {
    PixelKey key{};
    key.depth = static_cast<uint8_t>(DepthModeOf(d));
    // Stays 0 when there is no depth mode, so draws that differ only in an ineffective depth write
    // share one key.
    key.depthWrite = key.depth != kDepthNone && d.output.depthWrite ? 1 : 0;
    key.fog = static_cast<uint8_t>(FogModeOf(d));
    key.blend = static_cast<uint8_t>(BlendModeOf(d));
    return key;
}

TriangleSpanFn TriangleSpanFor(const PixelKey& key) { return kSpans[SpanIndex(key)]; }

// Rectangles need rectangleSpan to be set on the draw; triangles fall back to the general span
// when none was chosen.
void RasteriseTriangle(const TrianglePrim& p, const DrawRecord& d, const Rect& tile) {
    if (p.rectangle) {
        d.rectangleSpan(p, d, tile);
        return;
    }
    (d.triangleSpan != nullptr ? d.triangleSpan : TriangleSpan<kAny, kAny, kAny, kAny>)(p, d, tile);
}

// Compares the description of the surface, not its contents; changes to the contents by draws are
// tracked through Drawn.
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
    // Sets bits bx0 to bx1 of one row: for 2 and 4, 31 with the low two bits cleared is 28. The
    // loop then repeats that row at each block row touched.
    const uint64_t row = ((uint64_t(2) << bx1) - 1) & ~((uint64_t(1) << bx0) - 1);
    uint64_t bits = 0;
    for (int32_t by = by0; by <= by1; ++by) bits |= row << (by * kBlocks);
    return bits;
}

// Recomputes the farthest stored depth of each part in one block by reading every pixel, which is
// why it runs only for stale blocks that a query touches.
void TileDepthBounds::Measure(int32_t block, int mode, const Rect& tile) {
    const DepthTarget& depth = surface_;
    const int32_t bx = block % kBlocks * (kBlock / kPart), by = block / kBlocks * (kBlock / kPart);
    for (int32_t py = by; py < by + kBlock / kPart; ++py) {
        for (int32_t px = bx; px < bx + kBlock / kPart; ++px) {
            const int32_t x0 = tile.left + px * kPart, y0 = tile.top + py * kPart;
            uint32_t high = 0;
            if (x0 + kPart > depth.width || y0 + kPart > depth.height) {
                // The maximum is never below a quantised depth, so a part that reaches past the
                // surface can never hide anything.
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
                            // Drops the stencil byte so that only the 24 depth bits are compared.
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

// True only if every touched part has a farthest depth below the triangle's nearest one, so that
// each pixel fails Less or LessEqual. Other functions could let a farther pixel pass and always
// give false. Bounds are relative to the tile and only a change of surface is noticed, so calls
// sharing them must pass the same tile.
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
            // Equality counts as visible, since LessEqual would pass: with a bound of 1000, a
            // value of 1000 is drawn and 1001 is hidden.
            if (bound_[py * kParts + px] >= value) return false;
        }
    }
    return true;
}

void TileDepthBounds::Drawn(const TrianglePrim& p, const DrawRecord& d, const Rect& tile) {
    // A draw with a function such as Always can move stored depth farther away, which would leave
    // the old bound too low and hide visible triangles. Marking the blocks stale makes the next
    // query measure them again.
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
    // Steps along the longer axis so that no gap appears; equal lengths go to x. The major
    // difference is therefore never zero, which the division for t needs.
    const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    const int64_t a0 = xMajor ? p.x[0] : p.y[0], a1 = xMajor ? p.x[1] : p.y[1];
    const int64_t m0 = xMajor ? p.y[0] : p.x[0], m1 = xMajor ? p.y[1] : p.x[1];
    constexpr int64_t kOne = 1 << kSubPixelBits;
    // Integer division truncates towards zero, so negatives need their own form: -1 over 256 has
    // to give -1, not 0.
    auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    int64_t first, last;  // pixel centres along the major axis, inclusive
    // From 1.0 to 4.0 this gives pixels 1 to 3; in reverse, from 4.0 to 1.0, it gives 2 to 4.
    // Either way the start is in and the end is out, so joined segments do not draw their common
    // pixel twice.
    if (a1 > a0) {
        first = floorDiv(a0 + kOne - 1, kOne);
        last = floorDiv(a1 + kOne - 1, kOne) - 1;
    } else {
        first = floorDiv(a1, kOne) + 1;
        last = floorDiv(a0, kOne);
    }
    const int64_t lo = xMajor ? r.left : r.top, hi = (xMajor ? r.right : r.bottom) - 1;
    // Clamping only limits the loop. t is still measured from the line's own start, so each tile
    // computes the same values for a given pixel.
    if (first < lo) first = lo;
    if (last > hi) last = hi;
    QuadValues q;
    PixelQuad pq;
    for (int64_t c = first; c <= last; ++c) {
        const double t = static_cast<double>(c * kOne - a0) / static_cast<double>(a1 - a0);
        const double m = static_cast<double>(m0) + static_cast<double>(m1 - m0) * t;
        // Adding half a pixel before the floor rounds to nearest: a minor position of 640 (2.5)
        // gives 3, and 639 gives 2.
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

// Clears colour, depth and stencil within the tile as the flags ask. The result concerns depth and
// stencil only: a colour-only clear returns false.
bool RunClear(const ClearRecord& c, const Rect& tile) {
    const Rect r = Intersect(c.rect, tile);
    if (Empty(r)) return false;
    if ((c.flags & kClearTarget) && c.colour.bgra) {
        const Rect t = Intersect(r, {0, 0, c.colour.width, c.colour.height});
        uint32_t word;
        // Copied as raw bytes, so the stored order stays B, G, R, A whatever the byte order of the
        // machine.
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
    // For a depth-only clear keep is 0xFF000000, so a word 0x12FFFFFF cleared to depth 0 becomes
    // 0x12000000. The depth value must fit in 24 bits, or it would run into the stencil byte.
    const uint32_t value = ((c.flags & kClearDepth) ? c.depthValue : 0u) |
                           ((c.flags & kClearStencil) ? static_cast<uint32_t>(c.stencil) << 24 : 0u);
    const bool d16 = c.depth.format == DepthFormat::D16;
    // 16-bit depth holds no stencil, so a stencil-only clear has nothing to write here.
    if (d16 && (c.flags & kClearDepth) == 0) return !Empty(d);
    const uint16_t value16 = static_cast<uint16_t>(c.depthValue);
    for (int32_t y = d.top; y < d.bottom; ++y) {
        uint8_t* row = static_cast<uint8_t*>(c.depth.data) + static_cast<size_t>(y) * static_cast<size_t>(c.depth.pitchBytes);
        if (d16) {
            for (int32_t x = d.left; x < d.right; ++x) std::memcpy(row + static_cast<size_t>(x) * 2, &value16, 2);
        } else if (keep == 0) {
            // Depth and stencil both cleared: nothing of the old word is read.
            for (int32_t x = d.left; x < d.right; ++x) std::memcpy(row + static_cast<size_t>(x) * 4, &value, 4);
        } else {
            for (int32_t x = d.left; x < d.right; ++x) {
                uint8_t* at = row + static_cast<size_t>(x) * 4;
                uint32_t v;
                std::memcpy(&v, at, 4);
                v = (v & keep) | value;
                std::memcpy(at, &v, 4);
            }
        }
    }
    return !Empty(d);
}

}  // namespace platform::pipeline
