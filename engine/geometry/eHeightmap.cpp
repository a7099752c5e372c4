/*
 * Places a square grid of terrain patches in the world and draws it patch by patch. Initialising
 * takes the radius, combined pass masks and vertex colours from the template. Submitting picks the
 * patches that touch the view, by quadtree without overrides or by cell range with them, and
 * queues each under a key packed from its column and row. Drawing later unpacks that key and
 * renders the patch from vertex buffers shared by the whole grid. The transform is refreshed when
 * dirty before either step uses it.
 */
#include "engine/geometry/eHeightmap.h"

#include "cCore/cBox.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMatrix4.h"
#include "cCore/cMemPool.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeomShapeQuery.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/geometry/eHeightmapTemplate.h"
#include "engine/geometry/eVertexColorStream.h"
#include "engine/physics/ePhysicsWorld.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eTexture.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoPresent.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eMaterial.h"
#include "platform/video/VideoDevice.h"

#include <algorithm>
#include <cmath>

using namespace platform;

namespace {

constexpr uint32_t kVerticesPerPatch = 25;
constexpr uint32_t kPatchPrimitives = 44;
constexpr uint32_t kAllPlanes = 0x7F;
constexpr int32_t kNodeStack = 32;

// The top byte holds the vertex's number within its patch and the rest is white: vertex 27 is
// number 2 of the second patch and gets 0x02FFFFFF.
uint32_t DefaultColour(uint32_t i) { return (i % kVerticesPerPatch) << 24 | 0x00FFFFFFu; }

}  // namespace

float GeomCameraDistance(const eCamera* camera, const cVector3& point) {
    return camera != nullptr ? camera->GetDistance(point) : 0.0f;
}

float GeomLodDistance(const eCamera* camera, const cVector3& point) {
    return camera != nullptr ? camera->GetLodDistance(point) : 0.0f;
}

BRZ_IMPLEMENT_CLASS(eHeightmap, eStaticGeom, TypeId::eHeightmap);

eHeightmap::~eHeightmap() { eVertexColorStream::Release(vertexColors); }

eHeightmapTemplate* eHeightmap::GetHeightmapTemplate() const {
    return geomTemplate != nullptr ? eHeightmapTemplate::Cast(static_cast<cBase*>(geomTemplate)) : nullptr;
}

// Swaps the pointer and nothing else. Radius, pass masks and the colour count still describe the
// previous template until Initialise runs.
void eHeightmap::SetHeightmapTemplate(eHeightmapTemplate* heightmapTemplate) { geomTemplate = heightmapTemplate; }

// Read takes the fields back in this same order, so a change to either side needs the other
// changed and a new version.
void eHeightmap::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    WriteStaticGeom(stream);
    worldMatrix.translation.Write(chunk);
    worldMatrix.rotation.row0.Write(chunk);
    worldMatrix.rotation.row1.Write(chunk);
    worldMatrix.rotation.row2.Write(chunk);
    eVertexColorStream::WriteChunk(stream, vertexColors);
    chunk.End();
}

bool eHeightmap::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eHeightmap", stream);
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    if (chunk.version != kVersion) {
        GeometryLog("eHeightmap: chunk version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    if (!ReadStaticGeom(stream, pool)) {
        chunk.Skip();
        return false;
    }
    worldMatrix.translation.Read(chunk);
    worldMatrix.rotation.row0.Read(chunk);
    worldMatrix.rotation.row1.Read(chunk);
    worldMatrix.rotation.row2.Read(chunk);
    // Read into a local first, so a failed colour chunk leaves the current stream in place. The
    // transform has already been replaced by then.
    eVertexColorStream* colours = nullptr;
    if (!eVertexColorStream::ReadChunk(stream, pool, &colours)) {
        chunk.Skip();
        return false;
    }
    eVertexColorStream::Release(vertexColors);
    vertexColors = colours;
    SetFlags(geomflags::TransformDirty, 0);
    return chunk.End();
}

