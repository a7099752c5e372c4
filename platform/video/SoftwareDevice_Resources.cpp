// Resources the software device makes: textures, depth surfaces, buffers,
// layouts and program objects, each checked against the limits and the test
// switch before it is made.
#include "platform/video/SoftwareDevice.h"
#include "platform/video/SoftwareDevice_Local.h"
#include "platform/video/VertexLayout.h"

namespace platform {

namespace {

// Upper limit for a single resource, 268435456 bytes; a request of exactly this size still passes.
// CheckCreation applies it together with the device-wide total, after asking the test switch
// whether the call should fail. The creating methods take the device mutex, clear the output,
// check their arguments, call CheckCreation, and only then build the object and allocate its
// storage. The output is set only on success, so a caller that passed a valid output pointer finds
// null there after a failure. GetBackBuffer creates nothing and only adds a reference to the
// existing surface.
constexpr uint64_t kMaxResourceBytes = uint64_t(256) << 20;

// Catches pool values outside the three listed, which a cast from an integer can produce.
bool KnownPool(VideoPool pool) {
    return pool == VideoPool::Default || pool == VideoPool::Managed || pool == VideoPool::SystemMem;
}

}  // namespace

// Gate that the creating methods pass after their own argument checks, so a call refused for bad
// arguments never reaches the test switch. The caller must hold the device mutex, because
// bytesInUse is read here.
VideoResult SoftwareDevice::CheckCreation(const char* call, uint64_t bytes) {
    // The switch is asked before the memory limits, so an injected failure wins over a real
    // shortage. Its result goes back to the caller unchanged.
    const VideoResult injected = testSwitch->CountCall(call);
    if (!Succeeded(injected)) {
        VideoLog("%s: failed by the test switch with %s", call, VideoResultName(injected));
        return injected;
    }
    // The single-resource limit is tested first, so the sum on the right is only formed with bytes
    // at or below 256 MiB and a huge request can't wrap it. Layouts and programs pass 0 bytes and
    // so add nothing to the total.
    if (bytes > kMaxResourceBytes || core->bytesInUse + bytes > kVideoMemoryBytes) {
        VideoLog("%s: %llu bytes: out of video memory", call, static_cast<unsigned long long>(bytes));
        return VideoResult::OutOfVideoMemory;
    }
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usageBits,
                                          VideoFormat format, VideoPool pool, VideoTexture** outTexture) {
    Hold hold(core->mutex);
    // Cleared before any check, so each refusal below leaves null rather than a stale pointer.
    if (outTexture) *outTexture = nullptr;
    const DeviceCaps caps = SoftwareDeviceCaps();
    // The longest mip chain for this size, used both as the limit for levels and as the count when
    // the caller asks for 0. A 256 x 256 texture has 9 levels, from 256 down to 1.
    const uint32_t fullChain = SoftwareTexture::FullChainLevels(width, height);
    const bool target = (usageBits & usage::RenderTarget) != 0;
    const char* fault = nullptr;
    // The first matching test names the fault, so a call with several bad arguments logs only one.
    // The output test comes first but still goes through the shared log line below.
    if (!outTexture) {
        fault = "no output";
    } else if (width == 0 || height == 0 || width > caps.maxTextureWidth || height > caps.maxTextureHeight) {
        fault = "size out of range";
    } else if (levels > fullChain) {
        // A 4 x 4 texture has 3 levels (4, 2, 1), so asking for 4 is refused. Zero passes and is
        // resolved later.
        fault = "more levels than the full chain";
    } else if ((usageBits & ~usage::RenderTarget) != 0) {
        fault = "usage refused";
    } else if (!KnownPool(pool)) {
        fault = "pool refused";
    } else if (target && (pool != VideoPool::Default || (levels != 1 && !(levels == 0 && fullChain == 1)) ||
                          (format != VideoFormat::A8R8G8B8 && format != VideoFormat::X8R8G8B8))) {
        fault = "render targets are one A8R8G8B8 or X8R8G8B8 level in the default pool";
    } else if (!target && format != VideoFormat::A8R8G8B8 && format != VideoFormat::Dxt1 && format != VideoFormat::Dxt5) {
        fault = "format refused";
    }
    if (fault) {
        VideoLog("CreateTexture: %u x %u, %u levels, usage 0x%X, %s, %s: %s", width, height, levels, usageBits,
                 VideoFormatName(format), VideoPoolName(pool), fault);
        return VideoResult::InvalidCall;
    }
    // From here on levelCount is the real number of levels, at least 1. The byte count and the
    // texture must both use it, not the raw argument.
    const uint32_t levelCount = levels == 0 ? fullChain : levels;
    const uint64_t bytes = SoftwareTexture::BytesFor(format, width, height, levelCount);
    const VideoResult allowed = CheckCreation("CreateTexture", bytes);
    if (!Succeeded(allowed)) return allowed;
    auto* texture = new SoftwareTexture(core, width, height, levelCount, usageBits, format, pool, bytes);
    // The object exists before its storage does. On failure it is given up through Release, as it
    // is reference counted, and the output stays null.
    if (!texture->AllocateLevels()) {
        texture->Release();
        VideoLog("CreateTexture: %u x %u: out of video memory", width, height);
        return VideoResult::OutOfVideoMemory;
    }
    *outTexture = texture;
    return VideoResult::Ok;
}

// The unnamed bool is ignored. Surfaces made here are always in the default pool and carry the
// DepthStencil usage.
VideoResult SoftwareDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, VideoFormat format,
                                                      uint32_t multiSample, uint32_t multiSampleQuality, bool,
                                                      VideoSurface** outSurface) {
    Hold hold(core->mutex);
    if (outSurface) *outSurface = nullptr;
    const char* fault = nullptr;
    if (!outSurface) {
        fault = "no output";
    } else if (width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize) {
        fault = "size out of range";
    } else if (!IsDepthFormat(format)) {
        // Only depth formats pass, so the surface can later be bound by SetDepthStencilSurface,
        // which insists on a depth view.
        fault = "format refused";
    } else if (multiSample != 0 || multiSampleQuality != 0) {
        fault = "no multisampling";
    }
    if (fault) {
        VideoLog("CreateDepthStencilSurface: %u x %u %s: %s", width, height, VideoFormatName(format), fault);
        return VideoResult::InvalidCall;
    }
    return MakeSurface("CreateDepthStencilSurface", format, usage::DepthStencil, width, height, VideoPool::Default,
                       outSurface);
}

