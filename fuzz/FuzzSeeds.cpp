// fuzz_seeds FOLDER: writes the seed corpus of every fuzz target under
// FOLDER/<target>/, each input made by the project's own writers: the
// classes' Write (every registered class once, the scene's residents, the
// kit's builders of meshes, animations, templates and old world chunks),
// object files as objects save them, the demo data set and its pack, the
// dump tool's sample, settings files as settings keys write them, bit
// streams as the bit stream writes them, and path scripts for the XML tree.
#include "cCore/cApplication.h"
#include "cCore/cBitStream.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eAnimation.h"
#include "engine/geometry/eDynamicMesh.h"
#include "engine/geometry/eDynamicModel.h"
#include "engine/geometry/eDynamicModelTemplate.h"
#include "engine/geometry/eHeightmap.h"
#include "engine/geometry/eHeightmapTemplate.h"
#include "engine/geometry/eSkin.h"
#include "engine/geometry/eStaticMesh.h"
#include "engine/geometry/eStaticModel.h"
#include "engine/video/eTexture.h"
#include "engine/video/materials/eGeomHelperMtl.h"
#include "engine/video/materials/eOnePassModelMtl.h"
#include "engine/video/materials/eTwoPassModelMtl.h"
#include "engine/world/eConfigBase.h"
#include "engine/world/eRoom.h"
#include "engine/world/eRoomSet.h"
#include "game/entity/gcEntityValueRecord.h"
#include "game/ui/gcUI.h"
#include "game/ui/gcUIDialog.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/MemoryFileSystem.h"
#include "platform/os/FileSystem.h"
#include "platform/settings/SettingsKey.h"
#include "tests/kit/PixelChunk.h"
#include "tests/kit/kitAnimations.h"
#include "tests/kit/kitMeshes.h"
#include "tests/kit/kitModels.h"
#include "tests/kit/kitNav.h"
#include "tests/kit/kitNet.h"
#include "tests/kit/kitWorldData.h"
#include "tools/bfdump/bfSample.h"
#include "tools/bfpack/PackBuilder.h"
#include "tools/demodata/DemoData.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

fs::path root;
bool failed = false;

void Save(const char* target, const std::string& name, const void* data, size_t size) {
    const fs::path folder = root / target;
    std::error_code error;
    fs::create_directories(folder, error);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    if (!out) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s/%s\n", target, name.c_str());
        failed = true;
    }
}

void Save(const char* target, const std::string& name, const Bytes& bytes) {
    Save(target, name, bytes.data(), bytes.size());
}

void Save(const char* target, const std::string& name, const std::string& text) {
    Save(target, name, text.data(), text.size());
}

Bytes Written(const cBase& object) {
    cMemoryStream stream;
    object.Write(stream);
    return stream.Bytes();
}

// The form the targets read: class id, then the object's chunks as its own
// file holds them.
Bytes WithClassId(uint32_t classId, const Bytes& chunks) {
    Bytes bytes = {uint8_t(classId), uint8_t(classId >> 8), uint8_t(classId >> 16), uint8_t(classId >> 24)};
    bytes.insert(bytes.end(), chunks.begin(), chunks.end());
    return bytes;
}

Bytes AsChild(const cBase& object) {
    return WithClassId(object.GetType()->id, Written(object));
}

std::string NameOf(const cBase& object) {
    const cTypeTableRow* row = FindTypeTableRow(object.GetType()->id);
    return row != nullptr && row->className != nullptr ? row->className : "class-" + std::to_string(object.GetType()->id);
}

