/*
 * Gives enum values the short names used in text output and tells depth formats from the rest. The
 * names are string literals, so callers may keep the pointers and must not free them.
 */
#include "platform/video/VideoTypes.h"

namespace platform {

const char* VideoResultName(VideoResult result) {
    // There is no default case, so compilers can warn when a new result has no name. The return
    // after the switch catches numbers outside the enum.
    switch (result) {
        case VideoResult::Ok: return "OK";
        case VideoResult::NotFound: return "NOTFOUND";
        case VideoResult::DeviceLost: return "DEVICELOST";
        case VideoResult::DeviceNotReset: return "DEVICENOTRESET";
        case VideoResult::NotAvailable: return "NOTAVAILABLE";
        case VideoResult::InvalidCall: return "INVALIDCALL";
        case VideoResult::OutOfVideoMemory: return "OUTOFVIDEOMEMORY";
    }
    return "UNKNOWN";
}

const char* VideoFormatName(VideoFormat format) {
    switch (format) {
        case VideoFormat::Unknown: return "UNKNOWN";
        case VideoFormat::A8R8G8B8: return "A8R8G8B8";
        case VideoFormat::X8R8G8B8: return "X8R8G8B8";
        case VideoFormat::D24S8: return "D24S8";
        case VideoFormat::D24X8: return "D24X8";
        case VideoFormat::D16: return "D16";
        case VideoFormat::Index16: return "INDEX16";
        case VideoFormat::Index32: return "INDEX32";
        case VideoFormat::Dxt1: return "DXT1";
        case VideoFormat::Dxt5: return "DXT5";
        case VideoFormat::Yuy2: return "YUY2";
    }
    // Kept distinct from UNKNOWN, which is a format value of its own.
    return "OTHER";
}

// D24X8 and D16 count although they hold no stencil; code that needs stencil must test for D24S8
// itself.
bool IsDepthFormat(VideoFormat format) {
    return format == VideoFormat::D24S8 || format == VideoFormat::D24X8 || format == VideoFormat::D16;
}

const char* VideoPoolName(VideoPool pool) {
    switch (pool) {
        case VideoPool::Default: return "DEFAULT";
        case VideoPool::Managed: return "MANAGED";
        case VideoPool::SystemMem: return "SYSTEMMEM";
        case VideoPool::Scratch: return "SCRATCH";
    }
    return "OTHER";
}

}  // namespace platform
