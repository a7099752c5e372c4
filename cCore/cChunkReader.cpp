/*
 * Reads chunks of a begin marker, end offset, version, payload and end marker, and the objects
 * stored in them as a class id followed by a chunk. Begin checks the header and links the reader
 * into the stream's list of open readers; End unlinks it and seeks to the stored end, so a payload
 * may be left partly read. Errors collect in the stream, which lets callers read several values
 * and check once. Offsets count from the stream's base, not from its absolute start.
 */
#include "cCore/cChunkReader.h"

#include "cCore/cBase.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cObjectStream.h"

#include <bit>
#include <cstring>

// The integer array reads copy stored bytes straight into memory, which gives the right values
// only on a little-endian host; ReadLittle does not depend on it.
static_assert(std::endian::native == std::endian::little, "stored values are little-endian");

namespace {

// Assembles the value byte by byte, lowest first: 34 12 becomes 0x1234. A failed read delivers
// zeros, so the result is then 0.
template <class T>
T ReadLittle(cObjectStream* stream) {
    uint8_t bytes[sizeof(T)];
    stream->ReadChecked(bytes, sizeof(T));
    std::make_unsigned_t<T> bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
        bits |= static_cast<std::make_unsigned_t<T>>(static_cast<std::make_unsigned_t<T>>(bytes[i]) << (8 * i));
    }
    return static_cast<T>(bits);
}

}  // namespace

// A reader abandoned by an early return must leave the stream's list, which would otherwise keep a
// pointer to a dead object. The stream is not moved to the chunk's end; only End does that.
cChunkReader::~cChunkReader() {
    if (open) {
        Close();
    }
}

void cChunkReader::Close() {
    // Readers close in the order they opened; unlink this one wherever it sits.
    cChunkReader** link = &stream->innermost;
    // Walking the links themselves makes the head of the list and a reader further out the same
    // case.
    while (*link != nullptr && *link != this) {
        link = &(*link)->outer;
    }
    if (*link == this) {
        *link = outer;
    }
    // The stream pointer stays, because End goes on using it after closing.
    outer = nullptr;
    open = false;
}

bool cChunkReader::ReadExistingObject(cBase* object) {
    if (object == nullptr || stream == nullptr) {
        return false;
    }
    return object->Read(*stream, cMemPool::FindOwner(object));
}

bool cChunkReader::IsOk() const {
    return stream != nullptr && !stream->IsFailed();
}

bool cChunkReader::Begin(cObjectStream& source, uint32_t, uint8_t callerFlag) {
    if (open) {
        Close();
    }
    stream = &source;
    endOffset = 0xFFFFFFFF;
    version = 0xFFFFFFFF;
    remaining = 0;
    flag = callerFlag;
    if (!source.IsOpen() || source.IsFailed()) {
        source.Fail();
        return false;
    }
    uint8_t padding[4];
    // Chunks start on multiples of 4: at offset 10 the remainder is 2, so 2 bytes are passed over
    // to reach 12.
    uint64_t misaligned = source.GetOffset() & 3u;
    if (misaligned != 0) {
        source.ReadChecked(padding, static_cast<size_t>(4 - misaligned));
    }
    beginOffset = source.GetOffset();
    // These three reads need only one failure check, made after the last.
    uint32_t marker = ReadUInt32();
    uint32_t storedEnd = ReadUInt32();
    uint32_t storedVersion = ReadUInt32();
    if (source.IsFailed()) {
        return false;
    }
    uint64_t payloadStart = source.GetOffset();
    // The end marker must lie inside the enclosing chunk (or the stream).
    uint64_t endMarkerLast = source.GetBase() + static_cast<uint64_t>(storedEnd) + 4;
    if (source.checkMarkers && marker != cChunkWriter::kBeginMarker) {
        source.FailAt(beginOffset, "chunk begin marker missing");
        return false;
    }
    // This reader is not linked yet, so Limit still belongs to the enclosing chunk. For a chunk at
    // offset 0 with 8 payload bytes the payload starts at 12, the stored end is 20 and the end
    // marker takes 20 to 23, so the limit must be at least 24 past the base. An empty payload,
    // with the end equal to its start, passes.
    if (storedEnd < payloadStart || (storedEnd & 3u) != 0 || endMarkerLast > source.Limit()) {
        source.FailAt(beginOffset, "chunk end offset outside its chunk");
        return false;
    }
    endOffset = storedEnd;
    version = storedVersion;
    // The size of the whole payload, 8 in that example; the reads of this class do not count it
    // down.
    remaining = static_cast<uint32_t>(storedEnd - payloadStart);
    // Linked only after every check has passed, so a failed Begin leaves the list alone and a
    // later End just returns false.
    outer = source.innermost;
    source.innermost = this;
    open = true;
    if (source.trace != nullptr) {
        uint32_t depth = 0;
        for (const cChunkReader* enclosing = outer; enclosing != nullptr; enclosing = enclosing->outer) {
            ++depth;
        }
        source.trace->OnChunk(beginOffset, version, endOffset, depth);
    }
    return true;
}

bool cChunkReader::End() {
    if (!open) {
        return false;
    }
    // Must come before the marker is read: the end marker lies behind the payload, outside the
    // bounds this chunk sets while it is open.
    Close();
    if (stream->IsFailed()) {
        return false;
    }
    if (!stream->Seek(stream->GetBase() + endOffset)) {
        stream->FailAt(endOffset, "chunk end beyond the stream");
        return false;
    }
    uint32_t marker = ReadUInt32();
    if (stream->checkMarkers && marker != cChunkWriter::kEndMarker) {
        stream->FailAt(endOffset, "chunk end marker missing");
    }
    return !stream->IsFailed();
}

