/*
 * Implements the shared half of effects that draw through a second scene walk: chunk read and
 * write, the decision to queue, and helpers for the override pass. Submit runs its tests from
 * cheap to costly and adds one item without a material that points back at the effect. For the
 * pass itself, ResolveOverrideList turns handles into a dense pointer list, MakeEffectQueue
 * supplies a queue, and WalkOverridePass fills and flushes it. SetEffectProjection puts the
 * projection into shader constants or into texture stage 1, depending on the video shader flags.
 */
#include "engine/geometry/eOverrideEffect.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "engine/geometry/eDynamicModel.h"
#include "engine/geometry/eHeightmap.h"
#include "engine/geometry/eLightingChunks_Local.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eScene.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/materials/eMaterialDevice.h"
#include "engine/video/materials/eProjectedMtl.h"
#include "platform/video/pipeline/PipelineTypes.h"

namespace {

constexpr uint16_t kDrawnPassBits = 0x7F;  // a queue with none of these draws no effect
constexpr uint32_t kShadowPassKind = 3;
constexpr uint32_t kProjectedCoordinates = 3;  // texture transform: three coordinates, divided by the third

// Hidden is judged by this one flag bit alone.
bool IsHidden(const eDynamicGeom* geom) {
    return (geom->dynamicFlags & dynamicflags::NoShadowCaster) != 0;
}

// A shadow needs a shown parent that no shown model carries: the shadow of
// a model riding on a visible model is left to the carrier.
bool ShadowParentAllows(const eDynamicGeom* shadow) {
    const eDynamicGeom* parent = shadow->parent;
    if (parent == nullptr || IsHidden(parent)) return false;
    const eDynamicGeom* carrier = parent->parent;
    // Only an eDynamicModel counts as a carrier; a parent riding on geometry of another type keeps
    // its own shadow.
    return carrier == nullptr || !carrier->IsKindOf(eDynamicModel::GetStaticType()) || IsHidden(carrier);
}

}  // namespace

void eOverrideEffect::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eDynamicGeom::Write(stream);
    chunk.End();
}

bool eOverrideEffect::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope(kind.className, stream);
    cChunkReader chunk;
    if (!OpenLightingChunk(chunk, stream, kVersion, kVersion, kind.className)) return false;
    if (!eDynamicGeom::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

void eOverrideEffect::Submit(const eSubmitArgs& args) {
    if ((RenderFeatureMask & (1u << kind.featureBit)) == 0) return;
    eRenderQueue* queue = args.queue;
    // Tested before the stamp is stored, so a refused queue does not use up the effect's visit for
    // this stamp.
    if (queue == nullptr || (queue->passMask & kEffectPassBit) != 0) return;
    if (args.stamp == visitStamp) return;
    // Stored before the remaining tests: an effect they reject is not tested again under the same
    // stamp.
    visitStamp = args.stamp;
    if (kind.needsLodScale && lodScale == 0.0f) return;
    // Inside another effect's pass: effects never nest.
    if (args.overrideCount != 0 || args.overrides != nullptr) return;
    if (kind.shadow && !ShadowParentAllows(this)) return;
    if (geomTemplate == nullptr) return;
    const float lod = ComputeLod(args.camera, args.argument);
    if (lod == 0.0f) return;
    const float d = GeomCameraDistance(args.camera, GetWorldMatrix().translation);
    if ((queue->passMask & kDrawnPassBits) == 0 || queue->count >= kRenderQueueItems) return;
    // With no material to draw by, the item carries this effect as its geometry, together with
    // distance and LOD.
    eRenderQueueItem* item = queue->AddItem(nullptr, nullptr, 2, kind.shadow ? kShadowItemFlags : kEffectItemFlags,
                                            args.camera, this, 0, d, lod, 1.0f);
    // The shift binds before the OR, so 3 << 9 sets 0x600, bits 9 and 10, and leaves the rest of
    // the key alone.
    if (item != nullptr && kind.shadow) item->key = uint16_t(item->key | kShadowPassKind << 9);
}

void eOverrideEffect::Update(int32_t) {
    if (IsDirty()) UpdateTransform();
}

void eOverrideEffect::InitialiseReach(float reach) {
    materialFlags = 1;
    radius = reach;
}

int32_t ResolveOverrideList(const cArray<cObjectHandle>& handles, void** out, int32_t capacity) {
    int32_t count = 0;
    for (int32_t i = 0; i < handles.GetCount() && count < capacity; ++i) {
        // Only resolved handles use up capacity: live, stale, live with capacity 2 still gives two
        // entries. Entries are stored as cBase addresses, so a reader must cast back to cBase
        // before going to a derived type.
        if (cBase* material = handles[i].Get()) out[count++] = material;
    }
    return count;
}

std::unique_ptr<eRenderQueue> MakeEffectQueue() {
    // Default-initialised by plain new, where std::make_unique would value-initialise;
    // WalkOverridePass calls Init before the queue is filled.
    return std::unique_ptr<eRenderQueue>(new eRenderQueue);
}

void WalkOverridePass(eScene* scene, eCamera* camera, const cFrustum& worldFrustum, const cVector3& eye,
                      eRenderQueue* queue, uint16_t passMask, int32_t overrideCount, void* const* overrides,
                      float factor) {
    queue->Init(passMask, scene);
    scene->Render(camera, worldFrustum, eye, queue, overrideCount, overrides, factor);
    queue->Flush(true);
}

void SetEffectProjection(const eCamera& camera, const cTransform& effect, const cFrustum& local, float farDistance,
                         bool orthographic, const cFrustum& worldFrustum, float firstDistance, float secondDistance) {
    cMatrix4 projection, texture;
    BuildProjectionMatrix(local, farDistance, &projection);
    BuildProjectorTextureMatrix(&texture, camera.view, effect, projection, orthographic);
    // Held to the end of the function, so either branch sets its group of states under one hold.
    VideoLockHold hold;
    if ((VideoShaderFlags() & shaderflags::Vertex) != 0) {
        SetVertexConstantTransposed(vsreg::TextureMatrix0, texture);
        ProjectionShaderInputs& inputs = GetProjectionShaderInputs();
        inputs.plane = worldFrustum.planes[kFrustumNear];
        inputs.firstDistance = firstDistance;
        inputs.secondDistance = secondDistance;
        // The shader path leaves the stage 1 states untouched; the plane and the two distances are
        // used on this path only.
        return;
    }
    platform::VideoDevice* device = GetVideoDeviceState().device;
    if (device == nullptr) return;
    (void)device->SetTransform(platform::TransformKind::Texture1, ToDeviceMatrix(texture));
    SetStageState(1, platform::StageState::TextureTransformFlags,
                  platform::pipeline::kTextureTransformProjected | kProjectedCoordinates);
    // Stage 1 feeds camera-space positions to the matrix, which is why camera.view went into
    // building it.
    SetStageState(1, platform::StageState::TexCoordIndex, platform::pipeline::kTexCoordCameraSpacePosition);
}
