// Skins, model templates and model instances as their files hold them, read
// in the scene's pool, where their references find the resident meshes,
// skin and materials. A skin takes the resident's place in the skinned
// template; a template makes its model; an instance gets the resident
// template of its class. Each model is drawn, a skinned one animated.
#include "engine/geometry/eDynamicModel.h"
#include "engine/geometry/eDynamicModelLookAtTemplate.h"
#include "engine/geometry/eDynamicModelTemplate.h"
#include "engine/geometry/eHeightmapTemplate.h"
#include "engine/geometry/eSkin.h"
#include "engine/geometry/eStaticModel.h"
#include "fuzz/FuzzScene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Scene& scene = fuzz::Scene::Get();
    const cType* type = fuzz::Scene::ChildClass(
        data, size, {eSkin::GetStaticType(), eGeomTemplate::GetStaticType(), eDynamicModelLookAtTemplate::GetStaticType(),
                     eStaticModel::GetStaticType(), eDynamicModel::GetStaticType()});
    if (type == nullptr || type->IsDerivedFrom(eHeightmapTemplate::GetStaticType())) return 0;
    cBase* object = scene.ReadChild(data, size, nullptr);
    const fuzz::Residents& r = scene.Resident();
    if (eSkin* skin = eSkin::Cast(object); skin != nullptr && fuzz::Scene::Register(skin)) {
        r.modelTemplate->skins[0] = skin->GetHandle();
        scene.UseTemplate(r.modelTemplate);
        r.modelTemplate->skins[0] = r.skin->GetHandle();
    } else if (eGeomTemplate::Cast(object) != nullptr && fuzz::Scene::Register(object)) {
        scene.UseTemplate(object);
    } else if (eGeom* geom = eGeom::Cast(object)) {
        const cObject* geomTemplate = eDynamicModel::Cast(geom) != nullptr ? static_cast<cObject*>(r.modelTemplate)
                                                                         : static_cast<cObject*>(r.staticTemplate);
        geom->SetTemplate(geomTemplate->GetHandle(), true);
        scene.UseGeom(geom);
    }
    delete object;
    scene.Sweep();
    return 0;
}
