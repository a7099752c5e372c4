/*
 * Holds the engine's settings, fills them from a platform table, stores them in versioned chunks
 * and keeps the current frame timing. Constructing an eConfigBase makes it the global
 * configuration, and destroying it withdraws it. The frame period and ticks per frame are globals
 * apart from the object: Initialise and a successful Read pass the frame mode on to them, while
 * the constructor and CopyFrom leave them alone. Write puts out the newest layout, and Read also
 * takes the older ones by testing the version field by field.
 */
#include "engine/world/eConfigBase.h"

#include "cCore/cApplication.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/world/eWorldLog.h"

#include <algorithm>
#include <cstdint>

// Widths and heights are matched by position, so both lists must change together: entry 7 is 1280
// by 720, and 640 stands at entry 0 with 480 and at entry 4 with 360. Stored chunks refer to
// entries by index, so reordering would change what existing data means.
const int32_t kResolutionWidths[kResolutionCount] = {640, 800, 1024, 1280, 640, 800, 1024, 1280, 480, 1920, 1600};
const int32_t kResolutionHeights[kResolutionCount] = {480, 600, 768, 1024, 360, 450, 576, 720, 272, 1080, 1200};

namespace {

// Platforms 0 to 8, then the row every other index shares. Platform 6 has
// 48000 as its higher audio rate.
constexpr ePlatformSettings kPlatforms[] = {
    {640, 480, 0, 0, 44100, 88200},   {640, 480, 48, 40, 32000, 128},   {640, 480, 48, 36, 44100, 24840},
    {640, 480, 48, 36, 44100, 25200}, {480, 272, 2, 2, 44100, 25200},   {640, 480, 0, 0, 44100, 88200},
    {720, 480, 48, 36, 44100, 25200}, {720, 480, 48, 36, 44100, 24840}, {640, 480, 48, 40, 32000, 18432},
    {640, 480, 48, 36, 44100, 88200},
};
// Both the first index without a row of its own and the position of the shared row, so a new
// platform row goes before that row and raises this number.
constexpr uint32_t kOtherPlatform = 9;
constexpr uint32_t kHighRatePlatform = 6;
constexpr uint32_t kHighAudioRate = 48000;

eConfigBase* configuration = nullptr;
double framePeriod = kFramePeriod30;
// Together with the 30 frame period above, this is the timing in force before a configuration sets
// one.
int32_t ticksPerFrame = 20;

}  // namespace

const ePlatformSettings& GetPlatformSettings(uint32_t platform) {
    return kPlatforms[platform < kOtherPlatform ? platform : kOtherPlatform];
}

// The floors come from a freshly made set of values, not from the present ones, so a later call
// with fewer bodies lowers the counts again. For 200 bodies: nodes stay at 500, pairs become 2000
// and contact points 4000.
void eConfigValues::SizePhysicsFor(uint32_t bodies) {
    const eConfigValues defaults;
    auto atLeast = [](uint64_t wanted, uint32_t least) {
        return uint32_t(std::clamp<uint64_t>(wanted, least, UINT32_MAX));
    };
    physicsNodes = atLeast(bodies, defaults.physicsNodes);
    // Multiplied in 64 bits and then clamped: 500,000,000 bodies would want 5,000,000,000 pairs
    // and get 4,294,967,295, where 32-bit arithmetic would wrap to 705,032,704.
    physicsPairs = atLeast(uint64_t(bodies) * 10, defaults.physicsPairs);
    physicsContactPoints = atLeast(uint64_t(bodies) * 20, defaults.physicsContactPoints);
}

BRZ_IMPLEMENT_CLASS(eConfigBase, cBase, TypeId::eConfigBase);

eConfigBase::eConfigBase(cBase* owner) : cBase(owner) {
    const ePlatformSettings& platform = GetPlatformSettings(GetPlatform());
    width2D = platform.width2D;
    height2D = platform.height2D;
    marginX = platform.marginX;
    marginY = platform.marginY;
    // A 480 by 272 platform finds entry 8. A size of 720 by 480 is not in the list, so the index
    // keeps its default of 0 while the 2-D size stays 720 by 480.
    for (uint32_t i = 0; i < kResolutionCount; ++i) {
        if (uint32_t(kResolutionWidths[i]) == width2D && uint32_t(kResolutionHeights[i]) == height2D) {
            resolutionIndex = i;
            break;
        }
    }
    configuration = this;
}

eConfigBase::~eConfigBase() {
    // When a newer configuration has taken over, destroying the older one must not withdraw the
    // newer.
    if (configuration == this) configuration = nullptr;
}

bool eConfigBase::CanSave() const {
    return false;
}

// The order and widths of these writes are the format of version 11. A new field needs a higher
// kVersion and a version test at the same place in Read, or older chunks would be read out of
// step.
void eConfigBase::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    chunk.WriteUInt32(frameMode);
    chunk.WriteUInt32(bufferSize);
    chunk.WriteUInt32(dynamicVertexCount);
    chunk.WriteUInt8(flag);
    chunk.WriteUInt32(resolutionIndex);
    chunk.WriteUInt32(marginX);
    chunk.WriteUInt32(marginY);
    chunk.WriteUInt32(reservedCount);
    chunk.WriteUInt8(sizeEnabled2D);
    chunk.WriteUInt8(sizeAdapted2D);
    chunk.WriteUInt8(thirdFlag2D);
    chunk.WriteUInt32(width2D);
    chunk.WriteUInt32(height2D);
    for (float value : {cameraValue, fieldOfView, nearPlane, farPlane, cameraDistance}) chunk.WriteFloat(value);
    chunk.WriteUInt8(stickDeadZone);
    chunk.WriteUInt8(buttonDeadZone);
    chunk.WriteFloat(pointerValue);
    chunk.WriteFloat(idleTimeout);
    for (uint32_t count : {soundChannels1, soundChannels2, soundChannels3, physicsNodes, physicsPairs,
                           physicsContactPoints}) {
        chunk.WriteUInt32(count);
    }
    chunk.End();
}

