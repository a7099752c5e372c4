// Work the software device queues: clears, copies and draws. A draw reads every
// state it needs into a snapshot for the pipeline, which keeps what the snapshot
// names alive until the draw completes.
#include "platform/video/SoftwareDevice.h"
#include "platform/video/SoftwareDevice_Local.h"
#include "platform/video/Yuv.h"
#include "platform/video/pipeline/Pipeline.h"
#include "platform/video/pipeline/VertexFetch.h"
#include <bit>
#include <cstring>

namespace platform {

namespace {

namespace pl = platform::pipeline;

// Right and bottom are exclusive, so 0, 0, 640, 480 just fits a 640 by 480 surface. An empty or
// reversed rectangle fails, which also keeps the widths and heights derived from it above zero.
// The 64-bit comparison avoids mixing signed edges with unsigned sizes.
bool InsideSurface(const VideoRect& r, uint32_t width, uint32_t height) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && int64_t(r.right) <= int64_t(width) &&
           int64_t(r.bottom) <= int64_t(height);
}

// ToMatrix copies raw bytes between the two matrix types, so a change of size in either must stop
// the build.
static_assert(sizeof(pl::Float4) == 4 * sizeof(float) && sizeof(pl::Matrix4) == sizeof(VideoMatrix));

// A reference that queued work holds until it completes.
std::shared_ptr<const void> HoldFor(VideoResource* resource) {
    resource->AddRef();
    // The deleter gives the reference back when the last copy of the pointer goes, on whichever
    // thread drops it. Copies share that one reference, so a single HoldFor can serve several
    // queued pieces of work.
    return std::shared_ptr<const void>(resource, [](VideoResource* held) { held->Release(); });
}

pl::Matrix4 ToMatrix(const VideoMatrix& m) {
    pl::Matrix4 out;
    std::memcpy(out.m, m.m, sizeof out.m);
    return out;
}

pl::Float4 ToFloat4(const VideoColor& c) { return {c.r, c.g, c.b, c.a}; }

// Words 0 to 2 map directly to the enumerators of the same number. Anything larger, such as 7,
// falls back to the material colour instead of becoming an enumerator that does not exist.
pl::MaterialSource ToSource(uint32_t word) {
    return word <= 2 ? pl::MaterialSource(word) : pl::MaterialSource::Material;
}

// Lists use separate vertices for each primitive, while strips and fans share them: 4 triangles
// need 12 vertices as a list but 6 as a strip or fan. The default branch relies on Draw having let
// through no other kinds, and the 64-bit count keeps the products from wrapping.
uint64_t VerticesFor(PrimitiveKind kind, uint64_t count) {
    switch (kind) {
        case PrimitiveKind::TriangleList: return count * 3;
        case PrimitiveKind::LineList: return count * 2;
        default: return count + 2;
    }
}

// Layout elements the pipeline reads; other usages (a second colour, normal or position) are not read.
std::vector<pl::VertexElement> ToElements(const std::vector<VideoVertexElement>& elements) {
    std::vector<pl::VertexElement> out;
    for (const VideoVertexElement& e : elements) {
        uint32_t slot;
        if (e.usage == DeclUsage::Position && e.usageIndex == 0) {
            slot = pl::kInputPosition;
        } else if (e.usage == DeclUsage::Normal && e.usageIndex == 0) {
            slot = pl::kInputNormal;
        } else if (e.usage == DeclUsage::Color && e.usageIndex == 0) {
            // Only colour 0 gets here; a second colour falls through to the final branch and is
            // dropped.
            slot = pl::kInputColour;
        } else if (e.usage == DeclUsage::TexCoord && e.usageIndex < 4) {
            // Sets 0 to 3 take consecutive slots, so set 2 lands in kInputTexCoord0 + 2. The limit
            // keeps a higher set from running past these four.
            slot = pl::kInputTexCoord0 + e.usageIndex;
        } else {
            continue;
        }
        // The type is carried over by number, so both enumerations must give the same value to the
        // same element type.
        out.push_back({e.stream, e.offset, pl::ElementType(uint32_t(e.type)), slot});
    }
    return out;
}

// An affine projection has 0, 0, 0, 1 in its fourth column and leaves w at 1. Any other fourth
// column makes w vary with the position; a usual perspective matrix has 1 at [2][3] and 0 at
// [3][3] and so answers true.
bool IsPerspective(const VideoMatrix& p) {
    return !(p.m[0][3] == 0.0f && p.m[1][3] == 0.0f && p.m[2][3] == 0.0f && p.m[3][3] == 1.0f);
}

pl::ColourTarget ColourTargetOf(const SurfaceView& view) {
    // Rows follow each other without padding, four bytes a pixel: a width of 640 gives a pitch of
    // 2560 bytes.
    return {reinterpret_cast<uint8_t*>(view.colour), int32_t(view.width), int32_t(view.height), int32_t(view.width * 4)};
}

// Depth words as the pipeline reads them: 24 bits with the stencil byte on top, or 16 bits in each word.
pl::DepthTarget DepthTargetOf(const SurfaceView& view) {
    // An empty target stands for no depth buffer, which lets Clear pass its view on without a
    // check of its own.
    if (!view.depth) return {};
    // A D16 value still takes a whole 32-bit word, so the pitch is four bytes a pixel for both
    // formats.
    return {view.depth, view.format == VideoFormat::D16 ? pl::DepthFormat::D16InWord : pl::DepthFormat::D24,
            int32_t(view.width), int32_t(view.height), int32_t(view.width * 4)};
}

uint32_t RenderWord(const SoftwareDevice::State& state, RenderState which) { return state.render[uint32_t(which)]; }

// The fixed-function vertex stage's part of the states.
void FixedFunctionOf(const SoftwareDevice::State& state, pl::FfpVertexState* out) {
    // Everything is copied by value, so states set after the call cannot reach a draw that is
    // still queued.
    pl::FfpVertexState& f = *out;
    f.world = ToMatrix(state.world);
    f.view = ToMatrix(state.view);
    f.projection = ToMatrix(state.projection);
    for (uint32_t s = 0; s < kTextureStages; ++s) {
        f.texture[s] = ToMatrix(state.texture[s]);
        // Passed on as stored; neither this word nor the transform flags are checked or masked
        // here.
        f.texCoordIndex[s] = state.stage[s][uint32_t(StageState::TexCoordIndex)];
        f.textureTransformFlags[s] = state.stage[s][uint32_t(StageState::TextureTransformFlags)];
    }
    f.lighting = RenderWord(state, RenderState::Lighting) != 0;
    f.colourVertex = RenderWord(state, RenderState::ColorVertex) != 0;
    f.normalizeNormals = RenderWord(state, RenderState::NormalizeNormals) != 0;
    f.diffuseSource = ToSource(RenderWord(state, RenderState::DiffuseMaterialSource));
    f.ambientSource = ToSource(RenderWord(state, RenderState::AmbientMaterialSource));
    f.emissiveSource = ToSource(RenderWord(state, RenderState::EmissiveMaterialSource));
    f.ambientWord = RenderWord(state, RenderState::Ambient);
    f.material.diffuse = ToFloat4(state.material.diffuse);
    f.material.ambient = ToFloat4(state.material.ambient);
    f.material.emissive = ToFloat4(state.material.emissive);
    const VideoLight& light = state.light;
    f.light0.enabled = state.lightEnabled;
    // Every kind other than Directional is treated as a point light.
    f.light0.type = light.kind == LightKind::Directional ? pl::LightType::Directional : pl::LightType::Point;
    f.light0.diffuse = ToFloat4(light.diffuse);
    // The fourth component is 1 for a position and 0 for a direction, so that a 4x4 transform
    // applies its translation to the first and not to the second.
    f.light0.position = {light.position.x, light.position.y, light.position.z, 1.0f};
    f.light0.direction = {light.direction.x, light.direction.y, light.direction.z, 0.0f};
    f.light0.range = light.range;
    f.light0.attenuation0 = light.attenuation0;
    f.light0.attenuation1 = light.attenuation1;
    f.light0.attenuation2 = light.attenuation2;
}

// The per-pixel operations: alpha test, depth, fog, blending and colour writes.
void OutputOf(const SoftwareDevice::State& state, pl::OutputState* out) {
    pl::OutputState& o = *out;
    o.alphaTest = RenderWord(state, RenderState::AlphaTestEnable) != 0;
    // This cast and those for the depth function, fog mode and blending take the stored word
    // unchecked, so the pipeline's enumerators must keep the numbers of the device's state values.
    o.alphaFunc = pl::CompareFunc(RenderWord(state, RenderState::AlphaFunc));
    // Only the low byte counts: a stored 0x180 gives a reference of 0x80.
    o.alphaRef = RenderWord(state, RenderState::AlphaRef) & 0xFF;
    o.depthTest = RenderWord(state, RenderState::ZEnable) != 0;
    o.depthFunc = pl::CompareFunc(RenderWord(state, RenderState::ZFunc));
    o.depthWrite = RenderWord(state, RenderState::ZWriteEnable) != 0;
    o.fog = RenderWord(state, RenderState::FogEnable) != 0;
    o.fogTableMode = pl::FogMode(RenderWord(state, RenderState::FogTableMode));
    // The word holds the bits of a float. A numeric conversion would turn 0x3F800000 into about a
    // billion instead of 1.0.
    o.fogStart = std::bit_cast<float>(RenderWord(state, RenderState::FogStart));
    o.fogEnd = std::bit_cast<float>(RenderWord(state, RenderState::FogEnd));
    // Decided from the projection transform alone, whether or not a vertex shader is bound.
    o.fogUsesW = IsPerspective(state.projection);
    o.fogColour = RenderWord(state, RenderState::FogColor);
    o.blend = RenderWord(state, RenderState::AlphaBlendEnable) != 0;
    o.srcBlend = pl::BlendFactor(RenderWord(state, RenderState::SrcBlend));
    o.destBlend = pl::BlendFactor(RenderWord(state, RenderState::DestBlend));
    o.blendOp = pl::BlendOp(RenderWord(state, RenderState::BlendOp));
    // Four bits remain, one for each colour channel.
    o.colourWriteMask = RenderWord(state, RenderState::ColorWriteEnable) & 0xF;
}

}  // namespace

