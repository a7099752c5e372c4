#include "tools/demodata/DemoData.h"

#include "cCore/cApplication.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFile.h"
#include "cCore/cFileStream.h"
#include "cCore/cPackFile.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eDynamicMesh.h"
#include "engine/geometry/eDynamicModelLookAtTemplate.h"
#include "engine/geometry/eDynamicModelTemplate.h"
#include "engine/geometry/eHeightmapTemplate.h"
#include "engine/geometry/eSkin.h"
#include "engine/geometry/eStaticMesh.h"
#include "engine/video/eTexture.h"
#include "engine/video/materials/eMaterial.h"
#include "engine/video/materials/eOnePassModelMtl.h"
#include "engine/video/materials/eTwoPassModelMtl.h"
#include "tools/meshbuild/MeshBuilder.h"
#include "platform/os/ProgramFile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace demodata {

namespace {

// Word 0 of every demo id; word 1 numbers the objects.
constexpr uint32_t kIdWord = 0x0000DE30u;
constexpr uint32_t kStampSeed = 0xDE30DE30u;
constexpr int32_t kTextureSide = 16;

enum Slot : uint32_t { kTexture = 1, kMaterial, kMaterialSet, kSkin, kTwoBoneMesh, kTwoBoneTemplate, kBoxMesh, kHill };

cGUID IdOf(Slot slot) { return cGUID{kIdWord, slot}; }

void RegisterDemoClasses() {
    RegisterTextureClasses();
    RegisterMaterialClasses();
    RegisterModelMaterialClasses();
    RegisterGeomTemplateClasses();
    RegisterHeightmapClasses();
    eSkin::GetStaticType();
    eDynamicMesh::GetStaticType();
    eStaticMesh::GetStaticType();
    eDynamicModelTemplate::GetStaticType();
}

// An object file as cObject::SaveToFile lays it down, with the body from
// writeBody: the mesh builder's whole meshes, a texture map with its pixels.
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

template <class T>
T& Named(T& object, Slot slot, const char* name) {
    object.id = IdOf(slot);
    object.SetName(name);
    return object;
}

// A 4 x 4 checker of two warm greys, A8R8G8B8.
std::vector<uint8_t> CheckerPixels() {
    std::vector<uint8_t> pixels;
    for (int32_t y = 0; y < kTextureSide; ++y) {
        for (int32_t x = 0; x < kTextureSide; ++x) {
            const uint32_t argb = ((x / 4 + y / 4) % 2) == 0 ? 0xFFD0C0A0u : 0xFF605040u;
            for (int shift = 0; shift < 32; shift += 8) pixels.push_back(uint8_t(argb >> shift));
        }
    }
    return pixels;
}

meshbuild::Vertex V(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    meshbuild::Vertex vertex;
    vertex.position[0] = x, vertex.position[1] = y, vertex.position[2] = z;
    vertex.normal[0] = nx, vertex.normal[1] = ny, vertex.normal[2] = nz;
    vertex.uv[0] = u, vertex.uv[1] = v;
    return vertex;
}

// Bones "root" and "tip" one unit apart on z, an aim node "look" on the tip;
// part 0 a skinned piece of a 1-, 2-, 3- and 4-bone vertex, part 1 a rigid
// triangle on the tip; a tetrahedron shadow hull.
void BuildTwoBoneMesh(eDynamicMesh& m, meshbuild::SkinnedGeometry& g) {
    m.partCount = 2;
    m.radius = 1.5f;
    (void)m.skeleton.Resize(2);
    m.skeleton[0].local.SetIdentity();
    m.skeleton[0].name.SetText("root");
    m.skeleton[1].parent = 0;
    m.skeleton[1].local.SetIdentity();
    m.skeleton[1].local.translation = {0.0f, 0.0f, 1.0f, 0.0f};
    m.skeleton[1].name.SetText("tip");
    (void)m.inverseBinds.Resize(2);
    m.inverseBinds[0].SetIdentity();
    m.inverseBinds[1].SetIdentity();
    m.inverseBinds[1].m[3][2] = -1.0f;
    (void)m.aimNodes.Resize(1);
    eAimNode& aim = m.aimNodes[0];
    aim.name.SetText("look");
    aim.bone = 1;
    aim.translation = {0.0f, 0.1f, 0.0f, 0.0f};
    for (int r = 0; r < 3; ++r) {
        aim.postRotation[r] = {r == 0 ? 1.0f : 0.0f, r == 1 ? 1.0f : 0.0f, r == 2 ? 1.0f : 0.0f, 0.0f};
        aim.preRotation[r] = aim.postRotation[r];
    }
    m.shadowHull = static_cast<eShadowHull*>(PoolAlloc(sizeof(eShadowHull), nullptr));
    ::new (m.shadowHull) eShadowHull{};
    eShadowHull& hull = *m.shadowHull;
    hull.rigidCount = 4;
    hull.edgeCount = 6;
    hull.triangleCount = 4;
    hull.vertices = static_cast<eHullVertex*>(PoolAlloc(sizeof(eHullVertex) * 4, nullptr));
    const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        hull.vertices[i] = eHullVertex{{corners[i][0], corners[i][1], corners[i][2]}, {1, 0, 0, 0}};
    }
    static const uint16_t edges[24] = {0, 1, 0, 1, 1, 2, 0, 2, 2, 0, 0, 3, 0, 3, 1, 3, 1, 3, 2, 3, 2, 3, 1, 2};
    static const uint16_t triangles[12] = {0, 2, 1, 0, 1, 3, 1, 2, 3, 2, 0, 3};
    hull.edges = static_cast<uint16_t*>(PoolAlloc(sizeof edges, nullptr));
    hull.triangles = static_cast<uint16_t*>(PoolAlloc(sizeof triangles, nullptr));
    std::memcpy(hull.edges, edges, sizeof edges);
    std::memcpy(hull.triangles, triangles, sizeof triangles);

