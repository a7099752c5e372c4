/*
 * Loads, saves and binds the textures that materials draw with, and computes moving or
 * frame-by-frame texture coordinates. Each class writes its base class's chunk inside its own and
 * reads it back in the same order; for the two map classes a separate pixel chunk follows. Pixels
 * go from the stream straight into a device texture under the device lock, and a map whose pixels
 * are refused stays usable without one. Drawing goes through SetStageTexture, which skips a bind
 * when the shared boundTextures table already names that texture. That table is why device data
 * has to be unbound before it is released.
 */
#include "engine/video/eTexture.h"

#include "cCore/cApplication.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cLanguage.h"
#include "cCore/cMatrix4.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoDevice_Local.h"
#include "platform/video/VideoDevice.h"
#include "platform/video/VideoLog.h"

#include <cstdio>
#include <cstring>
#include <new>

using platform::VideoLog;

namespace {

// Indexed by the stored format number. The bits of the two block formats are averages: a Dxt1
// block spends 8 bytes on 4 x 4 texels, which is 4 bits each.
struct FormatRow {
    platform::VideoFormat format;
    uint32_t bitsPerPixel;
};
constexpr FormatRow kFormats[4] = {
    {platform::VideoFormat::Dxt5, 8},
    {platform::VideoFormat::Dxt1, 4},
    {platform::VideoFormat::A8R8G8B8, 32},
    {platform::VideoFormat::A8R8G8B8, 32},
};

// Counts the levels until the longer side has shrunk to 1: 256 x 64 gives 9 (256, 128, 64, 32, 16,
// 8, 4, 2, 1).
uint32_t FullChain(uint32_t w, uint32_t h) {
    uint32_t side = w > h ? w : h;
    uint32_t levels = 1;
    while (side > 1) {
        side >>= 1;
        ++levels;
    }
    return levels;
}

// Moves past count bytes of the open chunk; false when they are not all there.
bool SkipBytes(cObjectStream& stream, uint64_t count) {
    // Compared before seeking, so that a damaged level count or size cannot carry the position
    // past the data.
    if (stream.BytesLeft() < count) {
        stream.Fail();
        return false;
    }
    return stream.Seek(stream.GetPosition() + count);
}

}  // namespace

// ---- eTexture ----

BRZ_IMPLEMENT_CLASS(eTexture, cObject, TypeId::eTexture);


// textureFlags is not stored, though CopyFrom does carry it over.
void eTexture::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    chunk.WriteUInt8(uint8_t(format));
    chunk.WriteUInt8(uint8_t(addressMode));
    chunk.WriteUInt8(uint8_t(filter));
    chunk.WriteInt16(width);
    chunk.WriteInt16(height);
    chunk.End();
}

bool eTexture::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, kVersion, kVersion, "texture")) return false;
    if (!cObject::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    // These bytes come back signed, so a damaged format byte can turn out negative; ReadPixels
    // checks both ends of the range for that reason.
    format = chunk.ReadInt8();
    addressMode = chunk.ReadInt8();
    filter = chunk.ReadInt8();
    width = chunk.ReadInt16();
    height = chunk.ReadInt16();
    return chunk.End();
}

// An object that does not cast to eTexture changes nothing, not even the base fields.
void eTexture::CopyFrom(const cBase* other) {
    const eTexture* source = eTexture::Cast(other);
    if (source == nullptr) return;
    cObject::CopyFrom(other);
    format = source->format;
    addressMode = source->addressMode;
    filter = source->filter;
    textureFlags = source->textureFlags;
    width = source->width;
    height = source->height;
}

void eTexture::GetTexCoordRect(eTexCoordRect* outRect) const {
    *outRect = eTexCoordRect{};
}

// A format outside 0..3 gives 0, and TextureLevelBytes then gives 0 bytes as well.
uint32_t TextureBitsPerPixel(int32_t format) {
    return format >= 0 && format < 4 ? kFormats[format].bitsPerPixel : 0;
}

// Each row is rounded down to whole bytes before the rows are multiplied: Dxt1 at 256 x 256 is 128
// * 256 = 32768 bytes, while a Dxt1 level one texel wide comes to 0.
uint32_t TextureLevelBytes(int32_t format, uint32_t w, uint32_t h) {
    return (w * TextureBitsPerPixel(format) / 8) * h;
}

