/*
 * Implements the memory-backed resources of a video device that works on the CPU: surfaces,
 * mipmapped textures, vertex and index buffers, layouts and shader programs. Each resource shares
 * one DeviceCore, whose recursive mutex guards reference counts, lock state, the byte total and
 * the list of live objects. Surfaces and textures are built in two steps: the constructor records
 * sizes and charges the bytes, then a separate allocation call that can fail obtains the storage.
 * Clients write through lock and unlock pairs, and unlocking is where guard bytes are checked and
 * block-compressed levels are decoded again. Level surfaces hold no count of their own and pass
 * their references to the texture that owns them.
 */
#include "platform/video/SoftwareResources.h"
#include "platform/video/Dxt.h"
#include "platform/video/VideoLog.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

using Hold = std::lock_guard<std::recursive_mutex>;

namespace {

constexpr size_t kGuardBytes = 256;  // more than a converter's widest vector store past a row

// The factor 29 is odd, so the 256 guard bytes all differ, and a stray fill with one constant can
// match at most one of them. The first two are 0xA5 and 0xB8.
uint8_t GuardByte(size_t i) { return uint8_t(0xA5 ^ (i * 29)); }

// Canary bytes for a lockable block while the test switch asks for them.
size_t GuardFor(const DeviceCore& core) {
    return core.testSwitch && core.testSwitch->GuardsSurfaces() ? kGuardBytes : 0;
}

// A mismatch needs a nonzero guard, which GuardFor grants only when the core has a testSwitch. The
// switch must therefore stay set for as long as guarded blocks exist. The derived destructors call
// this from their own bodies, while the block and the fields Describe prints are still alive.
void CheckGuard(SoftwareResourceBase& resource, ByteBlock& block, const char* when) {
    if (block.CheckGuard()) return;
    char name[96];
    resource.Describe(name, sizeof name);
    VideoLog("%s: %s: the bytes past its pixels were written", when, name);
    resource.core->testSwitch->CountBrokenGuard();
}

}  // namespace

ByteBlock::~ByteBlock() { std::free(bytes); }

// Replaces any earlier block, so pointers into it become invalid. The new bytes are zero. A count
// of zero succeeds with no storage, and a failed allocation leaves the block empty.
bool ByteBlock::Allocate(size_t count, size_t guardBytes) {
    std::free(bytes);
    bytes = nullptr;
    // Clearing both sizes before the early returns keeps CheckGuard from reading through a null
    // pointer, since its loop then runs zero times.
    size = guard = 0;
    if (count == 0) return true;
    bytes = static_cast<uint8_t*>(std::calloc(count + guardBytes, 1));
    if (!bytes) return false;
    size = count;
    guard = guardBytes;
    // Needs size and guard to be set already, because the pattern starts at bytes[size].
    WriteGuard();
    return true;
}

void ByteBlock::WriteGuard() {
    for (size_t i = 0; i < guard; ++i) bytes[size + i] = GuardByte(i);
}

bool ByteBlock::CheckGuard() {
    for (size_t i = 0; i < guard; ++i) {
        if (bytes[size + i] != GuardByte(i)) {
            // Restoring the pattern makes one overrun count once; the next check reports only
            // later writes.
            WriteGuard();
            return false;
        }
    }
    return true;
}

SoftwareResourceBase::SoftwareResourceBase(std::shared_ptr<DeviceCore> core, ResourceKind kind, VideoPool pool,
                                           uint64_t bytes, bool numbered)
    : core(std::move(core)), kind(kind), pool(pool), bytes(bytes) {
    // The parameter hides the member and is empty after the move, so the body has to go through
    // this->core.
    Hold hold(this->core->mutex);
    this->core->bytesInUse += bytes;
    if (numbered) {
        creationNumber = this->core->nextCreationNumber++;
        this->core->live.push_back(this);
    }
}

SoftwareResourceBase::~SoftwareResourceBase() {
    Hold hold(core->mutex);
    core->bytesInUse -= bytes;
    // Unnumbered resources were not added to the list, so finding nothing is a normal outcome
    // here.
    auto it = std::find(core->live.begin(), core->live.end(), this);
    if (it != core->live.end()) core->live.erase(it);
}