    auto source = [](float x, float z, std::initializer_list<uint8_t> bones, uint32_t run) {
        meshbuild::SourceVertex v;
        v.position[0] = x;
        v.position[2] = z;
        int i = 0;
        for (uint8_t b : bones) v.bones[i++] = b;
        v.weights[0] = 0.5f, v.weights[1] = 0.25f, v.weights[2] = 0.125f;
        v.normal[0] = 0.0f, v.normal[1] = -1.0f, v.normal[2] = 0.0f;
        v.runLength = run;
        return v;
    };
    g.sources = {source(-0.25f, 0.0f, {1}, 1), source(0.25f, 0.0f, {0, 1}, 0), source(0.25f, 1.0f, {1, 0, 1}, 0),
                 source(-0.25f, 1.0f, {0, 1, 0, 1}, 0)};
    eSkinnedPiece piece;
    piece.startIndex = 0;
    piece.firstSourceVertex = 0;
    piece.vertexCount = 4;
    piece.count = 2;
    piece.boneCounts[0] = 1, piece.boneCounts[1] = 1, piece.boneCounts[2] = 1, piece.boneCounts[3] = 1;
    g.parts[0].skinned = {piece};
    g.parts[1].rigid = {{6, 0, 3, 1, 1}};
    g.vertices = {V(0, 0, 0, 0, -1, 0, 0, 0), V(0, 0, 1, 0, -1, 0, 0, 1), V(1, 0, 1, 0, -1, 0, 1, 1)};
    g.indices = {0, 1, 2, 0, 2, 3, 0, 1, 2};
    g.name = "demo_twobone";
}

