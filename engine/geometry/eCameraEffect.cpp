/*
 * Draws full-view sprite layers for a camera by way of the render queue. SubmitCameraEffects goes
 * through the camera's effects and has QueueLayers add one item for each usable layer, pointing at
 * the effect's own geometry and carrying the layer's index. When the queue is drawn,
 * eCameraEffectGeom::Draw finds the effect through its owner and the layer through that index,
 * sets the material and viewport and draws one quad. The rest stores, copies and visits effects
 * and their layers.
 */
#include "engine/geometry/eCameraEffect.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMath.h"
#include "cCore/cMatrix4.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eScene.h"
#include "engine/video/eTexture.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoRegisterInit.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eMaterial.h"

namespace {

// Whether the queue holds items of the pass kind for this camera: its own
// items (the scene walk's) or those made through its copy. Items of another
// viewport's camera in the same queue do not count.
bool HoldsItemsFor(const eRenderQueue& queue, uint32_t passKind, const eCamera* camera, const eCamera* copy) {
    for (int32_t i = 0; i < queue.count; ++i) {
        const eRenderQueueItem& item = queue.items[i];
        if (item.PassKind() == (passKind & 7u) && (item.camera == camera || item.camera == copy)) return true;
    }
    return false;
}

// One line for each material that is no sprite material: the handles of the
// last ones reported.
void ReportNotASprite(const eMaterial* material) {
    // Works as a ring: the seventeenth different handle overwrites the first, whose material may
    // then be reported once more. This keeps a bad layer from logging on every frame it is drawn.
    static uint32_t reported[16] = {};
    static uint32_t next = 0;
    const uint32_t handle = material != nullptr ? material->GetHandle().value : 0;
    for (uint32_t value : reported) {
        if (value == handle) return;
    }
    reported[next++ % 16] = handle;
    GeometryLog("eCameraEffectGeom: material \"%s\" is no sprite material, layer not drawn",
                material != nullptr ? material->name.text : "");
}

}  // namespace

// ---- eCameraEffectGeom ----

BRZ_IMPLEMENT_CLASS(eCameraEffectGeom, eGeom, TypeId::eCameraEffectGeom);

void eCameraEffectGeom::CopyFrom(const cBase* other) { eGeom::CopyFrom(Cast(other)); }

// Empty because the items for this geometry are added by eCameraEffect::QueueLayers, which knows
// the layer and the strength.
void eCameraEffectGeom::Submit(const eSubmitArgs&) {}

// Returns without drawing when the item, its camera, the owning effect or the layer cannot be
// resolved. The item's alpha becomes the top byte of a white colour, so 128 gives 0x80FFFFFF.
void eCameraEffectGeom::Draw(const void* data) {
    const auto* item = static_cast<const eRenderQueueItem*>(data);
    const eCameraEffect* effect = eCameraEffect::Cast(owner);
    if (item == nullptr || effect == nullptr || item->camera == nullptr) return;
    const eCameraEffectLayer* layer = effect->GetLayer(item->part);
    if (layer == nullptr) return;
    eSpriteMtl* sprite = eSpriteMtl::Cast(item->material);
    if (sprite == nullptr) {
        ReportNotASprite(item->material);
        return;
    }
    eCamera* camera = item->camera;
    sprite->Draw(camera, cMatrix4::GetIdentity(), cColor{uint32_t(item->alpha) << 24 | 0xFFFFFFu}, item->opacity);

    // Reset first: the set must reach the device whatever the cache holds.
    SetDeviceViewport(nullptr);
    const eScreenRect viewport{camera->viewport[0], camera->viewport[1], camera->viewport[2], camera->viewport[3]};
    SetDeviceViewport(&viewport);

    // With noQuad set the material is still applied and its pass still ended below; only the quad
    // is left out.
    if (effect->noQuad == 0) {
        float width = 0.0f, height = 0.0f;
        camera->localFrustum.GetOrthographicSize(width, height);
        // The quad is centred on the view axis, so it spans half the size to each side: a view of
        // 4 by 3 runs from -2, -1.5 to 2, 1.5.
        const float a = width / 2.0f, b = height / 2.0f;
        eTexCoordRect used;
        // Coordinates are laid out inside the rectangle the texture reports, so the quad shows
        // just that part. Without a texture the rectangle keeps its initial values.
        if (const eTexture* texture = eTexture::Cast(sprite->textures[0].Get())) texture->GetTexCoordRect(&used);
        const float minU = used.u, minV = used.v;
        const float sizeU = used.width, sizeV = used.height;
        float rect[4] = {minU, minV, minU + sizeU, minV + sizeV};  // u left, v top, u right, v bottom
        if (layer->fitToViewport != 0) {
            const VideoDeviceState& state = GetVideoDeviceState();
            const float stencilW = float(state.screenRect.width), stencilH = float(state.screenRect.height);
            const float screenW = float(state.screenWidth), screenH = float(state.screenHeight);
            const float x = float(viewport.x), y = float(viewport.y);
            const float w = float(viewport.width), h = float(viewport.height);
            // The stencil size cancels out, leaving the viewport's edges as fractions of the
            // screen. A viewport at x 320 and 320 wide on a 640 screen gives 0.5 and 1.0, so it
            // shows the right half of the texture's rectangle instead of the whole squeezed in.
            const float left = x / stencilW * (stencilW / screenW);
            const float right = (x + w) / stencilW * (stencilW / screenW);
            const float top = y / stencilH * (stencilH / screenH);
            const float bottom = (y + h) / stencilH * (stencilH / screenH);
            rect[0] = minU + sizeU * left;
            rect[1] = minV + sizeV * top;
            rect[2] = minU + sizeU * right;
            rect[3] = minV + sizeV * bottom;
        }
        DrawScreenQuad(-a, -b, a, b, rect, 0xFFFFFFFFu);
    }

    // The next item sets its material again.
    VideoDeviceState& state = GetVideoDeviceState();
    if (state.currentMaterial != nullptr) state.currentMaterial->EndPass();
    state.currentMaterial = nullptr;
    ++RenderTargetGeneration();
}