bool cChunkReader::BeginVersion(cObjectStream& source, uint32_t expected, const char* className) {
    if (!Begin(source, expected, 0)) {
        return false;
    }
    // After an unknown version the stream has not failed for that reason and stands behind the
    // chunk, so the caller can go on with what follows.
    return version == expected || SkipUnknownVersion(className);
}

bool cChunkReader::SkipUnknownVersion(const char* className) {
    if (stream != nullptr) {
        stream->Report(beginOffset, "%s chunk version %u unknown, skipped", className, version);
    }
    Skip();
    return false;
}

bool cChunkReader::SkipNestedChunk(cObjectStream& source) {
    if (!Begin(source, kAnyVersion, 0)) {
        return false;
    }
    // Chunks nested inside need no visit, since End seeks straight past them.
    return Skip();
}

int8_t cChunkReader::ReadInt8() { return ReadLittle<int8_t>(stream); }
uint8_t cChunkReader::ReadUInt8() { return ReadLittle<uint8_t>(stream); }
int16_t cChunkReader::ReadInt16() { return ReadLittle<int16_t>(stream); }
uint16_t cChunkReader::ReadUInt16() { return ReadLittle<uint16_t>(stream); }
int32_t cChunkReader::ReadInt32() { return ReadLittle<int32_t>(stream); }
uint32_t cChunkReader::ReadUInt32() { return ReadLittle<uint32_t>(stream); }

float cChunkReader::ReadFloat() {
    return std::bit_cast<float>(ReadUInt32());
}

bool cChunkReader::ReadBytes(size_t count, void* out) {
    return stream->ReadChecked(out, count);
}

bool cChunkReader::ReadUInt16Array(size_t count, uint16_t* out) {
    return stream->ReadChecked(out, count * sizeof(uint16_t));
}

bool cChunkReader::ReadInt16Array(size_t count, int16_t* out) {
    return stream->ReadChecked(out, count * sizeof(int16_t));
}

bool cChunkReader::ReadUInt32Array(size_t count, uint32_t* out) {
    return stream->ReadChecked(out, count * sizeof(uint32_t));
}

bool cChunkReader::ReadUInt32Array(size_t count, int32_t* out) {
    return stream->ReadChecked(out, count * sizeof(int32_t));
}

bool cChunkReader::ReadBoolArray(size_t count, bool* out) {
    for (size_t i = 0; i < count; ++i) {
        // One stored byte each; going through ReadBool turns any nonzero byte into a proper true.
        out[i] = ReadBool();
    }
    return IsOk();
}

bool cChunkReader::ReadFloat4Array(int32_t count, float* records) {
    for (int32_t i = 0; i < count * 4; ++i) {
        records[i] = ReadFloat();
    }
    return IsOk();
}

bool cChunkReader::SkipObject() {
    uint32_t classId = ReadUInt32();
    if (!IsOk()) {
        return false;
    }
    if (stream->trace != nullptr) {
        stream->trace->OnClassId(stream->GetOffset() - 4, classId);
    }
    // This id stands for no object, and no chunk follows it.
    if (classId == 0xFFFFFFFFu) {
        return true;
    }
    cChunkReader child;
    return child.SkipNestedChunk(*stream);
}

cBase* cChunkReader::CreateObject(cMemPool* pool, cBase* owner, cBase** slot, const cType* kind) {
    uint32_t classId = ReadUInt32();
    if (!IsOk()) {
        return nullptr;
    }
    return FitSlot(classId, pool, owner, slot, kind);
}

cBase* cChunkReader::FitSlot(uint32_t classId, cMemPool* pool, cBase* owner, cBase** slot, const cType* kind) {
    if (stream->trace != nullptr) {
        // The id has just been read, so it began 4 bytes back; callers must not read anything
        // between the id and this call.
        stream->trace->OnClassId(stream->GetOffset() - 4, classId);
    }
    if (classId == 0xFFFFFFFFu) {
        delete *slot;
        *slot = nullptr;
        return nullptr;
    }
    cType* type = cType::Find(classId);
    bool usable = type != nullptr && type->factory != nullptr && (kind == nullptr || type->IsDerivedFrom(kind));
    // The child's chunk is passed over so that the next value is read from the right place.
    if (!usable) {
        cChunkReader child;
        child.SkipNestedChunk(*stream);
        return nullptr;
    }
    // Only the exact class is reused; an object of a derived class is replaced too.
    if (*slot != nullptr && (*slot)->GetType() == type) {
        return *slot;
    }
    // The slot owns its object. The old one goes before the factory runs, so when the factory
    // yields null the slot ends up empty and the child's chunk is skipped.
    delete *slot;
    *slot = type->factory(pool, owner);
    if (*slot == nullptr) {
        cChunkReader child;
        child.SkipNestedChunk(*stream);
    }
    return *slot;
}

bool cChunkReader::ReadObject(cMemPool* pool, cBase* owner, cBase** slot, const cType* kind) {
    uint32_t classId = ReadUInt32();
    if (!IsOk()) {
        return false;
    }
    cBase* object = FitSlot(classId, pool, owner, slot, kind);
    // FitSlot returns null both for a stored empty slot and for a child it skipped; only the first
    // is a success, and the id tells them apart.
    if (object == nullptr) {
        return classId == 0xFFFFFFFFu && IsOk();
    }
    return object->Read(*stream, pool) && IsOk();
}
