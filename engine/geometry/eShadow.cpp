#include "engine/geometry/eShadow.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eLightingChunks_Local.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"

// ---- Template ----

BRZ_IMPLEMENT_CLASS(eShadowTemplate, eDynamicGeomTemplate, TypeId::eShadowTemplate);

void eShadowTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eDynamicGeomTemplate::Write(stream);
    chunk.WriteBool(renderToTexture);
    renderTarget.Write(chunk);
    casterMaterial.Write(chunk);
    receiverMaterials.Write(chunk);
    chunk.WriteFloat(nearDistance);
    chunk.WriteFloat(farDistance);
    chunk.WriteFloat(size);
    chunk.End();
}

bool eShadowTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eShadowTemplate", stream);
    cChunkReader chunk;
    if (!OpenLightingChunk(chunk, stream, kVersion, kVersion, "eShadowTemplate")) return false;
    if (!eDynamicGeomTemplate::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    renderToTexture = chunk.ReadBool();
    if (!renderTarget.Read(chunk, pool) || !casterMaterial.Read(chunk, pool) || !receiverMaterials.Read(chunk)) {
        GeometryLog("eShadowTemplate: references damaged");
        receiverMaterials.Clear();
        chunk.Skip();
        return false;
    }
    nearDistance = chunk.ReadFloat();
    farDistance = chunk.ReadFloat();
    size = chunk.ReadFloat();
    return chunk.End();
}

void eShadowTemplate::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                      void* context2) {
    eDynamicGeomTemplate::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(renderTarget, mask, this, callback, context, context2);
    VisitHandle(casterMaterial, mask, this, callback, context, context2);
    VisitHandles(receiverMaterials.data, receiverMaterials.GetCount(), mask, this, callback, context, context2);
}

void eShadowTemplate::CopyFrom(const cBase* other) {
    const eShadowTemplate* source = Cast(other);
    if (source == nullptr || source == this) return;
    eDynamicGeomTemplate::CopyFrom(source);
    renderToTexture = source->renderToTexture;
    renderTarget = source->renderTarget;
    casterMaterial = source->casterMaterial;
    receiverMaterials = source->receiverMaterials;
    nearDistance = source->nearDistance;
    farDistance = source->farDistance;
    size = source->size;
}

cType* eShadowTemplate::GetInstanceType() const { return eShadow::GetStaticType(); }

// ---- Instance ----

const eOverrideEffectKind eShadow::kKind{"eShadow", 3, true, true};

BRZ_IMPLEMENT_CLASS(eShadow, eDynamicGeom, TypeId::eShadow);

void eShadow::Initialise(cMemPool*, uint32_t) {
    const eShadowTemplate* t = eShadowTemplate::Cast(geomTemplate);
    InitialiseReach(t != nullptr ? t->farDistance : -1.0f);
}

float eShadow::GetHalfEdge() const {
    const eShadowTemplate* t = eShadowTemplate::Cast(geomTemplate);
    if (t == nullptr || parent == nullptr) return 0.0f;
    return parent->scale * parent->radius * (t->renderToTexture ? 1.0f : t->size);
}

// TODO: the shadow pass needs the render targets and the projected materials' shader inputs.
void eShadow::Draw(const void*) {}