// ---- eCameraEffectLayer ----

BRZ_IMPLEMENT_CLASS(eCameraEffectLayer, cBase, TypeId::eCameraEffectLayer);

void eCameraEffectLayer::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    chunk.WriteUInt32(renderLayer);
    material.Write(chunk);
    chunk.WriteUInt8(fitToViewport);
    chunk.End();
}

// Values are held in locals until the chunk has proved readable, so a failed read leaves the
// layer's fields as they were.
bool eCameraEffectLayer::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eCameraEffectLayer", stream);
    cChunkReader chunk;
    if (!OpenGeomChunk(chunk, stream, 3, kVersion, "eCameraEffectLayer")) return false;
    const uint32_t layer = chunk.ReadUInt32();
    cObjectHandle readMaterial;
    const bool materialRead = readMaterial.Read(chunk, pool);
    // The version test comes first because version 3 has no such byte; reading one there would run
    // past the layer's data. Those layers get 0.
    const uint8_t fit = chunk.version >= 4 && chunk.ReadBool() ? 1 : 0;
    if (!materialRead || !chunk.IsOk()) {
        chunk.Skip();
        return false;
    }
    renderLayer = layer;
    material = readMaterial;
    fitToViewport = fit;
    return chunk.End();
}

void eCameraEffectLayer::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                         void* context2) {
    VisitHandle(material, mask, parent, callback, context, context2);
}

void eCameraEffectLayer::CopyFrom(const cBase* other) {
    const eCameraEffectLayer* source = Cast(other);
    if (source == nullptr || source == this) return;
    fitToViewport = source->fitToViewport;
    renderLayer = source->renderLayer;
    material = source->material;
}

// ---- eCameraEffect ----

BRZ_IMPLEMENT_CLASS(eCameraEffect, cObject, TypeId::eCameraEffect);

void eCameraEffect::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    layers.Write(chunk);
    chunk.WriteUInt8(noQuad);
    chunk.WriteUInt8(onlyIfLayerUsed);
    chunk.WriteUInt8(motionStrength);
    chunk.WriteFloat(minimumStrength);
    chunk.WriteFloat(maximumStrength);
    chunk.WriteFloat(fullSpeed);
    chunk.WriteFloat(fullTurn);
    chunk.End();
}

// The base object and the layers are read in place, in the order Write put them. The remaining
// settings wait in locals and are stored together only once the chunk has proved complete.
bool eCameraEffect::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eCameraEffect", stream);
    cChunkReader chunk;
    if (!OpenGeomChunk(chunk, stream, kVersion, kVersion, "eCameraEffect")) return false;
    if (!cObject::Read(stream, pool) || !layers.Read(chunk, eCameraEffectLayer::GetStaticType())) {
        GeometryLog("eCameraEffect: object chunk or layers damaged, skipped");
        chunk.Skip();
        return false;
    }
    const uint8_t quadOff = chunk.ReadBool() ? 1 : 0;
    const uint8_t onlyIfUsed = chunk.ReadBool() ? 1 : 0;
    const uint8_t motion = chunk.ReadBool() ? 1 : 0;
    const float minimum = chunk.ReadFloat();
    const float maximum = chunk.ReadFloat();
    const float speed = chunk.ReadFloat();
    const float turn = chunk.ReadFloat();
    if (!chunk.IsOk()) {
        chunk.Skip();
        return false;
    }
    noQuad = quadOff;
    onlyIfLayerUsed = onlyIfUsed;
    motionStrength = motion;
    minimumStrength = minimum;
    maximumStrength = maximum;
    fullSpeed = speed;
    fullTurn = turn;
    return chunk.End();
}