// ---- Sampler ----

void eTextureSampler::Set(int32_t addressMode, int32_t filter, bool mipMapped) {
    using platform::TextureAddress;
    using platform::TextureFilter;
    // Mode 0 wraps both ways, 2 wraps only v, 3 wraps only u; mode 1 and other values clamp both.
    addressU = uint32_t(addressMode == 0 || addressMode == 3 ? TextureAddress::Wrap : TextureAddress::Clamp);
    addressV = uint32_t(addressMode == 0 || addressMode == 2 ? TextureAddress::Wrap : TextureAddress::Clamp);
    // Filter 0 picks single texels within a level, yet a mip-mapped texture still blends between
    // levels. Without mip levels there is nothing to blend, so the mip filter is Point.
    if (mipMapped) {
        mipFilter = uint32_t(TextureFilter::Linear);
        magFilter = minFilter = uint32_t(filter != 0 ? TextureFilter::Anisotropic : TextureFilter::Point);
    } else {
        mipFilter = uint32_t(TextureFilter::Point);
        magFilter = minFilter = uint32_t(filter != 0 ? TextureFilter::Linear : TextureFilter::Point);
    }
}

// Sends the values Set worked out earlier; a stage keeps them until the next Apply or another
// sampler call changes them.
void eTextureSampler::Apply(uint32_t stage) const {
    platform::VideoDevice* device = GetVideoDeviceState().device;
    if (device == nullptr) return;
    using platform::SamplerState;
    (void)device->SetSamplerState(stage, SamplerState::AddressU, addressU);
    (void)device->SetSamplerState(stage, SamplerState::AddressV, addressV);
    (void)device->SetSamplerState(stage, SamplerState::MagFilter, magFilter);
    (void)device->SetSamplerState(stage, SamplerState::MinFilter, minFilter);
    (void)device->SetSamplerState(stage, SamplerState::MipFilter, mipFilter);
}

// ---- eTextureMap ----

eTextureMap::eTextureMap(cBase* owner) : eTexture(owner) {
    // Format 1 is the Dxt1 row of kFormats, and address mode 0 wraps both ways. The zero size is
    // one ReadPixels refuses, so a real size has to be read or copied in first.
    format = 1;
    addressMode = 0;
    filter = 1;
    textureFlags = 0;
    width = height = 0;
}

BRZ_IMPLEMENT_CLASS(eTextureMap, eTexture, TypeId::eTextureMap);

eTextureMap::~eTextureMap() {
    ReleaseDeviceData();
}

void eTextureMap::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eTexture::Write(stream);
    chunk.WriteBool(mipMapped);
    chunk.WriteUInt8(storedByte);
    chunk.End();
}

bool eTextureMap::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, kVersion, kVersion, "texture map")) return false;
    if (!eTexture::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    mipMapped = chunk.ReadBool();
    storedByte = chunk.ReadUInt8();
    // The pixel chunk follows this one instead of lying inside it, so this chunk must be closed
    // before ReadPixels opens the next.
    if (!chunk.End()) return false;
    return ReadPixels(stream, pool);
}

