#include "tools/bfdump/bfDump.h"

#include "cCore/cBase.h"
#include "cCore/cChunkReader.h"
#include "cCore/cFileStream.h"
#include "cCore/cLogChannel.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cType.h"
#include "gGame/gcRegisterAllClasses.h"
#include "tests/kit/kitClasses.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <vector>

namespace bfdump {

namespace {

constexpr size_t kBytesPerLine = 16;
constexpr uint32_t kNoClass = 0xFFFFFFFFu;

struct Chunk {
    uint64_t offset;
    uint32_t version;
    uint32_t end;
    uint32_t depth;
    uint32_t classId;  // the id read right before the chunk was opened, or kNoClass
};

// The chunks the readers opened, each with the class id read just before it.
class Trace final : public cChunkTrace {
public:
    std::vector<Chunk> chunks;

    void OnChunk(uint64_t offset, uint32_t version, uint32_t endOffset, uint32_t depth) override {
        chunks.push_back({offset, version, endOffset, depth, pendingClass});
        pendingClass = kNoClass;
    }
    void OnClassId(uint64_t, uint32_t classId) override { pendingClass = classId; }

private:
    uint32_t pendingClass = kNoClass;
};

// The core's one report for the stream, without the stream's name.
class Reports {
public:
    explicit Reports(const char* name) : prefix(std::string(name) + ": ") {
        CoreLogChannel().SetSink([this](const std::string& line) {
            if (first.empty()) {
                first = line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : line;
            }
        });
    }
    ~Reports() { CoreLogChannel().SetSink(nullptr); }
    Reports(const Reports&) = delete;
    Reports& operator=(const Reports&) = delete;

