/*
 * Gives the pipeline tests plain memory to draw into and short ways to fill in a draw. A test
 * makes a Surface, takes a DrawCall from BaseDraw, adds vertices with At or AddRect, perhaps a
 * Texture through TextureStage0, and hands the draw to Run; then it reads the surface's pixels.
 * Targets and texture views are bare pointers into the Surface and Texture, so both must outlive
 * the draw and keep their buffers until it has finished.
 */
#pragma once
// Small targets, textures and draws for the pipeline tests. Vertices are given
// in pixels and turned into clip space for a full-target viewport, so the
// rasterised positions are exactly the ones written.
#include "platform/video/pipeline/Pipeline.h"

#include <cstdint>
#include <vector>

namespace fixture {

using namespace platform::pipeline;

struct Surface {
    int32_t width, height;
    // Four bytes a pixel in the order blue, green, red, alpha, with no padding between rows.
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> depth;
    // Both depth buffers exist from the start, filled with their largest values, 0xFFFFFF and
    // 0xFFFF. This field picks the one Depth() hands out, so set it before that call.
    DepthFormat depthFormat = DepthFormat::D24;
    std::vector<uint16_t> depth16;

    Surface(int32_t w, int32_t h, uint32_t argb = 0xFF000000)
        : width(w), height(h), bytes(static_cast<size_t>(w * h) * 4), depth(static_cast<size_t>(w * h), 0xFFFFFF),
          depth16(static_cast<size_t>(w * h), 0xFFFF) {
        Fill(argb);
    }
    // Changes the colour alone; the depth buffers keep what they hold.
    void Fill(uint32_t argb) {
        for (size_t i = 0; i < bytes.size(); i += 4) {
            bytes[i] = static_cast<uint8_t>(argb);
            bytes[i + 1] = static_cast<uint8_t>(argb >> 8);
            bytes[i + 2] = static_cast<uint8_t>(argb >> 16);
            bytes[i + 3] = static_cast<uint8_t>(argb >> 24);
        }
    }
    ColourTarget Colour() { return {bytes.data(), width, height, width * 4}; }
    DepthTarget Depth() {
        if (depthFormat == DepthFormat::D16) return {depth16.data(), DepthFormat::D16, width, height, width * 2};
        return {depth.data(), DepthFormat::D24, width, height, width * 4};
    }
    // Puts the bytes back together as 0xAARRGGBB, the form Fill takes. There is no range check, so
    // x and y must lie inside the target.
    uint32_t Pixel(int32_t x, int32_t y) const {
        const uint8_t* p = &bytes[static_cast<size_t>((y * width + x) * 4)];
        return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[1]) << 8 | p[0];
    }
    uint8_t Red(int32_t x, int32_t y) const { return bytes[static_cast<size_t>((y * width + x) * 4 + 2)]; }
    // One character per pixel: '.' where red is 0, else the red value as a digit (capped at 9).
    std::vector<std::string> RedMap() const {
        std::vector<std::string> rows;
        for (int32_t y = 0; y < height; ++y) {
            std::string row;
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t r = Red(x, y);
                // With a red of 1 and additive blending the digit counts the draws on a pixel: two
                // give '2', twelve show as '9'.
                row += r == 0 ? '.' : static_cast<char>('0' + (r > 9 ? 9 : r));
            }
            rows.push_back(row);
        }
        return rows;
    }
};

inline Float4 Word(uint32_t argb) { return ColourFromWord(argb); }

// A vertex at pixel (x, y) with depth z on a target of the given size.
inline VertexInput At(const Surface& s, float x, float y, float z = 0.5f, uint32_t argb = 0xFFFFFFFF,
                      float u = 0.0f, float v = 0.0f) {
    VertexInput in;
    // Undoes the viewport: on a target 48 wide and high, (12, 12) becomes 12 / 24 - 1 = -0.5 and 1
    // - 12 / 24 = 0.5. Clip y points up while pixel rows go down, hence the swapped signs. With w
    // = 1 the perspective divide changes nothing.
    in.slot[kInputPosition] = {x / (static_cast<float>(s.width) * 0.5f) - 1.0f,
                               1.0f - y / (static_cast<float>(s.height) * 0.5f), z, 1.0f};
    in.slot[kInputColour] = Word(argb);
    in.slot[kInputTexCoord0] = {u, v, 0, 1};
    return in;
}

