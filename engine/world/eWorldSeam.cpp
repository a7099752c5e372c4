#include "engine/world/eWorldSeam.h"

namespace {
eWorldServices* installed = nullptr;
}

void SetWorldServices(eWorldServices* services) { installed = services; }
eWorldServices* GetWorldServices() { return installed; }

uint32_t eRoom::FindRoomAtPoint(uint32_t* outHandle, const cVector3& point) {
    const uint32_t handle = installed != nullptr ? installed->RoomFindRoomAtPoint(this, point) : 0;
    if (outHandle != nullptr) *outHandle = handle;
    return handle;
}

void eRoom::Render(uint32_t stamp, eCamera* camera, const cFrustum& frustum, eRenderQueue* queue, int32_t overrideCount,
                   void* const* overrides, float argument) {
    if (installed != nullptr) installed->RenderRoom(this, stamp, camera, frustum, queue, overrideCount, overrides, argument);
}

void eRoom::RenderThroughPortals(uint32_t stamp, eCamera* camera, eRenderQueue* queue, const cFrustum& frustum,
                                 const cVector3& eye, ePortal* entry, int32_t depth, int32_t overrideCount,
                                 void* const* overrides, float argument) {
    if (installed != nullptr) {
        installed->RenderThroughPortals(this, stamp, camera, queue, frustum, eye, entry, depth, overrideCount, overrides,
                                        argument);
    }
}
