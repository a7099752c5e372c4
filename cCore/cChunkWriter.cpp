/*
 * Writes the chunks that cChunkReader reads. Begin puts down a header whose end offset is still 0,
 * the caller writes the payload, and End goes back to fill in the offset before adding the end
 * marker. Each writer remembers only its own header, so nested chunks need a writer each and must
 * End before the enclosing one.
 */
#include "cCore/cChunkWriter.h"

#include "cCore/cArray.h"
#include "cCore/cBase.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cObjectStream.h"

#include <bit>
#include <cstring>

// The plain-array paths write values as they lie in memory.
static_assert(std::endian::native == std::endian::little, "stored values are little-endian");

namespace {

template <class T>
void WriteLittle(cObjectStream* stream, T value) {
    uint8_t bytes[sizeof(T)];
    using U = std::make_unsigned_t<T>;
    // Negative values keep their two's complement bits: -2 as int16_t is stored as FE FF.
    U bits = static_cast<U>(value);
    for (size_t i = 0; i < sizeof(T); ++i) {
        bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    }
    stream->WriteChecked(bytes, sizeof(T));
}

}  // namespace

void cChunkWriter::Pad() {
    static const uint8_t kZeros[4] = {};
    uint64_t misaligned = stream->GetOffset() & 3u;
    if (misaligned != 0) {
        stream->WriteChecked(kZeros, static_cast<size_t>(4 - misaligned));
    }
}

void cChunkWriter::Begin(cObjectStream& target, uint32_t version) {
    stream = &target;
    // Padding comes before the marker because the reader skips to a multiple of 4 before it looks
    // for one.
    Pad();
    WriteUInt32(kBeginMarker);
    endOffsetPosition = static_cast<uint32_t>(stream->GetOffset());
    WriteUInt32(0);
    WriteUInt32(version);
}

void cChunkWriter::End() {
    // The reader rejects an unaligned end. With a chunk at offset 0 and 5 payload bytes the offset
    // is 17; padding makes it 20, and 20 is stored at offset 4.
    Pad();
    uint64_t end = stream->GetPosition();
    if (!stream->Seek(stream->GetBase() + endOffsetPosition)) {
        stream->Fail();
        return;
    }
    WriteUInt32(static_cast<uint32_t>(end - stream->GetBase()));
    // Filling in the offset leaves the stream at the version word, so without this seek the end
    // marker would overwrite it.
    if (!stream->Seek(end)) {
        stream->Fail();
        return;
    }
    WriteUInt32(kEndMarker);
}

void cChunkWriter::WriteInt8(int8_t value) { WriteLittle(stream, value); }
void cChunkWriter::WriteUInt8(uint8_t value) { WriteLittle(stream, value); }
void cChunkWriter::WriteInt16(int16_t value) { WriteLittle(stream, value); }
void cChunkWriter::WriteUInt16(uint16_t value) { WriteLittle(stream, value); }
void cChunkWriter::WriteInt32(int32_t value) { WriteLittle(stream, value); }
void cChunkWriter::WriteUInt32(uint32_t value) { WriteLittle(stream, value); }

void cChunkWriter::WriteFloat(float value) {
    WriteUInt32(std::bit_cast<uint32_t>(value));
}

void cChunkWriter::WriteBytes(size_t count, const void* data) {
    stream->WriteChecked(data, count);
}

// The array writers store no count; the reader must learn it elsewhere.
void cChunkWriter::WriteUInt16Array(size_t count, const uint16_t* values) {
    stream->WriteChecked(values, count * sizeof(uint16_t));
}

void cChunkWriter::WriteInt16Array(size_t count, const int16_t* values) {
    stream->WriteChecked(values, count * sizeof(int16_t));
}

void cChunkWriter::WriteUInt32Array(size_t count, const uint32_t* values) {
    stream->WriteChecked(values, count * sizeof(uint32_t));
}

void cChunkWriter::WriteUInt32Array(size_t count, const int32_t* values) {
    stream->WriteChecked(values, count * sizeof(int32_t));
}

void cChunkWriter::WriteBoolArray(size_t count, const bool* values) {
    for (size_t i = 0; i < count; ++i) {
        WriteBool(values[i]);
    }
}

void cChunkWriter::WriteFloat4Array(int32_t count, const float* records) {
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t k = 0; k < 4; ++k) {
            // Record 2 starts at float 8; ReadFloat4Array expects the same unbroken run of floats.
            WriteFloat(records[i * 4 + k]);
        }
    }
}

void cChunkWriter::WriteObject(const cBase* child) {
    const cType* type = child != nullptr ? child->GetType() : nullptr;
    if (type == nullptr) {
        WriteUInt32(0xFFFFFFFFu);
        return;
    }
    WriteUInt32(type->id);
    // Write must produce one chunk, since a reader that cannot use the class id skips exactly one.
    child->Write(*stream);
}

void cChunkWriter::WriteHandleArrays(const cArray<cArray<cObjectHandle>>& arrays) {
    // The number of arrays is not written here, so the reading side must know it already.
    for (int32_t i = 0; i < arrays.GetCount(); ++i) {
        arrays[i].Write(*this);
    }
}