// A unit box around the origin: 24 vertices (4 per face, own normals), 12
// triangles in one batch, one level of one node.
void BuildBoxMesh(eStaticMesh& m, meshbuild::StaticGeometry& g) {
    m.partCount = 1;
    m.radius = 0.8660254f;
    (void)m.levels.Resize(1);
    eMeshLevel& level = m.levels[0];
    level.batchCount = 1;
    level.firstBatch = 0;
    (void)level.nodes.Resize(1);
    (void)level.boxes.Resize(1);
    level.nodes[0] = eMeshNode{0, 0};
    level.boxes[0].first = {-0.5f, -0.5f, -0.5f, 0.0f};
    level.boxes[0].second = {0.5f, 0.5f, 0.5f, 0.0f};
    // Per face: the normal's axis and sign; the two other axes span the face.
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {1.0f, -1.0f}) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const uint16_t first = uint16_t(g.vertices.size());
            const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
            for (const auto& c : corners) {
                meshbuild::Vertex vertex;
                vertex.position[axis] = 0.5f * sign;
                vertex.position[u] = c[0] * sign;
                vertex.position[v] = c[1];
                vertex.normal[0] = vertex.normal[1] = vertex.normal[2] = 0.0f;
                vertex.normal[axis] = sign;
                vertex.uv[0] = c[0] + 0.5f;
                vertex.uv[1] = c[1] + 0.5f;
                g.vertices.push_back(vertex);
            }
            for (uint16_t i : {0, 1, 2, 0, 2, 3}) g.indices.push_back(uint16_t(first + i));
        }
    }
    g.batches = {{kMeshBatchLastInRun | 0, 0, uint16_t(g.vertices.size()), uint16_t(g.indices.size() / 3), 0}};
}

// A gentle hill: samples 0.125 (1 - r^2)^2 within 32 samples of the centre,
// 0 beyond (a sample of 1 is 128 units high: the peak stands 16 units over
// ground 256 units wide); plain arithmetic, so every machine writes the same bits.
std::vector<uint8_t> HillRawBytes() {
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(kHillSide) * kHillSide * 4);
    for (int32_t y = 0; y < kHillSide; ++y) {
        for (int32_t x = 0; x < kHillSide; ++x) {
            const float dx = float(x - 32) / 32.0f, dy = float(y - 32) / 32.0f;
            const float r2 = dx * dx + dy * dy;
            const float height = r2 < 1.0f ? 0.125f * (1.0f - r2) * (1.0f - r2) : 0.0f;
            uint32_t bits;
            std::memcpy(&bits, &height, 4);
            for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(bits >> shift));
        }
    }
    return bytes;
}

bool WriteLooseFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    CreateFolders(path.c_str());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

