// Every registered class through the two ways stored objects arrive: an
// object file (magic, header and info chunks, the object's chunks, end
// marker), loaded the way a reference loads its object's own file, and an
// owned child (class id, then its chunks). What reads is used as the game uses
// any object: its references marked, copied and written; what it wrote is
// read into a new object of its class, and when that succeeds the new object
// must write the same bytes.
#include "cCore/cChunkReader.h"
#include "cCore/cFileStream.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cObject.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/MemoryFileSystem.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint32_t kMark = 0x0800;  // the scene factory's reference mark
constexpr const char* kProbePath = "/fuzz/probe.obj";

void Use(cBase* object) {
    fuzz::Scene& scene = fuzz::Scene::Get();
    object->VisitReferences(kMark, nullptr, nullptr, nullptr, nullptr);  // the marking walk of a collection
    scene.Factory()->ClearMarks();

    if (cBase* copy = object->Clone(scene.Pool(), scene.Factory())) delete copy;

    cMemoryStream written;
    object->Write(written);
    const cType* type = object->GetType();
    if (type->factory == nullptr) return;
    cBase* again = type->factory(scene.Pool(), scene.Factory());
    if (again == nullptr) return;
    // A registered object may name itself (a loaded dialog's widgets name
    // their dialog): the new object takes its id and a handle, so that it
    // writes the same reference.
    const cObject* original = cObject::Cast(object);
    cObject* same = cObject::Cast(again);
    if (original != nullptr && same != nullptr && !(original->GetHandle() == cObjectHandle{})) {
        same->id = original->id;
        (void)same->RegisterHandle();
    }
    cMemoryStream in(written.Bytes());
    if (again->Read(in, scene.Pool())) {
        cMemoryStream rewritten;
        again->Write(rewritten);
        if (rewritten.Bytes() != written.Bytes()) {
            std::fprintf(stderr, "fuzz: class %u writes %zu bytes, and %zu once those are read back\n", type->id,
                         written.Bytes().size(), rewritten.Bytes().size());
            std::abort();
        }
    }
    delete again;
}

// The loader's way: the reference names class and id, the object is made in
// its group and reads its own file.
void LoadAsReference(const uint8_t* data, size_t size) {
    fuzz::Scene& scene = fuzz::Scene::Get();
    fuzz::Files().SetFile(kProbePath, data, size);
    cObjectInfo info;
    if (!LoadObjectFile(kProbePath, &info)) return;
    cType* type = cType::Find(info.classId);
    char path[kObjectPathSize];
    if (type == nullptr || !BuildObjectFilePath(type, &info.id, false, false, path)) return;
    // A reference to an object the factory holds finds it and loads nothing.
    if (scene.Factory()->FindObjectById(type, &info.id, false) != nullptr) return;
    fuzz::Files().SetFile(path, data, size);
    cObject* object = scene.Factory()->groups[0]->CreateItem(type, &info.id, scene.Pool(), false, false);
    if (object != nullptr && object->LoadFromFile()) Use(object);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Scene& scene = fuzz::Scene::Get();
    fuzz::Files().Clear();
    const uint32_t magic = fuzz::Word(data, size, 0);
    if (magic == kObjectFileMagic || magic == kObjectFileMagicNamesLeftOut) {
        LoadAsReference(data, size);
    } else if (cBase* object = scene.ReadChild(data, size, nullptr)) {
        Use(object);
        delete object;
    }
    scene.Sweep();
    return 0;
}
