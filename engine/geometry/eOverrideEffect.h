#pragma once
// What dynamic lights, projectors and shadows share: movable geometry that
// draws no shape of its own. A walk queues one item without material for it;
// when the queue reaches that item, the effect walks the scene again inside
// its own volume into a local queue, handing its override materials to every
// geometry found there (a material-override pass). Main thread, inside the
// scene.
#include "cCore/cArray.h"
#include "cCore/cObjectHandle.h"
#include "engine/geometry/eDynamicGeom.h"

#include <cstdint>
#include <memory>

class eCamera;
class eRenderQueue;
struct eRenderQueueItem;

// The differences of the three kinds in what they queue.
struct eOverrideEffectKind {
    const char* className;
    uint32_t featureBit;  // of RenderFeatureMask
    bool needsLodScale;   // a LOD scale of 0 queues nothing
    bool shadow;          // the parent rule, item flags 0x20 and pass kind 3
};

// Local queue pass masks and the item flags of the effects' own items.
inline constexpr uint16_t kLightPassMask = 0x91, kProjectorPassMask = 0x84, kShadowPassMask = 0x82,
                          kCasterPassMask = 0x01;
inline constexpr uint16_t kEffectItemFlags = 0x40, kShadowItemFlags = 0x20;
// The queue's pass-mask bit of the effects' own passes: no effect queues inside one.
inline constexpr uint16_t kEffectPassBit = 0x08;
// Override materials handed to one walk; further handles are not used.
inline constexpr int32_t kMaxOverrideMaterials = 32;

// The C++ base of the three kinds; the class tree keeps each kind directly
// under eDynamicGeom, so this base has no type record of its own.
class eOverrideEffect : public eDynamicGeom {
public:
    static constexpr uint32_t kVersion = 1;

    eOverrideEffect(const eOverrideEffectKind& kind, cBase* owner) : eDynamicGeom(owner), kind(kind) {}

    // A version-1 chunk around the eDynamicGeom chunk.
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    // Queues the effect's item when every rule of its kind lets it.
    void Submit(const eSubmitArgs& args) override;                            // 18
    // A dirty transform is refreshed; nothing else.
    void Update(int32_t ticks) override;                                      // 25

protected:
    // Material flags 1; the radius is the template's reach (-1 without a template).
    void InitialiseReach(float reach);

private:
    const eOverrideEffectKind& kind;
};

// The handles that resolve, in order, as the walk's override list of cBase
// pointers; stale ones are left out. Returns the count (at most capacity).
int32_t ResolveOverrideList(const cArray<cObjectHandle>& handles, void** out, int32_t capacity);
// The local queue of one effect pass (heap: a queue is large).
std::unique_ptr<eRenderQueue> MakeEffectQueue();
// One override walk: the queue initialised with mask for scene, the scene
// walked with the override list, the queue flushed sorted.
void WalkOverridePass(eScene* scene, eCamera* camera, const cFrustum& worldFrustum, const cVector3& eye,
                      eRenderQueue* queue, uint16_t passMask, int32_t overrideCount, void* const* overrides,
                      float factor);
// The projection of a projector or shadow pass with local frustum F (far
// distance farDistance) at the effect's world transform, seen from the item
// camera: with vertex programs c14-c17 get the transposed texture matrix and
// ProjectionShaderInputs the world frustum's first plane and the two
// distances; without them texture stage 1 takes the matrix as its transform
// over three projected coordinates made from the camera-space position.
void SetEffectProjection(const eCamera& camera, const cTransform& effect, const cFrustum& local, float farDistance,
                         bool orthographic, const cFrustum& worldFrustum, float firstDistance, float secondDistance);