void eHeightmap::Initialise(cMemPool* pool, uint32_t) {
    eHeightmapTemplate* t = GetHeightmapTemplate();
    // A radius of -1 stands for no template. The transform is marked dirty only on a change, so
    // repeated calls with the same template cost no update.
    const float r = t != nullptr ? t->GetBoundingRadius() : -1.0f;
    if (r != radius) {
        radius = r;
        SetFlags(geomflags::TransformDirty, 0);
    }
    if (t == nullptr) return;
    // The union of the patch materials' masks: patches with 0x01 and 0x10 give 0x11. Patches
    // without a geometry material add nothing.
    uint8_t passMasks = 0;
    for (int32_t i = 0; i < t->patches.GetCount(); ++i) {
        if (eGeomMtl* m = eGeomMtl::Cast(t->patches[i].material.Get())) passMasks |= m->passMask;
    }
    materialFlags = passMasks;
    CreateDefaultVertexColors(pool);
}

void eHeightmap::CreateDefaultVertexColors(cMemPool* pool) {
    eHeightmapTemplate* t = GetHeightmapTemplate();
    if (t == nullptr) return;
    // One colour per vertex, 25 for each patch: 4 patches per side give 16 * 25 = 400. A stream of
    // that size, such as one just read from a file, is kept with its colours; one of another size
    // is replaced.
    const uint32_t count = uint32_t(t->patchesPerSide * t->patchesPerSide) * kVerticesPerPatch;
    if (vertexColors != nullptr && vertexColors->count != count) eVertexColorStream::Release(vertexColors);
    if (vertexColors != nullptr) return;
    vertexColors = eVertexColorStream::Create(pool, count);
    if (vertexColors == nullptr) {
        GeometryLog("eHeightmap: no memory for %u vertex colours", count);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) vertexColors->colours[i] = DefaultColour(i);
    // A failed upload is logged and the stream is kept; Draw uses the shared colours whenever the
    // stream has no buffer.
    if (!vertexColors->Upload()) GeometryLog("eHeightmap: vertex colours could not be filled");
}

void eHeightmap::CopyFrom(const cBase* other) {
    if (other == nullptr || !other->IsKindOf(GetStaticType())) return;
    // The colour stream stays this instance's own: Initialise makes one that fits.
    eGeom::CopyFrom(other);
}

bool eHeightmap::IntersectRay(eShapePrimitiveRef* record, const void* ray, void* hit) {
    return GeomShapeIntersectRay(record, ray, hit);
}
bool eHeightmap::SweepSphere(eShapePrimitiveRef* record, const void* segment, float sphereRadius, void* hit) {
    return GeomShapeSweepSphere(record, segment, sphereRadius, hit);
}
bool eHeightmap::SweepSpheres(eShapePrimitiveRef* record, int32_t count, const void* first, const void* second,
                              void* collector) {
    return GeomShapeSweepSpheres(record, count, first, second, collector);
}
bool eHeightmap::OverlapSpheres(eShapePrimitiveRef* record, int32_t count, const void* list, void* collector) {
    return GeomShapeOverlapSpheres(record, count, list, collector);
}

void eHeightmap::OnRemovedFromScene() {
    if (ePhysicsWorld* world = GetPhysicsWorld()) world->RemoveStaticModelPairs(this);
}

// Gives handle 0 when there is no template or the index lies past the last patch.
void eHeightmap::GetSurface(uint32_t* outHandle, uint32_t index) {
    *outHandle = 0;
    eHeightmapTemplate* t = GetHeightmapTemplate();
    if (t == nullptr || index >= uint32_t(t->patches.GetCount())) return;
    *outHandle = t->patches[int32_t(index)].surface.value;
}

