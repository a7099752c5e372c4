#pragma once
// The byte stream that chunks are written to and read from: a base (where
// stored offsets count from), a position, a size, raw reads and writes and a
// seek. Implementations supply the raw access; this class adds the checked
// reads the chunk layer uses and a sticky failed state: once failed, every
// read delivers zeros and every chunk open fails. A stream reports at most
// one line (the first damage or refusal met while reading it, with its name
// and the offset), so a failure is logged once, not by every level it ends.
#include <cstddef>
#include <cstdint>

class cChunkReader;

// Sees what the chunk readers of a stream read, in reading order: each chunk
// they open (offset of its begin marker, version, end offset, how many chunks
// enclose it) and each class id they read before an object's chunks. The
// stream dump tool prints files from this.
class cChunkTrace {
public:
    virtual ~cChunkTrace() = default;
    virtual void OnChunk(uint64_t offset, uint32_t version, uint32_t endOffset, uint32_t depth) = 0;
    virtual void OnClassId(uint64_t offset, uint32_t classId) = 0;
};

class cObjectStream {
public:
    bool namesLeftOut = false;  // references and objects were stored without names
    bool checkMarkers = true;   // chunk begin and end markers are checked on reading
    uint16_t createdFlags = 0;  // object flags given to what reading a reference creates, before it loads
    cChunkTrace* trace = nullptr;  // not owned; null: nothing watches

    virtual ~cObjectStream() = default;

    virtual uint64_t GetBase() const = 0;
    virtual uint64_t GetPosition() const = 0;  // absolute
    virtual uint64_t GetSize() const = 0;      // absolute end of the readable bytes
    virtual bool Seek(uint64_t position) = 0;  // absolute; false beyond the size
    virtual size_t ReadRaw(void* out, size_t count) = 0;
    virtual bool WriteRaw(const void* data, size_t count) = 0;
    virtual bool IsOpen() const { return true; }
    // What reports call the stream: a file's path, or what the bytes are.
    virtual const char* GetName() const { return "stream"; }

    bool IsFailed() const { return failed; }
    void Fail() { failed = true; }
    uint64_t GetOffset() const { return GetPosition() - GetBase(); }

    // Logs "<name>: <what> at offset 0x<offset>" unless the stream has
    // reported already. offset counts from the base.
    void Report(uint64_t offset, const char* format, ...);
    bool IsReported() const { return reported; }
    // Damage: reports it, then fails the stream.
    void FailAt(uint64_t offset, const char* what);

    // Reads count bytes that lie before the innermost open chunk's end marker
    // (or the stream's end). Otherwise the output is zeros, the stream fails
    // and the result is false.
    bool ReadChecked(void* out, size_t count);
    // Bytes from the position to the innermost open chunk's end marker (or the end).
    uint64_t BytesLeft() const;
    // Appends count bytes; a failed write fails the stream.
    bool WriteChecked(const void* data, size_t count);

private:
    friend class cChunkReader;
    uint64_t Limit() const;

    bool failed = false;
    bool reported = false;
    cChunkReader* innermost = nullptr;  // open chunks form a stack through the readers
};