bool eConfigBase::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    const uint32_t version = chunk.version;
    if (version < 1 || version > kVersion) {
        WorldLog("eConfigBase: version %u unknown, skipped", version);
        chunk.Skip();
        return false;
    }
    // Read into a copy: a chunk that runs short leaves the configuration as it was.
    eConfigValues v = *this;
    // The reads are not checked one by one; the single test after the last field decides whether
    // the copy is used. A version 9 chunk, for example, holds the reserved count and a 2-D
    // resolution index, but no explicit 2-D size and no idle timeout.
    v.frameMode = chunk.ReadUInt32();
    v.bufferSize = chunk.ReadUInt32();
    v.dynamicVertexCount = chunk.ReadUInt32();
    v.flag = chunk.ReadBool() ? 1 : 0;
    v.resolutionIndex = chunk.ReadUInt32();
    v.marginX = chunk.ReadUInt32();
    v.marginY = chunk.ReadUInt32();
    if (version >= 9) v.reservedCount = chunk.ReadUInt32();
    if (version >= 4) {
        v.sizeEnabled2D = chunk.ReadBool() ? 1 : 0;
        v.sizeAdapted2D = chunk.ReadBool() ? 1 : 0;
        v.thirdFlag2D = chunk.ReadBool() ? 1 : 0;
        if (version >= 11) {
            v.width2D = chunk.ReadUInt32();
            v.height2D = chunk.ReadUInt32();
        } else {
            // Versions 4 to 10 stored the 2-D size as a table index; 7 becomes 1280 by 720. The
            // index comes from the stream, so it is tested before either table is touched.
            const uint32_t index = chunk.ReadUInt32();
            if (index < kResolutionCount) {
                v.width2D = uint32_t(kResolutionWidths[index]);
                v.height2D = uint32_t(kResolutionHeights[index]);
            } else if (chunk.IsOk()) {
                // Reported only while the chunk is still good; a chunk that ran short is logged
                // once, further down.
                WorldLog("eConfigBase: 2-D resolution index %u outside the list, size kept", index);
            }
        }
    }
    v.cameraValue = chunk.ReadFloat();
    v.fieldOfView = chunk.ReadFloat();
    v.nearPlane = chunk.ReadFloat();
    v.farPlane = chunk.ReadFloat();
    v.cameraDistance = chunk.ReadFloat();
    v.stickDeadZone = chunk.ReadUInt8();
    v.buttonDeadZone = chunk.ReadUInt8();
    if (version >= 4) v.pointerValue = chunk.ReadFloat();
    if (version >= 10) v.idleTimeout = chunk.ReadFloat();
    if (version >= 2) {
        v.soundChannels1 = chunk.ReadUInt32();
        v.soundChannels2 = chunk.ReadUInt32();
        v.soundChannels3 = chunk.ReadUInt32();
    }
    if (version >= 3) {
        v.physicsNodes = chunk.ReadUInt32();
        v.physicsPairs = chunk.ReadUInt32();
        v.physicsContactPoints = chunk.ReadUInt32();
    }
    if (!chunk.IsOk()) {
        WorldLog("eConfigBase: chunk short (version %u), skipped", version);
        chunk.Skip();
        return false;
    }
    // Assigns the stored values alone, leaving the cBase part of this object untouched. It must
    // come before ApplyFrameSettings, which reads the new frame mode from the object.
    static_cast<eConfigValues&>(*this) = v;
    ApplyFrameSettings();
    return chunk.End();
}

void eConfigBase::Initialise(cMemPool*, uint32_t) {
    ApplyFrameSettings();
}

void eConfigBase::CopyFrom(const cBase* other) {
    if (const eConfigBase* source = Cast(other); source != nullptr && source != this) {
        static_cast<eConfigValues&>(*this) = *source;
    }
}

uint32_t eConfigBase::GetAudioRate(bool flag) const {
    const uint32_t platform = GetPlatform();
    // The flag matters on platform 6 alone: 48000 with it, 44100 without. Platform 1 gives 32000
    // either way.
    return flag && platform == kHighRatePlatform ? kHighAudioRate : GetPlatformSettings(platform).audioRate;
}

uint32_t eConfigBase::GetRateFactor(uint32_t platform) const {
    return GetPlatformSettings(platform).rateFactor;
}

void eConfigBase::ApplyFrameSettings() {
    SetFrameMode(frameMode);
}

eConfigBase* GetEngineConfiguration() {
    return configuration;
}

double GetFramePeriod() {
    return framePeriod;
}

int32_t GetTicksPerFrame() {
    return ticksPerFrame;
}

void SetFrameMode(uint32_t mode) {
    // Both values change together, so game time runs at the same speed in both modes: 10 ticks at
    // 59.94 frames and 20 at 29.97 both make 599.4 ticks a second.
    framePeriod = mode == 1 ? kFramePeriod60 : kFramePeriod30;
    ticksPerFrame = mode == 1 ? 10 : 20;
}
