// Materials and material sets as their files hold them, read in the scene's
// pool, where their texture references find the resident texture. A
// material's pass is begun and ended; a model material, or a set, takes the
// resident's place in the static model's set and the skin, and both model
// templates are drawn with it.
#include "engine/geometry/eDynamicModelTemplate.h"
#include "engine/geometry/eSkin.h"
#include "engine/geometry/eStaticModel.h"
#include "engine/video/materials/eMaterial.h"
#include "engine/video/materials/eOnePassModelMtl.h"
#include "fuzz/FuzzScene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Scene& scene = fuzz::Scene::Get();
    if (fuzz::Scene::ChildClass(data, size, {eMaterial::GetStaticType(), eMaterialSet::GetStaticType()}) == nullptr) {
        return 0;
    }
    cBase* object = scene.ReadChild(data, size, nullptr);
    const fuzz::Residents& r = scene.Resident();
    if (object != nullptr && fuzz::Scene::Register(object)) {
        scene.UseMaterial(object);
        const cObjectHandle handle = cObject::Cast(object)->GetHandle();
        if (eModelMtl::Cast(object) != nullptr) {
            r.materials->materials[0] = handle;
            scene.UseTemplate(r.staticTemplate);
            scene.UseTemplate(r.modelTemplate);
            r.materials->materials[0] = r.material->GetHandle();
        } else if (eMaterialSet::Cast(object) != nullptr) {
            r.staticTemplate->materialSet = handle;
            r.skin->variants[1] = handle;
            scene.UseTemplate(r.staticTemplate);
            scene.UseTemplate(r.modelTemplate);
            r.staticTemplate->materialSet = r.materials->GetHandle();
            r.skin->variants[1] = r.materials->GetHandle();
        }
    }
    delete object;
    scene.Sweep();
    return 0;
}