// Returns false when the stream cannot be followed: an unknown version, a failed header or levels
// cut short. A bad format or size, no device, a failed creation or lock, or no memory only costs
// the map its texture; the chunk is still passed over and loading goes on.
bool eTextureMap::ReadPixels(cObjectStream& stream, cMemPool* pool) {
    // Done first, so that reading into a used map does not leak its old texture and every early
    // return leaves deviceData null.
    ReleaseDeviceData();
    cChunkReader chunk;
    if (!chunk.Begin(stream, kPixelVersion, 0)) return false;
    if (chunk.version == 0) return chunk.End();
    if (chunk.version != kPixelVersion) {
        VideoLog("texture map \"%s\": pixel chunk version %u unknown, skipped", name.text, chunk.version);
        chunk.Skip();
        return false;
    }
    // A zero byte here says that no pixels follow.
    if (chunk.ReadUInt8() == 0) return chunk.End();
    const uint32_t levelCount = chunk.ReadUInt32();
    if (!chunk.IsOk()) {
        chunk.Skip();
        return false;
    }

    VideoDeviceState& state = GetVideoDeviceState();
    // Device limits of 0 mean none are known, for example without a device; the screen-size limit
    // then stands in, so the size is still checked.
    const uint32_t maxWidth = state.caps.maxTextureWidth != 0 ? state.caps.maxTextureWidth : kMaxScreenSize;
    const uint32_t maxHeight = state.caps.maxTextureHeight != 0 ? state.caps.maxTextureHeight : kMaxScreenSize;
    const char* refusal = nullptr;
    // These tests run in a needed order: kFormats is indexed with format further down, and
    // FullChain gets unsigned sides, so a negative one must be refused before it.
    if (format < 0 || format > 3) {
        refusal = "format outside 0..3";
    } else if (width < 1 || height < 1 || uint32_t(width) > maxWidth || uint32_t(height) > maxHeight) {
        refusal = "size outside the device's range";
    } else if (levelCount < 1 || levelCount > FullChain(uint32_t(width), uint32_t(height))) {
        refusal = "level count outside the chain";
    }
    if (refusal != nullptr) {
        VideoLog("texture map \"%s\": %s (format %d, %d x %d, %u levels): no device texture, pixels skipped",
                 name.text, refusal, format, width, height, levelCount);
        return chunk.Skip();
    }

    // The device lock: loading may run on the loader thread.
    VideoLockHold hold;
    // Without a device (a tool reading the data) the pixels have nowhere to go.
    if (state.device == nullptr) return chunk.Skip();
    platform::VideoTexture* texture = nullptr;
    // A map without mip-mapping gets level 0 only, even when the stream holds more; the loop below
    // steps over the others.
    const uint32_t createLevels = mipMapped ? levelCount : 1;
    if (!platform::Succeeded(state.device->CreateTexture(uint32_t(width), uint32_t(height), createLevels, 0,
                                                         kFormats[format].format, platform::VideoPool::Managed,
                                                         &texture)) ||
        texture == nullptr) {
        VideoLog("texture map \"%s\": the device texture could not be made, pixels skipped", name.text);
        return chunk.Skip();
    }
    bool damaged = false;
    bool locksFailed = false;
    // Runs over the stored levels, not the created ones, so that the stream ends up behind all the
    // pixels.
    for (uint32_t level = 0; level < levelCount && !damaged; ++level) {
        // Each side halves per level but stops at 1: 256 x 64 at level 7 is 2 x 1, since 64 >> 7
        // is 0.
        uint32_t w = uint32_t(width) >> level, h = uint32_t(height) >> level;
        if (w == 0) w = 1;
        if (h == 0) h = 1;
        const uint32_t bytes = TextureLevelBytes(format, w, h);
        if (level >= createLevels || locksFailed) {
            damaged = !SkipBytes(stream, bytes);  // no surface to go to
            continue;
        }
        platform::VideoLockedRect locked;
        // A failed lock does not damage the stream. This level and the later ones are skipped byte
        // for byte, and the texture is dropped after the loop.
        if (!platform::Succeeded(texture->LockRect(level, &locked, nullptr, 0)) || locked.bits == nullptr) {
            VideoLog("texture map \"%s\": level %u could not be locked", name.text, level);
            locksFailed = true;
            damaged = !SkipBytes(stream, bytes);
            continue;
        }
        // A short read only sets the flag, so the level is still unlocked before the texture is
        // released.
        if (bytes != 0 && !chunk.ReadBytes(bytes, locked.bits)) damaged = true;
        (void)texture->UnlockRect(level);
    }
    // A partly filled texture is never kept. Only damaged data makes the read fail; after a lock
    // failure the result is that of closing the chunk.
    if (damaged || locksFailed) {
        texture->Release();
        if (damaged) {
            VideoLog("texture map \"%s\": pixel chunk cut short", name.text);
            chunk.Skip();
            return false;
        }
        return chunk.End();
    }
    // The memory comes from the caller's pool, hence the placement new below and the explicit
    // destructor call with MemFree in ReleaseDeviceData.
    void* memory = PoolAllocAligned(sizeof(eTextureDeviceData), alignof(eTextureDeviceData), pool);
    if (memory == nullptr) {
        texture->Release();
        VideoLog("texture map \"%s\": no memory for its device data", name.text);
        return chunk.End();
    }
    deviceData = ::new (memory) eTextureDeviceData;
    deviceData->texture = texture;
    // Worked out once, here: changing addressMode, filter or mipMapped afterwards, as CopyFrom
    // does, leaves the sampling of an existing texture as it was.
    deviceData->sampler.Set(addressMode, filter, mipMapped);
    return chunk.End();
}