// The first heightmap material in the list wins; overrides of other kinds are passed over, and
// null means none fits.
eHeightmapMtl* eHeightmap::FindOverride(const eSubmitArgs& args) const {
    for (int32_t i = 0; i < args.overrideCount; ++i) {
        cBase* candidate = static_cast<cBase*>(args.overrides[i]);
        if (candidate != nullptr && candidate->IsKindOf(eHeightmapMtl::GetStaticType()))
            return static_cast<eHeightmapMtl*>(candidate);
    }
    return nullptr;
}

void eHeightmap::Submit(const eSubmitArgs& args) {
    // The heightmap can be reached more than once in one pass; the stamp lets the first visit
    // through and turns away the rest.
    if (args.stamp == visitStamp) return;
    visitStamp = args.stamp;
    // Has to come before the distance, which is measured from the world translation.
    if (IsDirty()) UpdateTransform();
    const float d = GeomLodDistance(args.camera, worldMatrix.translation);
    if (args.overrideCount == 0) {
        SubmitVisiblePatches(args, d);
    } else {
        SubmitPatchesInVolume(args, d);
    }
}

// Callers must have checked the template and its patch count, since neither is tested here. An
// override replaces the material and vertex format, but the pass mask still comes from the patch's
// own material. The key keeps x in the low four bits and y above them, so x = 3, y = 2 becomes 35;
// this holds for sides up to 16 patches.
void eHeightmap::AddPatch(const eSubmitArgs& args, eHeightmapMtl* override, int32_t x, int32_t y,
                          float lodDistance) {
    eHeightmapTemplate* t = GetHeightmapTemplate();
    const eHeightmapPatch& patch = t->patches[y * t->patchesPerSide + x];
    eGeomMtl* patchMaterial = eGeomMtl::Cast(patch.material.Get());
    if (patchMaterial == nullptr || args.queue == nullptr) return;
    eMaterial* material = override != nullptr ? static_cast<eMaterial*>(override) : patchMaterial;
    args.queue->Add(material, material->vertexFormat, patchMaterial->passMask, 0, args.camera, this,
                    uint16_t(y * 16 + x), lodDistance, args.argument, 1.0f);
}

namespace {

struct PatchNode {
    int32_t x, y, side;
    cBox box;
    uint32_t mask;
};

// Brings the view into the heightmap's own space, so boxes can be tested without rotating them.
// The frustum in the arguments takes precedence over the camera's; with neither, the result is a
// default frustum.
void LocalFrustum(const eSubmitArgs& args, const cTransform& world, cFrustum* out) {
    const cFrustum* source = args.frustum;
    if (source == nullptr && args.camera != nullptr) source = &args.camera->worldFrustum;
    if (source == nullptr) {
        *out = cFrustum{};
        return;
    }
    out->SetInverseTransformed(*source, world);
}

// The transform carries rotation and translation while scale is held apart, so boxes need scaling
// before they meet the local frustum.
void ScaleBox(cBox& box, float scale) {
    if (scale == 1.0f) return;
    box.min.Scale(scale);
    box.max.Scale(scale);
}

}  // namespace

