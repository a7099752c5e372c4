#pragma once
// What the sources of the software device share: the lock, refusals with their
// one log line, rectangle helpers and the binding templates. Only the device's
// own sources include this.
#include "platform/video/SoftwareDevice.h"
#include "platform/video/VideoLog.h"
#include <algorithm>
#include <mutex>

namespace platform {

using Hold = std::lock_guard<std::recursive_mutex>;

inline VideoResult Refuse(const char* call, const char* fault) {
    VideoLog("%s: %s", call, fault);
    return VideoResult::InvalidCall;
}

inline bool InRange01(float value) { return value >= 0.0f && value <= 1.0f; }  // false for NaN

inline VideoRect Intersect(const VideoRect& a, const VideoRect& b) {
    VideoRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

inline VideoRect WholeSurface(const SurfaceView& view) { return {0, 0, int32_t(view.width), int32_t(view.height)}; }

template <class T>
void SoftwareDevice::Rebind(T*& slot, T* value) {
    if (slot == value) return;
    if (value) value->AddRef();
    T* old = slot;
    slot = value;
    if (old) old->Release();
}

template <class T>
bool SoftwareDevice::Own(T* object) const {
    if (!object) return true;
    auto* resource = dynamic_cast<SoftwareResourceBase*>(object);
    if (resource) return resource->core == core;
    if (auto* level = dynamic_cast<SoftwareLevelSurface*>(object)) return level->texture->core == core;
    return false;
}

// Hands out what a slot holds, with a reference for the caller.
template <class T>
VideoResult HandOut(const char* call, T* bound, T** out) {
    if (!out) return Refuse(call, "no output");
    *out = bound;
    if (bound) bound->AddRef();
    return VideoResult::Ok;
}

}  // namespace platform
