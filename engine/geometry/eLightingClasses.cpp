/*
 * Calls the static type getter of the shadow, projector, light, lens flare and fluid classes one
 * after another, for the effect of the calls alone.
 */
#include "engine/geometry/eLightingClasses.h"

#include "engine/geometry/eDynamicFluidTemplate.h"
#include "engine/geometry/eDynamicLight.h"
#include "engine/geometry/eLensFlare.h"
#include "engine/geometry/eProjector.h"
#include "engine/geometry/eShadow.h"
#include "engine/geometry/eStaticLight.h"

// The returned types are dropped. No list is looped over, so a class added to the group needs its
// own call here.
void RegisterLightingClasses() {
    eShadow::GetStaticType();
    eShadowTemplate::GetStaticType();
    eProjector::GetStaticType();
    eProjectorTemplate::GetStaticType();
    eDynamicLight::GetStaticType();
    eDynamicLightTemplate::GetStaticType();
    eLensFlareSprite::GetStaticType();
    eLensFlare::GetStaticType();
    eStaticLight::GetStaticType();
    eStaticPointLight::GetStaticType();
    eStaticSpotLight::GetStaticType();
    eStaticSurfaceLight::GetStaticType();
    eStaticSkyLight::GetStaticType();
    eStaticSunLight::GetStaticType();
    eDynamicFluidTemplate::GetStaticType();
}