// Shared last step of the two surface creators. The caller must already hold the device mutex,
// have cleared the output and have checked size, format and pool, since none of that is repeated
// here. The call name is passed through so the test switch and the log see the public method.
VideoResult SoftwareDevice::MakeSurface(const char* call, VideoFormat format, uint32_t usageBits, uint32_t width,
                                        uint32_t height, VideoPool pool, VideoSurface** outSurface) {
    // The size depends on width and height alone, so the format doesn't change what is counted
    // against the limits.
    const VideoResult allowed = CheckCreation(call, SoftwareSurface::BytesFor(width, height));
    if (!Succeeded(allowed)) return allowed;
    auto* surface = new SoftwareSurface(core, format, usageBits, width, height, pool);
    if (!surface->AllocatePixels()) {
        surface->Release();
        return VideoResult::OutOfVideoMemory;
    }
    *outSurface = surface;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, VideoFormat format,
                                                        VideoPool pool, VideoSurface** outSurface) {
    Hold hold(core->mutex);
    if (outSurface) *outSurface = nullptr;
    const char* fault = nullptr;
    if (!outSurface) {
        fault = "no output";
    } else if (width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize) {
        // Zero is refused as well as anything above kMaxTextureSize; a side of exactly
        // kMaxTextureSize is allowed.
        fault = "size out of range";
    } else if (format != VideoFormat::A8R8G8B8 && format != VideoFormat::X8R8G8B8 && format != VideoFormat::Yuy2) {
        fault = "format refused";
    } else if (pool != VideoPool::Default && pool != VideoPool::SystemMem) {
        // Managed is refused here, although textures and buffers accept it.
        fault = "pool refused";
    }
    if (fault) {
        VideoLog("CreateOffscreenPlainSurface: %u x %u %s, %s: %s", width, height, VideoFormatName(format),
                 VideoPoolName(pool), fault);
        return VideoResult::InvalidCall;
    }
    // Usage 0 means the surface lacks the RenderTarget bit, so SetRenderTarget refuses it.
    return MakeSurface("CreateOffscreenPlainSurface", format, 0, width, height, pool, outSurface);
}