uint32_t SoftwareResourceBase::Retain() {
    Hold hold(core->mutex);
    return ++refs;
}

// Deletes the object only when the last reference goes and the device does not hold it. Otherwise
// the object stays at zero references until Retain revives it or ReleaseDeviceHold deletes it.
uint32_t SoftwareResourceBase::Drop() {
    std::shared_ptr<DeviceCore> keep = core;  // outlives the hold even when this object goes
    Hold hold(keep->mutex);
    if (refs == 0) {
        VideoLog("Release of an object without references");
        return 0;
    }
    // The count is copied because refs no longer exists once the object has deleted itself.
    const uint32_t left = --refs;
    if (left == 0 && !deviceHold) delete this;
    return left;
}

// The counterpart of Drop: whichever of the two happens last deletes the object. Callers must not
// touch the object afterwards unless they own a reference.
void SoftwareResourceBase::ReleaseDeviceHold() {
    std::shared_ptr<DeviceCore> keep = core;
    Hold hold(keep->mutex);
    deviceHold = false;
    if (refs == 0) delete this;
}

// Every format other than D16 gets the 24-bit maximum 16777215, colour formats included, so the
// result is meaningful only for depth formats.
uint32_t DepthMaximum(VideoFormat format) { return format == VideoFormat::D16 ? 0xFFFFu : 0xFFFFFFu; }

// Stand-alone surfaces.

SoftwareSurface::SoftwareSurface(std::shared_ptr<DeviceCore> core, VideoFormat format, uint32_t usage, uint32_t width,
                                 uint32_t height, VideoPool pool)
    : SoftwareResourceBase(std::move(core), ResourceKind::Surface, pool, BytesFor(width, height), true),
      format(format), usage(usage), width(width), height(height) {}

SoftwareSurface::~SoftwareSurface() { CheckGuard(*this, colour, "Release"); }

// Each pixel is charged four bytes whatever the format, D16 included: 640 x 480 gives 1228800.
// Widening the first factor makes the whole product 64-bit. The charge uses width while
// AllocatePixels uses RowWords, so row padding, if there is any, is not counted.
uint64_t SoftwareSurface::BytesFor(uint32_t width, uint32_t height) {
    return uint64_t(width) * height * 4;
}

// Fills either depth or colour, not both. Only off-screen surfaces get a guard, because LockRect
// refuses the others and no client pointer into them is handed out.
bool SoftwareSurface::AllocatePixels() {
    const size_t words = size_t(RowWords()) * height;
    if (IsDepthFormat(format)) return depth.Allocate(words * 4);
    return colour.Allocate(words * 4, IsOffscreen() ? GuardFor(*core) : 0);
}

VideoResult SoftwareSurface::GetDesc(VideoSurfaceDesc* outDesc) {
    if (!outDesc) return VideoResult::InvalidCall;
    *outDesc = {format, ResourceKind::Surface, usage, pool, width, height};
    return VideoResult::Ok;
}

// A refused lock leaves the output zeroed and the lock state unchanged. A rect is accepted only if
// it spans the surface: for 64 x 64, {0, 0, 64, 64} passes and {0, 0, 32, 64} does not. Locks do
// not nest.
VideoResult SoftwareSurface::LockRect(VideoLockedRect* outLocked, const VideoRect* rect, uint32_t flags) {
    Hold hold(core->mutex);
    if (outLocked) *outLocked = {};
    const char* fault = nullptr;
    if (!IsOffscreen()) {
        fault = "cannot be locked";
    } else if (!outLocked) {
        fault = "no output";
    } else if (locked) {
        fault = "is locked already";
    } else if ((flags & ~(lockflags::ReadOnly | lockflags::NoSysLock)) != 0) {
        fault = "flags refused";
    } else if (rect && (rect->left != 0 || rect->top != 0 || uint32_t(rect->right) != width ||
                        uint32_t(rect->bottom) != height)) {
        fault = "only the whole surface can be locked";
    }
    if (fault) {
        char name[96];
        Describe(name, sizeof name);
        VideoLog("LockRect: %s %s", name, fault);
        return VideoResult::InvalidCall;
    }
    locked = true;  // copies from the surface run at their call: no queued work reads it
    // The pitch comes from RowWords, not width, so clients must step rows by it.
    outLocked->pitch = int32_t(RowWords() * 4);
    outLocked->bits = colour.Data();
    return VideoResult::Ok;
}

