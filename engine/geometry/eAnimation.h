#pragma once
// Keyframed animation of every channel (bone) of a skeleton, quantised to
// 16-bit keys, with optional sparse float tracks, and the samplers that build
// and blend poses from it. Each channel's key position in every component is
// computed once when the animation is read; reading refuses tables and
// layouts that would send a sampler past its arrays.
#include "cCore/cArray.h"
#include "cCore/cObject.h"
#include "cCore/cQuaternion.h"
#include "cCore/cVector3.h"

#include <cstdint>

struct eRotationKey {
    int16_t v[4] = {};
};
struct eVectorKey {
    int16_t v[3] = {};
};
struct eFloatTrackFrame {
    uint16_t first = 0;
    uint16_t count = 0;
};
template <> struct cArrayElement<eRotationKey> : cArrayPlainElement<eRotationKey> {};
template <> struct cArrayElement<eVectorKey> : cArrayPlainElement<eVectorKey> {};
template <> struct cArrayElement<eFloatTrackFrame> : cArrayPlainElement<eFloatTrackFrame> {};

// One channel of a pose: 48 bytes.
struct alignas(16) ePoseChannel {
    cQuaternion rotation;
    cVector3 position;
    cVector3 scale;
};
static_assert(sizeof(ePoseChannel) == 48);

struct eFloatTrackOutput {
    uint32_t mask = 0;  // valid slots
    cArray<float> values;
};

inline constexpr uint32_t kFloatTrackSlots = 32;

namespace channelflags {
inline constexpr uint8_t RotationConstant = 1, PositionConstant = 2, ScaleConstant = 4, NoScaleKeys = 8;
inline constexpr uint8_t LeftOutOfPartial = 16, RotationAbsent = 32, PositionAbsent = 64, ScaleAbsent = 128;
inline constexpr uint8_t Absent = RotationAbsent | PositionAbsent | ScaleAbsent;
}  // namespace channelflags

void DequantizeVector3(const int16_t v[3], float factor, cVector3& out);
void DequantizeQuaternion(const int16_t v[4], cQuaternion& out);

class eAnimation final : public cObject {
public:
    static constexpr uint32_t kVersion = 3;

    int32_t length = 0;
    int32_t keyInterval = 0;
    int16_t keyCount = 0;
    int16_t channelCount = 0;
    uint8_t loops = 1;
    uint8_t partial = 0;
    uint8_t scaled = 0;
    uint8_t hasFloatTracks = 0;
    float positionFactor = 0.0f;
    float scaleFactor = 0.0f;
    cArray<uint8_t> channelFlags;
    cArray<eRotationKey> rotationKeys;
    cArray<eVectorKey> positionKeys;
    cArray<eVectorKey> scaleKeys;
    cArray<uint16_t> rotationTable;
    cArray<uint16_t> positionTable;
    cArray<uint16_t> scaleTable;
    cArray<eFloatTrackFrame> floatFrames;
    cArray<uint8_t> floatSlots;
    cArray<int16_t> floatValues;

    explicit eAnimation(cBase* owner = nullptr) : cObject(owner) {}

    BRZ_DECLARE_CLASS(eAnimation);

    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12

    void GetKeyFrameIndices(int32_t time, int32_t* outKey0, int32_t* outKey1, float* outFraction) const;
    // One component of one channel; position is the channel's place in the
    // component's index table (or key array when there is none).
    void SampleRotationKeys(uint8_t flags, int32_t position, int32_t key0, int32_t key1, float fraction,
                            ePoseChannel& pose) const;
    void SampleVectorKeys(uint8_t flags, int32_t position, int32_t key0, int32_t key1, float fraction, float factor,
                          ePoseChannel& pose) const;
    void SampleScaleKeys(uint8_t flags, int32_t position, int32_t key0, int32_t key1, float fraction, float factor,
                         ePoseChannel& pose) const;
    void SampleFloatTracks(int32_t key, float fraction, float* values, uint32_t& mask) const;
    void SamplePose(int32_t time, float weight, ePoseChannel* pose, eFloatTrackOutput* tracks, bool partialMode) const;
    void SampleChannelMotion(int32_t channel, int32_t time0, int32_t time1, float weight, cVector3& outTranslation,
                             cQuaternion& outRotation) const;

    // How far a channel moves each component's key position on.
    int32_t Share(uint8_t flags, int component) const;

private:
    const char* Validate() const;
    void SampleChannel(int32_t channel, uint8_t flags, int32_t key0, int32_t key1, float fraction,
                       ePoseChannel& out) const;
    cArray<int32_t> keyPositions;  // channel x 3: rotation, position, scale
};