// A scene only has to pair up: beginning twice or ending without a beginning is refused. Neither
// call starts, flushes or waits for queued work.
VideoResult SoftwareDevice::BeginScene() {
    Hold hold(core->mutex);
    if (inScene) return Refuse("BeginScene", "already inside a scene");
    inScene = true;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::EndScene() {
    Hold hold(core->mutex);
    if (!inScene) return Refuse("EndScene", "no scene begun");
    inScene = false;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::Clear(uint32_t rectCount, const VideoRect* rects, uint32_t flags, uint32_t color, float z,
                                  uint32_t stencilValue) {
    Hold hold(core->mutex);
    const uint32_t known = clearflags::Target | clearflags::ZBuffer | clearflags::Stencil;
    if (flags == 0 || (flags & ~known)) return Refuse("Clear", "flags refused");
    // Either both are given or neither is. No rectangles means the whole viewport, so a list with
    // a count of zero is refused and not taken to mean everything.
    if ((rectCount == 0) != (rects == nullptr)) return Refuse("Clear", "rectangle count and list disagree");
    if (!InRange01(z)) return Refuse("Clear", "depth outside 0..1");
    // Comes after the argument checks, so a wrong call is reported even on a lost device, while a
    // correct one quietly does nothing.
    if (lost || !renderTarget) return VideoResult::Ok;
    SurfaceView target, depth;
    ViewOfSurface(renderTarget, &target);
    if (depthSurface) ViewOfSurface(depthSurface, &depth);
    // Flags for buffers that do not exist are ignored: what exists is cleared.
    uint32_t work = 0;
    if ((flags & clearflags::Target) && target.colour) work |= pl::kClearTarget;
    if ((flags & clearflags::ZBuffer) && depth.depth) work |= pl::kClearDepth;
    // Of the depth formats only D24S8 is treated as having stencil bits; for the others the flag
    // is dropped.
    if ((flags & clearflags::Stencil) && depth.format == VideoFormat::D24S8) work |= pl::kClearStencil;
    if (work == 0) return VideoResult::Ok;
    const VideoViewport& vp = state.viewport;
    // Turns origin and size into edges: x 10 with width 100 covers columns 10 to 109, with 110 as
    // the exclusive right edge.
    VideoRect area{int32_t(vp.x), int32_t(vp.y), int32_t(vp.x + vp.width), int32_t(vp.y + vp.height)};
    if (RenderWord(state, RenderState::ScissorTestEnable)) area = Intersect(area, state.scissor);
    // An X8R8G8B8 target has no alpha of its own, so its pixels are stored opaque: clearing with
    // 0x00102030 writes 0xFF102030.
    const uint32_t colourValue = target.format == VideoFormat::X8R8G8B8 ? (color | 0xFF000000u) : color;
    // Queued as draws are: each tile clears its part in submission order.
    std::vector<std::shared_ptr<const void>> keepAlive = {HoldFor(renderTarget)};
    if (depth.depth) keepAlive.push_back(HoldFor(depthSurface));
    // Without a list the loop runs once, over the area itself. With one, each rectangle is cut to
    // the area first: columns 50 to 200 against an area of 0 to 100 leave 50 to 100.
    for (uint32_t i = 0; i < (rects ? rectCount : 1); ++i) {
        const VideoRect r = rects ? Intersect(area, rects[i]) : area;
        pipeline->Clear(ColourTargetOf(target), DepthTargetOf(depth), {r.left, r.top, r.right, r.bottom}, work,
                        colourValue, z, uint8_t(stencilValue), keepAlive);
    }
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::StretchRect(VideoSurface* source, const VideoRect* sourceRect, VideoSurface* dest,
                                        const VideoRect* destRect, TextureFilter filter) {
    Hold hold(core->mutex);
    SurfaceView from, to;
    // Refusing equal surfaces also means the copy loop never reads pixels it has already
    // overwritten.
    if (!source || !dest || source == dest) return Refuse("StretchRect", "two different surfaces needed");
    // The conditions run left to right: ownership is settled before the views are taken, and the
    // views are filled before their fields are tested.
    if (!Own(source) || !Own(dest) || !ViewOfSurface(source, &from) || !ViewOfSurface(dest, &to) || !from.colour ||
        !to.colour || (to.usage & usage::RenderTarget) == 0) {
        return Refuse("StretchRect", "from a colour surface onto a render target of this device only");
    }
    if (filter != TextureFilter::None && filter != TextureFilter::Point) return Refuse("StretchRect", "filter refused");
    const VideoRect s = sourceRect ? *sourceRect : WholeSurface(from);
    const VideoRect d = destRect ? *destRect : WholeSurface(to);
    if (!InsideSurface(s, from.width, from.height) || !InsideSurface(d, to.width, to.height)) {
        return Refuse("StretchRect", "rectangle outside its surface");
    }
    if (lost) return VideoResult::Ok;
    // The loop below works on the memory directly, so earlier queued draws into the source must
    // have landed, and none may write the destination afterwards. It follows the checks, so a
    // refused call does not wait.
    CompleteWork();
    // Point sampling: each destination pixel takes the source pixel under its centre.
    const uint64_t sw = s.right - s.left, sh = s.bottom - s.top, dw = d.right - d.left, dh = d.bottom - d.top;
    // An X8R8G8B8 side has no alpha: the copy is opaque. YUY2 words hold two pixels each.
    const uint32_t alphaFill =
        to.format == VideoFormat::X8R8G8B8 || from.format == VideoFormat::X8R8G8B8 ? 0xFF000000u : 0;
    const bool yuy2 = from.format == VideoFormat::Yuy2;
    // Two pixels share a word, so an odd width rounds up: 5 pixels take 3 words in each row.
    const uint64_t rowWords = yuy2 ? (uint64_t(from.width) + 1) / 2 : from.width;
    for (uint64_t y = 0; y < dh; ++y) {
        // The centre of row y is y + 1/2, scaled by sh / dh and doubled to stay in whole numbers.
        // Growing 2 rows to 4 takes source rows 0, 0, 1, 1; shrinking 4 to 2 takes rows 1 and 3.
        // The result is always below sh, because 2y + 1 is less than 2dh.
        const uint64_t sy = s.top + ((2 * y + 1) * sh) / (2 * dh);
        for (uint64_t x = 0; x < dw; ++x) {
            const uint64_t sx = s.left + ((2 * x + 1) * sw) / (2 * dw);
            uint32_t& out = to.colour[(d.top + y) * to.width + d.left + x];
            // The alpha fill binds to the second branch only; a YUY2 pixel is stored just as the
            // conversion returns it. The lowest bit of sx picks which of the word's two pixels is
            // wanted.
            out = yuy2 ? Yuy2WordToArgb(from.colour[sy * rowWords + sx / 2], uint32_t(sx & 1))
                       : from.colour[sy * from.width + sx] | alphaFill;
        }
    }
    return VideoResult::Ok;
}

// Draws.

VideoResult SoftwareDevice::FetchInputs(const char* call, PrimitiveKind kind, bool indexed, int32_t baseVertex,
                                        uint32_t first, uint32_t primitiveCount, pl::DrawCall* d) {
    // Draw has already refused a null layout.
    auto* boundLayout = static_cast<SoftwareLayout*>(layout);
    const uint64_t needed = VerticesFor(kind, primitiveCount);
    d->type = pl::PrimitiveType(uint32_t(kind));
    d->primitiveCount = primitiveCount;
    int64_t fetchBase = 0;
    uint32_t fetchFirst = first;
    uint64_t fetchCount = needed;
    if (indexed) {
        auto* buffer = static_cast<SoftwareIndexBuffer*>(indices);
        if (!buffer) return Refuse(call, "no index buffer bound");
        // Indices are 16 bits wide, hence the factor of 2: starting at index 6, two listed
        // triangles need (6 + 6) * 2 = 24 bytes. The sum is made in 64 bits so that a large start
        // cannot wrap around and pass.
        if ((uint64_t(first) + needed) * 2 > buffer->length) {
            VideoLog("%s: indices %u + %llu past the %u-byte index buffer #%u", call, first,
                     static_cast<unsigned long long>(needed), buffer->length, buffer->creationNumber);
            return VideoResult::InvalidCall;
        }
        // Only the range of vertices the indices name is fetched, at most 65536.
        d->indices.resize(needed);
        // The bytes are copied into the draw now, so the index buffer needs no reference in
        // keepAlive.
        const uint8_t* bytes = buffer->data.Data() + size_t(first) * 2;
        // Starting at opposite ends makes the first index set both. That relies on at least one
        // index, which holds because Draw returns early for a primitive count of zero.
        uint32_t lowest = 0xFFFF, highest = 0;
        for (size_t i = 0; i < needed; ++i) {
            const uint32_t index = uint32_t(bytes[2 * i]) | uint32_t(bytes[2 * i + 1]) << 8;
            d->indices[i] = index;
            lowest = std::min(lowest, index);
            highest = std::max(highest, index);
        }
        // The fetched vertices start at the lowest index, so the indices are shifted to match:
        // 100, 102, 101 become 0, 2, 1, and three vertices are fetched from 100 on.
        for (uint32_t& index : d->indices) index -= lowest;
        // Kept apart from the lowest index and signed in 64 bits, so a negative base vertex keeps
        // its sign.
        fetchBase = baseVertex;
        fetchFirst = lowest;
        fetchCount = uint64_t(highest - lowest) + 1;
    }

    const std::vector<pl::VertexElement> elements = ToElements(boundLayout->elements);
    pl::StreamView views[pl::kStreamCount];
    for (uint32_t i = 0; i < kStreams && i < uint32_t(pl::kStreamCount); ++i) {
        auto* buffer = static_cast<SoftwareVertexBuffer*>(streams[i].buffer);
        // The view of an unbound stream stays as constructed.
        if (!buffer) continue;
        views[i] = {buffer->data.Data() + streams[i].offset, buffer->length - streams[i].offset, streams[i].stride};
    }
    if (!pl::FetchVertices(elements.data(), elements.size(), views, fetchBase, nullptr, fetchFirst, size_t(fetchCount),
                           &d->vertices)) {
        // Not an error for the caller: the draw goes on with the zeros and can still answer Ok.
        VideoLog("%s: vertex bytes outside their streams read as zeros", call);
    }
    d->presentMask = pl::PresentMask(elements.data(), elements.size());
    return VideoResult::Ok;
}

void SoftwareDevice::ProgramsOf(pl::DrawCall* d) {
    FixedFunctionOf(state, &d->ffp);
    if (vertexShader) {
        auto* shader = static_cast<SoftwareVertexShader*>(vertexShader);
        // This pointer refers to the program but owns the shader's reference, so the shader
        // object, and the program with it, stays until the queued draw lets go. The pixel program
        // below is held in the same way.
        d->vertexProgram = std::shared_ptr<const pl::VertexProgram>(HoldFor(vertexShader), shader->program);
        // The byte count is that of the destination, so the array in State must be at least as
        // large as the one in the draw.
        std::memcpy(d->vertexConstants, state.vertexConstants, sizeof d->vertexConstants);
    }
    if (pixelShader) {
        auto* shader = static_cast<SoftwarePixelShader*>(pixelShader);
        d->pixelProgram = std::shared_ptr<const pl::PixelProgram>(HoldFor(pixelShader), shader->program);
        std::memcpy(d->pixelConstants, state.pixelConstants, sizeof d->pixelConstants);
    }
}

void SoftwareDevice::StagesOf(const char* call, const SurfaceView& target, pl::DrawCall* d) {
    for (uint32_t s = 0; s < kTextureStages; ++s) {
        const uint32_t* words = state.stage[s];
        d->stages[s] = {words[uint32_t(StageState::ColorOp)],  words[uint32_t(StageState::ColorArg1)],
                        words[uint32_t(StageState::ColorArg2)], words[uint32_t(StageState::AlphaOp)],
                        words[uint32_t(StageState::AlphaArg1)], words[uint32_t(StageState::AlphaArg2)]};
        const uint32_t* sampler = state.sampler[s];
        // The conversion must stay the first operand: it fills the stage's sampler on every draw,
        // while the flag decides only about logging. With the operands swapped, samplers would no
        // longer be filled once the flag is set.
        if (!pl::MakeSamplerState(sampler[uint32_t(SamplerState::AddressU)], sampler[uint32_t(SamplerState::AddressV)],
                                  sampler[uint32_t(SamplerState::MagFilter)], sampler[uint32_t(SamplerState::MinFilter)],
                                  sampler[uint32_t(SamplerState::MipFilter)],
                                  sampler[uint32_t(SamplerState::MipMapLodBias)],
                                  sampler[uint32_t(SamplerState::MaxMipLevel)],
                                  sampler[uint32_t(SamplerState::MaxAnisotropy)], &d->samplers[s]) &&
            !samplerFallbackLogged) {
            samplerFallbackLogged = true;
            VideoLog("%s: sampler %u: unsupported address or filter taken as CLAMP or LINEAR", call, s);
        }
        auto* texture = static_cast<SoftwareTexture*>(textures[s]);
        if (!texture) continue;
        // Equal addresses mean the draw would read texels while writing them. Skipping the stage
        // leaves its view without levels and takes no extra reference.
        if (texture->levels[0].bytes.Data() == reinterpret_cast<const uint8_t*>(target.colour)) {
            VideoLog("%s: stage %u samples the render target: read as unbound", call, s);
            continue;
        }
        pl::TextureView& view = d->textures[s];
        // Levels beyond what the pipeline's view can hold are left out, which keeps the loop
        // within the levels array.
        view.levelCount = int32_t(std::min<size_t>(texture->levels.size(), pl::kMaxTextureLevels));
        for (int32_t level = 0; level < view.levelCount; ++level) {
            const SoftwareTexture::Level& l = texture->levels[size_t(level)];
            // Only the address is stored, so the texel memory must stay in place until the draw
            // completes; the reference taken after the loop keeps its texture alive.
            view.levels[level] = {reinterpret_cast<const uint8_t*>(texture->Texels(uint32_t(level))), int32_t(l.width),
                                  int32_t(l.height), int32_t(l.width * 4)};
        }
        d->keepAlive.push_back(HoldFor(texture));
    }
    // A single word serves all stages, so it is read once after the loop.
    d->textureFactor = RenderWord(state, RenderState::TextureFactor);
}

void SoftwareDevice::TargetsOf(const SurfaceView& target, pl::DrawCall* d) {
    OutputOf(state, &d->output);
    d->cullMode = pl::CullMode(RenderWord(state, RenderState::CullMode));
    const VideoViewport& vp = state.viewport;
    d->viewport = {int32_t(vp.x), int32_t(vp.y), int32_t(vp.width), int32_t(vp.height), vp.minZ, vp.maxZ};
    d->scissorTest = RenderWord(state, RenderState::ScissorTestEnable) != 0;
    // Handed over even when the scissor test is off; the flag above tells the pipeline whether to
    // use it.
    d->scissor = {state.scissor.left, state.scissor.top, state.scissor.right, state.scissor.bottom};
    d->colour = ColourTargetOf(target);
    d->keepAlive.push_back(HoldFor(renderTarget));
    SurfaceView depth;
    // The reference is added only when the surface really gives depth words, so d never names a
    // depth buffer it does not hold.
    if (depthSurface && ViewOfSurface(depthSurface, &depth) && depth.depth) {
        d->depth = DepthTargetOf(depth);
        d->keepAlive.push_back(HoldFor(depthSurface));
    }
}

VideoResult SoftwareDevice::Draw(const char* call, PrimitiveKind kind, bool indexed, int32_t baseVertex, uint32_t first,
                                 uint32_t primitiveCount) {
    // Kind and count are checked before the lost state, so these mistakes are reported on a lost
    // device too. A missing layout or target is reported only when there is something to draw.
    if (kind != PrimitiveKind::TriangleList && kind != PrimitiveKind::TriangleStrip &&
        kind != PrimitiveKind::TriangleFan && kind != PrimitiveKind::LineList) {
        VideoLog("%s: primitive kind %u not drawn", call, uint32_t(kind));
        return VideoResult::InvalidCall;
    }
    // Bounds the index and vertex arrays that FetchInputs sizes from this count.
    if (primitiveCount > kMaxPrimitiveCount) {
        VideoLog("%s: %u primitives, more than %u", call, primitiveCount, kMaxPrimitiveCount);
        return VideoResult::InvalidCall;
    }
    if (lost || primitiveCount == 0) return VideoResult::Ok;
    if (!layout) return Refuse(call, "no vertex layout bound");
    if (!renderTarget) return Refuse(call, "no render target");
    pl::DrawCall d;
    const VideoResult fetched = FetchInputs(call, kind, indexed, baseVertex, first, primitiveCount, &d);
    // Nothing has been queued and no reference taken at this point, so a refusal needs no
    // clean-up.
    if (!Succeeded(fetched)) return fetched;
    SurfaceView target;
    ViewOfSurface(renderTarget, &target);
    ProgramsOf(&d);
    StagesOf(call, target, &d);
    TargetsOf(target, &d);
    // The pipeline logs what it refuses (an unsupported combiner): nothing is drawn.
    if (!pipeline->Draw(d)) return VideoResult::InvalidCall;
    // Read only once the pipeline has accepted the draw, so a refused one leaves the lastUse of
    // its textures as it was.
    const uint64_t ticket = pipeline->Ticket();
    for (uint32_t s = 0; s < kTextureStages; ++s) {
        // A level count above zero shows that StagesOf really used the texture. The test therefore
        // also skips unbound stages, whose pointer is null, and the one that was sampling the
        // render target.
        if (d.textures[s].levelCount > 0) static_cast<SoftwareTexture*>(textures[s])->lastUse = ticket;
    }
    return VideoResult::Ok;
}

// Draws fetch and convert vertices before the pipeline sees them: the device's
// own float mode holds from the call on, whatever the caller's.
VideoResult SoftwareDevice::DrawPrimitive(PrimitiveKind kind, uint32_t startVertex, uint32_t primitiveCount) {
    Hold hold(core->mutex);
    // Constructed after the lock and so destroyed before it: the caller's mode is back by the time
    // the mutex is released.
    pl::ScopedDeviceFpMode mode;
    return Draw("DrawPrimitive", kind, false, 0, startVertex, primitiveCount);
}

// The two unnamed parameters, the caller's lowest index and vertex count, are ignored: FetchInputs
// measures the range from the indices themselves, so a wrong hint cannot change what is fetched.
VideoResult SoftwareDevice::DrawIndexedPrimitive(PrimitiveKind kind, int32_t baseVertex, uint32_t, uint32_t,
                                                 uint32_t startIndex, uint32_t primitiveCount) {
    Hold hold(core->mutex);
    pl::ScopedDeviceFpMode mode;
    return Draw("DrawIndexedPrimitive", kind, true, baseVertex, startIndex, primitiveCount);
}

}  // namespace platform