// Every registered class that a factory makes, as its default instance writes it.
void EveryClass() {
    fuzz::Scene& scene = fuzz::Scene::Get();
    for (uint32_t id = 1; id < cType::kTypeCount; ++id) {
        const cType* type = cType::Find(id);
        if (type == nullptr || type->factory == nullptr) continue;
        cBase* object = type->factory(scene.Pool(), scene.Factory());
        if (object == nullptr) continue;
        Save("objects", "default-" + NameOf(*object), AsChild(*object));
        delete object;
    }
    // A template's variable record with its defaults.
    gcEntityValueRecord record;
    if (record.values.Resize(3, 1.5f)) Save("objects", "entity-value-record", AsChild(record));
    // A framed template dialog with a panel grid, a widget table and a slide.
    gcUIDialog dialog;
    dialog.flags |= gcUIDialog::kFramed | gcUIDialog::kTemplate | gcUIDialog::kBackground;
    dialog.maxInstances = 2;
    dialog.panelRows = 2;
    dialog.panelColumns = 3;
    dialog.defaultTransitionKind = 4;
    dialog.shownOffset[1] = 12.0f;
    dialog.instanceBlockSize = 512;
    if (dialog.ResizeWidgetArray(3) && dialog.root.rowHeights.Resize(2, 0.0f) &&
        dialog.root.columnWidths.Resize(1, 0.0f)) {
        Save("objects", "dialog-framed-template", AsChild(dialog));
    }
}

void Residents() {
    fuzz::Scene& scene = fuzz::Scene::Get();
    const fuzz::Residents& r = scene.Resident();
    const struct {
        const char* target;
        const cObject* object;
    } residents[] = {
        {"objects", r.texture},    {"materials", r.material},    {"materials", r.materials},
        {"meshes", r.staticMesh},  {"meshes", r.skinnedMesh},    {"meshes", r.animation},
        {"models", r.skin},        {"models", r.staticTemplate}, {"models", r.modelTemplate},
        {"objects", r.surfaces},
    };
    for (const auto& resident : residents) {
        const std::string name = "resident-" + NameOf(*resident.object);
        Save(resident.target, name, AsChild(*resident.object));
        Save("objects", name, AsChild(*resident.object));
    }
    // Object files as saving lays them down, for the object and dump targets:
    // copies under ids of their own, since a resident's id finds the resident.
    for (const auto& resident : residents) {
        if (cObject* copy = resident.object->CloneInto(scene.Factory()->groups[0])) copy->SaveToFile();
    }
    for (const auto& [path, bytes] : fuzz::Files().AllFiles()) {
        const std::string name = "file-" + fs::path(path).filename().string();
        Save("objects", name, bytes);
        Save("dump", name, bytes);
    }
    fuzz::Files().Clear();
}

void Textures() {
    // Each format the maps know, 4 x 4, a full chain where mipmapped.
    for (int8_t format = 0; format < 4; ++format) {
        for (bool mipMapped : {false, true}) {
            eTextureMap map;
            map.format = format;
            map.width = map.height = 4;
            map.mipMapped = mipMapped;
            std::vector<Bytes> levels;
            for (uint32_t side = 4; side >= 1 && (mipMapped || side == 4); side /= 2) {
                levels.emplace_back(TextureLevelBytes(format, side, side), uint8_t(0x40 + side));
            }
            const Bytes chunk = kit::PixelChunk(Written(map), 1, uint32_t(levels.size()), levels).Get();
            Save("textures", "map-" + std::to_string(format) + (mipMapped ? "-chain" : ""),
                 WithClassId(TypeId::eTextureMap, chunk));
        }
    }
    eBumpOffsetMap bump;
    Save("textures", "bump", AsChild(bump));
    eTexCoordGen grid;
    grid.mode = eTexCoordGen::kModeGrid;
    grid.columns = 4;
    grid.rows = 2;
    grid.lastFrame = 7;
    grid.framesPerSecond = 12;
    Save("textures", "coordinates-grid", AsChild(grid));
    eTexCoordGen animated;
    Save("textures", "coordinates-animated", AsChild(animated));
}

void Materials() {
    const fuzz::Residents& r = fuzz::Scene::Get().Resident();
    eOnePassModelMtl animated;
    animated.textures[0] = r.texture->GetHandle();
    animated.texCoordMode = 1;
    animated.SetUp();
    Save("materials", "one-pass-animated", AsChild(animated));
    eOnePassModelMtl environment;
    environment.texCoordMode = 2;
    environment.SetUp();
    Save("materials", "one-pass-environment", AsChild(environment));
    eLightEmitModelMtl emitting;
    emitting.textures[0] = r.texture->GetHandle();
    emitting.SetUp();
    Save("materials", "light-emit", AsChild(emitting));
    for (int32_t mode = 0; mode < 5; ++mode) {
        eTwoPassModelMtl two;
        two.textures[0] = two.textures[1] = r.texture->GetHandle();
        two.combineMode = mode;
        two.texCoordMode = mode % 4;
        two.SetUp();
        Save("materials", "two-pass-" + std::to_string(mode), AsChild(two));
    }
    eGeomHelperMtl helper;
    Save("materials", "helper", AsChild(helper));
}