// Walks a quadtree built on the fly, from the whole grid down to single patches. Halving covers
// the entire grid only when the side is a power of two. Each split takes one node and adds four,
// so a side of 16 needs at most 1 + 4 * 3 = 13 of the 32 stack entries.
void eHeightmap::SubmitVisiblePatches(const eSubmitArgs& args, float lodDistance) {
    eHeightmapMtl* override = FindOverride(args);
    if (args.overrideCount >= 1 && override == nullptr) return;
    eHeightmapTemplate* t = GetHeightmapTemplate();
    if (t == nullptr || t->patches.GetCount() != t->patchesPerSide * t->patchesPerSide) return;
    if (IsDirty()) UpdateTransform();
    cFrustum frustum;
    LocalFrustum(args, worldMatrix, &frustum);
    const int32_t p = t->patchesPerSide;
    // Half the grid's width, at four cells per patch: 16 patches with cells of 2 give 8 * 2 * 4 =
    // 64, so the grid spans -64 to 64.
    const float e = float(p / 2) * t->cellSize * 4.0f;
    PatchNode stack[kNodeStack];
    int32_t depth = 0;
    stack[depth].x = 0;
    stack[depth].y = 0;
    stack[depth].side = p;
    stack[depth].box.min = cVector3{-e, -e, t->minHeight, 0.0f};
    stack[depth].box.max = cVector3{e, e, t->maxHeight, 0.0f};
    stack[depth].mask = args.planeMask;
    ++depth;
    while (depth > 0) {
        // A copy, because the first child pushed below overwrites this stack slot.
        PatchNode node = stack[--depth];
        // Children inherit the mask the test returned. Once it is 0x7F, the whole subtree is
        // queued without further tests; 0 drops the subtree.
        if (node.mask != kAllPlanes) {
            // Scaling works on a copy: the node's box stays unscaled, or the scale would be
            // applied again at each level.
            cBox box = node.box;
            ScaleBox(box, scale);
            node.mask = frustum.TestBox(box, node.mask);
            if (node.mask == 0) continue;
        }
        if (node.side == 1) {
            AddPatch(args, override, node.x, node.y, lodDistance);
            continue;
        }
        const int32_t half = node.side / 2;
        const float midX = (node.box.min.x + node.box.max.x) * 0.5f;
        const float midY = (node.box.min.y + node.box.max.y) * 0.5f;
        for (int32_t q = 0; q < 4 && depth < kNodeStack; ++q) {
            PatchNode& child = stack[depth++];
            child = node;
            child.side = half;
            // Bit 0 of q picks the upper half in x, bit 1 the upper half in y. From a root of side
            // 16, q = 3 starts at patch (8, 8) with side 8.
            if ((q & 1) != 0) {
                child.x += half;
                child.box.min.x = midX;
            } else {
                child.box.max.x = midX;
            }
            if ((q & 2) != 0) {
                child.y += half;
                child.box.min.y = midY;
            } else {
                child.box.max.y = midY;
            }
        }
    }
}

// Bounds the frustum with a box in local space and visits just the grid cells under it, which
// suits small volumes better than descending from the root. The box is coarser than the frustum,
// so some queued patches may lie outside the latter.
void eHeightmap::SubmitPatchesInVolume(const eSubmitArgs& args, float lodDistance) {
    eHeightmapMtl* override = FindOverride(args);
    if (args.overrideCount > 0 && override == nullptr) return;
    eHeightmapTemplate* t = GetHeightmapTemplate();
    if (t == nullptr || t->patches.GetCount() != t->patchesPerSide * t->patchesPerSide) return;
    if (IsDirty()) UpdateTransform();
    cFrustum frustum;
    LocalFrustum(args, worldMatrix, &frustum);
    cVector3 corners[8];
    frustum.GetCorners(corners);
    cBox box;
    box.Reset();
    for (const cVector3& corner : corners) box.AddPoint(corner);
    const int32_t p = t->patchesPerSide;
    const float k = 1.0f / (4.0f * t->cellSize);
    const float m = float(p / 2);
    // Turns a local coordinate into a patch column or row. With 16 patches and cells of 2, k is
    // 1/8 and m is 8: -20 gives 5.5, so 5, and 20 gives 10.5, so 10. Clamping happens in float
    // because converting an out-of-range float to an integer is undefined.
    auto cell = [&](float v, int32_t extra) {
        const float f = std::trunc(v * k + m);
        const float clamped = std::clamp(f + float(extra), 0.0f, float(p));  // also bounds NaN-free huge values
        return std::isnan(f) ? 0 : int32_t(clamped);
    };
    const int32_t x0 = cell(box.min.x, 0), y0 = cell(box.min.y, 0);
    // The extra 1 makes the upper bounds exclusive: a maximum of 20 gives 11, so the loop ends
    // with column 10. A volume far outside clamps both bounds to the same edge and visits nothing.
    const int32_t x1 = cell(box.max.x, 1), y1 = cell(box.max.y, 1);
    // When the queue's mask has this bit, patches whose own material lacks it are left out,
    // whatever the override carries.
    const bool flaggedOnly = args.queue != nullptr && (args.queue->passMask & 0x10) != 0;
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) {
            const eHeightmapPatch& patch = t->patches[y * p + x];
            if (patch.minHeight > box.max.z || patch.maxHeight < box.min.z) continue;
            eGeomMtl* patchMaterial = eGeomMtl::Cast(patch.material.Get());
            if (patchMaterial == nullptr) continue;
            if (flaggedOnly && (patchMaterial->passMask & 0x10) == 0) continue;
            AddPatch(args, override, x, y, lodDistance);
        }
    }
}