std::string Describe(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Describe(const char* format, ...) {
    char line[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}

}  // namespace

const char* ClassName(uint32_t classId) {
    const cTypeTableRow* row = FindTypeTableRow(classId);
    return row != nullptr && row->className != nullptr ? row->className : "?";
}

const std::vector<DemoObject>& DemoObjects() {
    static const std::vector<DemoObject> objects = {
        {TypeId::eTextureMap, IdOf(kTexture), "demo_checker"},
        {TypeId::eOnePassModelMtl, IdOf(kMaterial), "demo_model_mtl"},
        {TypeId::eModelMtlSet, IdOf(kMaterialSet), "demo_model_mtls"},
        {TypeId::eSkin, IdOf(kSkin), "demo_skin"},
        {TypeId::eDynamicMesh, IdOf(kTwoBoneMesh), "demo_twobone"},
        {TypeId::eDynamicModelTemplate, IdOf(kTwoBoneTemplate), "demo_twobone"},
        {TypeId::eStaticMesh, IdOf(kBoxMesh), "demo_box"},
        {TypeId::eHeightmapTemplate, IdOf(kHill), "demo_hill"},
    };
    return objects;
}

bool WriteDemoData(const char* root, std::string* error) {
    if (!SetDataFolder(root)) {
        *error = "the data root is too long";
        return false;
    }
    RegisterDemoClasses();
    SeedUniqueWord(kStampSeed);

    auto texture = std::make_unique<eTextureMap>();
    Named(*texture, kTexture, "demo_checker");
    texture->format = 2;
    texture->width = texture->height = kTextureSide;
    texture->mipMapped = false;

    auto material = std::make_unique<eOnePassModelMtl>();
    Named(*material, kMaterial, "demo_model_mtl");
    auto materialSet = std::make_unique<eModelMtlSet>();
    Named(*materialSet, kMaterialSet, "demo_model_mtls");
    auto skin = std::make_unique<eSkin>();
    Named(*skin, kSkin, "demo_skin");

    auto twoBone = std::make_unique<eDynamicMesh>();
    Named(*twoBone, kTwoBoneMesh, "demo_twobone");
    meshbuild::SkinnedGeometry twoBoneGeometry;
    BuildTwoBoneMesh(*twoBone, twoBoneGeometry);

    auto modelTemplate = std::make_unique<eDynamicModelTemplate>();
    Named(*modelTemplate, kTwoBoneTemplate, "demo_twobone");

    auto box = std::make_unique<eStaticMesh>();
    Named(*box, kBoxMesh, "demo_box");
    meshbuild::StaticGeometry boxGeometry;
    BuildBoxMesh(*box, boxGeometry);

    auto hill = std::make_unique<eHeightmapTemplate>();
    Named(*hill, kHill, "demo_hill");
    hill->rawName.SetText("demo_hill");
    hill->size = kHillSide;
    hill->patchesPerSide = (kHillSide - 1) / 4;
    (void)hill->patches.Resize(hill->patchesPerSide * hill->patchesPerSide);

    // References are written only for registered objects.
    cObject* all[] = {texture.get(), material.get(), materialSet.get(), skin.get(),
                      twoBone.get(), modelTemplate.get(), box.get(),    hill.get()};
    for (cObject* object : all) {
        if (!object->RegisterHandle()) {
            *error = "the object table is full";
            return false;
        }
    }
    material->textures[0] = texture->GetHandle();
    (void)materialSet->materials.Resize(2);
    materialSet->materials[0] = material->GetHandle();
    materialSet->materials[1] = material->GetHandle();
    (void)skin->variants.Resize(1);
    skin->variants[0] = materialSet->GetHandle();

    eDynamicModelTemplate& t = *modelTemplate;
    t.mesh = twoBone->GetHandle();
    (void)t.skins.Resize(1);
    t.skins[0] = skin->GetHandle();
    t.partialSlotCount = 1;
    (void)t.overrideNames.Resize(1);
    t.overrideNames[0].SetText("tip");
    t.overrideNames[0].ComputeHash();
    (void)t.aimSettings.Resize(1);
    auto* aim = new eDynamicModelLookAtTemplate;
    aim->headingMin = -60.0f;
    aim->headingMax = 60.0f;
    aim->pitchMin = -30.0f;
    aim->pitchMax = 30.0f;
    aim->nodeName.SetText("look");
    t.aimSettings.SetElement(0, aim);
    t.Initialise(nullptr, 0);

    const std::vector<uint8_t> pixels = CheckerPixels();
    auto fail = [&](const cObject& object) {
        *error = std::string("writing ") + object.name.text + " failed";
        return false;
    };
    if (!SaveObjectFile(*texture, [&](cObjectStream& stream) {
            texture->Write(stream);
            cChunkWriter chunk;
            chunk.Begin(stream, eTextureMap::kPixelVersion);
            chunk.WriteUInt8(1);
            chunk.WriteUInt32(1);
            chunk.WriteBytes(pixels.size(), pixels.data());
            chunk.End();
        })) {
        return fail(*texture);
    }
    for (cObject* object : {static_cast<cObject*>(material.get()), static_cast<cObject*>(materialSet.get()),
                            static_cast<cObject*>(skin.get())}) {
        if (!object->SaveToFile()) return fail(*object);
    }
    if (!SaveObjectFile(*twoBone, [&](cObjectStream& stream) {
            meshbuild::WriteDynamicMesh(stream, *twoBone, &twoBoneGeometry);
        })) {
        return fail(*twoBone);
    }
    if (!modelTemplate->SaveToFile()) return fail(*modelTemplate);
    if (!SaveObjectFile(*box, [&](cObjectStream& stream) { meshbuild::WriteStaticMesh(stream, *box, &boxGeometry); })) {
        return fail(*box);
    }
    if (!hill->SaveToFile()) return fail(*hill);
    if (!WriteLooseFile(std::string(root) + "/" + kHillRawPath, HillRawBytes())) {
        *error = std::string("writing ") + kHillRawPath + " failed";
        return false;
    }
    return true;
}

bool CheckDemoData(const char* root, std::vector<LoadedObject>* outObjects, std::string* error) {
    if (!SetDataFolder(root) || !cPackFile::Open() || !cPackFile::IsOpen()) {
        *error = std::string(root) + " has no readable data.pak";
        return false;
    }
    RegisterDemoClasses();
    // Raw height files sit beside the program: the root stands in for its folder.
    const std::string program = std::string(root) + "/demodata";
    platform::SetProgramFilePath(program.c_str());
    bool ok = true;
    for (const DemoObject& entry : DemoObjects()) {
        cType* type = cType::Find(entry.classId);
        cBase* made = type != nullptr && type->factory != nullptr ? type->factory(nullptr, nullptr) : nullptr;
        std::unique_ptr<cObject> object(made != nullptr ? cObject::Cast(made) : nullptr);
        LoadedObject loaded;
        loaded.object = entry;
        char path[kObjectPathSize] = {};
        cObjectInfo info;
        if (object == nullptr) {
            *error = Describe("class %u has no factory", entry.classId);
            ok = false;
            break;
        }
        object->id = entry.id;
        if (!object->GetObjectFilePath(path) || !LoadObjectFile(path, &info) || !object->LoadFromFile()) {
            *error = Describe("%s %s does not load from %s", ClassName(entry.classId), entry.name, path);
            ok = false;
            break;
        }
        if (cFile* file = cFile::Open(path)) {
            loaded.bytes = file->size;
            cFile::Close(file);
        }
        if (std::strcmp(object->name.text, entry.name) != 0 || info.classId != entry.classId) {
            *error = Describe("%s holds \"%s\" of class %u", path, object->name.text, info.classId);
            ok = false;
            break;
        }
        if (auto* mesh = eDynamicMesh::Cast(object.get())) {
            loaded.details = Describe("bones %d vertices %u", int(mesh->skeleton.GetCount()),
                                      mesh->geometry != nullptr ? mesh->geometry->sourceVertexCount : 0u);
        } else if (auto* box = eStaticMesh::Cast(object.get())) {
            loaded.details = Describe("levels %d vertices %u", int(box->levels.GetCount()),
                                      box->geometry != nullptr ? box->geometry->vertexCount : 0u);
        } else if (auto* hill = eHeightmapTemplate::Cast(object.get())) {
            loaded.details = Describe("size %d patches %d vertices %u", hill->size, int(hill->patches.GetCount()),
                                      hill->vertexData != nullptr ? hill->vertexData->vertexCount : 0u);
        } else if (auto* modelTemplate = eDynamicModelTemplate::Cast(object.get())) {
            loaded.details = Describe("partial slots %u overrides %d", modelTemplate->partialSlotCount,
                                      int(modelTemplate->overrideNames.GetCount()));
        } else if (auto* skin = eSkin::Cast(object.get())) {
            loaded.details = Describe("variants %d", int(skin->variants.GetCount()));
        } else if (auto* set = eModelMtlSet::Cast(object.get())) {
            loaded.details = Describe("materials %d", int(set->materials.GetCount()));
        } else if (auto* onePass = eOnePassModelMtl::Cast(object.get())) {
            loaded.details = Describe("colour %08X texture mode %d", onePass->color, onePass->texCoordMode);
        } else if (auto* map = eTextureMap::Cast(object.get())) {
            loaded.details = Describe("%d x %d format %d", map->width, map->height, map->format);
        }
        outObjects->push_back(std::move(loaded));
    }
    platform::SetProgramFilePath(nullptr);
    cPackFile::Close();
    return ok;
}

}  // namespace demodata
