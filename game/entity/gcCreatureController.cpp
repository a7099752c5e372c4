#include "game/entity/gcCreatureController.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(gcCreatureController, gcEntityController, TypeId::gcCreatureController);
BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(gcFlyingController, gcCreatureController, TypeId::gcFlyingController);
BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(gcCreatureControllerTemplate, gcEntityControllerTemplate,
                                    TypeId::gcCreatureControllerTemplate);
BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(gcFlyingControllerTemplate, gcCreatureControllerTemplate,
                                    TypeId::gcFlyingControllerTemplate);

void RegisterCreatureRecords() {
    RegisterTableType(TypeId::NoClass571, gcCreatureControllerTemplate::GetStaticType(), nullptr);
    RegisterTableType(TypeId::NoClass572, gcCreatureController::GetStaticType(), nullptr);
}

void gcCreatureControllerTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcEntityControllerTemplate::Write(stream);
    chunk.End();
}

bool gcCreatureControllerTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcCreatureControllerTemplate")) return false;
    const bool ok = gcEntityControllerTemplate::Read(stream, pool);
    return chunk.End() && ok;
}

void gcCreatureController::WriteNestedChunks(cObjectStream& stream, int32_t levels) const {
    if (levels <= 0) {
        gcEntityController::Write(stream);
        return;
    }
    cChunkWriter chunk;
    chunk.Begin(stream, 1);
    WriteNestedChunks(stream, levels - 1);
    chunk.End();
}

bool gcCreatureController::ReadNestedChunks(cObjectStream& stream, cMemPool* pool, const char* const* names,
                                            int32_t levels) {
    if (levels <= 0) return gcEntityController::Read(stream, pool);
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, 1, names[0])) return false;
    const bool ok = ReadNestedChunks(stream, pool, names + 1, levels - 1);
    return chunk.End() && ok;
}