void eCameraEffect::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                    void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    for (uint32_t i = 0; i < layers.GetCount(); ++i) {
        // The layers are visited with this effect as their parent, not with the parent passed in.
        if (cBase* layer = layers.GetElement(i)) layer->VisitReferences(mask, this, callback, context, context2);
    }
}

void eCameraEffect::CopyFrom(const cBase* other) {
    const eCameraEffect* source = Cast(other);
    if (source == nullptr || source == this) return;
    cObject::CopyFrom(source);
    layers.CopyFrom(source->layers);
    noQuad = source->noQuad;
    onlyIfLayerUsed = source->onlyIfLayerUsed;
    motionStrength = source->motionStrength;
    minimumStrength = source->minimumStrength;
    maximumStrength = source->maximumStrength;
    fullSpeed = source->fullSpeed;
    fullTurn = source->fullTurn;
    geometry.CopyFrom(&source->geometry);
}

// Null for an index past the end as well as for an element that is not a layer; QueueLayers and
// Draw both rely on that.
eCameraEffectLayer* eCameraEffect::GetLayer(uint32_t index) const {
    return index < layers.GetCount() ? eCameraEffectLayer::Cast(layers.GetElement(index)) : nullptr;
}

// Movement and turn are each scaled to 0 to 1 and mapped onto the strength range, and the larger
// result wins. With a range of 0.2 to 1.0, half the full speed gives 0.6 and a quarter of the full
// turn 0.4, so the factor is 0.6. Effects without motion strength get 1, which leaves the slot's
// strength alone.
float eCameraEffect::GetMotionFactor(const eCamera& camera) const {
    if (motionStrength == 0) return 1.0f;
    const float range = maximumStrength - minimumStrength;
    const float byMovement = ClampToRange(camera.smoothedMovement.Length() / fullSpeed, 0.0f, 1.0f);
    const float byTurn = ClampToRange(camera.turn / fullTurn, 0.0f, 1.0f);
    const float a = minimumStrength + range * byMovement;
    const float b = minimumStrength + range * byTurn;
    return a > b ? a : b;
}

// The test for onlyIfLayerUsed sees the queue as it stands now, so the scene's items have to be in
// it before this runs. New items are made with the camera copy, which is the camera Draw later
// works with.
void eCameraEffect::QueueLayers(eRenderQueue& queue, const eCamera& camera, eCamera* copy, float alpha,
                                uint32_t textureBase) {
    const uint32_t count = layers.GetCount();
    for (uint32_t k = 0; k < count; ++k) {
        const eCameraEffectLayer* layer = GetLayer(k);
        eMaterial* material = layer != nullptr ? eMaterial::Cast(layer->material.Get()) : nullptr;
        // A layer without a usable material is passed over, but its index still counts, so the
        // numbers of the layers after it do not shift.
        if (material == nullptr) continue;
        if (onlyIfLayerUsed != 0 && !HoldsItemsFor(queue, layer->renderLayer, &camera, copy)) continue;
        eRenderQueueItem* item = queue.AddItem(material, material->vertexFormat, layer->renderLayer, 256, copy,
                                               &geometry, uint16_t(k), 0.0f, 1.0f, alpha);
        if (item == nullptr) return;  // the queue is full
        // Each effect has a block of 256 numbers: layer 2 of the effect in slot 1 gets (1 + 4) *
        // 256 + 2 = 1282. Blocks stay apart as long as an effect has no more than 256 layers.
        item->texture = uint16_t(textureBase + k);
    }
}

// Does nothing when the feature is switched off or when the queue has no copy of this camera,
// since the items could not refer to one.
void SubmitCameraEffects(eCamera* camera, uint32_t, const cFrustum&, eRenderQueue* queue) {
    if ((RenderFeatureMask & kFeatureCameraEffects) == 0 || camera == nullptr || queue == nullptr) return;
    eCamera* copy = queue->FindCamera(camera);
    if (copy == nullptr) return;
    for (uint32_t i = 0; i < kCameraEffectSlots; ++i) {
        const eCameraEffectSlot& slot = camera->effects.slots[i];
        if (slot.active == 0) continue;
        eCameraEffect* effect = eCameraEffect::Cast(slot.effect.Get());
        if (effect == nullptr) continue;
        // The slot's strength and the motion factor multiply: 0.5 in the slot and a factor of 0.6
        // queue the layers at 0.3.
        effect->QueueLayers(*queue, *camera, copy, slot.strength * effect->GetMotionFactor(*camera), (i + 4) * 256);
    }
    // Fixed effects have no slot strength and ignore the motion factor: they are queued at full
    // strength, after the slots' effects. Their number blocks start at 0, those of the slots at
    // 1024.
    for (uint32_t j = 0; j < kFixedCameraEffects; ++j) {
        eCameraEffect* effect = eCameraEffect::Cast(camera->effects.fixedEffects[j].Get());
        if (effect != nullptr) effect->QueueLayers(*queue, *camera, copy, 1.0f, j * 256);
    }
}
