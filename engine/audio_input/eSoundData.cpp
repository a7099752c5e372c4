/*
 * Loads and stores a sound's settings, and on reading puts its samples, if any follow, into a
 * sound buffer. Read takes the settings by chunk version, calls AfterRead and then looks for the
 * wave chunk; a wave that cannot be used does not fail the read, it only leaves the sound without
 * a buffer. Copies share one wave record through its owner count, so the record changes hands only
 * in CopySoundDataFields and ReleaseWave. The duration functions turn the stored length into
 * playing time at a given rate.
 */
#include "engine/audio_input/eSoundData.h"

#include "cCore/cApplication.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cLanguage.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/audio_input/eSoundChannel.h"
#include "engine/audio_input/eSoundLog.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Volume, pan and frequency control are asked for because each playing channel sets all three on
// its own duplicate of this buffer.
constexpr uint32_t kWaveBufferFlags = platform::soundbuffer::DeferLocation | platform::soundbuffer::ControlVolume |
                                      platform::soundbuffer::ControlPan | platform::soundbuffer::ControlFrequency;

// Opens a chunk of a version in oldest..newest; any other is skipped with a line.
bool OpenSoundChunk(cChunkReader& chunk, cObjectStream& stream, uint32_t oldest, uint32_t newest, const char* what) {
    if (!chunk.Begin(stream, newest, 0)) return false;
    if (chunk.version < oldest || chunk.version > newest) {
        SoundLog("%s: chunk version %u unknown, skipped", what, chunk.version);
        chunk.Skip();
        return false;
    }
    return true;
}

platform::SoundFormat ReadFormat(cChunkReader& chunk) {
    uint8_t bytes[platform::kSoundFormatBytes];
    chunk.ReadBytes(sizeof bytes, bytes);
    return platform::ReadSoundFormat(bytes);
}

}  // namespace

// ---- eSoundData ----

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(eSoundData, cObject, TypeId::eSoundData);

eSoundData::~eSoundData() {
    ReleaseWave();
}

// Stores the settings in the order Read takes them. The samples are not written, so an object
// stored this way comes back without a wave.
void eSoundData::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    chunk.WriteInt32(length);
    chunk.WriteUInt32(bitsPerFrame);
    chunk.WriteUInt32(sampleRate);
    chunk.WriteFloat(volume);
    chunk.WriteBool(looping);
    chunk.WriteUInt8(reservedFlag);
    chunk.WriteBool(streamed);
    chunk.WriteFloat(maxDistance);
    chunk.WriteFloat(minDistance);
    chunk.WriteUInt8(instanceLimit);
    chunk.End();
}

bool eSoundData::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenSoundChunk(chunk, stream, kOldestVersion, kVersion, "sound data")) return false;
    if (!cObject::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    const uint32_t version = chunk.version;
    length = chunk.ReadInt32();
    bitsPerFrame = chunk.ReadUInt32();
    sampleRate = chunk.ReadUInt32();
    volume = chunk.ReadFloat();
    looping = chunk.ReadUInt8() != 0;
    // Older chunks lack some fields, and nothing may be read for those or the rest would shift.
    // Version 2 has no instance limit, which then means no limit; before version 4 the minimum
    // distance is a quarter of the maximum, so 10 gives 2.5.
    reservedFlag = version >= 5 ? uint8_t(chunk.ReadBool()) : 0;
    streamed = chunk.ReadUInt8() != 0;
    maxDistance = chunk.ReadFloat();
    minDistance = version >= 4 ? chunk.ReadFloat() : maxDistance * 0.25f;
    instanceLimit = version >= 3 ? chunk.ReadUInt8() : 0;
    AfterRead();
    ReadWaveChunk(stream, pool);
    return chunk.End();
}

void eSoundData::ReadWaveChunk(cObjectStream& stream, cMemPool* pool) {
    // The game writes no wave chunk: a sound data without one ends here.
    const uint64_t padding = (4 - (stream.GetOffset() & 3u)) & 3u;
    // The padding leads to the next multiple of 4: offset 13 needs 3 bytes, offset 12 none. With
    // fewer than 12 bytes after it there is no wave chunk, which is not an error.
    if (stream.BytesLeft() < padding + 12) return;
    cChunkReader chunk;
    if (!OpenSoundChunk(chunk, stream, kWaveVersion, kWaveVersion, name.text)) return;
    const bool present = chunk.ReadUInt8() != 0;
    // Streamed sounds take their samples from the streamer, so a wave stored with one is passed
    // over when the chunk ends.
    if (present && !streamed) {
        ReleaseWave();
        void* memory = PoolAllocAligned(sizeof(eSoundWave), alignof(eSoundWave), pool);
        if (memory != nullptr) {
            wave = ::new (memory) eSoundWave();
            // After a failure the record stays but its buffer goes, so a half-filled buffer is not
            // played. StartChannelBuffer tests for exactly this null.
            if (!LoadSamples(chunk) && wave->buffer != nullptr) {
                wave->buffer->Release();
                wave->buffer = nullptr;
            }
        }
    }
    chunk.End();
}

