/*
 * Redraws the scene geometry inside a perspective or orthographic frustum with the template's
 * materials. The template holds the materials and the frustum's shape. For each draw the instance
 * resolves the materials, moves the local frustum into world space, sets the effect projection and
 * then walks the scene with a temporary queue. The projection has to be set before the walk, which
 * draws with it.
 */
#include "engine/geometry/eProjector.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eLightingChunks_Local.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"

// ---- Template ----

BRZ_IMPLEMENT_CLASS(eProjectorTemplate, eDynamicGeomTemplate, TypeId::eProjectorTemplate);

// Width and height go before the near and far distances, unlike the order of the members. Read
// follows this order.
void eProjectorTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eDynamicGeomTemplate::Write(stream);
    materials.Write(chunk);
    chunk.WriteBool(orthographic);
    chunk.WriteFloat(fieldOfView);
    chunk.WriteFloat(width);
    chunk.WriteFloat(height);
    chunk.WriteFloat(nearDistance);
    chunk.WriteFloat(farDistance);
    chunk.End();
}

// The lowest and highest version passed are both kVersion. Values go straight into the members, so
// a false result does not mean that the template is unchanged.
bool eProjectorTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eProjectorTemplate", stream);
    cChunkReader chunk;
    if (!OpenLightingChunk(chunk, stream, kVersion, kVersion, "eProjectorTemplate")) return false;
    // The base class is read first because Write puts it ahead of the materials, and if it fails
    // the materials are not read. Either failure leaves an empty list, not a partly read one.
    if (!eDynamicGeomTemplate::Read(stream, pool) || !materials.Read(chunk)) {
        GeometryLog("eProjectorTemplate: materials damaged");
        materials.Clear();
        chunk.Skip();
        return false;
    }
    orthographic = chunk.ReadBool();
    fieldOfView = chunk.ReadFloat();
    width = chunk.ReadFloat();
    height = chunk.ReadFloat();
    nearDistance = chunk.ReadFloat();
    farDistance = chunk.ReadFloat();
    return chunk.End();
}

// The materials are visited with this template as their parent, after the references of the base
// class.
void eProjectorTemplate::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                         void* context2) {
    eDynamicGeomTemplate::VisitReferences(mask, parent, callback, context, context2);
    VisitHandles(materials.data, materials.GetCount(), mask, this, callback, context, context2);
}

void eProjectorTemplate::CopyFrom(const cBase* other) {
    const eProjectorTemplate* source = Cast(other);
    if (source == nullptr || source == this) return;
    eDynamicGeomTemplate::CopyFrom(source);
    materials = source->materials;
    orthographic = source->orthographic;
    fieldOfView = source->fieldOfView;
    nearDistance = source->nearDistance;
    farDistance = source->farDistance;
    width = source->width;
    height = source->height;
}

cType* eProjectorTemplate::GetInstanceType() const { return eProjector::GetStaticType(); }

// The orthographic form is centred on the axis: width 2 and height 1 give -1 to 1 and 0.5 to -0.5.
// The perspective form uses one angle both ways and ignores width and height.
void eProjectorTemplate::GetLocalFrustum(cFrustum& out) const {
    if (orthographic) {
        out.SetOrthographic(nearDistance, farDistance, -width / 2.0f, width / 2.0f, height / 2.0f, -height / 2.0f);
    } else {
        out.SetPerspective(fieldOfView, fieldOfView, nearDistance, farDistance);
    }
}

// ---- Instance ----

const eOverrideEffectKind eProjector::kKind{"eProjector", 4, false, false};

BRZ_IMPLEMENT_CLASS(eProjector, eDynamicGeom, TypeId::eProjector);

// Objects beyond the far distance cannot be reached, so it serves as the reach. Without a template
// the value is -1.
void eProjector::Initialise(cMemPool*, uint32_t) {
    const eProjectorTemplate* t = eProjectorTemplate::Cast(geomTemplate);
    InitialiseReach(t != nullptr ? t->farDistance : -1.0f);
}

void eProjector::Draw(const void* item) {
    const eRenderQueueItem* queued = static_cast<const eRenderQueueItem*>(item);
    const eProjectorTemplate* t = eProjectorTemplate::Cast(geomTemplate);
    if (queued == nullptr || queued->camera == nullptr || t == nullptr) return;
    void* overrides[kMaxOverrideMaterials];
    const int32_t overrideCount = ResolveOverrideList(t->materials, overrides, kMaxOverrideMaterials);
    // With no material resolved there is nothing to redraw, so the frustum work is skipped.
    if (overrideCount == 0) return;

    cFrustum local, worldFrustum;
    t->GetLocalFrustum(local);
    const cTransform world = GetWorldMatrix();
    worldFrustum.SetTransformed(local, world);
    // The projection fades out over the last hundredth before the far plane.
    SetEffectProjection(*queued->camera, world, local, t->farDistance, t->orthographic, worldFrustum,
                        t->farDistance - 0.01f, t->farDistance);
    // Only the walk needs the scene; the projection is already set by now.
    if (scene == nullptr) return;
    // The queue belongs to this call and is freed on return, so the walk gets a plain pointer that
    // must not be kept.
    std::unique_ptr<eRenderQueue> queue = MakeEffectQueue();
    WalkOverridePass(scene, queued->camera, worldFrustum, world.translation, queue.get(), kProjectorPassMask,
                     overrideCount, overrides, lodScale);
}
