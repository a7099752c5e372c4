/*
 * Holds the collision settings of a curve geometry: whether and with what it collides, what runs
 * on a collision, and which objects it ignores. Write and Read keep them in one versioned chunk
 * that starts with the base configuration, and both must list the fields in the same order.
 * VisitReferences reports the objects the settings refer to, and CopyFrom duplicates the settings.
 */
#include "game/entity/gcGeomCurveConfig.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeomCurve.h"
#include "game/data/gcDesiredEventParams.h"
#include "game/entity/gcEntityLog.h"
#include "game/entity/gcGeomCurveController.h"
#include "game/script/gcExpression.h"

BRZ_IMPLEMENT_CLASS(gcGeomCurveConfig, gcEntityGeomConfig, TypeId::gcGeomCurveConfig);

void gcGeomCurveConfig::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    // The base configuration writes to the same stream inside this open chunk, so it has to be
    // read back at the same place.
    gcEntityGeomConfig::Write(stream);
    chunk.WriteUInt8(collide);
    chunk.WriteUInt32(collisionMask);
    onCollide.Write(stream);
    eventValues.Write(chunk);
    chunk.WriteInt32(collisionLimit);
    chunk.WriteUInt8(notifyTouched);
    eventEntry.Write(chunk);
    exclusions.Write(chunk);
    chunk.End();
}

bool gcGeomCurveConfig::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcGeomCurveConfig")) return false;
    bool ok = gcEntityGeomConfig::Read(stream, pool);
    // Any nonzero byte becomes 1, so the flag holds only 0 or 1 after loading.
    collide = chunk.ReadUInt8() != 0 ? 1 : 0;
    collisionMask = chunk.ReadUInt32();
    // Each read stands left of the && ok, so a failed part does not stop the later ones from being
    // read, while the failure is still reported at the end.
    ok = onCollide.Read(stream, pool) && ok;
    ok = eventValues.Read(chunk, gcDesiredEventParams::GetStaticType()) && ok;
    collisionLimit = chunk.ReadInt32();
    notifyTouched = chunk.ReadUInt8() != 0 ? 1 : 0;
    ok = eventEntry.ReadAndMark(chunk) && ok;
    // An element of another version keeps its defaults and no object.
    static_cast<void>(exclusions.Read(chunk));
    // The exclusions' own result is ignored, but a chunk that has gone bad by this point still
    // fails the load.
    ok = chunk.IsOk() && ok;
    // Too many exclusions are only logged: the list is kept whole and the load still succeeds.
    if (ok && exclusions.GetCount() > eGeomCurve::kMaxExclusions) {
        EntityLog("curve configuration \"%s\": %i exclusions; the curve ignores only the first %i",
                  geometryTemplate.GetName(), exclusions.GetCount(), eGeomCurve::kMaxExclusions);
    }
    return chunk.End() && ok;
}

void gcGeomCurveConfig::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                        void* context2) {
    gcEntityGeomConfig::VisitReferences(mask, parent, callback, context, context2);
    // The base class is visited with the caller's parent, while references held here name this
    // configuration as their parent. A new field that refers to an object needs a visit here too.
    onCollide.VisitReferences(mask, this, callback, context, context2);
    VisitOperand(eventValues.Get(), mask, this, callback, context, context2);
    VisitHandle(eventEntry.container, mask, this, callback, context, context2);
    for (int32_t i = 0; i < exclusions.GetCount(); ++i) {
        VisitHandle(exclusions[i].handle, mask, this, callback, context, context2);
    }
}

void gcGeomCurveConfig::CopyFrom(const cBase* other) {
    const gcGeomCurveConfig* source = Cast(other);
    // A source of another type, or this very object, leaves everything unchanged.
    if (source == nullptr || source == this) return;
    gcEntityGeomConfig::CopyFrom(source);
    collide = source->collide;
    collisionMask = source->collisionMask;
    onCollide.CopyFrom(&source->onCollide);
    eventValues.Assign(source->eventValues);
    collisionLimit = source->collisionLimit;
    notifyTouched = source->notifyTouched;
    eventEntry = source->eventEntry;
    exclusions = source->exclusions;
}

cType* gcGeomCurveConfig::GetControllerType() const {
    // Ties this configuration to the controller class that goes with it.
    return gcGeomCurveController::GetStaticType();
}
