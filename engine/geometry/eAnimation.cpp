/*
 * Keeps a skeleton animation as 16-bit keys, checks it on reading and turns a time into bone
 * poses. Read fills the arrays, then Validate bounds them against each other and computes
 * keyPositions, which the samplers index without further checks. GetKeyFrameIndices turns a time
 * into two keys and a fraction; SamplePose and SampleChannelMotion pass these through
 * SampleChannel to the samplers of the single components. A channel's flag byte decides both how
 * many key positions it takes up and how they are sampled, so Share and the samplers have to agree
 * on it.
 */
#include "engine/geometry/eAnimation.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cMatrix3.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeometryLog.h"

using namespace channelflags;

// One factor serves a whole key array: a stored 200 with a factor of 0.5 comes out as 100.
void DequantizeVector3(const int16_t v[3], float factor, cVector3& out) {
    out.x = float(v[0]) * factor;
    out.y = float(v[1]) * factor;
    out.z = float(v[2]) * factor;
    out.w = 0.0f;
}

// 16384 stands for 1.0, so the identity rotation is stored as 0, 0, 0, 16384. The result is not
// normalised here.
void DequantizeQuaternion(const int16_t v[4], cQuaternion& out) {
    const float k = 1.0f / 16384.0f;
    out.x = float(v[0]) * k;
    out.y = float(v[1]) * k;
    out.z = float(v[2]) * k;
    out.w = float(v[3]) * k;
}

BRZ_IMPLEMENT_CLASS(eAnimation, cObject, TypeId::eAnimation);

// Read takes the fields back in exactly this order, so a change here needs the same change there.
// It also needs another kVersion, as Read refuses any version but the current one.
void eAnimation::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    chunk.WriteInt32(length);
    chunk.WriteInt32(keyInterval);
    chunk.WriteInt16(keyCount);
    chunk.WriteInt16(channelCount);
    chunk.WriteUInt8(loops);
    chunk.WriteUInt8(partial);
    chunk.WriteUInt8(scaled);
    chunk.WriteUInt8(hasFloatTracks);
    // The counts go out ahead of the arrays so that Read can hold them against the bytes left
    // before it allocates.
    chunk.WriteUInt32(uint32_t(rotationKeys.GetCount()));
    chunk.WriteUInt32(uint32_t(positionKeys.GetCount()));
    chunk.WriteUInt32(uint32_t(scaleKeys.GetCount()));
    chunk.WriteFloat(positionFactor);
    chunk.WriteFloat(scaleFactor);
    for (int32_t i = 0; i < channelCount; ++i) {
        // Read takes exactly channelCount flag bytes. A shorter array is filled up with 0, which
        // means one key position per frame in all three components.
        chunk.WriteUInt8(i < channelFlags.GetCount() ? channelFlags[i] : 0);
    }
    for (int32_t i = 0; i < rotationKeys.GetCount(); ++i) chunk.WriteInt16Array(4, rotationKeys[i].v);
    for (int32_t i = 0; i < positionKeys.GetCount(); ++i) chunk.WriteInt16Array(3, positionKeys[i].v);
    for (int32_t i = 0; i < scaleKeys.GetCount(); ++i) chunk.WriteInt16Array(3, scaleKeys[i].v);
    rotationTable.Write(chunk);
    positionTable.Write(chunk);
    scaleTable.Write(chunk);
    if (hasFloatTracks) {
        for (int32_t i = 0; i < keyCount; ++i) {
            // No frame count is stored: Read expects keyCount of them, so missing ones go out as
            // empty frames.
            const eFloatTrackFrame frame = i < floatFrames.GetCount() ? floatFrames[i] : eFloatTrackFrame{};
            chunk.WriteUInt16(frame.first);
            chunk.WriteUInt16(frame.count);
        }
    }
    floatSlots.Write(chunk);
    floatValues.Write(chunk);
    chunk.End();
}

