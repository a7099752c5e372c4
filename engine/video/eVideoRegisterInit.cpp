/*
 * Keeps the holders of device resources in a circular doubly linked list and walks it to create,
 * release or end the frame for all of them. VideoRegisterResourceHolders links the six holders
 * defined here, and must run before VideoCreateResources, since an empty ring reports success
 * without creating anything. The holders mostly forward to functions elsewhere; some also clear a
 * cached pointer in the device state or advance a counter at frame end.
 */
#include "engine/video/eVideoRegisterInit.h"

#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoResources.h"

namespace {

eVideoRegisterRing programRing;
uint32_t renderTargetGeneration = 0;

class eDynamicVertCacheVideoRegisterInit final : public eIVideoRegisterInit {
public:
    bool CreateResources() override { return CreateDynamicVertCaches(); }
    void ReleaseResources() override { ReleaseDynamicVertCaches(); }
    const char* GetName() const override { return "eDynamicVertCacheInit"; }
    void OnEndFrame() override { EndFrameDynamicVertCaches(); }
};

class eHeightmapTemplateDataVideoRegisterInit final : public eIVideoRegisterInit {
public:
    bool CreateResources() override { return CreateHeightmapTemplateData(); }
    void ReleaseResources() override { ReleaseHeightmapTemplateData(); }
    const char* GetName() const override { return "eHeightmapTemplateDataInit"; }
    void OnEndFrame() override {}
};

class ePixelShaderVideoRegisterInit final : public eIVideoRegisterInit {
public:
    bool CreateResources() override { return CreatePixelShaders(); }
    void ReleaseResources() override { ReleasePixelShaders(); }
    const char* GetName() const override { return "ePixelShaderInit"; }
    // Clears the cached pointer so that a comparison in the next frame cannot match a shader left
    // from this one. The vertex shader holder does the same for the vertex format.
    void OnEndFrame() override { GetVideoDeviceState().currentPixelShader = nullptr; }
};

// Creates and releases nothing, because render target textures are handled around a reset by the
// walks installed through SetRenderTargetWalks. Its only work is to advance the generation once
// per ended frame.
class eRenderTargetVideoRegisterInit final : public eIVideoRegisterInit {
public:
    bool CreateResources() override { return true; }
    void ReleaseResources() override {}
    const char* GetName() const override { return "eRenderTargetInit"; }
    void OnEndFrame() override { ++renderTargetGeneration; }
};

class eVertexBufferVideoRegisterInit final : public eIVideoRegisterInit {
public:
    bool CreateResources() override { return CreateDynamicVertexBuffer(); }
    void ReleaseResources() override { ReleaseDynamicVertexBuffer(); }
    const char* GetName() const override { return "eVertexBufferInit"; }
    void OnEndFrame() override { EndFrameDynamicVertexBuffer(); }
};

class eVertexShaderVideoRegisterInit final : public eIVideoRegisterInit {
public:
    bool CreateResources() override { return CreateVertexFormats(); }
    void ReleaseResources() override { ReleaseVertexFormats(); }
    const char* GetName() const override { return "eVertexShaderInit"; }
    void OnEndFrame() override { GetVideoDeviceState().currentVertexFormat = nullptr; }
};

eDynamicVertCacheVideoRegisterInit dynamicVertCacheHolder;
eHeightmapTemplateDataVideoRegisterInit heightmapHolder;
ePixelShaderVideoRegisterInit pixelShaderHolder;
eRenderTargetVideoRegisterInit renderTargetHolder;
eVertexBufferVideoRegisterInit vertexBufferHolder;
eVertexShaderVideoRegisterInit vertexShaderHolder;

}  // namespace

// Appends at the tail, which is the place just before head, so walks follow link order. Null and
// holders already in this ring are ignored. A holder has a single pair of links, so it may be in
// only one ring at a time.
void eVideoRegisterRing::Link(eIVideoRegisterInit* holder) {
    if (!holder || Contains(holder)) return;
    if (!head) {
        head = holder;
        holder->next = holder->previous = holder;
        return;
    }
    holder->next = head;
    holder->previous = head->previous;
    // The old tail must be reached through head->previous before the next line overwrites it.
    // Linking C to A, B gives B->next = C here, then A->previous = C.
    head->previous->next = holder;
    head->previous = holder;
}

void eVideoRegisterRing::Unlink(eIVideoRegisterInit* holder) {
    if (!holder || !Contains(holder)) return;
    // A holder that points to itself is the last one, so the ring becomes empty.
    if (holder->next == holder) {
        head = nullptr;
    } else {
        holder->previous->next = holder->next;
        holder->next->previous = holder->previous;
        // Moves head on when it is the one removed; otherwise the ring would be entered through a
        // detached holder.
        if (head == holder) head = holder->next;
    }
    holder->next = holder->previous = nullptr;
}

bool eVideoRegisterRing::Contains(const eIVideoRegisterInit* holder) const {
    if (!head) return false;
    const eIVideoRegisterInit* at = head;
    // Tests after the step, because the walk starts at head and a test up front would end it at
    // once. The other walks have the same shape.
    do {
        if (at == holder) return true;
        at = at->next;
    } while (at != head);
    return false;
}

eVideoRegisterRing& GetVideoRegisterRing() {
    return programRing;
}

// Stops at the first failure: earlier holders keep what they created and later ones are not
// called. A callback must not unlink its own holder, as the walk reads its next pointer after the
// call.
bool VideoCreateResources(eVideoRegisterRing& ring) {
    if (!ring.head) return true;
    eIVideoRegisterInit* at = ring.head;
    do {
        if (!at->CreateResources()) return false;
        at = at->next;
    } while (at != ring.head);
    return true;
}

// Runs in link order, not in reverse, and visits every holder, including those a failed creation
// never reached, so ReleaseResources must cope with having nothing to release.
void VideoReleaseResources(eVideoRegisterRing& ring) {
    if (!ring.head) return;
    eIVideoRegisterInit* at = ring.head;
    do {
        at->ReleaseResources();
        at = at->next;
    } while (at != ring.head);
}

void VideoEndFrameResources(eVideoRegisterRing& ring) {
    if (!ring.head) return;
    eIVideoRegisterInit* at = ring.head;
    do {
        at->OnEndFrame();
        at = at->next;
    } while (at != ring.head);
}

bool VideoCreateResources() {
    return VideoCreateResources(programRing);
}

void VideoReleaseResources() {
    VideoReleaseResources(programRing);
}

void VideoRegisterResourceHolders() {
    // This order is the order of creation, release and frame end. Calling the function again
    // changes nothing, since Link skips holders already present.
    eIVideoRegisterInit* const order[] = {&dynamicVertCacheHolder, &heightmapHolder, &pixelShaderHolder,
                                          &renderTargetHolder,     &vertexBufferHolder, &vertexShaderHolder};
    for (eIVideoRegisterInit* holder : order) programRing.Link(holder);
}

// Returns a reference, so a caller can change the counter as well as read it.
uint32_t& RenderTargetGeneration() {
    return renderTargetGeneration;
}
