#pragma once
// Draw items collected for one pass, sorted so layers stay apart, pass kind 0
// keeps submission order and everything else groups by state, then flushed:
// each item drawn by its geometry with its material current, device state
// changed only on transitions. The items live inside the record (no
// allocation); a queue is large, so it is made on the heap, 16-byte aligned.
// Any owner (viewports, generated textures, filters, the interface) builds and
// flushes queues of its own. Main thread only, inside the scene.
#include "engine/video/eCamera.h"
#include <cstdint>

class eSceneGeom;
class eMaterial;
class eRenderTarget;
struct eVertexFormat;

struct eRenderQueueItem {
    uint16_t key = 0;  // bits 0-8 flags, 9-11 pass kind
    uint16_t texture = 0;
    uint16_t part = 0;
    uint8_t layer = 0;
    uint8_t alpha = 0;
    const eVertexFormat* vertexFormat = nullptr;
    eMaterial* material = nullptr;
    eSceneGeom* geometry = nullptr;
    eCamera* camera = nullptr;
    float opacity = 1.0f;
    uint16_t order = 0;
    int16_t depthKey = 0;

    uint32_t PassKind() const { return (key >> 9) & 7u; }
};

namespace itemflag {
inline constexpr uint16_t NoAlphaTest = 0x04, WriteAlpha = 0x08, Translucent = 0x10, Blended = 0x20,
                          ByDepth = 0x80;
}

// What the flush has on the device; shared with the device's caches and
// forgotten from outside when render targets change it. The vertex format has
// one cache, the device state's current format, which every path that changes
// the layout forgets.
struct eRenderFlushState {
    eCamera* camera = nullptr;
    eSceneGeom* geometry = nullptr;
    uint16_t lastKey = 0xFFFF;
    int32_t lastPassKind = -1;
    eRenderTarget* renderTarget = nullptr;  // the globally current target
};
eRenderFlushState& GetRenderFlushState();
// The next flush sets its states again: forgets the last key and the current batch.
void ForgetRenderFlushState();

// Clears the stencil target to opaque black.
void ClearStencilTarget();

inline constexpr int32_t kRenderQueueItems = 3000;
inline constexpr int32_t kRenderQueueCameras = 5;  // one per viewport
inline constexpr uint32_t kRenderQueueLayers = 5;
inline constexpr uint32_t kRenderQueueCounters = 35;

class alignas(16) eRenderQueue {
public:
    eScene* scene = nullptr;
    uint16_t passMask = 0;
    int32_t count = 0;
    eRenderQueueItem items[kRenderQueueItems];
    bool kindOverride = false;
    uint32_t overridePassKind = 2;
    int32_t cameraCount = 0;
    eCamera* cameras[kRenderQueueCameras] = {};
    eCamera cameraCopies[kRenderQueueCameras];
    int32_t currentViewport = -1;
    eRenderTarget* renderTarget = nullptr;
    uint32_t counters[kRenderQueueCounters] = {};
    uint8_t layer = 0;

    void Init(uint16_t mask, eScene* forScene);
    eRenderQueueItem* Add(eMaterial* material, const eVertexFormat* vertexFormat, uint16_t passBits, uint16_t flags,
                          eCamera* camera, eSceneGeom* geometry, uint16_t part, float depth, float opacity, float alpha);
    eRenderQueueItem* AddItem(eMaterial* material, const eVertexFormat* vertexFormat, uint32_t passKind,
                              uint16_t flags, eCamera* camera, eSceneGeom* geometry, uint16_t part, float depth,
                              float opacity, float alpha);
    static void Sort(eRenderQueueItem* sortItems, int32_t itemCount);
    static int32_t CompareItems(const eRenderQueueItem& a, const eRenderQueueItem& b);
    void Flush(bool sort);
    void SetCamera(eCamera* camera);
    // Stores the camera and a 2-D copy of it; false when the table is full.
    bool AddCamera(eCamera* camera);
    eCamera* FindCamera(const eCamera* camera);
};

// Saturating conversions of the sort keys (NaN gives 0).
int16_t RenderDepthKey(float depth);
uint8_t RenderAlphaByte(float alpha);