// Lighting off, no culling, no depth test, the diffuse colour straight out.
inline DrawCall BaseDraw(Surface& s, PrimitiveType type = PrimitiveType::TriangleList) {
    DrawCall d;
    d.type = type;
    d.presentMask = InputBit(kInputPosition) | InputBit(kInputColour) | InputBit(kInputTexCoord0);
    d.ffp.lighting = false;
    d.cullMode = CullMode::None;
    d.viewport = {0, 0, s.width, s.height, 0.0f, 1.0f};
    d.colour = s.Colour();
    d.output.depthTest = false;
    // SelectArg1 with Diffuse passes on the vertex colour and alpha. TextureStage0 works by
    // swapping these first arguments for the texture.
    d.stages[0] = {static_cast<uint32_t>(TextureOp::SelectArg1), static_cast<uint32_t>(TextureArg::Diffuse), 1,
                   static_cast<uint32_t>(TextureOp::SelectArg1), static_cast<uint32_t>(TextureArg::Diffuse), 1};
    return d;
}

// The result is source plus destination, so overlapping draws add up.
inline void Additive(DrawCall& d) {
    d.output.blend = true;
    d.output.srcBlend = BlendFactor::One;
    d.output.destBlend = BlendFactor::One;
}

// An axis-aligned rectangle as two triangles of a list.
inline void AddRect(DrawCall& d, const Surface& s, float x0, float y0, float x1, float y1, float z, uint32_t argb,
                    float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
    const VertexInput a = At(s, x0, y0, z, argb, u0, v0), b = At(s, x1, y0, z, argb, u1, v0);
    const VertexInput c = At(s, x0, y1, z, argb, u0, v1), e = At(s, x1, y1, z, argb, u1, v1);
    // Writes six vertices without indices, so the draw must be a triangle list. The count is added
    // to, so several rectangles can share one draw.
    for (const VertexInput& v : {a, b, c, b, e, c}) d.vertices.push_back(v);
    d.primitiveCount += 2;
}

// A texture whose levels are each one flat colour (or a given level-0 image).
struct Texture {
    std::vector<std::vector<uint8_t>> levels;
    std::vector<int32_t> sizes;
    // Size is that of level 0 and is halved for each further colour: 8 with four colours gives 8,
    // 4, 2, 1. It stops at 1, so extra colours make more 1x1 levels.
    Texture(int32_t size, const std::vector<uint32_t>& levelColours) {
        for (uint32_t argb : levelColours) {
            std::vector<uint8_t> l(static_cast<size_t>(size * size) * 4);
            for (size_t i = 0; i < l.size(); i += 4) {
                l[i] = static_cast<uint8_t>(argb);
                l[i + 1] = static_cast<uint8_t>(argb >> 8);
                l[i + 2] = static_cast<uint8_t>(argb >> 16);
                l[i + 3] = static_cast<uint8_t>(argb >> 24);
            }
            levels.push_back(l);
            sizes.push_back(size);
            size = size > 1 ? size / 2 : 1;
        }
    }
    // Changes level 0 alone; the smaller levels keep their flat colours. At least one level must
    // exist, and x and y must be below its size.
    void Set(int32_t x, int32_t y, uint32_t argb) {
        uint8_t* p = &levels[0][static_cast<size_t>((y * sizes[0] + x) * 4)];
        p[0] = static_cast<uint8_t>(argb);
        p[1] = static_cast<uint8_t>(argb >> 8);
        p[2] = static_cast<uint8_t>(argb >> 16);
        p[3] = static_cast<uint8_t>(argb >> 24);
    }
    TextureView View() const {
        TextureView v;
        v.levelCount = static_cast<int32_t>(levels.size());
        for (size_t i = 0; i < levels.size(); ++i) {
            v.levels[i] = {levels[i].data(), sizes[i], sizes[i], sizes[i] * 4};
        }
        return v;
    }
};

// Relies on the SelectArg1 stage from BaseDraw: with the texture as first argument, the texel
// replaces the vertex colour and alpha.
inline void TextureStage0(DrawCall& d, const Texture& t, TextureFilter filter = TextureFilter::Point) {
    d.textures[0] = t.View();
    d.samplers[0].minFilter = d.samplers[0].magFilter = filter;
    d.stages[0].colourArg1 = static_cast<uint32_t>(TextureArg::Texture);
    d.stages[0].alphaArg1 = static_cast<uint32_t>(TextureArg::Texture);
}

inline bool Run(DrawCall& d, int workers = 1) {
    Pipeline p(workers);
    p.SetLogSink([](const std::string&) {});
    const bool ok = p.Draw(d);
    // Waits for the drawing to end, so the caller can read the surface as soon as Run returns. It
    // is called after a refused draw too; the result is Draw's own answer.
    p.Finish();
    return ok;
}

}  // namespace fixture