    std::string first;

private:
    std::string prefix;
};

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// " class N Name" as the dump names a class.
std::string ClassLabel(uint32_t classId) {
    const char* name = kit::ClassName(classId);
    return Format(" class %u %s", classId, name != nullptr ? name : "(not known here)");
}

uint32_t Word(const uint8_t* bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

class Printer {
public:
    Printer(const uint8_t* bytes, std::vector<Chunk> chunks, std::string* out)
        : bytes(bytes), chunks(std::move(chunks)), out(out) {
        std::stable_sort(this->chunks.begin(), this->chunks.end(),
                         [](const Chunk& a, const Chunk& b) { return a.offset < b.offset; });
    }

    void Line(int depth, const std::string& text) {
        out->append(static_cast<size_t>(depth) * 2, ' ');
        out->append(text);
        out->push_back('\n');
    }

    // The bytes from..to at depth: the chunks that start there, each with its
    // payload one level deeper, and the bytes between them in hex.
    void Range(size_t from, size_t to, int depth) {
        size_t position = from;
        while (next < chunks.size() && chunks[next].offset < to) {
            const Chunk chunk = chunks[next++];
            if (chunk.offset < position || chunk.end + size_t{4} > to) {
                continue;  // opened again, or not inside this range: shown as bytes
            }
            Data(depth, position, static_cast<size_t>(chunk.offset));
            std::string line = Format("chunk at 0x%08zX version %u end 0x%08X depth %u",
                                      static_cast<size_t>(chunk.offset), chunk.version, chunk.end, chunk.depth);
            if (chunk.classId != kNoClass) {
                line += ClassLabel(chunk.classId);
            }
            Line(depth, line);
            Range(static_cast<size_t>(chunk.offset) + 12, chunk.end, depth + 1);
            position = static_cast<size_t>(chunk.end) + 4;
        }
        Data(depth, position, to);
    }

private:
    void Data(int depth, size_t from, size_t to) {
        for (size_t row = from; row < to; row += kBytesPerLine) {
            std::string hex;
            for (size_t i = row; i < row + kBytesPerLine && i < to; ++i) {
                hex += Format(" %02X", bytes[i]);
            }
            Line(depth, Format("%08zX:%s", row, hex.c_str()));
        }
    }

    const uint8_t* bytes;
    std::vector<Chunk> chunks;
    std::string* out;
    size_t next = 0;
};

// The object of classId read with the core: false when the class is not
// known here or its Read fails.
bool ReadObjectOfClass(cObjectStream& stream, uint32_t classId, uint64_t at, std::string* failure) {
    const cType* type = cType::Find(classId);
    std::unique_ptr<cBase> object(type != nullptr && type->factory != nullptr ? type->factory(nullptr, nullptr)
                                                                              : nullptr);
    if (object == nullptr) {
        *failure = Format("class %u of the object at offset 0x%08llX is not known", classId,
                          static_cast<unsigned long long>(at));
        return false;
    }
    return object->Read(stream, nullptr);
}

// The object file as the core loads it; the end marker is read and shown,
// and, as when the core loads the file, not checked. outClass: the class the
// info names, kNoClass until the info is read.
bool ReadObjectFile(cMemoryStream& stream, std::string* failure, uint64_t* outEnd, uint32_t* outClass) {
    if (!ReadObjectFileHeader(stream)) {
        return false;
    }
    cChunkReader header;
    cObjectInfo info;
    bool ok = header.Begin(stream, kObjectHeaderVersion, 0) && ReadObjectInfo(stream, &info);
    if (ok) {
        *outClass = info.classId;
        ok = ReadObjectOfClass(stream, info.classId, stream.GetOffset(), failure);
    }
    if (header.IsOpen()) {
        header.Skip();
    }
    *outEnd = stream.GetOffset();
    return ok;
}

// Objects to the end, as the core reads a stream; an empty stream holds no
// object and is damaged, as an empty object file is.
bool ReadStream(cMemoryStream& stream, const uint8_t* bytes, std::string* failure) {
    do {
        const uint64_t at = stream.GetOffset();
        cChunkReader reader(stream);
        const uint32_t classId = stream.GetSize() - at >= 4 ? Word(bytes, static_cast<size_t>(at)) : 0;
        cBase* object = nullptr;
        const bool read = reader.ReadObject(nullptr, nullptr, &object);
        delete object;
        if (!read) {
            const cType* type = cType::Find(classId);
            *failure = type == nullptr || type->factory == nullptr
                           ? Format("class %u of the object at offset 0x%08llX is not known", classId,
                                    static_cast<unsigned long long>(at))
                           : Format("object of class %u at offset 0x%08llX not read", classId,
                                    static_cast<unsigned long long>(at));
            return false;
        }
    } while (!stream.IsFailed() && stream.GetOffset() < stream.GetSize());
    return !stream.IsFailed();
}

}  // namespace

bool DumpBytes(const uint8_t* bytes, size_t size, const char* name, std::string* out, std::string* error) {
    // Every class the game reads, and the sample's.
    RegisterEngineAndGameTypes();
    kit::RegisterKitClasses();
    Trace trace;
    cMemoryStream stream(bytes, size);
    stream.name = name;
    stream.trace = &trace;
    std::string failure;
    bool ok;
    const bool objectFile =
        size >= 4 && (Word(bytes, 0) == kObjectFileMagic || Word(bytes, 0) == kObjectFileMagicNamesLeftOut);
    {
        Reports reports(name);
        uint64_t end = 0;
        uint32_t classId = kNoClass;
        ok = objectFile ? ReadObjectFile(stream, &failure, &end, &classId) : ReadStream(stream, bytes, &failure);
        if (!reports.first.empty()) {
            failure = reports.first;  // the core's own words for the first damage
        }
        stream.trace = nullptr;
        Printer printer(bytes, std::move(trace.chunks), out);
        if (!objectFile) {
            printer.Line(0, Format("stream: %zu bytes", size));
            printer.Range(0, size, 0);
        } else {
            const uint32_t version = size >= 8 ? Word(bytes, 4) : 0;
            printer.Line(0, Format("object file: magic 0x%08X (%s), version %u", Word(bytes, 0),
                                   Word(bytes, 0) == kObjectFileMagic ? "names kept" : "names left out", version));
            if (classId != kNoClass) {
                printer.Line(0, "object of" + ClassLabel(classId));
            }
            const size_t marker = ok ? static_cast<size_t>(end) : size;
            printer.Range(8, marker, 0);
            if (ok && marker + 4 <= size) {
                printer.Line(0, Format("end marker 0x%08X at 0x%08zX", Word(bytes, marker), marker));
                printer.Range(marker + 4, size, 0);
            }
        }
    }
    if (!ok && error != nullptr) {
        *error = "damaged: " + (failure.empty() ? std::string("not read") : failure);
    }
    return ok;
}

}  // namespace bfdump
