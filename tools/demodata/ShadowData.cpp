/*
 * Makes the shadow that the fighters carry and the wall it falls on, and checks both on a loaded
 * map. WriteShadows creates the render target, the caster and receiver materials, the template
 * that links them, and the wall. AttachShadow then looks that template up in the same map and
 * hangs it on a fighter's template, so it has to run after WriteShadows. DescribeShadows walks the
 * links back, from each fighter's entity through its template and geometry configuration to the
 * shadow and its parts.
 */
#include "tools/demodata/ShadowData.h"

#include "engine/geometry/eShadow.h"
#include "engine/geometry/eStaticModel.h"
#include "engine/video/eRenderTarget.h"
#include "engine/video/materials/eProjectedMtl.h"
#include "cCore/cTypeTable.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityConfigs.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcStaticInstance.h"
#include "tools/demodata/ArenaData.h"
#include "tools/demodata/DemoWriters.h"
#include "tools/demodata/SceneryData.h"

namespace demodata {

namespace {

// The pass of a shadow's receivers.
constexpr uint8_t kReceiverPass = 0x02;

}  // namespace

bool WriteShadows(gcMap& map, std::string* error) {
    auto fail = [&](const char* what) {
        *error = std::string("writing ") + what + " failed";
        return false;
    };
    // Clamped, so that beyond the shadow's cube the wall samples the cleared border.
    auto* target = ListedObject<eRenderTarget>(map, kShadowTarget, "demo_shadow_target");
    // Supplies the material in which the casters are drawn into the target. Its texel,
    // kShadowTexel, has alpha 0xFF, which gives the opaque fill that the receiver's blending
    // depends on.
    const Surface caster = MakeSurface(map, kShadowCasterTexture, "demo_shade");
    auto* receiver = ListedObject<eProjectedModelMtl>(map, kShadowReceiver, "demo_shadow_receiver");
    auto* shadow = ListedObject<eShadowTemplate>(map, kShadowTemplate, "demo_shadow");
    if (target == nullptr || caster.set == nullptr || receiver == nullptr || shadow == nullptr) {
        return fail("demo_shadow");
    }
    target->width = target->height = kShadowTargetSide;
    target->addressMode = 1;
    // The receiver draws in the shadow pass, blending the target by its alpha:
    // the caster's opaque fill where a fighter covers it, 0 (the wall as it is) elsewhere.
    receiver->textures[0] = target->GetHandle();
    receiver->blendMode = 1;
    // Has to share a bit with the wall's pass mask below; with no bit in common the wall would not
    // be drawn in this pass.
    receiver->passMask = kReceiverPass;
    receiver->color = 0xFFFFFFFFu;
    receiver->emissive = 0xFFFFFFFFu;
    // The template refers to its parts by handle, so they are linked before the saves that follow.
    shadow->renderTarget = target->GetHandle();
    shadow->casterMaterial = caster.material->GetHandle();
    (void)shadow->receiverMaterials.Resize(1);
    shadow->receiverMaterials[0] = receiver->GetHandle();
    shadow->nearDistance = kShadowNear;
    shadow->farDistance = kShadowFar;
    if (!target->SaveToFile() || !SaveSurface(caster, kShadowTexel) || !receiver->SaveToFile() ||
        !shadow->SaveToFile()) {
        return fail("demo_shadow");
    }
    // The wall is drawn in the shadow pass too, so the shadow's walk reaches it.
    eStaticModelTemplate* wall = WriteBoxModel(map, kWallTexture, kWallMesh, kWallModel, "demo_wall", kWallHalf,
                                               false, kWallTexel, 0x01 | kReceiverPass);
    // The wall's mask comes to 0x03, the ordinary pass and the shadow's. PlaceInstance gets the
    // cube's centre: with half size 2.5 it spans y 10 to 15 and z -5.5 to -0.5, its top just below
    // the stage's z = 0.
    if (wall == nullptr ||
        PlaceInstance(map, kWallInstance, *wall, kWallCentre[0], kWallCentre[1], kWallCentre[2]) == nullptr) {
        return fail("demo_wall");
    }
    return true;
}

bool AttachShadow(gcMap& map, gcEntityTemplate& fighter, std::string* error) {
    auto* shadow = ListedMember<eShadowTemplate>(map, kShadowTemplate);
    if (shadow == nullptr) {
        *error = "the fighters' shadow is not written";
        return false;
    }
    // Created with the fighter's template as owner and then held in its geometryConfigs. The
    // template is not saved here; that is left to the caller.
    auto* config = new gcEntityGeomConfig(&fighter);
    config->geometryTemplate = shadow->GetHandle();
    config->bone.SetText("root");
    // The hash is derived from the text, so it has to be computed after SetText and again after
    // any change of the bone's name.
    config->bone.ComputeHash();
    config->offset[2] = kShadowHeight;
    // Negative pitch points down. From a fighter at y = 6 with its feet at z = 0, the light starts
    // at z = 0.8 and drops as much as it advances: it meets the wall's face, y = 10, at z = -3.2,
    // about 5.7 along the way. That lies between kShadowNear and kShadowFar and within the wall's
    // height; check this again when moving the wall or changing the angle.
    config->angles[1] = -kShadowPitch;
    (void)fighter.geometryConfigs.Resize(1);
    // The shadow becomes the template's single geometry configuration, which is the count
    // DescribeShadows tests for.
    fighter.geometryConfigs.SetElement(0, config);
    return true;
}

bool DescribeShadows(gcMap& map, std::string* details, std::string* error) {
    const eShadowTemplate* shadow = nullptr;
    int32_t carried = 0;
    // Each link is followed only if the one before it resolved, so a gap just leaves that fighter
    // uncounted. The shadow found last is the one examined below; the number carried goes into the
    // text.
    for (int32_t f = 0; f < kFighterCount; ++f) {
        auto* entity = Member<gcEntity>(map, TypeId::gcEntity, FighterSlot(kFighter, f));
        auto* fighter = entity != nullptr ? Loaded<gcEntityTemplate>(entity->entityTemplate) : nullptr;
        auto* config = fighter != nullptr && fighter->geometryConfigs.GetCount() == 1
                           ? gcEntityGeomConfig::Cast(fighter->geometryConfigs.GetElement(0))
                           : nullptr;
        auto* mine = config != nullptr ? Loaded<eShadowTemplate>(config->geometryTemplate) : nullptr;
        if (mine != nullptr) shadow = mine, ++carried;
    }
    auto* target = shadow != nullptr ? Loaded<eRenderTarget>(shadow->renderTarget) : nullptr;
    auto* caster = shadow != nullptr ? Loaded<eModelMtl>(shadow->casterMaterial) : nullptr;
    const bool receives = shadow != nullptr && shadow->receiverMaterials.GetCount() == 1 &&
                          Loaded<eProjectedModelMtl>(shadow->receiverMaterials[0]) != nullptr;
    auto* wall = Member<gcStaticInstance>(map, TypeId::gcStaticInstance, kWallInstance);
    auto* wallModel = wall != nullptr ? Loaded<eStaticModelTemplate>(wall->geomTemplate) : nullptr;
    // The order matters: wallModel is non-null only if wall is, so wall->geometry is not read
    // through a null pointer.
    if (target == nullptr || caster == nullptr || !receives || wallModel == nullptr || wall->geometry == nullptr) {
        *error = "the fighters' shadow, its target, materials or the wall do not resolve";
        return false;
    }
    *details += Describe(", shadow %s (target %d, caster %s) on %d fighters onto %s", shadow->name.text, target->width,
                         caster->name.text, carried, wallModel->name.text);
    return true;
}

}  // namespace demodata
