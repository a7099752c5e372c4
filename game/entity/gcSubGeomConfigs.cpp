/*
 * Ties each geometry configuration to the controller class that drives its geometry, and stores
 * the four kinds in one shared chunk form. The base configuration's data sits inside a version 1
 * chunk.
 */
#include "game/entity/gcSubGeomConfigs.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "game/entity/gcSubGeomController.h"

BRZ_IMPLEMENT_CLASS(gcDynamicModelConfig, gcEntityGeomConfig, TypeId::gcDynamicModelConfig);
BRZ_IMPLEMENT_CLASS(gcGeomTrailConfig, gcEntityGeomConfig, TypeId::gcGeomTrailConfig);
BRZ_IMPLEMENT_CLASS(gcParticleSystemConfig, gcEntityGeomConfig, TypeId::gcParticleSystemConfig);
BRZ_IMPLEMENT_CLASS(gcShadowConfig, gcEntityGeomConfig, TypeId::gcShadowConfig);

// Begin and End must enclose the base data, because ReadKind expects the same nesting.
void gcControlledGeomConfig::WriteKind(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, 1);
    gcEntityGeomConfig::Write(stream);
    chunk.End();
}

bool gcControlledGeomConfig::ReadKind(cObjectStream& stream, cMemPool* pool, const char* className) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, 1, className)) return false;
    const bool ok = gcEntityGeomConfig::Read(stream, pool);
    // End is called before ok is tested, so the chunk is closed even when the base data failed to
    // read.
    return chunk.End() && ok;
}

// Defined here rather than in the macro, so the header does not need the controller classes.
cType* gcDynamicModelConfig::GetControllerType() const {
    return gcDynamicModelController::GetStaticType();
}

cType* gcGeomTrailConfig::GetControllerType() const {
    return gcGeomTrailController::GetStaticType();
}

cType* gcParticleSystemConfig::GetControllerType() const {
    return gcParticleSystemController::GetStaticType();
}

cType* gcShadowConfig::GetControllerType() const {
    return gcShadowController::GetStaticType();
}