VideoResult SoftwareSurface::UnlockRect() {
    Hold hold(core->mutex);
    if (!locked) return VideoResult::InvalidCall;
    locked = false;
    CheckGuard(*this, colour, "UnlockRect");
    return VideoResult::Ok;
}

VideoResult SoftwareSurface::GetContainer(VideoTexture** outTexture) {
    if (outTexture) *outTexture = nullptr;
    return VideoResult::NotFound;
}

void SoftwareSurface::Describe(char* out, size_t size) const {
    std::snprintf(out, size, "%s surface #%u (%u x %u %s)",
                  IsDepthFormat(format) ? "depth" : (IsOffscreen() ? "off-screen" : "colour"), creationNumber,
                  width, height, VideoFormatName(format));
}

// Level surfaces.

uint32_t SoftwareLevelSurface::AddRef() { return texture->AddRef(); }
// The texture owns its level surfaces, so the last release here can destroy this object too. For
// the same reason, a reference to one level keeps the whole texture alive.
uint32_t SoftwareLevelSurface::Release() { return texture->Release(); }
uint32_t SoftwareLevelSurface::GetCreationNumber() const { return texture->creationNumber; }
VideoResult SoftwareLevelSurface::GetDesc(VideoSurfaceDesc* outDesc) { return texture->GetLevelDesc(level, outDesc); }
VideoResult SoftwareLevelSurface::LockRect(VideoLockedRect* outLocked, const VideoRect* rect, uint32_t flags) {
    return texture->LockRect(level, outLocked, rect, flags);
}
VideoResult SoftwareLevelSurface::UnlockRect() { return texture->UnlockRect(level); }
VideoResult SoftwareLevelSurface::GetContainer(VideoTexture** outTexture) {
    if (!outTexture) return VideoResult::InvalidCall;
    // The caller receives its own reference and has to release it.
    texture->AddRef();
    *outTexture = texture;
    return VideoResult::Ok;
}

// Textures.

SoftwareTexture::SoftwareTexture(std::shared_ptr<DeviceCore> core, uint32_t width, uint32_t height, uint32_t levelCount,
                                 uint32_t usage, VideoFormat format, VideoPool pool, uint64_t bytes)
    : SoftwareResourceBase(std::move(core), ResourceKind::Texture, pool, bytes, true), format(format), usage(usage),
      levels(levelCount) {
    // levelCount must not exceed 32, because shifting a 32-bit size by 32 or more is undefined.
    // FullChainLevels stays within that bound.
    for (uint32_t i = 0; i < levelCount; ++i) {
        Level& level = levels[i];
        // Each side halves separately and stops at 1, so 16 x 4 continues as 8 x 2, 4 x 1, 2 x 1
        // and 1 x 1.
        level.width = std::max(1u, width >> i);
        level.height = std::max(1u, height >> i);
        // For block formats the pitch covers one row of 4 x 4 blocks, not one row of pixels. A
        // width of 10 needs 3 blocks, which is 24 bytes in Dxt1, against 40 bytes uncompressed.
        level.pitch = IsBlockFormat() ? std::max(1u, (level.width + 3) / 4) * (format == VideoFormat::Dxt1 ? 8 : 16)
                                      : level.width * 4;
        level.surface = std::make_unique<SoftwareLevelSurface>(this, i);
    }
}

SoftwareTexture::~SoftwareTexture() {
    for (Level& level : levels) CheckGuard(*this, level.bytes, "Release");
}

// Counts the halvings of the longer side down to 1: 256 x 64 gives 9 levels. Sizes of 0 and 1 both
// give 1.
uint32_t SoftwareTexture::FullChainLevels(uint32_t width, uint32_t height) {
    uint32_t levels = 1;
    for (uint32_t size = std::max(width, height); size > 1; size >>= 1) ++levels;
    return levels;
}

