// The packed data file as the program finds it beside itself: opened, its
// directory checked, paths looked up, and the demo data set's objects loaded
// through it the way their references load them. A pack that does not open
// leaves no pack open and names the failed check.
#include "cCore/cFile.h"
#include "cCore/cFileStream.h"
#include "cCore/cPackFile.h"
#include "cCore/cType.h"
#include "cCore/cTypeTable.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/MemoryFileSystem.h"
#include "tools/demodata/DemoData.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kPackPath = "/fuzz/data.pak";
constexpr uint32_t kPieceBytes = 4096;

[[noreturn]] void Stop(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

// Reads a file whole in pieces; the bytes delivered never exceed its size.
void ReadThrough(const char* path) {
    cFile* file = cFile::Open(path);
    if (file == nullptr) return;
    static uint8_t piece[kPieceBytes];
    uint64_t total = 0;
    for (uint32_t got; (got = cFile::Read(file, piece, kPieceBytes)) > 0;) {
        total += got;
        if (total > file->size) Stop("a file delivered more than its size");
    }
    cFile::Close(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Scene& scene = fuzz::Scene::Get();
    fuzz::Files().Clear();
    fuzz::Files().SetFile(kPackPath, data, size);
    if (!cPackFile::Open()) {
        if (cPackFile::IsOpen() || cPackFile::GetLastFailure()[0] == 0) Stop("a failed open left a pack or no reason");
        return 0;
    }
    uint32_t block = 0, bytes = 0;
    for (const char* path : {"", "/", "Textures", "textures/", "\\MESHES\\", "a/b/c/d/e/f/g/h", "nothing.here"}) {
        (void)cPackFile::FindEntry(cPackFile::kRootNode, path, &block, &bytes);
    }
    for (const demodata::DemoObject& demo : demodata::DemoObjects()) {
        // Configuration and game are made by the start-up alone, never as scene members.
        if (demo.classId == TypeId::gcConfiguration || demo.classId == TypeId::gcGame) continue;
        cType* type = cType::Find(demo.classId);
        char path[kObjectPathSize];
        if (type == nullptr || !BuildObjectFilePath(type, &demo.id, false, false, path)) continue;
        ReadThrough(path);
        // One an earlier object's reference has loaded is found, not made again.
        if (scene.Factory()->FindObjectById(type, &demo.id, false) != nullptr) continue;
        cObject* object = scene.Factory()->groups[0]->CreateItem(type, &demo.id, scene.Pool(), false, false);
        if (object != nullptr) (void)object->LoadFromFile();
    }
    scene.Sweep();
    cPackFile::Close();
    return 0;
}
