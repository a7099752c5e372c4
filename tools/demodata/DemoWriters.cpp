#include "tools/demodata/DemoWriters.h"

#include "cCore/cApplication.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFile.h"
#include "cCore/cFileStream.h"
#include "cCore/cRandom.h"

#include <cstdarg>
#include <cstdio>

namespace demodata {

bool SaveObjectFile(cObject& object, const std::function<void(cObjectStream&)>& writeBody) {
    char path[kObjectPathSize];
    if (!object.GetObjectFilePath(path)) return false;
    cFileStream stream;
    if (!stream.OpenForWriting(path)) {
        stream.Close(false);
        return false;
    }
    cChunkWriter header;
    header.Begin(stream, kObjectHeaderVersion);
    cChunkWriter info;
    info.Begin(stream, kObjectInfoVersion);
    info.WriteUInt32(static_cast<uint32_t>(stream.GetOffset()));
    object.stamp = static_cast<uint16_t>(NewUniqueWord());
    info.WriteUInt32(object.stamp);
    object.id.Write(info);
    object.name.Write(info);
    info.WriteUInt32(object.GetType()->id);
    info.WriteUInt32(object.GetInfoTag());
    info.WriteUInt32(object.loadSize);
    info.End();
    writeBody(stream);
    header.End();
    return stream.Close(false);
}

bool SaveTextureFile(eTextureMap& texture, const std::vector<uint8_t>& pixels) {
    return SaveObjectFile(texture, [&](cObjectStream& stream) {
        texture.Write(stream);
        cChunkWriter chunk;
        chunk.Begin(stream, eTextureMap::kPixelVersion);
        chunk.WriteUInt8(1);
        chunk.WriteUInt32(1);
        chunk.WriteBytes(pixels.size(), pixels.data());
        chunk.End();
    });
}

std::vector<uint8_t> SolidPixels(int32_t side, uint32_t argb) {
    std::vector<uint8_t> pixels;
    for (int32_t i = 0; i < side * side; ++i) {
        for (int shift = 0; shift < 32; shift += 8) pixels.push_back(uint8_t(argb >> shift));
    }
    return pixels;
}

bool WriteLooseFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    CreateFolders(path.c_str());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

std::string Describe(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}

eDynamicModelLookAtTemplate* NewLookAt() {
    auto* aim = new eDynamicModelLookAtTemplate;
    aim->headingMin = -60.0f;
    aim->headingMax = 60.0f;
    aim->pitchMin = -30.0f;
    aim->pitchMax = 30.0f;
    aim->nodeName.SetText("look");
    return aim;
}

}  // namespace demodata
