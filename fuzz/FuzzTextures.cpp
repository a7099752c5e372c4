// Texture maps as their files hold them (the map's chunk, then its pixels)
// and texture coordinate generators, read in the scene's pool. A texture is
// bound in place of the resident material's and drawn on the static model;
// a generator gives its matrix at a few times.
#include "cCore/cMatrix4.h"
#include "engine/geometry/eStaticModel.h"
#include "engine/video/eTexture.h"
#include "engine/video/materials/eOnePassModelMtl.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/MemoryFileSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Scene& scene = fuzz::Scene::Get();
    if (fuzz::Scene::ChildClass(data, size, {eTexture::GetStaticType(), eTexCoordGen::GetStaticType()}) == nullptr) {
        return 0;
    }
    cBase* object = scene.ReadChild(data, size, nullptr);
    if (eTexture* texture = eTexture::Cast(object); texture != nullptr && fuzz::Scene::Register(texture)) {
        eTexCoordRect rect;
        texture->GetTexCoordRect(&rect);
        eOnePassModelMtl& material = *scene.Resident().material;
        material.textures[0] = texture->GetHandle();
        scene.UseTemplate(scene.Resident().staticTemplate);
        material.textures[0] = scene.Resident().texture->GetHandle();
    }
    if (eTexCoordGen* generator = eTexCoordGen::Cast(object)) {
        cMatrix4 matrix;
        for (uint32_t ticks : {0u, 1u, 7u, 1000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) eTexCoordGen::GetMatrix(*generator, ticks, &matrix);
    }
    delete object;
    scene.Sweep();
    return 0;
}