void Meshes() {
    Save("meshes", "static", WithClassId(TypeId::eStaticMesh, kit::StaticMeshBytes(kit::MakeStaticMesh())));
    Save("meshes", "skinned", WithClassId(TypeId::eDynamicMesh, kit::SkinnedMeshBytes(kit::MakeSkinnedMesh())));
    int n = 0;
    for (const kit::CorruptMesh& mesh : kit::CorruptMeshes()) {
        Save("meshes", "damaged-" + std::to_string(n++),
             WithClassId(mesh.skinned ? TypeId::eDynamicMesh : TypeId::eStaticMesh, mesh.bytes));
    }
    using V = kit::AnimationVariant;
    int k = 0;
    for (V variant : {V::Basic, V::NotLooping, V::Partial, V::IndexTable, V::ThreeChannels}) {
        Save("meshes", "animation-" + std::to_string(k++),
             WithClassId(TypeId::eAnimation, kit::AnimationBytes(*kit::MakeAnimation(variant))));
    }
}

void Models() {
    fuzz::Scene& scene = fuzz::Scene::Get();
    const fuzz::Residents& r = scene.Resident();
    for (uint32_t version = eDynamicModelTemplate::kOldestVersion; version <= eDynamicModelTemplate::kVersion; ++version) {
        Save("models", "template-" + std::to_string(version),
             WithClassId(TypeId::eDynamicModelTemplate, kit::ModelTemplateBytes(*r.modelTemplate, version, version <= 12)));
    }
    for (cObject* made : {static_cast<cObject*>(r.modelTemplate), static_cast<cObject*>(r.staticTemplate)}) {
        eGeom* geom = nullptr;
        UpdateGeomFromTemplate(scene.Pool(), scene.Factory(), eGeomTemplate::Cast(made), &geom);
        if (geom == nullptr) continue;
        Save("models", "instance-" + NameOf(*geom), AsChild(*geom));
        delete geom;
    }
}

Bytes RawHill(int side) {
    Bytes raw;
    for (int i = 0; i < side * side; ++i) {
        const float height = float((i % side) * (i / side)) * 0.25f;
        uint32_t bits;
        std::memcpy(&bits, &height, 4);
        for (int k = 0; k < 4; ++k) raw.push_back(uint8_t(bits >> (8 * k)));
    }
    return raw;
}

void Heightmaps() {
    fuzz::Scene& scene = fuzz::Scene::Get();
    for (int32_t patches : {1, 4}) {
        const int32_t side = 4 * patches + 1;
        const Bytes raw = RawHill(side);
        fuzz::Files().SetFile(fuzz::kHillRawPath, raw.data(), raw.size());
        auto* hill = scene.Make<eHeightmapTemplate>(200 + uint32_t(patches), fuzz::kHillRawName);
        hill->rawName.SetText(fuzz::kHillRawName);
        hill->size = side;
        hill->patchesPerSide = patches;
        if (!hill->patches.Resize(patches * patches)) continue;
        hill->LoadRawHeights(scene.Pool());
        const std::string suffix = std::to_string(side);
        Bytes withVertices = AsChild(*hill);
        Save("heightmaps", "template-vertices-" + suffix, withVertices);
        hill->ReleaseVertexData();
        Bytes fromRaw = AsChild(*hill);
        fromRaw.insert(fromRaw.end(), raw.begin(), raw.end());
        Save("heightmaps", "template-raw-" + suffix, fromRaw);
        hill->LoadRawHeights(scene.Pool());
        eGeom* geom = nullptr;
        UpdateGeomFromTemplate(scene.Pool(), scene.Factory(), hill, &geom);
        if (geom != nullptr) Save("heightmaps", "instance-" + suffix, AsChild(*geom));
        delete geom;
    }
    fuzz::Files().Clear();
}

