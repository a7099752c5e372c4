/*
 * Gathers the material families behind three start-up calls. Classes are registered by asking each
 * for its static type, while vertex formats and pixel shaders go through one walker that takes the
 * action as a pair of function pointers.
 */
#include "engine/video/materials/eMaterialFamilies.h"

#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eDynamicLightMtl.h"
#include "engine/video/materials/eProjectedMtl.h"
#include "engine/video/materials/eReflectionMtl.h"
#include "engine/video/materials/eShadowMtl.h"
#include "engine/video/materials/eStandardMtl.h"

namespace {

// Every family's descriptors, in one fixed order.
void ForEachFamilyProgram(void (*formatCall)(eVertexFormat*), void (*shaderCall)(ePixelShader*)) {
    // Linking and unlinking both walk this list, so a family added here is covered in both
    // directions.
    ForEachReflectionProgram(formatCall, shaderCall);
    ForEachProjectedProgram(formatCall, shaderCall);
    ForEachShadowProgram(formatCall, shaderCall);
    ForEachDynamicLightProgram(formatCall, shaderCall);
    ForEachStandardProgram(formatCall, shaderCall);
}

}  // namespace

void RegisterMaterialFamilyClasses() {
    // The returned records are dropped; the calls are made for the registration itself.
    eReflectionModelMtl::GetStaticType();
    eRefractionModelMtl::GetStaticType();
    eProjectedModelMtl::GetStaticType();
    eProjectedHeightmapMtl::GetStaticType();
    eProjectedDynamicMtl::GetStaticType();
    eShadowFillModelMtl::GetStaticType();
    eShadowVolumeModelMtl::GetStaticType();
    eExtrudedShadowVolumeModelMtl::GetStaticType();
    eSilhouetteModelMtl::GetStaticType();
    eDynamicLightModelMtl::GetStaticType();
    eDynamicLightHeightmapMtl::GetStaticType();
    eStandardHeightmapMtl::GetStaticType();
    eStandardParticleSystemMtl::GetStaticType();
    eStandardWeatherEffectMtl::GetStaticType();
    eStandardGeomTrailMtl::GetStaticType();
    eStandardSpriteMtl::GetStaticType();
}

void RegisterMaterialFamilyPrograms() {
    // The walker passes pointers to the descriptors, and unregistering must later present the same
    // objects.
    ForEachFamilyProgram(RegisterVertexFormat, RegisterPixelShader);
}

void UnregisterMaterialFamilyPrograms() {
    ForEachFamilyProgram(UnregisterVertexFormat, UnregisterPixelShader);
}