// Block formats are charged for the compressed blocks plus the decoded copy. One 8 x 8 Dxt1 level
// is 4 blocks of 8 bytes and 256 bytes of texels, 288 in total. This has to match what
// AllocateLevels requests, guard bytes aside.
uint64_t SoftwareTexture::BytesFor(VideoFormat format, uint32_t width, uint32_t height, uint32_t levelCount) {
    uint64_t total = 0;
    for (uint32_t i = 0; i < levelCount; ++i) {
        const uint64_t w = std::max(1u, width >> i), h = std::max(1u, height >> i);
        if (format == VideoFormat::Dxt1 || format == VideoFormat::Dxt5) {
            total += ((w + 3) / 4) * ((h + 3) / 4) * (format == VideoFormat::Dxt1 ? 8 : 16) + w * h * 4;
        } else {
            total += w * h * 4;
        }
    }
    return total;
}

// On failure the levels already allocated stay in place and are freed with the texture. Render
// targets go without a guard because they cannot be locked.
bool SoftwareTexture::AllocateLevels() {
    const size_t guard = (usage & usage::RenderTarget) ? 0 : GuardFor(*core);
    for (Level& level : levels) {
        const size_t blockRows = (level.height + 3) / 4;
        if (!level.bytes.Allocate(IsBlockFormat() ? level.pitch * blockRows : size_t(level.pitch) * level.height, guard)) {
            return false;
        }
        if (IsBlockFormat()) {
            if (!level.texels.Allocate(size_t(level.width) * level.height * 4)) return false;
            // Decoding the zeroed blocks straight away makes the texels agree with the bytes
            // before the first lock.
            DecodeDxtLevel(format, level.bytes.Data(), level.width, level.height,
                           reinterpret_cast<uint32_t*>(level.texels.Data()));
        }
    }
    return true;
}

// Checks neither the level nor any lock, so both are up to the caller. For block formats this is
// the decoded copy, which does not show client writes until UnlockRect.
const uint32_t* SoftwareTexture::Texels(uint32_t level) const {
    const Level& l = levels[level];
    return reinterpret_cast<const uint32_t*>(IsBlockFormat() ? l.texels.Data() : l.bytes.Data());
}

uint32_t SoftwareTexture::GetLevelCount() {
    Hold hold(core->mutex);
    return uint32_t(levels.size());
}

VideoResult SoftwareTexture::GetLevelDesc(uint32_t level, VideoSurfaceDesc* outDesc) {
    Hold hold(core->mutex);
    if (!outDesc || level >= levels.size()) {
        VideoLog("GetLevelDesc: level %u of texture #%u refused", level, creationNumber);
        return VideoResult::InvalidCall;
    }
    *outDesc = {format, ResourceKind::Surface, usage, pool, levels[level].width, levels[level].height};
    return VideoResult::Ok;
}

VideoResult SoftwareTexture::GetSurfaceLevel(uint32_t level, VideoSurface** outSurface) {
    Hold hold(core->mutex);
    if (outSurface) *outSurface = nullptr;
    if (!outSurface || level >= levels.size()) {
        VideoLog("GetSurfaceLevel: level %u of texture #%u refused", level, creationNumber);
        return VideoResult::InvalidCall;
    }
    // The reference is counted on the texture, and releasing the returned surface gives it back.
    // Repeated calls for one level return the same pointer.
    ++refs;
    *outSurface = levels[level].surface.get();
    return VideoResult::Ok;
}