void eTextureMap::ReleaseDeviceData() {
    if (deviceData == nullptr) return;
    // Comes before the Release, so that no stage still holds the texture, and SetStageTexture will
    // not take a later texture of this map for one already bound.
    UnbindTexture(this);
    if (deviceData->texture != nullptr) {
        VideoLockHold hold;
        deviceData->texture->Release();
    }
    deviceData->~eTextureDeviceData();
    MemFree(deviceData);
    deviceData = nullptr;
}

// Copies the description but no pixels: the target keeps whatever device data it had.
void eTextureMap::CopyFrom(const cBase* other) {
    const eTextureMap* source = eTextureMap::Cast(other);
    if (source == nullptr) return;
    eTexture::CopyFrom(other);
    mipMapped = source->mipMapped;
    storedByte = source->storedByte;
}

// The buffer must hold 256 bytes. snprintf returns the length it wanted, not the length it wrote,
// so after a cut "at" can exceed kSize; each further step tests it first, because kSize - at would
// wrap around to a huge size.
void eTextureMap::GetFilePath(uint32_t, char* buffer) {
    constexpr size_t kSize = 256;
    buffer[0] = '\0';
    if (name.text[0] == '\0') return;
    size_t at = size_t(std::snprintf(buffer, kSize, "%ss/", "???"));
    if ((flags & kMediaByLanguage) != 0 && at < kSize) {
        at += size_t(std::snprintf(buffer + at, kSize - at, "%s/", GetLanguageCode(GetCurrentLanguage())));
    }
    if ((flags & kPlatformFile) != 0 && at < kSize) {
        at += size_t(std::snprintf(buffer + at, kSize - at, "%s/", GetPlatformName(GetPlatform())));
    }
    if (at < kSize) std::snprintf(buffer + at, kSize - at, "%s.%s", name.text, "???");
}

bool eTextureMap::HasFilePath() const {
    return name.text[0] != '\0';
}

// Does not update boundTextures; SetStageTexture does that after calling it. Without device data
// the stage is cleared, so that the previous texture does not show on this surface.
void eTextureMap::Bind(uint32_t stage, const eCamera*, eScene*) {
    platform::VideoDevice* device = GetVideoDeviceState().device;
    if (device == nullptr) return;
    if (deviceData != nullptr) {
        (void)device->SetTexture(stage, deviceData->texture);
        deviceData->sampler.Apply(stage);
    } else {
        (void)device->SetTexture(stage, nullptr);
    }
}

// ---- eBumpOffsetMap ----

eBumpOffsetMap::eBumpOffsetMap(cBase* owner) : eTexture(owner) {
    format = 1;
    addressMode = 0;
    filter = 1;
    textureFlags = 0;
}

BRZ_IMPLEMENT_CLASS(eBumpOffsetMap, eTexture, TypeId::eBumpOffsetMap);

void eBumpOffsetMap::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eTexture::Write(stream);
    chunk.WriteBool(mipMapped);
    chunk.WriteFloat(bumpScale);
    chunk.End();
}

bool eBumpOffsetMap::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, kVersion, kVersion, "bump-offset map")) return false;
    if (!eTexture::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    mipMapped = chunk.ReadBool();
    bumpScale = chunk.ReadFloat();
    if (!chunk.End()) return false;
    // This chunk has to be consumed although nothing is taken from it, or the next object would be
    // read from the wrong place.
    cChunkReader pixels;
    if (!pixels.Begin(stream, 1, 0)) return false;
    if (pixels.version > 1) {
        VideoLog("bump-offset map \"%s\": pixel chunk version %u unknown, skipped", name.text, pixels.version);
        pixels.Skip();
        return false;
    }
    return pixels.End();  // version 0 skipped whole; version 1 carries nothing here
}