template <class Interface>
VideoResult SoftwareDevice::CreateBuffer(const char* call, ResourceKind kind, uint32_t length, uint32_t usageBits,
                                         uint32_t fvfBits, VideoFormat format, VideoPool pool, const char* layoutFault,
                                         Interface** outBuffer) {
    Hold hold(core->mutex);
    if (outBuffer) *outBuffer = nullptr;
    const uint32_t known = usage::WriteOnly | usage::Dynamic | usage::SoftwareProcessing;
    // Starts with the format fault found by the calling wrapper. The checks below overwrite it, so
    // a bad format is reported only when the other arguments are good.
    const char* fault = layoutFault;
    if (!outBuffer) {
        fault = "no output";
    } else if (length == 0) {
        fault = "empty buffer";
    } else if (usageBits & ~known) {
        fault = "usage refused";
    } else if (!KnownPool(pool)) {
        fault = "pool refused";
    }
    if (fault) {
        // The format column shows the vertex format bits for vertex buffers and the index format
        // otherwise, because the other one is only a filler value.
        VideoLog("%s: %u bytes, usage 0x%X, format 0x%X, %s: %s", call, length, usageBits,
                 kind == ResourceKind::VertexBuffer ? fvfBits : uint32_t(format), VideoPoolName(pool), fault);
        return VideoResult::InvalidCall;
    }
    const VideoResult allowed = CheckCreation(call, length);
    if (!Succeeded(allowed)) return allowed;
    auto* buffer = new SoftwareBuffer<Interface>(core, kind, length, usageBits, fvfBits, format, pool);
    // As with textures, storage is allocated after construction, and a failure drops the object
    // through Release.
    if (!buffer->AllocateBytes()) {
        buffer->Release();
        return VideoResult::OutOfVideoMemory;
    }
    *outBuffer = buffer;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::CreateVertexBuffer(uint32_t length, uint32_t usageBits, uint32_t fvfBits, VideoPool pool,
                                               VideoVertexBuffer** outBuffer) {
    // The format is judged here and passed on as a fault text, null when accepted.
    // VideoFormat::Unknown fills the argument that only index buffers use.
    return CreateBuffer("CreateVertexBuffer", ResourceKind::VertexBuffer, length, usageBits, fvfBits,
                        VideoFormat::Unknown, pool, IsBufferFvf(fvfBits) ? nullptr : "vertex format refused", outBuffer);
}

VideoResult SoftwareDevice::CreateIndexBuffer(uint32_t length, uint32_t usageBits, VideoFormat format, VideoPool pool,
                                              VideoIndexBuffer** outBuffer) {
    // Only Index16 passes. The vertex format argument is 0, as it has no meaning for indices.
    return CreateBuffer("CreateIndexBuffer", ResourceKind::IndexBuffer, length, usageBits, 0, format, pool,
                        format == VideoFormat::Index16 ? nullptr : "16-bit indices only", outBuffer);
}

VideoResult SoftwareDevice::CreateVertexDeclaration(const VideoVertexElement* elements, VideoVertexLayout** outLayout) {
    Hold hold(core->mutex);
    if (outLayout) *outLayout = nullptr;
    if (!outLayout) return Refuse("CreateVertexDeclaration", "no output");
    std::vector<VideoVertexElement> checked;
    // The layout is built from the checked copy, not from the caller's array.
    if (!CheckVertexElements(elements, &checked)) return VideoResult::InvalidCall;
    // Zero bytes can't break the single-resource limit, but the call still lets the test switch
    // make it fail.
    const VideoResult allowed = CheckCreation("CreateVertexDeclaration", 0);
    if (!Succeeded(allowed)) return allowed;
    *outLayout = new SoftwareLayout(core, std::move(checked), 0, true);
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetBackBuffer(uint32_t swapChain, uint32_t index, VideoSurface** outSurface) {
    Hold hold(core->mutex);
    if (outSurface) *outSurface = nullptr;
    if (!outSurface || swapChain != 0 || index != 0) return Refuse("GetBackBuffer", "swap chain 0, buffer 0 only");
    if (!backBuffer) return Refuse("GetBackBuffer", "no back buffer");
    // The caller gets its own reference and must release it; the device keeps the one it has.
    backBuffer->AddRef();
    *outSurface = backBuffer;
    return VideoResult::Ok;
}

// Programs: the caller's program objects, made known to the device.

template <class Interface, class Program>
VideoResult SoftwareDevice::CreateProgram(const char* call, ResourceKind kind, const Program* program,
                                          Interface** outShader) {
    Hold hold(core->mutex);
    if (outShader) *outShader = nullptr;
    if (!program || !outShader) return Refuse(call, "no program or output");
    // Programs take no video memory here; the check is made so that tests can inject a failure.
    const VideoResult allowed = CheckCreation(call, 0);
    if (!Succeeded(allowed)) return allowed;
    *outShader = new SoftwareShader<Interface, Program>(core, kind, program);
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::CreateVertexShader(const pipeline::VertexProgram* program, VideoVertexShader** outShader) {
    // The interface and program types are deduced from the arguments, so the kind must be given to
    // match them.
    return CreateProgram("CreateVertexShader", ResourceKind::VertexShader, program, outShader);
}

VideoResult SoftwareDevice::CreatePixelShader(const pipeline::PixelProgram* program, VideoPixelShader** outShader) {
    return CreateProgram("CreatePixelShader", ResourceKind::PixelShader, program, outShader);
}

}  // namespace platform
