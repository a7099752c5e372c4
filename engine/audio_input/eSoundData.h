#pragma once
// Sound data: one recorded sound with its playback settings and, once
// loaded, its samples in a sound buffer (the wave record). The creatable
// kind is eSoundDataMap; voice-over lines answer true to IsVoice. A wave
// record may be shared by copies: it counts its owners, and the last one
// releases the buffer and the record. Main thread only.
#include "cCore/cGroup.h"
#include "cCore/cObject.h"
#include "platform/audio/SoundDevice.h"

#include <cstdint>

class cChunkReader;

struct eSoundWave {
    platform::SoundBuffer* buffer = nullptr;  // null when no buffer could be made
    uint32_t byteSize = 0;
    void* reserved = nullptr;                 // kept null
    platform::SoundFormat format;
    uint32_t owners = 1;                      // sound data sharing the record
};

class eSoundData : public cObject {
public:
    static constexpr uint32_t kVersion = 5;
    static constexpr uint32_t kOldestVersion = 2;
    static constexpr uint32_t kWaveVersion = 1;

    uint32_t bitsPerFrame = 0;   // over all channels: 16-bit stereo gives 32
    uint32_t sampleRate = 0;     // frames per second
    float volume = 1.0f;
    bool looping = false;
    uint8_t reservedFlag = 0;    // stored and copied, not interpreted
    bool streamed = false;       // music: plays from its ".mus" file on the music category
    float maxDistance = 10.0f;   // beyond it a positioned sound is not started
    float minDistance = 2.5f;    // within it a positioned sound is at full level
    uint8_t instanceLimit = 0;   // most channels playing it at once; 0 no limit
    eSoundWave* wave = nullptr;  // null while no samples are loaded
    int32_t length = 0;          // playing time in ticks at rate 1.0

    explicit eSoundData(cBase* owner = nullptr) : cObject(owner) {}

    BRZ_DECLARE_CLASS(eSoundData);
    void Write(cObjectStream& stream) const override;                        // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override; // 5
    ~eSoundData() override;                                                  // 9
    // The source wave's path ("WAVs/...", 256 characters); empty for an
    // object without a name. The game never reads that file.
    void GetFilePath(uint32_t kind, char* buffer) override;                  // 16
    virtual void AfterRead();                                                // 19
    virtual bool IsVoice() const;                                            // 20

    // Ticks the sound plays at rate; 0 for a rate that is not finite and above 0.
    int32_t GetDurationTicks(float rate) const;
    // Seconds the sound plays at a frequency factor: its length in ticks
    // times 1/600, over the factor (the script's wait for a played sound).
    float GetSeconds(float factor) const;
    // Drops this object's share of its wave record.
    void ReleaseWave();

protected:
    // Every field above; the wave record is shared, not copied.
    void CopySoundDataFields(const eSoundData& source);

private:
    void ReadWaveChunk(cObjectStream& stream, cMemPool* pool);
    // Makes the buffer of the wave record and reads its samples; false leaves
    // the record without a buffer.
    bool LoadSamples(cChunkReader& chunk);
};

class eSoundDataMap final : public eSoundData {
public:
    static constexpr uint32_t kVersion = 2;

    explicit eSoundDataMap(cBase* owner = nullptr) : eSoundData(owner) {}

    BRZ_DECLARE_CLASS(eSoundDataMap);
    void Write(cObjectStream& stream) const override;                        // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override; // 5
    void CopyFrom(const cBase* other) override;                              // 12
};

// The sound data a factory holds; stored in files of their own.
class eSoundDataGroup final : public cGroupOf<eSoundData> {
public:
    explicit eSoundDataGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(eSoundDataGroup);
};

// The sound data behind a handle, or null when it is stale or of another class.
eSoundData* ResolveSoundData(cObjectHandle handle);
