#pragma once
// Writes one versioned chunk: zero padding to a multiple of 4, the begin
// marker, the end offset (filled in by End), the version, the payload, padding
// and the end marker. Offsets count from the stream's base. Values are written
// field by field, little-endian. A writer without Begin writes plain values.
#include <cstddef>
#include <cstdint>

class cBase;
class cObjectHandle;
class cObjectStream;
template <class T>
class cArray;

class cChunkWriter {
public:
    static constexpr uint32_t kBeginMarker = 0xBBBBBBBB;
    static constexpr uint32_t kEndMarker = 0xBEBEBEBE;

    cObjectStream* stream = nullptr;
    uint32_t endOffsetPosition = 0;

    cChunkWriter() = default;
    explicit cChunkWriter(cObjectStream& stream) : stream(&stream) {}

    void Begin(cObjectStream& target, uint32_t version);
    void End();

    void WriteInt8(int8_t value);
    void WriteUInt8(uint8_t value);
    void WriteBool(bool value) { WriteUInt8(value ? 1 : 0); }
    void WriteInt16(int16_t value);
    void WriteUInt16(uint16_t value);
    void WriteInt32(int32_t value);
    void WriteUInt32(uint32_t value);
    void WriteFloat(float value);
    void WriteBytes(size_t count, const void* data);
    void WriteUInt16Array(size_t count, const uint16_t* values);
    void WriteInt16Array(size_t count, const int16_t* values);
    void WriteUInt32Array(size_t count, const uint32_t* values);
    void WriteUInt32Array(size_t count, const int32_t* values);
    void WriteBoolArray(size_t count, const bool* values);
    // count records of four floats; nothing for a count of 0 or less.
    void WriteFloat4Array(int32_t count, const float* records);

    // The child's class id and its chunks, or 0xFFFFFFFF for no child.
    void WriteObject(const cBase* child);
    // For each inner array its count (u32) and its handles as references; the
    // caller writes the outer count.
    void WriteHandleArrays(const cArray<cArray<cObjectHandle>>& arrays);

    // Pads with zero bytes up to a multiple of 4 from the base.
    void Pad();
};
