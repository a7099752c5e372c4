// Heightmap templates with their patch data, and heightmap instances, as
// their files hold them. A template's input is its class id and chunk, then
// the raw height file it loads when its chunk holds no vertices (named
// "fuzz_hill"). A template makes its heightmap, an instance gets a template
// built from a 17 x 17 hill; each is drawn.
#include "engine/geometry/eHeightmap.h"
#include "engine/geometry/eHeightmapTemplate.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/MemoryFileSystem.h"

#include <cstring>
#include <vector>

namespace {

// The template that instances read from the input are given, built once.
eHeightmapTemplate* HillTemplate() {
    static eHeightmapTemplate* hill = [] {
        fuzz::Scene& scene = fuzz::Scene::Get();
        std::vector<uint8_t> raw;
        for (int i = 0; i < 17 * 17; ++i) {
            const float height = float((i % 17) * (i / 17)) * 0.25f;
            uint32_t bits;
            std::memcpy(&bits, &height, 4);
            for (int k = 0; k < 4; ++k) raw.push_back(uint8_t(bits >> (8 * k)));
        }
        fuzz::Files().SetFile(fuzz::kHillRawPath, raw.data(), raw.size());
        auto* made = scene.Make<eHeightmapTemplate>(100, "fuzz_hill");
        made->rawName.SetText(fuzz::kHillRawName);
        made->size = 17;
        made->patchesPerSide = 4;
        if (!made->patches.Resize(16)) return made;
        made->LoadRawHeights(scene.Pool());
        return made;
    }();
    return hill;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartEngine();
    fuzz::Scene& scene = fuzz::Scene::Get();
    scene.UseTemplate(HillTemplate());
    scene.Settle();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Scene& scene = fuzz::Scene::Get();
    const cType* type =
        fuzz::Scene::ChildClass(data, size, {eHeightmapTemplate::GetStaticType(), eHeightmap::GetStaticType()});
    if (type == nullptr) return 0;
    fuzz::Files().Clear();
    const std::vector<uint8_t> raw = fuzz::BytesAfterChunk(data, size);
    fuzz::Files().SetFile(fuzz::kHillRawPath, raw.data(), raw.size());
    cBase* object = scene.ReadChild(data, size, nullptr);
    if (eHeightmapTemplate::Cast(object) != nullptr && fuzz::Scene::Register(object)) {
        scene.UseTemplate(object);
    } else if (eHeightmap* heightmap = eHeightmap::Cast(object)) {
        heightmap->SetTemplate(HillTemplate()->GetHandle(), true);
        scene.UseGeom(heightmap);
    }
    delete object;
    scene.Sweep();
    return 0;
}
