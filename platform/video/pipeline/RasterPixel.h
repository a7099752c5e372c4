#pragma once
// The rasteriser's per-pixel stage, shared by its spans (Raster.cpp, RectangleSpan.cpp):
// a quad's interpolated values, the depth test before shading, shading and the
// per-pixel operations, and the table of a span template's instances by PixelKey.
// Internal to the pipeline.
#include "platform/video/pipeline/FloatRules.h"
#include "platform/video/pipeline/Raster.h"
#include "platform/video/simd/Lanes.h"

#include <array>
#include <cstring>
#include <utility>

namespace platform::pipeline::raster {

inline Rect Intersect(const Rect& a, const Rect& b) {
    Rect r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
           a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
    return r;
}

inline bool Empty(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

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
inline void Finish(const float v[kPlaneCount], float w, int lane, const DrawRecord& d, QuadValues* q) {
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

inline void Finish(const float v[kPlaneCount], int lane, const DrawRecord& d, QuadValues* q) {
    Finish(v, 1.0f / v[0], lane, d, q);
}

inline bool DepthAddress(const DepthTarget& d, int32_t x, int32_t y, uint8_t** out) {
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

inline int DepthModeOf(const DrawRecord& d) {
    if (!d.output.depthTest || d.depth.data == nullptr) return kDepthNone;
    return d.depth.format == DepthFormat::D16 ? kDepthWord16 : kDepthWord32;
}

inline int FogModeOf(const DrawRecord& d) {
    const OutputState& o = d.output;
    if (!o.fog) return kFogNone;
    if (o.fogTableMode == FogMode::Linear) return o.fogUsesW ? kFogTableW : kFogTableZ;
    // Fog on with neither table nor vertex fog: f = 1 leaves every colour as it is.
    return d.vertexFog ? kFogVertex : kFogNone;
}

inline int BlendModeOf(const DrawRecord& d) {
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
inline void SampleStages(const DrawRecord& d, const QuadValues& q, uint32_t live, PixelQuad& pq) {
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

// Span tables, indexed as PixelKey's fields give.
constexpr size_t kSpanCount = 3 * 2 * 4 * 3;

inline size_t SpanIndex(const PixelKey& key) {
    return ((static_cast<size_t>(key.depth) * 2 + key.depthWrite) * 4 + key.fog) * 3 + key.blend;
}

// Spans::At<depth, depth write, fog, blend>() for every key, in SpanIndex order.
template <class Spans, size_t... I>
constexpr std::array<TriangleSpanFn, sizeof...(I)> MakeSpanTable(std::index_sequence<I...>) {
    return {Spans::template At<static_cast<int>(I / 24), static_cast<int>(I / 12 % 2), static_cast<int>(I / 3 % 4),
                               static_cast<int>(I % 3)>()...};
}

template <class Spans>
constexpr std::array<TriangleSpanFn, kSpanCount> MakeSpanTable() {
    return MakeSpanTable<Spans>(std::make_index_sequence<kSpanCount>());
}

}  // namespace platform::pipeline::raster