void eBumpOffsetMap::CopyFrom(const cBase* other) {
    const eBumpOffsetMap* source = eBumpOffsetMap::Cast(other);
    if (source == nullptr) return;
    eTexture::CopyFrom(other);
    mipMapped = source->mipMapped;
    bumpScale = source->bumpScale;
    deviceData = source->deviceData;
}

// Clears the stage instead of leaving the previous texture on it.
void eBumpOffsetMap::Bind(uint32_t stage, const eCamera*, eScene*) {
    platform::VideoDevice* device = GetVideoDeviceState().device;
    if (device != nullptr) (void)device->SetTexture(stage, nullptr);
}

// ---- eTexCoordGen ----

eTexCoordGen::eTexCoordGen(cBase* owner) : cBase(owner) {
    // GetMatrix uses curves 0 and 1 as the u and v scales, 2 and 3 as the u and v offsets and 4 as
    // the rotation.
    const uint32_t waveTypes[5] = {kWaveRaised, kWaveRaised, kWaveConstant, kWaveConstant, kWaveConstant};
    for (int i = 0; i < 5; ++i) curves[i] = {0.0f, 1.0f, 0.0f, 1.0f, waveTypes[i]};
}

BRZ_IMPLEMENT_CLASS(eTexCoordGen, cBase, TypeId::eTexCoordGen);


void eTexCoordGen::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    chunk.WriteUInt8(mode);
    chunk.WriteUInt8(columns);
    chunk.WriteUInt8(rows);
    chunk.WriteUInt8(firstFrame);
    chunk.WriteUInt8(lastFrame);
    chunk.WriteUInt8(framesPerSecond);
    for (const cWaveForm& curve : curves) {
        chunk.WriteUInt32(curve.waveType);  // the stored form puts the wave type first
        chunk.WriteFloat(curve.base);
        chunk.WriteFloat(curve.amplitude);
        chunk.WriteFloat(curve.phase);
        chunk.WriteFloat(curve.frequency);
    }
    chunk.End();
}

bool eTexCoordGen::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, kVersion, kVersion, "texture-coordinate generator")) return false;
    mode = chunk.ReadUInt8();
    columns = chunk.ReadUInt8();
    rows = chunk.ReadUInt8();
    firstFrame = chunk.ReadUInt8();
    lastFrame = chunk.ReadUInt8();
    framesPerSecond = chunk.ReadUInt8();
    // GetMatrix divides by both counts, so a stored 0 becomes a grid of one.
    if (columns == 0) columns = 1;
    if (rows == 0) rows = 1;
    for (cWaveForm& curve : curves) {
        curve.waveType = chunk.ReadUInt32();
        curve.base = chunk.ReadFloat();
        curve.amplitude = chunk.ReadFloat();
        curve.phase = chunk.ReadFloat();
        curve.frequency = chunk.ReadFloat();
    }
    return chunk.End();
}

// Copies the generator's own fields and leaves the cBase part alone; CopyFrom adds the class
// check.
void eTexCoordGen::Assign(const eTexCoordGen& other) {
    mode = other.mode;
    columns = other.columns;
    rows = other.rows;
    firstFrame = other.firstFrame;
    lastFrame = other.lastFrame;
    framesPerSecond = other.framesPerSecond;
    for (int i = 0; i < 5; ++i) curves[i] = other.curves[i];
}

void eTexCoordGen::CopyFrom(const cBase* other) {
    const eTexCoordGen* source = eTexCoordGen::Cast(other);
    if (source != nullptr) Assign(*source);
}

