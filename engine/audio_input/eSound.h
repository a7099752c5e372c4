#pragma once
// A playing sound of the world, owned by the object that made it (an
// entity): it names a sound data, carries a position, volume and rate, and
// lives in a sound list whose ring the sound system walks each frame to
// start and stop positioned sounds by distance. Main thread only.
#include "cCore/cBase.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cVector3.h"

#include <cstdint>

class eSound;

// The ring of sounds of one owner record (the map's scene record holds the
// one the audio update walks).
struct eSoundList {
    eSound* head = nullptr;  // null when empty

    // Stops the sound, then unlinks it when it is linked.
    void Remove(eSound* sound);
};

class alignas(16) eSound : public cBase {
public:
    static constexpr uint32_t kVersion = 1;
    // Flag bits.
    static constexpr uint16_t kActive = 0x1;           // linked into the list, audible when in range
    static constexpr uint16_t kStartedThisFrame = 0x2; // the play position is not advanced on the first update
    static constexpr uint16_t kSmoothVolume = 0x4;     // requests passed along to the channel
    static constexpr uint16_t kSmoothPitch = 0x8;

    eSoundList* list = nullptr;  // the list it links into, null when none
    uint16_t flags = 0;
    int16_t boneIndex = -1;      // filled by the owner, copied, not read here
    cVector3 position{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t playPosition = 0;    // ticks into the sound data where it starts or resumes
    eSound* prev = nullptr;      // ring links, null when not linked
    eSound* next = nullptr;
    cObjectHandle soundData;
    int16_t channelIndex = -1;   // -1: no channel
    int16_t playerIndex = -1;    // -1: none
    float pitchOffset = 0.0f;
    float volume = 1.0f;         // the channel's volume scale
    float volumeScale = 1.0f;    // multiplies the channel's level at every update
    float rate = 0.0f;

    explicit eSound(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(eSound);
    void Write(cObjectStream& stream) const override;                        // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override; // 5
    // Unlinks and stops the sound.
    ~eSound() override;                                                      // 9
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                           // 11
    // Copies the playback settings; the copy has no channel, is not active
    // and is not linked.
    void CopyFrom(const cBase* other) override;                              // 12

    // new = (flags | set) & ~clear. Activation needs a live sound data and
    // links the sound at the tail of its list's ring; deactivation unlinks
    // and stops it and resets the pitch offset.
    void SetFlags(uint16_t set, uint16_t clear);
    void Update(int32_t dtTicks);
    void Prepare(cObjectHandle data, float newVolumeScale, float newRate, int32_t startTicks, int16_t newPlayerIndex);
    // Stops the sound's channel at once.
    void Stop();
    bool IsLinked() const { return next != nullptr; }
};