void eHeightmap::Draw(const void* item) {
    const eRenderQueueItem* queued = static_cast<const eRenderQueueItem*>(item);
    eHeightmapTemplate* t = GetHeightmapTemplate();
    if (queued == nullptr || t == nullptr || t->vertexData == nullptr || t->vertexData->buffer == nullptr) return;
    const int32_t p = t->patchesPerSide;
    // Reverses the packing done in AddPatch: 35 gives y = 2, x = 3.
    const int32_t y = queued->part >> 4, x = queued->part & 15;
    if (x >= p || y >= p || queued->part > 0xFF) return;  // a key outside the template draws nothing
    const int32_t index = y * p + x;
    eHeightmapMtl* material = nullptr;
    if (queued->material != nullptr && queued->material->IsKindOf(eHeightmapMtl::GetStaticType()))
        material = static_cast<eHeightmapMtl*>(queued->material);
    // AddPatch accepts other geometry materials too, but an item with one of those ends here
    // undrawn.
    if (material == nullptr || material->vertexFormat == nullptr) return;
    const float patchSize = 4.0f * t->cellSize;
    // The patch's place relative to the grid's centre: column 3 of 16 with a patch size of 8 gives
    // (3 - 8) * 8 = -40.
    const cVector3 offset{float(x - p / 2) * patchSize, float(y - p / 2) * patchSize, 0.0f, 0.0f};
    eTexture* texture = eTexture::Cast(t->texture.Get());
    if (IsDirty()) UpdateTransform();
    cMatrix4 world;
    world.SetFromTransform(worldMatrix);
    // Tells the material whether the geometry recorded in the flush state is a different one.
    const bool newGeometry = GetRenderFlushState().geometry != this;
    material->Draw(queued->camera, scene, world, scale, queued->opacity, offset, patchSize,
                   t->patches[index].flags & 7u, texture, newGeometry ? 1u : 0u);
    VideoDevice* device = GetVideoDeviceState().device;
    if (device == nullptr) return;
    const bool shaderPath = (VideoShaderFlags() & shaderflags::Vertex) != 0;
    // The strip's indices are shared by all patches, and the base vertex selects the patch: index
    // 35 starts at vertex 875. That offset applies to both streams, so colours must lie in the
    // same patch order as the vertices, 25 to a patch.
    const eHeightmapTemplateData& shared = GetHeightmapTemplateData();
    (void)device->SetStreamSource(0, t->vertexData->buffer, 0,
                                  shaderPath ? kHeightmapShaderVertexSize : kHeightmapFixedVertexSize);
    (void)device->SetStreamSource(1,
                                  vertexColors != nullptr && vertexColors->buffer != nullptr
                                      ? vertexColors->buffer
                                      : shared.colorStream,
                                  0, 4);
    (void)device->SetIndices(shared.strip);
    (void)device->DrawIndexedPrimitive(PrimitiveKind::TriangleStrip, index * int32_t(kVerticesPerPatch), 0,
                                       kVerticesPerPatch, 0, kPatchPrimitives);
    // Counted whether or not the device calls succeed, as their results are discarded.
    FrameStatistics()[framestat::StaticTriangles] += kPatchPrimitives;
    FrameStatistics()[framestat::GeomDraws] += 1;
}