// Time is counted in ticks of 1/600 second. Only the grid and animated modes write to out; in
// other modes it keeps its contents, so the caller must have filled it.
void eTexCoordGen::GetMatrix(const eTexCoordGen& g, uint32_t ticks, cMatrix4* out) {
    const float t = float(ticks) * (1.0f / 600.0f);
    if (g.mode == kModeGrid) {
        // The two frames may be stored in either order. Both ends count, so span is at least 1 and
        // the remainder below never divides by 0.
        int32_t lo = g.firstFrame < g.lastFrame ? g.firstFrame : g.lastFrame;
        int32_t hi = g.firstFrame < g.lastFrame ? g.lastFrame : g.firstFrame;
        int32_t span = hi - lo + 1;
        // Taking lo off makes the frame equal the running count whenever that lies in the range.
        // For frames 2..5 (span 4) a count of 7 gives step 5 and frame 3, and a count of 0 gives
        // step -2 and frame 4.
        int32_t step = FloatToInt32(t * float(g.framesPerSecond)) - lo;
        // A non-negative remainder: a time before the first frame still shows one of the range.
        int32_t frame = ((step % span) + span) % span + lo;
        int32_t columns = g.columns != 0 ? g.columns : 1;
        int32_t rows = g.rows != 0 ? g.rows : 1;
        // Frames run along the rows: in a grid of 4 columns, frame 6 is column 2 of row 1, so u
        // starts at 2 * 0.25 = 0.5.
        int32_t column = frame % columns, row = frame / columns;
        out->SetIdentity();
        out->m[0][0] = 1.0f / float(columns);
        out->m[1][1] = 1.0f / float(rows);
        out->m[3][0] = float(column) * out->m[0][0];
        out->m[3][1] = float(row) * out->m[1][1];
        // Together with the next line this makes the third output coordinate 1 for an input point
        // whose fourth coordinate is 1.
        out->m[2][2] = 0.0f;
        out->m[3][2] = 1.0f;
        return;
    }
    if (g.mode != kModeAnimated) return;
    float su = g.curves[0].Evaluate(t), sv = g.curves[1].Evaluate(t);
    float ou = g.curves[2].Evaluate(t), ov = g.curves[3].Evaluate(t);
    // The curve counts in whole turns, so 0.25 becomes 90.
    float a = g.curves[4].Evaluate(t) * 360.0f;
    cMatrix3 r;
    r.SetFromHeading(a);
    std::memset(out->m, 0, sizeof out->m);
    out->m[0][0] = su * r.row0.x;
    out->m[0][1] = su * r.row0.y;
    out->m[1][0] = sv * r.row1.x;
    out->m[1][1] = sv * r.row1.y;
    out->m[2][0] = r.row2.x;
    out->m[2][1] = r.row2.y;
    // Scale and rotation act about the middle of the texture: (0.5, 0.5) lands on (0.5 + ou, 0.5 +
    // ov). With scale 2, no turn and no offset this term is -0.5, so u from 0 to 1 becomes -0.5 to
    // 1.5.
    out->m[3][0] = -0.5f * (su * r.row0.x + sv * r.row1.x) + ou + 0.5f;
    out->m[3][1] = -0.5f * (su * r.row0.y + sv * r.row1.y) + ov + 0.5f;
    out->m[3][2] = 1.0f;
    out->m[3][3] = 1.0f;
}

// ---- Stage binding ----

void UnbindTexture(const eTexture* texture) {
    if (texture == nullptr) return;
    VideoLockHold hold;
    VideoDeviceState& state = GetVideoDeviceState();
    // Goes through all the stages, since one texture may be bound to several.
    for (uint32_t stage = 0; stage < kBoundTextureStages; ++stage) {
        if (state.boundTextures[stage] != texture) continue;
        if (state.device != nullptr) (void)state.device->SetTexture(stage, nullptr);
        state.boundTextures[stage] = nullptr;
    }
}

// The table must match the device for the early return to hold, so code that sets a stage directly
// has to correct the entry too. The comparison is by pointer: new device data in a texture that is
// still bound is not noticed. Stages beyond the table are ignored.
void SetStageTexture(eTexture* texture, uint32_t stage, const eCamera* camera, eScene* scene) {
    VideoDeviceState& state = GetVideoDeviceState();
    if (stage >= kBoundTextureStages || state.boundTextures[stage] == texture) return;
    if (texture != nullptr) {
        texture->Bind(stage, camera, scene);
    } else if (state.device != nullptr) {
        (void)state.device->SetTexture(stage, nullptr);
    }
    state.boundTextures[stage] = texture;
}

// ---- eTextureGroup ----

BRZ_IMPLEMENT_CLASS(eTextureGroup, cGroup, TypeId::eTextureGroup);

void RegisterTextureClasses() {
    eTexture::GetStaticType();
    eTextureMap::GetStaticType();
    eBumpOffsetMap::GetStaticType();
    eTexCoordGen::GetStaticType();
    eTextureGroup::GetStaticType();
}