void World() {
    for (uint32_t version = 1; version <= 11; ++version) {
        Save("objects", "config-" + std::to_string(version),
             WithClassId(TypeId::eConfigBase, kit::ConfigChunk(version, eConfigValues{})));
    }
    eRoom room;
    for (uint32_t version = 1; version <= 3; ++version) {
        Save("objects", "room-" + std::to_string(version), WithClassId(TypeId::eRoom, kit::OldRoomChunk(version, room)));
    }
    eRoomSet set;
    Save("objects", "room-set-1", WithClassId(TypeId::eRoomSet, kit::OldRoomSetChunk(set)));
    // Navigation meshes with edge and triangle links and one of corners and
    // bends; a path and a point.
    kit::NavMeshSet meshes;
    kit::AddNavLinkedPair(meshes);
    kit::AddNavCorridor(meshes);
    for (size_t i = 0; i < meshes.Size(); ++i) Save("objects", "nav-mesh-" + std::to_string(i), AsChild(meshes[i]));
    ePath path;
    kit::SetFiveNodePath(path);
    Save("objects", "path-five-nodes", AsChild(path));
    ePoint point;
    kit::SetPoint(point);
    Save("objects", "point", AsChild(point));
}

// The demo data set, its object files and its pack in two block sizes. The
// demo writer puts its raw height file straight on the disk: the set is
// written to a real folder.
void DemoData() {
    const fs::path tree = root / "demo-tree";
    std::error_code ignored;
    fs::remove_all(tree, ignored);
    platform::SetFileSystem(nullptr);
    std::string error;
    const bool written = demodata::WriteDemoData(tree.c_str(), &error);
    platform::SetFileSystem(&fuzz::Files());
    if (!SetDataFolder(fuzz::kDataRoot) || !written) {
        std::fprintf(stderr, "fuzz_seeds: demo data: %s\n", error.c_str());
        failed = true;
        return;
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tree, ignored)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".raw") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Save("objects", "demo-" + entry.path().filename().string(), bytes);
        Save("dump", "demo-" + entry.path().filename().string(), bytes);
    }
    for (uint32_t blockSize : {2048u, 16u}) {
        const fs::path pack = root / ("demo-" + std::to_string(blockSize) + ".pak");
        const tools::PackResult result = tools::BuildPack(tree, pack, blockSize);
        if (!result.ok) {
            std::fprintf(stderr, "fuzz_seeds: pack: %s\n", result.error.c_str());
            failed = true;
            continue;
        }
        std::ifstream in(pack, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Save("pack", "demo-" + std::to_string(blockSize), bytes);
        fs::remove(pack, ignored);
    }
    fs::remove_all(tree, ignored);
}

void Settings() {
    setenv("XDG_CONFIG_HOME", "/fuzz/config", 1);
    platform::SettingsKey key("Software\\Tarrowind\\Brazenfall\\Fuzz");
    const uint8_t window[6] = {0x80, 0x02, 0xE0, 0x01, 0x00, 0x01};
    if (!key.WriteDword("Width", 640) || !key.WriteDword("Language", 3) || !key.WriteBinary("Window", window, 6) ||
        !key.WriteBinary("Empty", nullptr, 0)) {
        std::fprintf(stderr, "fuzz_seeds: settings could not be written\n");
        failed = true;
    }
    if (const std::string* file = fuzz::Files().GetFile(key.FilePath())) {
        Save("settings", "key", *file);
        std::string crlf;
        for (char c : *file) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        Save("settings", "key-crlf", "/ffp /window=640 /lang \"de\"\r\n" + crlf);
    }
    fuzz::Files().Clear();
}