VideoResult SoftwareTexture::LockRect(uint32_t level, VideoLockedRect* outLocked, const VideoRect* rect, uint32_t flags) {
    Hold hold(core->mutex);
    if (outLocked) *outLocked = {};
    const char* fault = nullptr;
    if (!outLocked) {
        fault = "no output";
    } else if (level >= levels.size()) {
        // This test has to come before the later ones, which index levels with the same number.
        fault = "level out of range";
    } else if (usage & usage::RenderTarget) {
        fault = "render targets cannot be locked";
    } else if (levels[level].locked) {
        fault = "level already locked";
    } else if ((flags & ~(lockflags::ReadOnly | lockflags::NoSysLock)) != 0) {
        fault = "flags refused";
    } else if (rect && (rect->left != 0 || rect->top != 0 || uint32_t(rect->right) != levels[level].width ||
                        uint32_t(rect->bottom) != levels[level].height)) {
        fault = "only whole levels can be locked";
    }
    if (fault) {
        VideoLog("LockRect: texture #%u level %u flags 0x%X: %s", creationNumber, level, flags, fault);
        return VideoResult::InvalidCall;
    }
    // Refused locks have returned by now, so they cost no wait, while read-only locks wait as
    // well.
    core->CompleteWorkUpTo(lastUse);  // queued draws may still sample this level; other work runs on
    Level& l = levels[level];
    l.locked = true;
    // Remembered for UnlockRect, which skips the decode after a read-only lock. Bytes changed
    // under such a lock in a block format would not reach the texels.
    l.readOnlyLock = (flags & lockflags::ReadOnly) != 0;
    outLocked->pitch = int32_t(l.pitch);
    outLocked->bits = l.bytes.Data();
    return VideoResult::Ok;
}

VideoResult SoftwareTexture::UnlockRect(uint32_t level) {
    Hold hold(core->mutex);
    if (level >= levels.size() || !levels[level].locked) {
        VideoLog("UnlockRect: texture #%u level %u is not locked", creationNumber, level);
        return VideoResult::InvalidCall;
    }
    Level& l = levels[level];
    l.locked = false;
    CheckGuard(*this, l.bytes, "UnlockRect");
    // Other formats need no such step, since Texels hands out the locked bytes themselves.
    if (IsBlockFormat() && !l.readOnlyLock) {
        DecodeDxtLevel(format, l.bytes.Data(), l.width, l.height, reinterpret_cast<uint32_t*>(l.texels.Data()));
    }
    return VideoResult::Ok;
}

// Reads the first level, so a texture must have been created with at least one.
void SoftwareTexture::Describe(char* out, size_t size) const {
    std::snprintf(out, size, "%stexture #%u (%u x %u %s, %s)", (usage & usage::RenderTarget) ? "target " : "",
                  creationNumber, levels[0].width, levels[0].height, VideoFormatName(format), VideoPoolName(pool));
}

// Buffers.

template <class Interface>
SoftwareBuffer<Interface>::SoftwareBuffer(std::shared_ptr<DeviceCore> core, ResourceKind kind, uint32_t length,
                                          uint32_t usage, uint32_t fvf, VideoFormat format, VideoPool pool)
    : SoftwareResourceBase(std::move(core), kind, pool, length, true), length(length), usage(usage), fvf(fvf),
      format(format) {}

// Unlike texture levels, buffers allow several locks at once and only count them. A size of 0
// skips the length check, and Discard is refused together with ReadOnly or NoOverwrite.
template <class Interface>
VideoResult SoftwareBuffer<Interface>::Lock(uint32_t offset, uint32_t size, void** outData, uint32_t flags) {
    Hold hold(core->mutex);
    if (outData) *outData = nullptr;
    const uint32_t known = lockflags::ReadOnly | lockflags::NoSysLock | lockflags::NoOverwrite | lockflags::Discard;
    const char* fault = nullptr;
    if (!outData) {
        fault = "no output";
    } else if ((flags & ~known) != 0 ||
               ((flags & lockflags::Discard) && (flags & (lockflags::ReadOnly | lockflags::NoOverwrite)))) {
        fault = "flags refused";
    } else if (offset >= length || (size != 0 && size > length - offset)) {
        // Testing offset first keeps length - offset from wrapping, and comparing against the
        // difference avoids an overflowing sum. With length 100 and offset 96, size 4 passes and
        // size 8 fails. A buffer of length 0 refuses every lock.
        fault = "range outside the buffer";
    }
    if (fault) {
        VideoLog("Lock: %s #%u offset %u size %u flags 0x%X: %s", kind == ResourceKind::IndexBuffer ? "index buffer" : "vertex buffer",
                 creationNumber, offset, size, flags, fault);
        return VideoResult::InvalidCall;
    }
    // Discard and no-overwrite keep the one block: earlier pointers stay valid with their bytes.
    ++lockCount;
    *outData = data.Data() + offset;
    return VideoResult::Ok;
}

