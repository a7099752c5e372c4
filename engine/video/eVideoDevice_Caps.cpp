// The capability checks of device creation: the first that fails ends the
// program with its message.
#include "engine/video/eVideoDevice.h"

#include "engine/video/eVideoDevice_Local.h"

using namespace platform;

namespace {

// True only when every bit of mask is set in word; a plain non-zero test would accept partial
// support. With mask 0xDE, a word of 0x5E lacks bit 0x80, so the masked value 0x5E differs from
// 0xDE and the check fails.
bool Has(uint32_t word, uint32_t mask) {
    return (word & mask) == mask;
}

// Asks the factory, not the device, whether a texture of this format and usage works with an
// X8R8G8B8 display mode. A null factory counts as unsupported, so VideoCheckCaps would then end at
// its first format row.
bool FormatOk(uint32_t usageBits, VideoFormat format) {
    VideoFactory* factory = GetVideoDeviceState().factory;
    return factory && Succeeded(factory->CheckDeviceFormat(0, DeviceKind::Hardware, VideoFormat::X8R8G8B8, usageBits,
                                                          ResourceKind::Texture, format));
}

}  // namespace

// Reads the caps stored in the device state, so they must be filled in before the call. VideoFatal
// does not return, so a failed check never comes back to the caller as false.
bool VideoCheckCaps() {
    const DeviceCaps& c = GetVideoDeviceState().caps;
    struct Row {
        bool passes;
        const char* message;
    };
    // Every condition is evaluated while this array is built, from the caps alone; row order then
    // decides which message a device with several shortcomings shows. Most rows need bits to be
    // present, but SquareOnly is a restriction and must be absent. Pow2 is also a restriction,
    // accepted only together with NonPow2Conditional: a device with neither bit passes, one with
    // Pow2 alone fails.
    const Row rows[] = {
        {Has(c.presentationIntervals, presentinterval::Immediate),
         "Cannot Initialize video: Presentation interval immediate is not supported."},
        {Has(c.presentationIntervals, presentinterval::One),
         "Cannot Initialize video: Presentation interval one is not supported."},
        {Has(c.primitiveMiscCaps, primitivemisc::ColorWriteEnable),
         "Cannot Initialize video: Color write masks are not supported"},
        {Has(c.primitiveMiscCaps, primitivemisc::BlendOp), "Cannot Initialize video: Blendop is not supported"},
        {Has(c.rasterCaps, rastercaps::ScissorTest), "Cannot Initialize video: Scissor test is not available"},
        {Has(c.zCmpCaps, 0xDE), "Cannot Initialize video: Z Compare functions are not fully supported"},
        {Has(c.srcBlendCaps, 0x3FF), "Cannot Initialize video: SrcFunc functions are not fully supported"},
        {Has(c.destBlendCaps, 0x3FF), "Cannot Initialize video: DstFunc functions are not fully supported"},
        {Has(c.alphaCmpCaps, 0xDE), "Cannot Initialize video: Alpha Compare are not fully supported"},
        {Has(c.textureCaps, 0x4405), "Cannot Initialize video: Texture ops are not fully supported"},
        {!(c.textureCaps & texturecaps::SquareOnly), "Cannot Initialize video: Non square textures are not supported"},
        {!(c.textureCaps & texturecaps::Pow2) || (c.textureCaps & texturecaps::NonPow2Conditional),
         "Cannot Initialize video: Non power 2 render targets are not available"},
        {Has(c.textureFilterCaps, 0x3030300), "Cannot Initialize video: Texture Filters are not fully supported"},
        {Has(c.textureAddressCaps, 0x15), "Cannot Initialize video: Texture address modes are not fully supported"},
        {c.maxTextureWidth >= 256 && c.maxTextureHeight >= 256, "Cannot Initialize video: 256 textures are not supported"},
        {Has(c.textureOpCaps, 0x125F), "Cannot Initialize video: Texture stage ops are not fully supported"},
        {c.maxTextureBlendStages >= 2, "Cannot Initialize video: Not enough blend stages"},
        {c.maxSimultaneousTextures >= 2, "Cannot Initialize video: Not enough simultaneous textures"},
        {Has(c.vertexProcessingCaps, 0x19), "Cannot Initialize video: Fixed function pipeline not fully supported"},
        {c.maxActiveLights >= 1, "Cannot Initialize video: Not enough hardware lights"},
        {c.maxPrimitiveCount >= 65535, "Cannot Initialize video: Prim count < 64K"},
        {c.maxVertexIndex >= 65535, "Cannot Initialize video: Index count < 64K"},
        {c.maxStreams >= 2, "Cannot Initialize video: Not enough vertex streams"},
    };
    for (const Row& row : rows) {
        if (!row.passes) VideoFatal(row.message);
    }
    struct FormatRow {
        uint32_t usage;
        VideoFormat format;
        const char* message;
    };
    // These rows hold only the arguments of a query. The factory is asked inside the loop, one row
    // at a time, so nothing after the first unsupported format is queried. Usage 0 asks for a
    // plain sampled texture; the last two rows ask for a texture that can be rendered to or used
    // as a depth buffer.
    const FormatRow formats[] = {
        {0, VideoFormat::Dxt1, "Cannot Initialize video: Texture format DXT1 not supported"},
        {0, VideoFormat::Dxt5, "Cannot Initialize video: Texture format DXT5 not supported"},
        {0, VideoFormat::A8R8G8B8, "Cannot Initialize video: Texture format A8R8G8B8 not supported"},
        {usage::RenderTarget, VideoFormat::A8R8G8B8, "Cannot Initialize video: Render target format A8R8G8B8 not supported"},
        {usage::DepthStencil, VideoFormat::D24X8, "Cannot Initialize video: Depth texture not supported"},
    };
    for (const FormatRow& row : formats) {
        if (!FormatOk(row.usage, row.format)) VideoFatal(row.message);
    }
    return true;
}