// Checks size and format before anything is made, so a size beyond the bytes left in the stream
// cannot lead to a huge buffer. Without a device it gives up quietly.
bool eSoundData::LoadSamples(cChunkReader& chunk) {
    wave->format = ReadFormat(chunk);
    wave->byteSize = chunk.ReadUInt32();
    const uint64_t left = chunk.stream->BytesLeft();
    if (wave->byteSize == 0 || wave->byteSize > left || !platform::IsPlayableFormat(wave->format)) {
        SoundLog("sound data %s: wave of %u bytes (%llu in the chunk), format tag %u, %u channels, %u bits, "
                 "block align %u refused",
                 name.text, wave->byteSize, static_cast<unsigned long long>(left), wave->format.formatTag,
                 wave->format.channels, wave->format.bitsPerSample, wave->format.blockAlign);
        return false;
    }
    platform::SoundDevice* device = GetSoundChannelTable().device;
    if (device == nullptr) return false;
    platform::SoundBufferDesc desc;
    desc.flags = kWaveBufferFlags;
    desc.bytes = wave->byteSize;
    desc.format = wave->format;
    if (!platform::Succeeded(device->CreateSoundBuffer(desc, &wave->buffer))) return false;
    void* region = nullptr;
    uint32_t regionBytes = 0;
    if (!platform::Succeeded(wave->buffer->Lock(0, 0, &region, &regionBytes, nullptr, nullptr,
                                                platform::kSoundLockEntireBuffer))) {
        return false;
    }
    // Cleared first, so that locked bytes the read does not fill are zero and not leftovers.
    std::memset(region, 0, regionBytes);
    chunk.ReadBytes(wave->byteSize, region);
    return platform::Succeeded(wave->buffer->Unlock(region, regionBytes, nullptr, 0));
}

// Gives up one share. The last owner releases the buffer, runs the destructor by hand because the
// record was built in pool memory, and frees it. The pointer is cleared in either case, so a
// repeated call does nothing.
void eSoundData::ReleaseWave() {
    if (wave == nullptr) return;
    if (--wave->owners == 0) {
        if (wave->buffer != nullptr) wave->buffer->Release();
        wave->~eSoundWave();
        MemFree(wave);
    }
    wave = nullptr;
}

void eSoundData::CopySoundDataFields(const eSoundData& source) {
    bitsPerFrame = source.bitsPerFrame;
    sampleRate = source.sampleRate;
    volume = source.volume;
    looping = source.looping;
    reservedFlag = source.reservedFlag;
    streamed = source.streamed;
    maxDistance = source.maxDistance;
    minDistance = source.minDistance;
    instanceLimit = source.instanceLimit;
    length = source.length;
    // When both already share one record the count must stay as it is. Otherwise the old share is
    // dropped and the new one counted: copying from a sole owner raises owners from 1 to 2.
    if (source.wave != wave) {
        ReleaseWave();
        wave = source.wave;
        if (wave != nullptr) ++wave->owners;
    }
}

// The buffer must hold 256 characters. A sound named door with both flags set gives WAVs, the
// language code, the platform name and door.wav, joined by slashes.
void eSoundData::GetFilePath(uint32_t, char* buffer) {
    constexpr size_t kSize = 256;
    buffer[0] = '\0';
    if (name.text[0] == '\0') return;
    size_t at = size_t(std::snprintf(buffer, kSize, "%s/", "WAVs"));
    // snprintf returns the length it wanted, not what it wrote, so at can pass kSize. Without
    // these tests kSize - at would wrap to a huge size.
    if ((flags & kMediaByLanguage) != 0 && at < kSize) {
        const char* code = GetLanguageCode(GetLanguageDataIndex(GetCurrentLanguage()));
        at += size_t(std::snprintf(buffer + at, kSize - at, "%s/", code));
    }
    if ((flags & kPlatformFile) != 0 && at < kSize) {
        at += size_t(std::snprintf(buffer + at, kSize - at, "%s/", GetPlatformName(GetPlatform())));
    }
    if (at < kSize) std::snprintf(buffer + at, kSize - at, "%s.wav", name.text);
}

void eSoundData::AfterRead() {}

bool eSoundData::IsVoice() const {
    return false;
}

int32_t eSoundData::GetDurationTicks(float rate) const {
    // A rate of 0, below 0 or not a number would divide into infinity.
    if (!(rate > 0.0f) || !std::isfinite(rate)) return 0;
    // A length of 1200 ticks at rate 2.0 lasts 600 ticks. A very short or negative length ends as
    // 0, which PlaySoundData takes as not playable.
    const float ticks = ((float(length) * (1.0f / 600.0f)) * (1.0f / rate)) * 600.0f;
    const int32_t duration = FloatToInt32(ticks);
    return duration > 0 ? duration : 0;
}

float eSoundData::GetSeconds(float factor) const {
    // 1200 ticks at a factor of 2.0 give about one second. The factor is not checked here: 0 gives
    // no finite result for a sound with a length.
    return float(length) * 0.0016666667f * (1.0f / factor);
}

// ---- eSoundDataMap ----

BRZ_IMPLEMENT_CLASS(eSoundDataMap, eSoundData, TypeId::eSoundDataMap);

void eSoundDataMap::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eSoundData::Write(stream);
    chunk.End();
}

// The chunk of the base class lies inside this one. If the base refuses, the rest of the outer
// chunk is skipped, so the stream stands behind the object either way.
bool eSoundDataMap::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenSoundChunk(chunk, stream, kVersion, kVersion, "sound data map")) return false;
    if (!eSoundData::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

void eSoundDataMap::CopyFrom(const cBase* other) {
    const eSoundDataMap* source = Cast(other);
    // Cast gives null for an object of another class, which then changes nothing.
    if (source == nullptr || source == this) return;
    cObject::CopyFrom(source);
    CopySoundDataFields(*source);
}

eSoundData* ResolveSoundData(cObjectHandle handle) {
    return eSoundData::Cast(handle.Get());
}

BRZ_IMPLEMENT_CLASS(eSoundDataGroup, cGroup, TypeId::eSoundDataGroup);