// Ends one lock without saying which, so each successful Lock needs exactly one Unlock.
template <class Interface>
VideoResult SoftwareBuffer<Interface>::Unlock() {
    Hold hold(core->mutex);
    if (lockCount == 0) {
        VideoLog("Unlock: buffer #%u is not locked", creationNumber);
        return VideoResult::InvalidCall;
    }
    --lockCount;
    return VideoResult::Ok;
}

template <class Interface>
VideoResult SoftwareBuffer<Interface>::GetDesc(VideoBufferDesc* outDesc) {
    if (!outDesc) return VideoResult::InvalidCall;
    *outDesc = {format, kind, usage, pool, length, fvf};
    return VideoResult::Ok;
}

template <class Interface>
void SoftwareBuffer<Interface>::Describe(char* out, size_t size) const {
    std::snprintf(out, size, "%s #%u (%u bytes, %s)", kind == ResourceKind::IndexBuffer ? "index buffer" : "vertex buffer",
                  creationNumber, length, VideoPoolName(pool));
}

// The member bodies live in this source file, so other files can link only to the instantiations
// named here. A further interface type needs its own line.
template class SoftwareBuffer<VideoVertexBuffer>;
template class SoftwareBuffer<VideoIndexBuffer>;

// Layouts.

SoftwareLayout::SoftwareLayout(std::shared_ptr<DeviceCore> core, std::vector<VideoVertexElement> elements, uint32_t fvf,
                               bool numbered)
    : SoftwareResourceBase(std::move(core), ResourceKind::VertexLayout, VideoPool::Managed, 0, numbered),
      elements(std::move(elements)), fvf(fvf) {}

// Meant to be called twice: first without an output array to learn the count, then with an array
// of at least that size. Three elements need room for 4 entries because the end marker counts. An
// array that is too small is refused and the count stays as passed.
VideoResult SoftwareLayout::GetElements(VideoVertexElement* outElements, uint32_t* inOutCount) {
    if (!inOutCount) return VideoResult::InvalidCall;
    const uint32_t needed = uint32_t(elements.size()) + 1;
    if (!outElements) {
        *inOutCount = needed;
        return VideoResult::Ok;
    }
    if (*inOutCount < needed) return VideoResult::InvalidCall;
    std::copy(elements.begin(), elements.end(), outElements);
    outElements[elements.size()] = kVertexElementEnd;
    *inOutCount = needed;
    return VideoResult::Ok;
}

void SoftwareLayout::Describe(char* out, size_t size) const {
    std::snprintf(out, size, "layout #%u (%zu elements)", creationNumber, elements.size());
}

template <class Interface, class Program>
void SoftwareShader<Interface, Program>::Describe(char* out, size_t size) const {
    std::snprintf(out, size, "%s program #%u", kind == ResourceKind::VertexShader ? "vertex" : "pixel", creationNumber);
}
template class SoftwareShader<VideoVertexShader, pipeline::VertexProgram>;
template class SoftwareShader<VideoPixelShader, pipeline::PixelProgram>;

// Gives raw access to a surface's pixels without taking a reference or the mutex, so the surface
// must outlive the view. A null or foreign surface returns false with an empty view.
bool ViewOfSurface(VideoSurface* surface, SurfaceView* outView) {
    *outView = {};
    if (auto* own = dynamic_cast<SoftwareSurface*>(surface)) {
        *outView = {own->core.get(), own->format, own->usage, own->width, own->height,
                    reinterpret_cast<uint32_t*>(own->colour.Data()), reinterpret_cast<uint32_t*>(own->depth.Data())};
        return true;
    }
    if (auto* level = dynamic_cast<SoftwareLevelSurface*>(surface)) {
        SoftwareTexture* texture = level->texture;
        const SoftwareTexture::Level& l = texture->levels[level->level];
        *outView = {texture->core.get(), texture->format, texture->usage, l.width, l.height,
                    (texture->usage & usage::RenderTarget) ? reinterpret_cast<uint32_t*>(l.bytes.Data()) : nullptr,
                    nullptr};
        // Success does not promise pixels: a level of a texture that is not a render target yields
        // its format and size with null pointers, so callers have to test the pointer they need.
        return true;
    }
    return false;
}

}  // namespace platform