// Each stage runs only while reason is null, so the first failure picks the log line and the later
// stages are passed over. Every failure after the chunk has opened ends in one block, which
// empties the layout and calls Skip in place of End.
bool eAnimation::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eAnimation", stream);
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    const char* reason = nullptr;
    if (chunk.version != kVersion) {
        reason = "version unknown";
    } else if (!cObject::Read(stream, pool)) {
        reason = "object data damaged";
    }
    if (reason == nullptr) {
        length = chunk.ReadInt32();
        keyInterval = chunk.ReadInt32();
        keyCount = chunk.ReadInt16();
        channelCount = chunk.ReadInt16();
        loops = chunk.ReadBool();
        partial = chunk.ReadBool();
        scaled = chunk.ReadBool();
        hasFloatTracks = chunk.ReadBool();
        const uint32_t rotations = chunk.ReadUInt32();
        const uint32_t positions = chunk.ReadUInt32();
        const uint32_t scales = chunk.ReadUInt32();
        positionFactor = chunk.ReadFloat();
        scaleFactor = chunk.ReadFloat();
        // Fewest bytes the flags and keys can take: 10 channels, 100 rotations and 50 positions
        // need 10 + 800 + 300 = 1110. The sum is 64-bit because a damaged 32-bit count times 8
        // could wrap to a small number. A negative channelCount adds nothing here and is refused
        // just below.
        const uint64_t least = uint64_t(channelCount < 0 ? 0 : channelCount) + uint64_t(rotations) * 8 +
                               uint64_t(positions) * 6 + uint64_t(scales) * 6;
        if (channelCount < 0 || keyCount < 0 || !chunk.IsOk() || least > chunk.stream->BytesLeft() ||
            !channelFlags.Resize(channelCount) || !rotationKeys.Resize(int32_t(rotations)) ||
            !positionKeys.Resize(int32_t(positions)) || !scaleKeys.Resize(int32_t(scales))) {
            reason = "counts damaged";
        } else {
            chunk.ReadBytes(size_t(channelCount), channelFlags.data);
            for (uint32_t i = 0; i < rotations; ++i) chunk.ReadInt16Array(4, rotationKeys[int32_t(i)].v);
            for (uint32_t i = 0; i < positions; ++i) chunk.ReadInt16Array(3, positionKeys[int32_t(i)].v);
            for (uint32_t i = 0; i < scales; ++i) chunk.ReadInt16Array(3, scaleKeys[int32_t(i)].v);
        }
    }
    if (reason == nullptr) {
        // Stored counts are checked against the bytes left first; a damaged one fails the stream.
        if (!rotationTable.Read(chunk) || !positionTable.Read(chunk) || !scaleTable.Read(chunk)) {
            reason = "index tables damaged";
        } else if (hasFloatTracks) {
            if (uint64_t(keyCount) * 4 > chunk.stream->BytesLeft() || !floatFrames.Resize(keyCount)) {
                reason = "float-track frames damaged";
            } else {
                for (int32_t i = 0; i < keyCount; ++i) {
                    floatFrames[i].first = chunk.ReadUInt16();
                    floatFrames[i].count = chunk.ReadUInt16();
                }
            }
        } else {
            // Validate checks whatever frames the array holds, so those of an earlier read would
            // be held against the new slots and values.
            floatFrames.Clear();
        }
    }
    if (reason == nullptr && (!floatSlots.Read(chunk) || !floatValues.Read(chunk))) {
        reason = "float tracks damaged";
    }
    if (reason == nullptr && !chunk.IsOk()) {
        reason = "chunk cut short";
    }
    if (reason == nullptr) {
        // Comes last because it compares the arrays with each other and needs all of them filled.
        reason = Validate();
    }
    if (reason != nullptr) {
        GeometryLog("eAnimation: %s (chunk version %u), skipped", reason, chunk.version);
        // Without channels SamplePose's channel loop does not run and SampleChannelMotion returns
        // at once; a length of 0 makes GetKeyFrameIndices answer key 0.
        keyPositions.Clear();
        channelCount = 0;
        keyCount = 0;
        length = 0;
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

// Gives 0, 1 or keyCount positions. The Absent bits play no part: an absent component still takes
// up its positions, and leaving them out would shift every later channel.
int32_t eAnimation::Share(uint8_t flags, int component) const {
    static constexpr uint8_t kConstant[3] = {RotationConstant, PositionConstant, ScaleConstant};
    if (component == 2 && (flags & NoScaleKeys) != 0) {
        return 0;
    }
    return (flags & kConstant[component]) != 0 ? 1 : keyCount;
}

// Returns null when the layout holds, otherwise the reason for Read's log line. It also fills
// keyPositions, although it is const, so it has to run before a pose can be sampled from read
// data.
const char* eAnimation::Validate() const {
    if (length > 0 && keyInterval < 1) {
        return "key interval below 1";
    }
    // GetKeyFrameIndices clamps to key 0 even when there are no keys, so the samplers would still
    // read one.
    if (keyCount == 0 && channelCount > 0) {
        return "no keys for the channels";
    }
    const cArray<uint16_t>* tables[3] = {&rotationTable, &positionTable, &scaleTable};
    const int32_t keyArrays[3] = {rotationKeys.GetCount(), positionKeys.GetCount(), scaleKeys.GetCount()};
    cArray<int32_t>& positions = const_cast<cArray<int32_t>&>(keyPositions);
    if (!positions.Resize(int32_t(channelCount) * 3)) {
        return "out of memory";
    }
    // One running total for each component. With 10 keys, channels whose rotation is constant,
    // animated and constant start at 0, 1 and 11, and the table or key array has to cover the
    // total of 12. Channel and key counts are 16-bit, so the total fits an int32_t.
    for (int component = 0; component < 3; ++component) {
        int64_t at = 0;
        for (int32_t c = 0; c < channelCount; ++c) {
            positions[c * 3 + component] = int32_t(at);
            at += Share(channelFlags[c], component);
        }
        const cArray<uint16_t>& table = *tables[component];
        // With a table the layout counts table entries and the entries name keys, so both steps
        // need a bound. Without one the positions are key indices themselves.
        if (table.GetCount() > 0) {
            if (at > table.GetCount()) return "index table shorter than the channel layout";
            for (int32_t i = 0; i < table.GetCount(); ++i) {
                if (table[i] >= keyArrays[component]) return "index table entry naming no key";
            }
        } else if (at > keyArrays[component]) {
            return "key array shorter than the channel layout";
        }
    }
    for (int32_t i = 0; i < floatFrames.GetCount(); ++i) {
        // Widened before adding: the sum reaches 131070 at most and cannot wrap. Slots and values
        // run in parallel, so both must reach the end.
        const uint32_t end = uint32_t(floatFrames[i].first) + floatFrames[i].count;
        if (end > uint32_t(floatSlots.GetCount()) || end > uint32_t(floatValues.GetCount())) {
            return "float-track frame past the slots or values";
        }
    }
    return nullptr;
}

void eAnimation::CopyFrom(const cBase* other) {
    const eAnimation* source = Cast(other);
    if (source == nullptr || source == this) {
        return;
    }
    cObject::CopyFrom(source);
    length = source->length;
    keyInterval = source->keyInterval;
    keyCount = source->keyCount;
    channelCount = source->channelCount;
    loops = source->loops;
    partial = source->partial;
    scaled = source->scaled;
    hasFloatTracks = source->hasFloatTracks;
    positionFactor = source->positionFactor;
    scaleFactor = source->scaleFactor;
    channelFlags = source->channelFlags;
    rotationKeys = source->rotationKeys;
    positionKeys = source->positionKeys;
    scaleKeys = source->scaleKeys;
    rotationTable = source->rotationTable;
    positionTable = source->positionTable;
    scaleTable = source->scaleTable;
    floatFrames = source->floatFrames;
    floatSlots = source->floatSlots;
    floatValues = source->floatValues;
    // Validate does not run on a copy, so the computed layout has to come along with the arrays it
    // describes.
    keyPositions = source->keyPositions;
}

// With length 100, interval 20 and 6 keys, time 45 gives keys 2 and 3 and a fraction of 0.25.
// Without a length or an interval the answer is key 0 alone, which also keeps zero out of the
// divisions below.
void eAnimation::GetKeyFrameIndices(int32_t time, int32_t* outKey0, int32_t* outKey1, float* outFraction) const {
    if (length <= 0 || keyInterval < 1) {
        *outKey0 = *outKey1 = 0;
        *outFraction = 0.0f;
        return;
    }
    int32_t t = time;
    if (loops) {
        // The remainder keeps the sign of the time: -5 in a length of 100 stays -5 and becomes 95
        // below. A time equal to the length lands on 0.
        t %= length;
        if (t < 0) t += length;
    } else if (t > length) {
        t = length;
    }
    const float f = float(t) / float(keyInterval);
    int32_t key0 = FloatToInt32(f);
    int32_t key1 = (keyCount > 1 && t != length) ? key0 + 1 : key0;
    *outFraction = f - float(key0);
    // Validate does not compare keyCount with length and interval, so the clamp is what keeps both
    // keys inside the channel's positions. When both end on the last key the samplers skip the
    // blend and the fraction no longer matters.
    const int32_t last = keyCount > 0 ? keyCount - 1 : 0;
    *outKey0 = key0 < 0 ? 0 : key0 > last ? last : key0;
    *outKey1 = key1 < 0 ? 0 : key1 > last ? last : key1;
}

void eAnimation::SampleRotationKeys(uint8_t flags, int32_t position, int32_t key0, int32_t key1, float fraction,
                                    ePoseChannel& pose) const {
    if ((flags & RotationAbsent) != 0) return;
    const bool table = rotationTable.GetCount() > 0;
    // The position counts table entries when there is a table, which lets several frames or
    // channels name the same key.
    auto key = [&](int32_t at) { return table ? int32_t(rotationTable[at]) : at; };
    // A constant channel owns a single position; adding key0 would reach into the positions of the
    // next channel.
    if ((flags & RotationConstant) != 0) {
        DequantizeQuaternion(rotationKeys[key(position)].v, pose.rotation);
        return;
    }
    const int32_t i0 = key(position + key0), i1 = key(position + key1);
    // Compared after the table lookup, so two frames that name the same key skip the slerp too.
    if (i0 == i1) {
        DequantizeQuaternion(rotationKeys[i0].v, pose.rotation);
        return;
    }
    cQuaternion a, b;
    DequantizeQuaternion(rotationKeys[i0].v, a);
    DequantizeQuaternion(rotationKeys[i1].v, b);
    pose.rotation.Slerp(a, b, fraction);
}

namespace {
// Shared by position and scale; the same lookup as for rotations, with a linear blend and the
// component's factor.
void SampleVectors(const cArray<eVectorKey>& keys, const cArray<uint16_t>& table, bool constant, int32_t position,
                   int32_t key0, int32_t key1, float fraction, float factor, cVector3& out) {
    const bool hasTable = table.GetCount() > 0;
    auto key = [&](int32_t at) { return hasTable ? int32_t(table[at]) : at; };
    if (constant) {
        DequantizeVector3(keys[key(position)].v, factor, out);
        return;
    }
    const int32_t i0 = key(position + key0), i1 = key(position + key1);
    cVector3 a;
    DequantizeVector3(keys[i0].v, factor, a);
    if (i0 == i1) {
        out = a;
        return;
    }
    cVector3 b;
    DequantizeVector3(keys[i1].v, factor, b);
    out.SetLerp(a, b, fraction);
}
}  // namespace

void eAnimation::SampleVectorKeys(uint8_t flags, int32_t position, int32_t key0, int32_t key1, float fraction,
                                  float factor, ePoseChannel& pose) const {
    if ((flags & PositionAbsent) != 0) return;
    SampleVectors(positionKeys, positionTable, (flags & PositionConstant) != 0, position, key0, key1, fraction, factor,
                  pose.position);
}

void eAnimation::SampleScaleKeys(uint8_t flags, int32_t position, int32_t key0, int32_t key1, float fraction,
                                 float factor, ePoseChannel& pose) const {
    if ((flags & ScaleAbsent) != 0) return;
    // Share gives such a channel no positions, so the one passed in belongs to a later channel or
    // lies past the end. This return has to come before a key is read.
    if ((flags & NoScaleKeys) != 0) {
        pose.scale = cVector3{1.0f, 1.0f, 1.0f, 0.0f};
        return;
    }
    SampleVectors(scaleKeys, scaleTable, (flags & ScaleConstant) != 0, position, key0, key1, fraction, factor, pose.scale);
}

// Runs twice for a pose, with key0 on an empty mask and then with key1. A slot already in the mask
// moves towards the new value by fraction, another is taken whole: 1.0, then 2.0 at 0.25, gives
// 1.25.
void eAnimation::SampleFloatTracks(int32_t key, float fraction, float* values, uint32_t& mask) const {
    if (key < 0 || key >= floatFrames.GetCount()) return;
    const eFloatTrackFrame frame = floatFrames[key];
    for (uint32_t e = frame.first; e < uint32_t(frame.first) + frame.count; ++e) {
        const float value = float(floatValues[int32_t(e)]) * (1.0f / 4096.0f);
        // Validate does not check slot numbers; the mask keeps the shift and the index below 32.
        const uint32_t slot = floatSlots[int32_t(e)] & 31u;
        if ((mask & (1u << slot)) != 0) {
            values[slot] += (value - values[slot]) * fraction;
        } else {
            values[slot] = value;
        }
        mask |= 1u << slot;
    }
}

void eAnimation::SampleChannel(int32_t channel, uint8_t flags, int32_t key0, int32_t key1, float fraction,
                               ePoseChannel& out) const {
    // Three entries a channel: channel 2 uses 6, 7 and 8.
    const int32_t* at = &keyPositions[channel * 3];
    SampleRotationKeys(flags, at[0], key0, key1, fraction, out);
    SampleVectorKeys(flags, at[1], key0, key1, fraction, positionFactor, out);
    SampleScaleKeys(flags, at[2], key0, key1, fraction, scaleFactor, out);
}

// Blends into the pose it is given, so at a weight other than 1 the caller must have filled it. A
// partial animation outside partial mode changes nothing, float tracks included.
void eAnimation::SamplePose(int32_t time, float weight, ePoseChannel* pose, eFloatTrackOutput* tracks,
                            bool partialMode) const {
    int32_t key0 = 0, key1 = 0;
    float fraction = 0.0f;
    GetKeyFrameIndices(time, &key0, &key1, &fraction);
    const bool replace = weight == 1.0f;
    if (partial && !partialMode) {
        return;
    }
    // Key positions move on after every channel, sampled or left out: they come from the layout.
    for (int32_t c = 0; c < channelCount && keyPositions.GetCount() >= (c + 1) * 3; ++c) {
        uint8_t flags = channelFlags[c];
        // Absent bits count in a partial animation only; a full one writes all three components.
        if (!partial) {
            flags &= uint8_t(~Absent);
        }
        if (partialMode && (flags & LeftOutOfPartial) != 0) {
            continue;
        }
        // Starts from the current pose so that absent components survive the plain copy at full
        // weight.
        ePoseChannel sampled = pose[c];
        SampleChannel(c, flags, key0, key1, fraction, sampled);
        ePoseChannel& out = pose[c];
        if (replace) {
            out = sampled;
            continue;
        }
        if ((flags & RotationAbsent) == 0) out.rotation.Slerp(out.rotation, sampled.rotation, weight);
        if ((flags & PositionAbsent) == 0) out.position.SetLerp(out.position, sampled.position, weight);
        if ((flags & ScaleAbsent) == 0) out.scale.SetLerp(out.scale, sampled.scale, weight);
    }
    if (!hasFloatTracks || tracks == nullptr) {
        return;
    }
    // The two keys are blended with each other here first; the weight comes in only when the
    // result meets the caller's tracks.
    float local[kFloatTrackSlots] = {};
    uint32_t localMask = 0;
    SampleFloatTracks(key0, 1.0f, local, localMask);
    SampleFloatTracks(key1, fraction, local, localMask);
    for (uint32_t slot = 0; slot < kFloatTrackSlots; ++slot) {
        if ((localMask & (1u << slot)) == 0 || int32_t(slot) >= tracks->values.GetCount()) continue;
        float& value = tracks->values[int32_t(slot)];
        // A slot nobody has set yet has nothing to blend with, so it takes the value whole,
        // whatever the weight.
        if ((tracks->mask & (1u << slot)) != 0) {
            value += (local[slot] - value) * weight;
        } else {
            value = local[slot];
            tracks->mask |= 1u << slot;
        }
    }
}

// Movement and turn of one channel from time0 to time1, seen from its rotation at time0. An
// unusable channel leaves the outputs as they were, and a weight other than 1 blends into them, so
// the caller initialises both.
void eAnimation::SampleChannelMotion(int32_t channel, int32_t time0, int32_t time1, float weight,
                                     cVector3& outTranslation, cQuaternion& outRotation) const {
    if (channel < 0 || channel >= channelCount || keyPositions.GetCount() < channelCount * 3) {
        return;
    }
    const uint8_t flags = channelFlags[channel] & uint8_t(~Absent);
    auto poseAt = [&](int32_t key0, int32_t key1, float fraction) {
        ePoseChannel p;
        p.rotation = cQuaternion{0.0f, 0.0f, 0.0f, 1.0f};
        p.position = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
        p.scale = cVector3{1.0f, 1.0f, 1.0f, 0.0f};
        SampleChannel(channel, flags, key0, key1, fraction, p);
        return p;
    };
    int32_t a0, a1, b0, b1;
    float fa, fb;
    GetKeyFrameIndices(time0, &a0, &a1, &fa);
    GetKeyFrameIndices(time1, &b0, &b1, &fb);
    const ePoseChannel A = poseAt(a0, a1, fa);
    const ePoseChannel B = poseAt(b0, b1, fb);
    auto conjugate = [](const cQuaternion& q) { return cQuaternion{-q.x, -q.y, -q.z, q.w}; };
    cVector3 translation;
    cQuaternion rotation;
    // The span ran past the end, so it is summed as A to the last key plus the first key to B.
    // With x going from 0 to 100, A at 90 and B at 10, that is 10 + 10 = 20 instead of -80.
    if (b0 < a0) {
        const int32_t last = keyCount > 0 ? keyCount - 1 : 0;
        const ePoseChannel S = poseAt(0, 0, 0.0f);
        const ePoseChannel E = poseAt(last, last, 0.0f);
        cVector3 first, second;
        first.SetSubtract(E.position, A.position);
        second.SetSubtract(B.position, S.position);
        translation.SetAdd(first, second);
        cQuaternion toEnd, fromStart;
        toEnd.SetProduct(conjugate(A.rotation), E.rotation);
        fromStart.SetProduct(conjugate(S.rotation), B.rotation);
        rotation.SetProduct(toEnd, fromStart);
    } else {
        translation.SetSubtract(B.position, A.position);
        rotation.SetProduct(conjugate(A.rotation), B.rotation);
    }
    cMatrix3 frame;
    frame.SetFromQuaternion(A.rotation);
    cVector3 local;
    local.SetInverseRotated(translation, frame);
    if (weight == 1.0f) {
        outTranslation = local;
        outRotation = rotation;
        return;
    }
    outTranslation.SetLerp(outTranslation, local, weight);
    outRotation.Slerp(outRotation, rotation, weight);
}
