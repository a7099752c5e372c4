/*
 * Draws a light as an extra pass: the scene geometry in a cube around it is drawn again with the
 * template's light materials. The template carries the materials and the radius through streaming
 * and copying, and the instance looks it up through geomTemplate when it is initialised and on
 * each draw. Draw sets up the light on the device before it walks the scene, because the redrawn
 * geometry is lit from that state.
 */
#include "engine/geometry/eDynamicLight.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eLightingChunks_Local.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eVideoDevice.h"

#include <cmath>

using namespace platform;

namespace {
constexpr uint32_t kLightRegister = 13;  // (device view position, reach)
}  // namespace

// ---- Template ----

BRZ_IMPLEMENT_CLASS(eDynamicLightTemplate, eDynamicGeomTemplate, TypeId::eDynamicLightTemplate);

// The chunk is opened before the base class writes, so the base data lies inside it. Read takes
// base, materials and radius in this same order.
void eDynamicLightTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eDynamicGeomTemplate::Write(stream);
    materials.Write(chunk);
    chunk.WriteFloat(radius);
    chunk.End();
}

bool eDynamicLightTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eDynamicLightTemplate", stream);
    cChunkReader chunk;
    if (!OpenLightingChunk(chunk, stream, kVersion, kVersion, "eDynamicLightTemplate")) return false;
    // The materials are read only if the base data came through. On failure the list is cleared,
    // so no half-read set of handles stays behind.
    if (!eDynamicGeomTemplate::Read(stream, pool) || !materials.Read(chunk)) {
        GeometryLog("eDynamicLightTemplate: materials damaged");
        materials.Clear();
        chunk.Skip();
        return false;
    }
    radius = chunk.ReadFloat();
    return chunk.End();
}

void eDynamicLightTemplate::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                            void* context2) {
    eDynamicGeomTemplate::VisitReferences(mask, parent, callback, context, context2);
    // The materials are visited with this template as their parent, while the base call passes on
    // the caller's parent.
    VisitHandles(materials.data, materials.GetCount(), mask, this, callback, context, context2);
}

void eDynamicLightTemplate::CopyFrom(const cBase* other) {
    const eDynamicLightTemplate* source = Cast(other);
    if (source == nullptr || source == this) return;
    eDynamicGeomTemplate::CopyFrom(source);
    materials = source->materials;
    radius = source->radius;
}

cType* eDynamicLightTemplate::GetInstanceType() const { return eDynamicLight::GetStaticType(); }

// ---- Instance ----

const eOverrideEffectKind eDynamicLight::kKind{"eDynamicLight", 5, true, false};

BRZ_IMPLEMENT_CLASS(eDynamicLight, eDynamicGeom, TypeId::eDynamicLight);

void eDynamicLight::Initialise(cMemPool*, uint32_t) {
    const eDynamicLightTemplate* t = eDynamicLightTemplate::Cast(geomTemplate);
    // Without a light template the reach starts from -1. Draw makes the same cast and returns when
    // it fails.
    InitialiseReach(t != nullptr ? t->radius : -1.0f);
}

void eDynamicLight::Draw(const void* item) {
    const eRenderQueueItem* queued = static_cast<const eRenderQueueItem*>(item);
    const eDynamicLightTemplate* t = eDynamicLightTemplate::Cast(geomTemplate);
    if (queued == nullptr || queued->camera == nullptr || t == nullptr) return;
    // A reach of 0 would divide the attenuation by 0, a negative one invert the box.
    const float reach = scale * radius;
    // The template radius without the instance's scale sizes the local box; reach, with the scale,
    // goes to the device.
    const float r = t->radius;
    if (!std::isfinite(reach) || !(reach > 0.0f) || !std::isfinite(r) || !(r > 0.0f)) return;
    void* overrides[kMaxOverrideMaterials];
    const int32_t overrideCount = ResolveOverrideList(t->materials, overrides, kMaxOverrideMaterials);
    // With nothing to draw with, return before any device state is touched.
    if (overrideCount == 0) return;

    // A copy, so that clearing the fog flag leaves the queued camera as it was. Its matrices must
    // be updated before deviceView is read below.
    eCamera camera(*queued->camera);
    camera.flags &= ~eCamera::kFlagFog;
    camera.UpdateDeviceMatrices();
    const cTransform world = GetWorldMatrix();
    const cVector3& p = world.translation;
    if ((VideoShaderFlags() & shaderflags::Vertex) != 0) {
        const cMatrix4& v = camera.deviceView;
        float constant[4];
        // Transforms the light's position as a row vector with w = 1. With no rotation and (0, 0,
        // 10) in row 3, (1, 2, 3) becomes (1, 2, 13).
        for (int c = 0; c < 3; ++c) constant[c] = ((p.x * v.m[0][c] + p.y * v.m[1][c]) + p.z * v.m[2][c]) + v.m[3][c];
        constant[3] = reach;
        VideoLockHold hold;
        if (VideoDevice* device = GetVideoDeviceState().device) {
            (void)device->SetVertexShaderConstantF(kLightRegister, constant, 1);
        }
    } else {
        // This path takes the position in world space, not in view space like the shader constant.
        SetDeviceFixedPointLight(p, reach);
    }
    cFrustum local, worldFrustum;
    // A cube of edge 2r centred on the light's origin, moved into the world by the next line.
    local.SetOrthographic(-r, r, -r, r, r, -r);
    worldFrustum.SetTransformed(local, world);
    if (scene == nullptr) return;
    std::unique_ptr<eRenderQueue> queue = MakeEffectQueue();
    WalkOverridePass(scene, &camera, worldFrustum, p, queue.get(), kLightPassMask, overrideCount, overrides,
                     queued->opacity);
}

void SetDeviceFixedPointLight(const cVector3& position, float range) {
    VideoLockHold hold;
    VideoDevice* device = GetVideoDeviceState().device;
    if (device == nullptr) return;
    (void)device->SetRenderState(RenderState::AmbientMaterialSource, uint32_t(MaterialSource::Material));
    (void)device->SetRenderState(RenderState::DiffuseMaterialSource, uint32_t(MaterialSource::Material));
    (void)device->SetRenderState(RenderState::EmissiveMaterialSource, uint32_t(MaterialSource::Material));
    (void)device->SetRenderState(RenderState::Ambient, 0);
    VideoMaterial material;
    material.diffuse = {1, 1, 1, 1};
    (void)device->SetMaterial(&material);
    VideoLight light;
    light.kind = LightKind::Point;
    light.diffuse = {1, 1, 1, 1};
    light.position = {position.x, position.y, position.z};
    light.direction = {0, 0, 0};
    light.range = range;
    // Only the linear term is set, so brightness falls as 1 / (attenuation1 x distance). Range 8
    // gives 0.5: full brightness at distance 2, a quarter at 8. The range must be above 0, which
    // Draw checks before calling.
    light.attenuation1 = 4.0f / range;
    (void)device->SetLight(0, &light);
    (void)device->LightEnable(0, true);
}
