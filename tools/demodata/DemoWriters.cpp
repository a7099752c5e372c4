/*
 * Builds the shared pieces of the demo set and puts them on disk. Making and saving are separate
 * steps: MakeSurface, PlaceInstance and Names list new objects in a factory's groups and fill them
 * in, but write no file. Object files with a body of their own go through SaveObjectFile, which
 * SaveTextureFile uses to add pixels and SaveSurface reaches through it. The remaining helpers
 * fill plain buffers, text or mesh geometry for their callers.
 */
#include "tools/demodata/DemoWriters.h"

#include "cCore/cApplication.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFile.h"
#include "cCore/cFileStream.h"
#include "cCore/cRandom.h"
#include "engine/geometry/eGeom.h"
#include "engine/geometry/eGeomTemplate.h"
#include "engine/geometry/eStaticMesh.h"
#include "game/flow/gcStaticInstance.h"
#include "tools/meshbuild/MeshShapes.h"

#include <cstdarg>
#include <cstdio>

namespace demodata {

bool SaveObjectFile(cObject& object, const std::function<void(cObjectStream&)>& writeBody) {
    char path[kObjectPathSize];
    if (!object.GetObjectFilePath(path)) return false;
    cFileStream stream;
    if (!stream.OpenForWriting(path)) {
        stream.Close(false);
        // The stream is closed on this path too, before the failure is reported.
        return false;
    }
    cChunkWriter header;
    header.Begin(stream, kObjectHeaderVersion);
    cChunkWriter info;
    info.Begin(stream, kObjectInfoVersion);
    // The offset is the stream's position once both chunks have begun, so this must stay the first
    // value written after them.
    info.WriteUInt32(static_cast<uint32_t>(stream.GetOffset()));
    object.stamp = static_cast<uint16_t>(NewUniqueWord());
    info.WriteUInt32(object.stamp);
    object.id.Write(info);
    object.name.Write(info);
    info.WriteUInt32(object.GetType()->id);
    info.WriteUInt32(object.GetInfoTag());
    info.WriteUInt32(object.loadSize);
    info.End();
    // The info chunk has ended but the header chunk is still open, so whatever the body writes
    // lies inside the header chunk.
    writeBody(stream);
    header.End();
    return stream.Close(false);
}

// The pixel count is not compared with the texture's size: the caller passes width x height x 4
// bytes.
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
        // Lowest byte first: 0xFFFF0000 becomes 00 00 FF FF, that is blue, green, red, alpha.
        for (int shift = 0; shift < 32; shift += 8) pixels.push_back(uint8_t(argb >> shift));
    }
    return pixels;
}

bool WriteLooseFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    CreateFolders(path.c_str());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; it also reports
    // buffered bytes that could not be flushed.
    return std::fclose(file) == 0 && ok;
}

std::string Describe(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    // Text beyond 511 characters is cut off, the last byte being kept for the terminator.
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

// Takes three slots in a row: with first kCubeTexture (9) the material gets 10 and the set 11, so
// the enum must keep that order.
Surface MakeSurface(cFactory& owner, Slot first, const char* name, int32_t parts) {
    constexpr int32_t kTextureSide = 4;
    const std::string base = name;
    Surface s;
    s.texture = ListedObject<eTextureMap>(owner, first, (base + "_txr").c_str());
    s.material = ListedObject<eOnePassModelMtl>(owner, Slot(first + 1), (base + "_mtl").c_str());
    s.set = ListedObject<eModelMtlSet>(owner, Slot(first + 2), (base + "_mtls").c_str());
    if (s.texture == nullptr || s.material == nullptr || s.set == nullptr) return {};
    s.texture->format = 2;
    s.texture->width = s.texture->height = kTextureSide;
    s.texture->mipMapped = false;
    s.material->texCoordMode = 0;
    s.material->color = 0xFFFFFFFFu;
    s.material->emissive = 0xFFFFFFFFu;
    s.material->textures[0] = s.texture->GetHandle();
    (void)s.set->materials.Resize(parts);
    // Every part shares the one material, so a later change to it shows on all of them.
    for (int32_t i = 0; i < parts; ++i) s.set->materials[i] = s.material->GetHandle();
    return s;
}

bool SaveSurface(const Surface& s, uint32_t texel) {
    // Needs a complete Surface, as the pointers are not tested here. The first file that fails
    // stops the rest.
    return SaveTextureFile(*s.texture, SolidPixels(s.texture->width, texel)) && s.material->SaveToFile() &&
           s.set->SaveToFile();
}

gcStaticInstance* PlaceInstance(cFactory& owner, Slot slot, eGeomTemplate& source, float x, float y, float z) {
    auto* instance = ListedObject<gcStaticInstance>(owner, slot, source.name.text);
    if (instance == nullptr) return nullptr;
    instance->geomTemplate = source.GetHandle();
    // The template handle is set before Initialise, and the geometry is looked at only afterwards;
    // without geometry there is nothing to place and the result is null.
    instance->Initialise(cMemPool::FindOwner(instance), 0);
    if (instance->geometry == nullptr) return nullptr;
    cTransform at = TransformIdentity();
    at.translation = cVector3{x, y, z, 0.0f};
    instance->geometry->SetTransform(at);
    return instance;
}

void BuildInsideBox(float half, eStaticMesh& mesh, meshbuild::StaticGeometry& g) {
    meshbuild::BuildBox(half, mesh, g);
    // Swapping the last two corners turns triangle 0, 1, 2 into 0, 2, 1, which now faces inwards;
    // the normals must follow or lighting would still treat the faces as outward.
    for (size_t i = 0; i + 2 < g.indices.size(); i += 3) std::swap(g.indices[i + 1], g.indices[i + 2]);
    for (meshbuild::Vertex& v : g.vertices) {
        for (float& n : v.normal) n = -n;
    }
}

gcEnumeration* Names(cFactory& owner, Slot slot, const char* name, std::initializer_list<const char*> entries) {
    auto* names = ListedObject<gcEnumeration>(owner, slot, name);
    if (names == nullptr) return nullptr;
    // Entries keep the order of the list, which callers rely on when they ask for one by index, as
    // WriteFightMode does with GetEntryRef.
    for (const char* entry : entries) {
        auto* made = new gcEnumerationEntry(names);
        made->SetName(entry);
        names->AddEntry(made);
    }
    return names;
}

}  // namespace demodata
