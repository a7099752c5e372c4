/*
 * Projects the parent's shadow onto the scene geometry inside an orthographic box, by redrawing
 * that geometry with the receiver materials. The box is sized from the parent's bounds. When the
 * template renders to texture, the parent is first drawn into the render target through a camera
 * at the effect's own transform. Only then is the projection set and the scene walked, so the
 * texture is complete before a receiver uses it.
 */
#include "engine/geometry/eShadow.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eLightingChunks_Local.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eRenderTarget.h"
#include "engine/video/eScene.h"

#include <cmath>

// ---- Template ----

BRZ_IMPLEMENT_CLASS(eShadowTemplate, eDynamicGeomTemplate, TypeId::eShadowTemplate);

// The order of the calls is the stored format, and Read repeats it.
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
    // If the base class fails, none of this class's own members have been touched yet.
    if (!eDynamicGeomTemplate::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    renderToTexture = chunk.ReadBool();
    // The tests run left to right in the stored order and stop at the first failure, as later data
    // could not be located. The distances and the size then keep their earlier values.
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

// The render target and the caster material are visited even when renderToTexture is off.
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

// The far distance limits how far the shadow reaches; without a template the value is -1.
void eShadow::Initialise(cMemPool*, uint32_t) {
    const eShadowTemplate* t = eShadowTemplate::Cast(geomTemplate);
    InitialiseReach(t != nullptr ? t->farDistance : -1.0f);
}

// Half the side of the square that the shadow covers. A parent of scale 2 and radius 1.5 gives 3,
// and a size of 0.5 makes that 1.5. When rendering to texture the size is ignored, so the square
// matches the parent's full bounds.
float eShadow::GetHalfEdge() const {
    const eShadowTemplate* t = eShadowTemplate::Cast(geomTemplate);
    if (t == nullptr || parent == nullptr) return 0.0f;
    return parent->scale * parent->radius * (t->renderToTexture ? 1.0f : t->size);
}

void eShadow::Draw(const void* item) {
    const eRenderQueueItem* queued = static_cast<const eRenderQueueItem*>(item);
    const eShadowTemplate* t = eShadowTemplate::Cast(geomTemplate);
    if (queued == nullptr || queued->camera == nullptr || t == nullptr) return;
    // A parent without bounds (radius -1) would invert the box.
    const float s = GetHalfEdge();
    // Refuses infinity and NaN as well as 0, which GetHalfEdge returns without a parent.
    // RenderCaster relies on this, since it uses the parent without testing it.
    if (!std::isfinite(s) || !(s > 0.0f)) return;
    void* overrides[kMaxOverrideMaterials];
    const int32_t overrideCount = ResolveOverrideList(t->receiverMaterials, overrides, kMaxOverrideMaterials);
    if (overrideCount == 0) return;
    // Comes before SetEffectProjection because it applies a camera of its own to the device and
    // then puts the item's camera back. Without renderToTexture the caster is not drawn.
    if (t->renderToTexture && !RenderCaster(*queued->camera, *t, s)) return;

    cFrustum local, worldFrustum;
    // The box is 2 * s wide and high and runs from the near to the far distance.
    local.SetOrthographic(t->nearDistance, t->farDistance, -s, s, s, -s);
    const cTransform world = GetWorldMatrix();
    worldFrustum.SetTransformed(local, world);
    // The fade spans the whole depth, starting at the near distance, where the projector fades
    // only just before its far plane.
    SetEffectProjection(*queued->camera, world, local, t->farDistance, true, worldFrustum, t->nearDistance,
                        t->farDistance);
    if (scene == nullptr) return;
    std::unique_ptr<eRenderQueue> queue = MakeEffectQueue();
    WalkOverridePass(scene, queued->camera, worldFrustum, world.translation, queue.get(), kShadowPassMask,
                     overrideCount, overrides, queued->opacity);
}

// Draws the parent and its subtree into the render target with the caster material. All the tests
// come before BeginRender, so a false result leaves the target and the device camera as they were.
bool eShadow::RenderCaster(eCamera& itemCamera, const eShadowTemplate& t, float s) {
    eRenderTarget* target = eRenderTarget::Cast(t.renderTarget.Get());
    void* caster[1] = {t.casterMaterial.Get()};
    // The viewport keeps a border of one pixel, so a side needs three.
    if (target == nullptr || !target->HasDeviceTexture() || target->width < 3 || target->height < 3 ||
        caster[0] == nullptr || scene == nullptr) {
        return false;
    }
    // A target 256 pixels wide gets a viewport from 1 to 254, which leaves columns 0 and 255 free.
    // A side of 3 leaves a single pixel.
    const eScreenRect viewport{1, 1, target->width - 2, target->height - 2};
    target->BeginRender(nullptr, true, false, 0, &viewport);

    eCamera camera;
    camera.SetViewport(&viewport, false);
    cFrustum cube;
    // The depth runs from -s to s, so the box surrounds the camera's position and takes in
    // geometry behind it too. The sides equal those of the box in Draw, so the texture and the
    // projection cover the same square.
    cube.SetOrthographic(-s, s, -s, s, s, -s);
    camera.SetProjectionMatrix(cube);
    camera.SetViewTransform(GetWorldMatrix(), true);
    // The derived values are updated once viewport, projection and view are set, and before the
    // camera is applied.
    camera.UpdateLodScale();
    camera.UpdateDeviceMatrices();
    camera.ApplyToDevice();

    std::unique_ptr<eRenderQueue> queue = MakeEffectQueue();
    queue->Init(kCasterPassMask, scene);
    // Each call takes the current stamp and moves the counter on, so the next user gets a
    // different one.
    const uint32_t stamp = SceneVisitStamp++;
    // Submits the parent's tree, not the whole scene, with the caster material as the only
    // override. The camera, queue and override array are locals, so the queue has to be flushed
    // before this function returns.
    parent->SubmitTree(parent->GetType(),
                       {stamp, &camera, &camera.worldFrustum, queue.get(), kFrustumRootMask, 1, caster, 1.0f});
    // The queued draws must be issued while the target is still active, hence before EndRender.
    queue->Flush(true);
    target->EndRender();
    // The caster's camera was applied to the device above; the receivers are drawn with the item's
    // camera again.
    itemCamera.ApplyToDevice();
    return true;
}
