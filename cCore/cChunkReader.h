#pragma once
// Reads one versioned chunk. Open readers form a stack through the stream, so
// every read is bounded by the innermost open chunk: a read past it delivers
// zeros and fails the stream. Begin fails on an end offset before the payload,
// an unaligned one, or an end marker beyond the enclosing chunk or the stream,
// and on wrong markers. A reader without Begin reads plain values.
#include <cstddef>
#include <cstdint>

class cBase;
class cMemPool;
class cObjectStream;
class cType;

class cChunkReader {
public:
    static constexpr uint32_t kAnyVersion = 65535;

    cObjectStream* stream = nullptr;
    uint32_t endOffset = 0xFFFFFFFF;
    uint32_t remaining = 0;
    uint32_t version = 0xFFFFFFFF;
    uint8_t flag = 0;

    cChunkReader() = default;
    explicit cChunkReader(cObjectStream& stream) : stream(&stream) {}
    cChunkReader(const cChunkReader&) = delete;
    cChunkReader& operator=(const cChunkReader&) = delete;
    ~cChunkReader();

    // Opens the chunk at the stream's position. The expected version is
    // informative; callers compare version themselves.
    [[nodiscard]] bool Begin(cObjectStream& source, uint32_t expected, uint8_t callerFlag);
    // Leaves the stream right after the end marker, whatever of the payload was
    // read. False when the stream has failed.
    bool End();
    bool Skip() { return End(); }
    // Opens the chunk at the position and skips it.
    bool SkipNestedChunk(cObjectStream& source);
    bool IsOpen() const { return open; }
    bool IsOk() const;
    // Where the chunk's begin marker lies, from the stream's base (reports).
    uint64_t GetBeginOffset() const { return beginOffset; }
    // Begin for a class's chunk that has exactly one version: any other is
    // reported (as SkipUnknownVersion) and skipped. False then and on damage.
    [[nodiscard]] bool BeginVersion(cObjectStream& source, uint32_t expected, const char* className);
    // An unknown version: reports it on the stream (once per stream) and skips
    // the chunk. Returns false, for the caller's own result.
    bool SkipUnknownVersion(const char* className);

    int8_t ReadInt8();
    uint8_t ReadUInt8();
    bool ReadBool() { return ReadUInt8() != 0; }
    int16_t ReadInt16();
    uint16_t ReadUInt16();
    int32_t ReadInt32();
    uint32_t ReadUInt32();
    float ReadFloat();
    bool ReadBytes(size_t count, void* out);
    bool ReadUInt16Array(size_t count, uint16_t* out);
    bool ReadInt16Array(size_t count, int16_t* out);
    bool ReadUInt32Array(size_t count, uint32_t* out);
    bool ReadUInt32Array(size_t count, int32_t* out);
    bool ReadBoolArray(size_t count, bool* out);
    bool ReadFloat4Array(int32_t count, float* records);

    // Reads a class id and skips the child's chunk.
    bool SkipObject();
    // Reads a class id and makes *slot fit it: 0xFFFFFFFF empties the slot; a
    // registered class with a factory that is of kind (null: any) keeps a slot
    // object of exactly that class or replaces it with a new one. Any other id
    // skips the child's chunk and leaves the slot as it was. Returns the
    // object to read into, or null.
    cBase* CreateObject(cMemPool* pool, cBase* owner, cBase** slot, const cType* kind = nullptr);
    // CreateObject, then the object's Read. True for an empty slot read as
    // empty; false when no object of the class read resulted or its Read failed.
    bool ReadObject(cMemPool* pool, cBase* owner, cBase** slot, const cType* kind = nullptr);
    // CreateObject for a class id the caller has read itself.
    cBase* CreateObjectOfClass(uint32_t classId, cMemPool* pool, cBase* owner, cBase** slot,
                               const cType* kind = nullptr) {
        return FitSlot(classId, pool, owner, slot, kind);
    }
    // The object's own Read with this reader's stream and the pool that
    // contains the object.
    bool ReadExistingObject(cBase* object);

private:
    void Close();
    cBase* FitSlot(uint32_t classId, cMemPool* pool, cBase* owner, cBase** slot, const cType* kind);

    bool open = false;
    cChunkReader* outer = nullptr;
    uint64_t beginOffset = 0;
};
