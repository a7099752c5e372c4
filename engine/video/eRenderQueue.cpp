/*
 * Packs draw requests into small sortable items and plays them back so that neighbouring items
 * share device state where they can. A queue goes through Init, then Add or AddItem for its items,
 * then Flush. Add drops what the pass or the material rules out and hands the rest to AddItem,
 * which fills the next slot. Flush can sort the slots in place with CompareItems, then walks them
 * once and compares each with the flush state that all queues share, calling SetCamera when the
 * camera changes. The items outlive the flush; Init empties the queue.
 */
#include "engine/video/eRenderQueue.h"

#include "engine/video/eSceneGeom.h"

#include "cCore/cFloatConvert.h"
#include "engine/video/eRenderTarget.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eMaterial.h"

#include <cmath>

namespace {

// Flush resets every field but renderTarget, which carries over so that the next queue knows which
// target is already bound.
eRenderFlushState flushState;

uint32_t SortNumber(const eSceneGeom* geometry) {
    // The creation serial: fixed for the geometry's life, never its address.
    return geometry != nullptr ? geometry->serial : 0;
}

template <class T>
int32_t Compare(T a, T b) {
    // A difference would go wrong for large unsigned values: 0 - 3000000000 wraps to 1294967296, a
    // positive number, while this gives -1.
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

eRenderFlushState& GetRenderFlushState() {
    return flushState;
}

void ForgetRenderFlushState() {
    // No item can have this key: the largest is kind 7 with all nine flag bits, 0xFFF. The next
    // comparison in Flush therefore fails, and blending and alpha writes are set again.
    flushState.lastKey = 0xFFFF;
    GetVideoDeviceState().currentVertexFormat = nullptr;
}

void ClearStencilTarget() {
    VideoSetStencilRender(true, true);
    VideoSetStencilRender(false, false);
}

int16_t RenderDepthKey(float depth) {
    // A depth of 2.0 becomes key 10; 7000.0 would be 35000 and stays at 32767. The limits are
    // tested before the conversion because a cast of a larger value to 16 bits would wrap.
    float scaled = depth * 5.0f;
    if (std::isnan(scaled)) return 0;
    if (scaled >= 32767.0f) return INT16_MAX;
    if (scaled <= -32768.0f) return INT16_MIN;
    return int16_t(FloatToInt32(scaled));
}

uint8_t RenderAlphaByte(float alpha) {
    float scaled = alpha * 255.0f;
    if (std::isnan(scaled) || scaled <= 0.0f) return 0;
    if (scaled >= 255.0f) return 255;
    return uint8_t(FloatToInt32(scaled));
}

// Item slots are not cleared, since AddItem writes every field of the slot it takes. The layer and
// the pass kind override keep their earlier values. The target pointer is dropped without
// EndRender, so Init must not run in the middle of a flush.
void eRenderQueue::Init(uint16_t mask, eScene* forScene) {
    scene = forScene;
    passMask = mask;
    count = 0;
    cameraCount = 0;
    for (int32_t i = 0; i < kRenderQueueCameras; ++i) {
        cameras[i] = nullptr;
        cameraCopies[i] = eCamera();
    }
    currentViewport = -1;
    renderTarget = nullptr;
    for (uint32_t& counter : counters) counter = 0;
}

eRenderQueueItem* eRenderQueue::Add(eMaterial* material, const eVertexFormat* vertexFormat, uint16_t passBits,
                                    uint16_t flags, eCamera* camera, eSceneGeom* geometry, uint16_t part, float depth,
                                    float opacity, float alpha) {
    if ((passBits & passMask) == 0 || count >= kRenderQueueItems) return nullptr;
    uint32_t passKind = 2;
    if (material != nullptr) {
        uint8_t materialFlags = material->GetQueueFlags();
        if ((materialFlags & eGeomMtl::kHidden) != 0) return nullptr;
        if ((materialFlags & eGeomMtl::kAlphaTest) == 0) flags |= itemflag::NoAlphaTest;
        if ((materialFlags & eGeomMtl::kWritesAlpha) != 0) flags |= itemflag::WriteAlpha;
        passKind = uint32_t(material->GetPassKind());
    }
    return AddItem(material, vertexFormat, passKind, flags, camera, geometry, part, depth, opacity, alpha);
}

eRenderQueueItem* eRenderQueue::AddItem(eMaterial* material, const eVertexFormat* vertexFormat, uint32_t passKind,
                                        uint16_t flags, eCamera* camera, eSceneGeom* geometry, uint16_t part, float depth,
                                        float opacity, float alpha) {
    // Callers that come here directly skip the pass mask and the hidden test of Add. The returned
    // pointer names a slot, not an item: after a sort the slot can hold another item.
    if (count >= kRenderQueueItems || geometry == nullptr) return nullptr;
    eRenderQueueItem& item = items[count++];
    if (kindOverride) passKind = overridePassKind;
    passKind &= 7u;
    // Kind 2 with flags 0x0C gives 0x400 | 0x0C = 0x40C. The kind sits above the flags, so
    // comparing keys groups by kind first; the mask keeps stray flag bits out of the kind.
    item.key = uint16_t(passKind << 9 | (flags & 0x1FFu));
    // Pass kind 7 and the layers above 4 have no counter.
    uint32_t counter = passKind * kRenderQueueLayers + layer;
    if (counter < kRenderQueueCounters) ++counters[counter];
    item.material = material;
    if (opacity < 1.0f) item.key |= itemflag::Translucent;
    item.texture = 0;
    if (material != nullptr) {
        if (material->blendMode != 0) item.key |= itemflag::Blended;
        if (material->textures[0].Get() != nullptr) item.texture = uint16_t(material->textures[0].value & 0xFFFFu);
    }
    item.opacity = opacity;
    item.vertexFormat = vertexFormat;
    item.part = part;
    item.camera = camera;
    item.geometry = geometry;
    item.layer = layer;
    item.depthKey = RenderDepthKey(depth);
    item.alpha = RenderAlphaByte(alpha);
    item.order = uint16_t(count);
    return &item;
}

int32_t eRenderQueue::CompareItems(const eRenderQueueItem& a, const eRenderQueueItem& b) {
    if (a.layer != b.layer) return Compare(a.layer, b.layer);
    // Tested before the keys, because items of kind 0 with different flags must still keep their
    // order.
    if (a.PassKind() == 0 && b.PassKind() == 0) return Compare(a.order, b.order);
    if (a.key != b.key) return Compare(a.key, b.key);
    // The keys are equal here, so both items carry the flag. Smaller depth keys come first, and
    // equal ones return 0 without a look at texture or material.
    if ((a.key & itemflag::ByDepth) != 0) return Compare(a.depthKey, b.depthKey);
    if (int32_t c = Compare(a.texture, b.texture)) return c;
    // Never by address: descriptors by registration, materials by handle,
    // geometry by its stable number.
    uint32_t fa = a.vertexFormat != nullptr ? a.vertexFormat->registrationNumber : 0;
    uint32_t fb = b.vertexFormat != nullptr ? b.vertexFormat->registrationNumber : 0;
    if (int32_t c = Compare(fa, fb)) return c;
    uint32_t ma = a.material != nullptr ? a.material->GetHandle().value : 0;
    uint32_t mb = b.material != nullptr ? b.material->GetHandle().value : 0;
    if (int32_t c = Compare(ma, mb)) return c;
    if (int32_t c = Compare(SortNumber(a.geometry), SortNumber(b.geometry))) return c;
    return Compare(a.part, b.part);
}

namespace {

void Swap(eRenderQueueItem& a, eRenderQueueItem& b) {
    eRenderQueueItem t = a;
    a = b;
    b = t;
}

// Selection sort of a short range.
void ShortSort(eRenderQueueItem* lo, eRenderQueueItem* hi) {
    while (hi > lo) {
        eRenderQueueItem* largest = lo;
        for (eRenderQueueItem* p = lo + 1; p <= hi; ++p) {
            if (eRenderQueue::CompareItems(*p, *largest) > 0) largest = p;
        }
        Swap(*largest, *hi);
        --hi;
    }
}

void QuickSort(eRenderQueueItem* lo, eRenderQueueItem* hi) {
    // Ranges of up to 8 items are left to ShortSort. The three swaps put the median in the middle,
    // with nothing greater at lo and nothing smaller at hi, so both scans below stop inside the
    // range without a bounds test. That holds only while CompareItems is a consistent order.
    while (hi - lo + 1 > 8) {
        eRenderQueueItem* mid = lo + (hi - lo) / 2;
        if (eRenderQueue::CompareItems(*lo, *mid) > 0) Swap(*lo, *mid);
        if (eRenderQueue::CompareItems(*lo, *hi) > 0) Swap(*lo, *hi);
        if (eRenderQueue::CompareItems(*mid, *hi) > 0) Swap(*mid, *hi);
        eRenderQueueItem pivot = *mid;
        eRenderQueueItem* i = lo;
        eRenderQueueItem* j = hi;
        while (i <= j) {
            while (eRenderQueue::CompareItems(*i, pivot) < 0) ++i;
            while (eRenderQueue::CompareItems(pivot, *j) < 0) --j;
            if (i <= j) {
                Swap(*i, *j);
                ++i;
                --j;
            }
        }
        // The smaller side recursively, the larger in the loop: bounded depth.
        if (j - lo < hi - i) {
            if (lo < j) QuickSort(lo, j);
            lo = i;
        } else {
            if (i < hi) QuickSort(i, hi);
            hi = j;
        }
    }
    if (hi > lo) ShortSort(lo, hi);
}

}  // namespace

void eRenderQueue::Sort(eRenderQueueItem* sortItems, int32_t itemCount) {
    if (itemCount > 1) QuickSort(sortItems, sortItems + itemCount - 1);
}

void eRenderQueue::SetCamera(eCamera* camera) {
    eRenderFlushState& state = flushState;
    camera->ApplyToDevice();
    VideoSetFog(camera);
    eRenderTarget* target = camera->renderTarget.value != 0 ? eRenderTarget::Cast(camera->renderTarget.Get()) : nullptr;
    // A target already bound from outside is left alone and does not become this queue's to end.
    // On a switch the old target ends first; otherwise the new one would save the old one's
    // surface as the state to restore.
    if (target != state.renderTarget && target != renderTarget) {
        if (renderTarget != nullptr) {
            renderTarget->EndRender();
            renderTarget = nullptr;
            state.renderTarget = nullptr;
        }
        if (target != nullptr) {
            target->BeginRender(nullptr, false, false, target->alpha ? 0u : 0xFF000000u, nullptr);
            renderTarget = target;
            state.renderTarget = target;
        }
    }
    // Set after the target switch, because BeginRender resets the viewport to the whole target.
    eScreenRect viewport{camera->viewport[0], camera->viewport[1], camera->viewport[2], camera->viewport[3]};
    SetDeviceViewport(&viewport);
    state.camera = camera;
    state.geometry = nullptr;
}

void eRenderQueue::Flush(bool sort) {
    if (count == 0) return;
    if (sort) Sort(items, count);
    eRenderFlushState& state = flushState;
    VideoDeviceState& device = GetVideoDeviceState();
    state.geometry = nullptr;
    state.camera = nullptr;
    device.currentVertexFormat = nullptr;
    state.lastKey = 0xFFFF;
    state.lastPassKind = -1;
    bool inStencilRun = false;
    for (int32_t i = 0; i < count; ++i) {
        eRenderQueueItem& item = items[i];
        if (item.camera != nullptr && item.camera != state.camera) SetCamera(item.camera);
        const int32_t passKind = int32_t(item.PassKind());
        if (passKind != state.lastPassKind) {
            VideoSetFog(passKind >= 1 && passKind <= 3 ? state.camera : nullptr);
            // One clear when a run of kinds 4 and 5 begins: a clear between
            // them would erase what the first pass drew.
            if (passKind == 4 || passKind == 5) {
                if (!inStencilRun) ClearStencilTarget();
                inStencilRun = true;
            } else {
                inStencilRun = false;
            }
            state.lastPassKind = passKind;
        }
        // An item without a material is drawn under the one already current. Otherwise the old
        // pass ends before the new one begins, and no material is current while the dynamic
        // textures are bound.
        if (item.material != nullptr && item.material != device.currentMaterial) {
            if (device.currentMaterial != nullptr) device.currentMaterial->EndPass();
            device.currentMaterial = nullptr;
            eMaterial::BindDynamicTextures(item.material, state.camera, scene);
            device.currentMaterial = item.material;
            item.material->BeginPass(state.camera, scene);
        }
        if (item.key != state.lastKey) {
            bool blend = passKind == 0 || (item.key & (itemflag::Translucent | itemflag::Blended)) != 0;
            VideoSetAlphaBlend(blend);
            VideoSetColorWriteAlpha((item.key & itemflag::WriteAlpha) != 0 || (passMask & 0x80) == 0);
            state.lastKey = item.key;
        }
        // Placed after the key test and outside it, so that a target with alpha gets alpha writes
        // even when the key says no.
        if (renderTarget != nullptr && renderTarget->alpha) VideoSetColorWriteAlpha(true);
        // Binds only a format other than the current one (SetVertexFormat keeps it).
        if (item.vertexFormat != nullptr) SetVertexFormat(item.vertexFormat);
        if (item.geometry != nullptr) item.geometry->Draw(&item);
        // Set after the draw, so that during Draw the state still names the previous item's
        // geometry, or null after a camera change.
        state.geometry = item.geometry;
    }
    if (device.currentMaterial != nullptr) device.currentMaterial->EndPass();
    device.currentMaterial = nullptr;
    if (renderTarget != nullptr) {
        renderTarget->EndRender();
        if (state.renderTarget == renderTarget) state.renderTarget = nullptr;
        renderTarget = nullptr;
    }
}

bool eRenderQueue::AddCamera(eCamera* camera) {
    if (camera == nullptr || cameraCount >= kRenderQueueCameras) return false;
    cameras[cameraCount] = camera;
    cameraCopies[cameraCount].Setup2D(camera);
    ++cameraCount;
    return true;
}

// Matches by address; a camera added twice yields its first copy. The copy belongs to the queue
// and is reset by the next Init.
eCamera* eRenderQueue::FindCamera(const eCamera* camera) {
    for (int32_t i = 0; i < cameraCount; ++i) {
        if (cameras[i] == camera) return &cameraCopies[i];
    }
    return nullptr;
}