// A bit stream input: operation count, three bytes per operation, payload.
void BitStreams() {
    const uint8_t ops[][3] = {
        {0, 1, 0},  {2, 16, 1}, {3, 32, 1}, {4, 0, 1}, {5, 8, 16}, {6, 5, 0},
        {7, 32, 0}, {8, 16, 0}, {9, 0, 0},  {1, 12, 0}, {10, 0, 0},
    };
    uint8_t buffer[256] = {};
    cBitStream writer(buffer, sizeof buffer, true);
    writer.WriteBit(true);
    writer.WriteInt(-1234, 16, true);
    WriteCompactUInt32(writer, 1);
    writer.WriteFloat(0.5f, true);
    writer.WriteFixed(3.25f, 8, 8, false);
    writer.WriteBytes(5, "abcde");
    writer.WriteString("player one");
    writer.WriteWideString(u"\u00e9t\u00e9");
    WriteCompactUInt32(writer, 0xDEADBEEFu);
    const uint16_t twelve = 0x0ABC;
    writer.WriteBits(&twelve, 12);
    WriteCompactUInt32(writer, 0);
    Bytes input = {uint8_t(std::size(ops))};
    for (const auto& op : ops) input.insert(input.end(), op, op + 3);
    input.insert(input.end(), buffer, buffer + (writer.position + 7) / 8);
    Save("bits", "message", input);
    Bytes empty = {uint8_t(std::size(ops))};
    for (const auto& op : ops) empty.insert(empty.end(), op, op + 3);
    Save("bits", "cut-short", empty);
}

// An interface's open dialogs with their state bits, as a peer's state
// carries them (for the bit-stream state target: gcUI::ReadStateBits).
void InterfaceStateBits() {
    gcUIDialog first, second;
    gcUI ui;
    for (gcUIDialog* dialog : {&first, &second}) {
        dialog->id.Generate();
        dialog->cObject::flags |= cObject::kLoaded;
        if (!dialog->RegisterHandle()) return;
        static_cast<void>(ui.ShowDialog(dialog, nullptr, {}, {}, nullptr));
    }
    second.variables[2] = 4.0f;
    second.time = 900;
    uint8_t buffer[512] = {};
    cBitStream writer(buffer, sizeof buffer);
    ui.WriteStateBits(writer);
    Save("ui-state", "two-dialogs", Bytes(buffer, buffer + (writer.position + 7) / 8));
    ui.HideAllDialogs();
}

// Datagrams as a peer writes them; the first byte picks the sender and the
// receiving network (bit 0: the peer, bit 1: a host with a free slot).
void Datagrams() {
    using kit::DatagramBuilder;
    const Bytes record = kit::NumberedRecord(7);
    const std::vector<std::pair<const char*, Bytes>> datagrams = {
        {"control", DatagramBuilder().Marker().Ack(3).Ping(100).Pong(90).Done()},
        {"blocks", DatagramBuilder().Marker().Block(0, 1, record).Block(2, 1, record).Block(1, 1, record).Done()},
        {"held", DatagramBuilder().Marker().Block(2, 3, record).Block(2, 2, record).Block(2, 1, record).Done()},
        {"disconnect", DatagramBuilder().Marker().Ack(0).Disconnect().Done()},
        {"long-block", DatagramBuilder().Marker().Block(2, 1, Bytes(1023, 0x5A)).Done()},
        {"handshake", DatagramBuilder().Marker().Type(0).Bytes(Bytes(12, 1)).Done()},
    };
    for (const auto& [name, datagram] : datagrams) {
        for (uint8_t mode : {1, 0, 3}) {
            Bytes input = {mode};
            input.insert(input.end(), datagram.begin(), datagram.end());
            Save("network", std::string(name) + "-" + std::to_string(mode), input);
        }
    }
}

void XmlScripts() {
    Save("xml", "stats",
         std::string("Sstats.player[2].score@best\t1200\n"
                     "Gstats.player[2].score@best\n"
                     "Sstats.entry[@name=\"a &quot;b&quot;\"].count\t3\n"
                     "Cstats.player\n"
                     "Astats.player[2].score@best\n"
                     "Qoptions.video.width\n"
                     "qoptions.audio\n"
                     "soptions.video.width\t\n"));
    Save("xml", "budget", std::string("L3\nSa.b.c.d\tx\nGa.b.c.d\nL-1\nSa.b[1]@k\tv\n"));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    root = argv[1];
    fuzz::StartEngine();
    EveryClass();
    Residents();
    Textures();
    Materials();
    Meshes();
    Models();
    Heightmaps();
    World();
    DemoData();
    Settings();
    BitStreams();
    InterfaceStateBits();
    XmlScripts();
    Datagrams();
    Save("dump", "sample", bfdump::MakeSample());
    return failed ? 1 : 0;
}
