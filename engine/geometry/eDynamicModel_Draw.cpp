// Drawing of dynamic models: render queue items per part and pass with the
// level-of-detail fades and variant cross-fades, CPU skinning into dynamic
// vertex cache 0 once per frame, the draw of skinned and rigid pieces, the
// fixed-function extrusion copy, the shadow hull and per-instance colours.
#include "engine/geometry/eDynamicModel.h"

#include "engine/geometry/eDynamicMesh.h"
#include "engine/geometry/eDynamicModelTemplate.h"
#include "engine/geometry/eMesh.h"
#include "engine/geometry/eModelSkinning.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoPresent.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eMaterial.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace platform;

namespace {

// Caps the stack list of parts that Submit hands to skinning. A part past the cap would still be
// queued, but left out of that list.
constexpr uint32_t kMaxSubmittedParts = 32;
// Material pass bits. Flagged: a queue carrying it takes no part whose set material lacks it.
// Extruding: without vertex shaders, Draw uses the extruded copy. NoCrossFade: a pair of materials
// that both carry it is not blended. Further: layers are queued even when the far fade is zero.
constexpr uint8_t kPassFlagged = 0x10, kPassExtruding = 0x20, kPassNoCrossFade = 0x40, kPassFurther = 0x02;

// Frame stamps are compared with this for equality, not order, so a wrapped counter still tells
// one frame from the next.
uint32_t CurrentFrame() { return uint32_t(GetVideoFrameState().frameCounter); }

// An empty handle and an object of another type both give null, so callers need a single test
// before they use the material.
eModelMtl* ModelMaterial(const cObjectHandle& handle) {
    cObject* object = handle.Get();
    return (object != nullptr && object->IsKindOf(eModelMtl::GetStaticType())) ? static_cast<eModelMtl*>(object)
                                                                              : nullptr;
}

// Null covers a missing set, a part past the end of the list and an entry that is no model
// material; Submit takes it as a part not to draw.
eModelMtl* SetMaterial(const eMaterialSet* set, uint32_t part) {
    if (set == nullptr || int32_t(part) >= set->materials.GetCount()) return nullptr;
    return ModelMaterial(set->materials[int32_t(part)]);
}

const eMaterialSet* MaterialSetOf(const cObjectHandle& handle) {
    cObject* object = handle.Get();
    return (object != nullptr && object->IsKindOf(eMaterialSet::GetStaticType()))
               ? static_cast<const eMaterialSet*>(object)
               : nullptr;
}

// Without a camera, or with an orthographic one, the distance is zero wherever the point lies, so
// the far fade is evaluated as if the model stood at the camera.
float CameraDistance(const eCamera* camera, const cVector3& point) {
    if (camera == nullptr || camera->IsOrthographic()) return 0.0f;
    cVector3 d;
    d.SetSubtract(point, camera->view.translation);
    return std::sqrt(d.Dot(d));
}

cMatrix4 Matrix(const cTransform& x) {
    cMatrix4 m;
    m.SetFromTransform(x);
    return m;
}

void CountDraw(uint32_t primitives) {
    FrameStatistics()[framestat::GeomDraws] += 1;
    FrameStatistics()[framestat::StaticTriangles] += primitives;
}

bool HasCpuSkinned(const eDynamicMesh* mesh) {
    return mesh->geometry != nullptr && mesh->geometry->sourceVertexCount != 0;
}

}  // namespace

// ---- Submit ----

void eDynamicModel::Submit(const eSubmitArgs& args) {
    // One stamp queues the model at most once, however often it is reached. The stamp is stored
    // before the checks below, so a model they reject is not tried again under the same stamp.
    if (args.stamp == visitStamp) return;
    visitStamp = args.stamp;
    eModelMtl* overrideMaterial = nullptr;
    if (args.overrideCount > 0 && args.overrides != nullptr) {
        // The first model material among the overrides replaces the materials of all parts. If
        // overrides were given but none is a model material, nothing is submitted; the model does
        // not fall back to its own set.
        for (int32_t i = 0; i < args.overrideCount && overrideMaterial == nullptr; ++i) {
            cBase* candidate = static_cast<cBase*>(args.overrides[i]);
            if (candidate != nullptr && candidate->IsKindOf(eModelMtl::GetStaticType())) {
                overrideMaterial = static_cast<eModelMtl*>(candidate);
            }
        }
        if (overrideMaterial == nullptr) return;
    }
    const eDynamicModelTemplate* t = GetTemplate();
    if (t == nullptr || args.queue == nullptr) return;
    const float lod = ComputeLod(args.camera, args.argument);
    if (lod == 0.0f) return;
    const cVector3 position = GetWorldMatrix().translation;
    const float d = CameraDistance(args.camera, position);
    const float farFade = LodFade(t->fadeDistance, d, scale * radius);
    const eMaterialSet* current = MaterialSetOf(variant);
    const eMaterialSet* incoming = MaterialSetOf(incomingVariant);
    const eDynamicMesh* mesh = GetMesh();
    if (mesh == nullptr || current == nullptr) return;

    float outgoingWeight = 1.0f, incomingWeight = 1.0f;
    // An override material switches the cross-fade off, since both variants would then be drawn
    // with the same material.
    const bool crossFade = blendLeft > 0 && incoming != nullptr && overrideMaterial == nullptr;
    if (crossFade) {
        // The incoming variant fades in over the first half while the outgoing one stays at full
        // weight; then the outgoing one fades out. With blendLength 600, blendLeft 450 gives total
        // 1, elapsed 0.25 and incoming weight 0.25 / 0.5 = 0.5; blendLeft 150 gives elapsed 0.75
        // and outgoing weight 1 - 0.25 / 0.5 = 0.5. At no moment are both partly faded.
        const float total = float(blendLength) / 600.0f;
        const float elapsed = total - float(blendLeft) / 600.0f;
        const float half = total * 0.5f;
        if (elapsed < half) incomingWeight = elapsed / half;
        else outgoingWeight = 1.0f - (elapsed - half) / half;
    }

    const bool coloured = mesh->perInstanceColours != 0 && instanceColours != nullptr;
    int32_t submitted[kMaxSubmittedParts];
    int32_t submittedCount = 0;
    // The same number g picks the material in the set, the part in the geometry and the skin
    // stamp, so material order and part order must agree.
    for (uint32_t g = 0; g < mesh->partCount && g < kMeshPartSlots; ++g) {
        eModelMtl* setMaterial = overrideMaterial != nullptr ? overrideMaterial : SetMaterial(current, g);
        if (setMaterial == nullptr) continue;
        // The test reads the material of the set, before ModelMaterialForCamera chooses the one
        // that is queued for this camera.
        if ((args.queue->passMask & kPassFlagged) != 0 && (setMaterial->passMask & kPassFlagged) == 0) continue;
        eModelMtl* material = ModelMaterialForCamera(setMaterial, args.camera);
        eModelMtl* incomingMaterial = crossFade ? SetMaterial(incoming, g) : nullptr;
        // When both materials refuse blending, the outgoing one keeps full weight and the incoming
        // one is not queued for as long as the blend runs.
        const bool noFade = incomingMaterial != nullptr && (material->passMask & kPassNoCrossFade) != 0 &&
                            (incomingMaterial->passMask & kPassNoCrossFade) != 0;
        const float weight = (crossFade && !noFade) ? outgoingWeight : 1.0f;
        const eVertexFormat* format = coloured ? material->vertexFormat : material->plainVertexFormat;
        eRenderQueueItem* first = args.queue->Add(material, format, material->passMask, 0, args.camera, this,
                                                  uint16_t(g), d, farFade, weight * lod);
        // Layers go in with number i + 1 because 0 marks the base material. A null layer is
        // skipped without closing the gap: if layers[0] is null, layers[1] is still queued as 2.
        if ((material->passMask & kPassFurther) != 0 || farFade > 0.0f) {
            for (int32_t i = 0; i < material->layers.GetCount(); ++i) {
                eModelMtl* layer = ModelMaterial(material->layers[i]);
                if (layer == nullptr) continue;
                args.queue->Add(layer, coloured ? layer->vertexFormat : layer->plainVertexFormat, layer->passMask,
                                uint16_t(i + 1), args.camera, this, uint16_t(g), d, farFade, weight * lod);
            }
        }
        // The incoming variant contributes its base material alone; its layers are not queued
        // during the blend.
        if (incomingMaterial != nullptr && !noFade) {
            eModelMtl* in = ModelMaterialForCamera(incomingMaterial, args.camera);
            eRenderQueueItem* second =
                args.queue->Add(in, coloured ? in->vertexFormat : in->plainVertexFormat, in->passMask, 0,
                                args.camera, this, uint16_t(g), d, farFade, incomingWeight * lod);
            // The two keys are changed as a pair: the outgoing item becomes translucent but not
            // blended, the incoming one blended. If either Add returned null, the other item keeps
            // the key it was given.
            if (first != nullptr && second != nullptr) {
                first->key = uint16_t((first->key | itemflag::Translucent) & ~itemflag::Blended);
                second->key = uint16_t(second->key | itemflag::Blended);
            }
        }
        if (submittedCount < int32_t(kMaxSubmittedParts)) submitted[submittedCount++] = int32_t(g);
    }

    // A later Submit in the same frame, for another camera say, finds the stamps current and
    // reuses the vertices already in the cache.
    if (HasCpuSkinned(mesh) && PartsNeedSkinning(mesh, submittedCount, submitted)) {
        cTransform inverseWorld;
        inverseWorld.SetInverse(GetWorldMatrix());
        const cMatrix4 inverse = Matrix(inverseWorld);
        // Each matrix takes a vertex from the bind pose through its bone into the world and back
        // into model space, which is why Draw can place the skinned vertices with the plain world
        // matrix. Taking the smaller count keeps both arrays in range, and a bone missing from the
        // pose is replaced by the world matrix.
        const int32_t count = std::min(mesh->inverseBinds.GetCount(), skinMatrices.GetCount());
        for (int32_t j = 0; j < count; ++j) {
            const int32_t bone = mesh->firstSkinBone + j;
            const cMatrix4 boneMatrix = Matrix(bone < bones.GetCount() ? bones[bone] : GetWorldMatrix());
            cMatrix4 step;
            step.SetProduct(mesh->inverseBinds[j], boneMatrix);
            skinMatrices[j].SetProduct(step, inverse);
        }
        for (int32_t i = 0; i < submittedCount; ++i) SkinPart(mesh, &skinMatrices[0], submitted[i]);
    }
    // Has to come after the skinning block, because the hull reads the skinMatrices filled there.
    // A hull that could not be built stays without a current stamp, so the next Submit tries
    // again.
    if (mesh->shadowHull != nullptr && !(hullBatch.valid && hullBatch.frame == CurrentFrame())) {
        BuildShadowHull(skinMatrices.GetCount() > 0 ? &skinMatrices[0] : nullptr, mesh);
    }
}

// The first listed part with skinned pieces decides for the whole list: true if its stamp is unset
// or from another frame. Parts without skinned pieces are passed over, and a list with nothing
// skinned gives false.
bool eDynamicModel::PartsNeedSkinning(const eDynamicMesh* mesh, int32_t partCount, const int32_t* parts) const {
    if (mesh->geometry == nullptr) return false;
    for (int32_t i = 0; i < partCount; ++i) {
        const int32_t g = parts[i];
        if (g < 0 || g >= int32_t(kMeshPartSlots) || mesh->geometry->parts[g].skinnedCount == 0) continue;
        if (g >= partStamps.GetCount()) return false;
        const ePartSkinStamp& stamp = partStamps[g];
        return !(stamp.valid && stamp.frame == CurrentFrame());
    }
    return false;
}

// Locks room in dynamic cache 0, optionally morphs the source vertices, skins them into the lock
// and records where they went. Draw later finds them through partStamps, so each early return here
// leaves the old stamp, and the skinned pieces are not drawn from stale data.
void eDynamicModel::SkinPart(const eDynamicMesh* mesh, const cMatrix4* matrices, int32_t part) {
    const eSkinnedGeometry* g = mesh->geometry;
    if (g == nullptr || part < 0 || part >= int32_t(kMeshPartSlots) || part >= partStamps.GetCount()) return;
    const eSkinnedPart& p = g->parts[part];
    uint32_t first = 0, count = 0;
    if (!SkinnedPartRange(p, &first, &count) || first + count > g->sourceVertexCount) return;
    uint32_t handle = 0;
    uint8_t* out = static_cast<uint8_t*>(DynamicVertCacheLock(0, count, &handle));
    if (out == nullptr) return;
    // Stamped only once the lock has succeeded. The low 16 bits of the handle are the base vertex
    // that Draw passes to the device.
    partStamps[part] = ePartSkinStamp{handle & 0xFFFFu, CurrentFrame(), true};
    const uint8_t* sources = g->sourceVertices + size_t(first) * 16;
    // Source vertices take 16 bytes, so morphing 100 of them needs 1600 bytes of morphWork. If the
    // buffer is smaller, or no float track is active, the stored vertices are skinned unmorphed.
    if (floatTrackMask != 0 && p.morphCount > 0 && size_t(count) * 16 <= size_t(morphWork.GetCount())) {
        ApplyMorphTargets(*g, p, first, count, floatTrackMask, floatTrackValues.GetCount() > 0 ? &floatTrackValues[0] : nullptr,
                          uint32_t(floatTrackValues.GetCount()), mesh->positionScale, mesh->inversePositionScale,
                          &morphWork[0]);
        sources = &morphWork[0];
    }
    SkinPartVertices(*g, p, sources, first, matrices, mesh->positionScale, mesh->inversePositionScale,
                     DynamicVertCacheVertexSize(), out);
    // Skinning must be finished before the unlock, as out points into the buffer. The parity bit
    // selects which of the two buffers the lock was taken on.
    eDynamicVertCache& cache = GetDynamicVertCache(0);
    if (VideoVertexBuffer* buffer = cache.buffers[DynamicVertCacheParity() & 1]) (void)buffer->Unlock();
    cache.locked = 0;
}

// Copies count skinned vertices from cache 0, starting at first, into cache 1 and pushes them
// outwards. Returns the base vertex in cache 1, or -1 if either lock fails; in the second case the
// lock already held on cache 1 is released first.
int32_t eDynamicModel::ExtrudeSkinnedVertices(float extrusion, uint32_t first, uint32_t count) {
    uint32_t handle = 0;
    uint8_t* out = static_cast<uint8_t*>(DynamicVertCacheLock(1, count, &handle));
    if (out == nullptr) return -1;
    eDynamicVertCache& target = GetDynamicVertCache(1);
    const uint8_t* in = static_cast<const uint8_t*>(DynamicVertCacheLockRange(0, first, count));
    VideoVertexBuffer* targetBuffer = target.buffers[DynamicVertCacheParity() & 1];
    if (in == nullptr) {
        if (targetBuffer != nullptr) (void)targetBuffer->Unlock();
        target.locked = 0;
        return -1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        float v[8];
        std::memcpy(v, in + size_t(i) * kFixedVertexSize, sizeof v);
        // Floats 0 to 2 are the position and 3 to 5 the direction it moves along; the last two are
        // copied unchanged. With extrusion 10, a position x of 1 and a direction x of 0.5 give 6.
        for (int a = 0; a < 3; ++a) v[a] += v[3 + a] * extrusion;
        std::memcpy(out + size_t(i) * kFixedVertexSize, v, sizeof v);
    }
    eDynamicVertCache& source = GetDynamicVertCache(0);
    if (VideoVertexBuffer* b = source.buffers[DynamicVertCacheParity() & 1]) (void)b->Unlock();
    source.locked = 0;
    if (targetBuffer != nullptr) (void)targetBuffer->Unlock();
    target.locked = 0;
    return int32_t(handle & 0xFFFFu);
}

// ---- Draw ----

void eDynamicModel::Draw(const void* itemPointer) {
    // Runs once per queue item: an item for the hull part draws the batch built in Submit, others
    // draw skinned pieces from the dynamic cache and then rigid pieces from the mesh's own vertex
    // buffer.
    const eRenderQueueItem* item = static_cast<const eRenderQueueItem*>(itemPointer);
    const eDynamicMesh* mesh = GetMesh();
    if (item == nullptr || mesh == nullptr || mesh->geometry == nullptr || item->vertexFormat == nullptr) return;
    eModelMtl* material = eModelMtl::GetStaticType() != nullptr && item->material != nullptr &&
                                  item->material->IsKindOf(eModelMtl::GetStaticType())
                              ? static_cast<eModelMtl*>(item->material)
                              : nullptr;
    VideoDevice* device = GetVideoDeviceState().device;
    if (material == nullptr || device == nullptr) return;
    const eSkinnedGeometry& g = *mesh->geometry;
    const uint32_t part = item->part;
    const cColor tint{colour};

    // The hull's part has no pieces of its own, which tells it from an ordinary part. The modulo
    // keeps the index in range, since the bounds check on part comes only after this branch.
    if (mesh->shadowHull != nullptr && part == mesh->shadowHull->part && (g.parts[part % kMeshPartSlots].skinnedCount +
                                                                           g.parts[part % kMeshPartSlots].rigidCount) == 0) {
        // The batch lies in a dynamic vertex buffer, so one from an earlier frame must not be
        // drawn.
        if (!(hullBatch.valid && hullBatch.frame == CurrentFrame())) return;
        // Scale 1 because BuildShadowHull writes plain model-space positions, unlike the part
        // vertices, which use the mesh's inverse position scale.
        material->Draw(item, Matrix(GetWorldMatrix()), 1.0f, 5, tint);
        eDynamicVertBatch batch;
        batch.kind = hullBatch.kind;
        batch.count = hullBatch.count;
        batch.first = hullBatch.first;
        batch.Draw();
        return;
    }
    if (part >= kMeshPartSlots) return;
    const eSkinnedPart& p = g.parts[part];
    const PrimitiveKind kind = g.strip != 0 ? PrimitiveKind::TriangleStrip : PrimitiveKind::TriangleList;
    // Turns a piece's count into primitives: a strip of 12 indices gives 10 triangles, while a
    // list's count is passed on as it stands.
    const uint32_t less = g.strip != 0 ? 2u : 0u;
    (void)device->SetIndices(g.indexBuffer);
    const float inverseScale = mesh->inversePositionScale;

    // Skinned pieces are drawn only if SkinPart filled the cache this frame; otherwise they are
    // left out and the rigid pieces below are still drawn.
    const bool skinnedNow = HasCpuSkinned(mesh) && int32_t(part) < partStamps.GetCount() &&
                            partStamps[part].valid && partStamps[part].frame == CurrentFrame();
    if (skinnedNow && p.skinnedCount > 0) {
        const uint32_t stride = DynamicVertCacheVertexSize();
        uint32_t cache = 0;
        uint32_t base = partStamps[part].baseVertex;
        // With no vertex shader to move the vertices, the extrusion is done on the CPU, and base
        // and cache then point at the copy. If the copy fails, the whole item is dropped, rigid
        // pieces included.
        if ((VideoShaderFlags() & shaderflags::Vertex) == 0 && (material->passMask & kPassExtruding) != 0) {
            uint32_t first = 0, count = 0;
            SkinnedPartRange(p, &first, &count);
            const eDynamicModelTemplate* t = GetTemplate();
            const int32_t extruded = ExtrudeSkinnedVertices(t != nullptr ? t->shadowExtrusionLength : 0.0f, base, count);
            if (extruded < 0) return;
            cache = 1;
            base = uint32_t(extruded);
        }
        (void)device->SetStreamSource(0, GetDynamicVertCache(cache).buffers[DynamicVertCacheParity() & 1], 0,
                                      stride);
        material->Draw(item, Matrix(GetWorldMatrix()), inverseScale, 5, tint);
        for (uint32_t i = 0; i < p.skinnedCount; ++i) {
            const eSkinnedPiece& piece = p.skinned[i];
            // Besides skipping empty pieces, this keeps the unsigned subtraction below from
            // wrapping to a huge primitive count.
            if (piece.count <= less) continue;
            const uint32_t primitives = piece.count - less;
            (void)device->DrawIndexedPrimitive(kind, int32_t(base), 0, piece.vertexCount, piece.startIndex,
                                               primitives);
            CountDraw(primitives);
        }
    }
    if (p.rigidCount > 0) {
        // The colour stream is indexed like the vertex buffer, so it is used only when it has
        // exactly one entry per vertex; otherwise the pieces are drawn with the model's tint.
        const bool colours = instanceColours != nullptr && instanceColours->buffer != nullptr &&
                             instanceColours->count == g.vertexCount;
        (void)device->SetStreamSource(0, g.vertexBuffer, 0, g.vertexStride);
        if (colours) (void)device->SetStreamSource(1, instanceColours->buffer, 0, 4);
        for (uint32_t i = 0; i < p.rigidCount; ++i) {
            const eRigidPiece& piece = p.rigid[i];
            cTransform boneMatrix;
            // Each rigid piece follows one bone, so the material is set up again for every piece
            // with that bone's matrix in place of the world matrix.
            GetBoneMatrix(piece.bone, boneMatrix);
            material->Draw(item, Matrix(boneMatrix), inverseScale, colours ? 1u : 5u,
                           colours ? cColor{0xFF000000u} : tint);
            if (piece.count <= less) continue;
            const uint32_t primitives = piece.count - less;
            (void)device->DrawIndexedPrimitive(kind, int32_t(piece.baseVertex), 0, piece.vertexCount,
                                               piece.startIndex, primitives);
            CountDraw(primitives);
        }
    }
}

// ---- Shadow hull ----

void eDynamicModel::BuildShadowHull(const cMatrix4* matrices, const eDynamicMesh* mesh) {
    // Works in four steps: pose the hull vertices in model space, sort triangles by their side to
    // the light, collect the edges between the two sides, then write caps and side walls into a
    // dynamic batch for Draw.
    const eShadowHull* hull = mesh->shadowHull;
    const eDynamicModelTemplate* t = GetTemplate();
    if (hull == nullptr || t == nullptr) return;
    const uint32_t vertexCount = hull->rigidCount + hull->oneBoneCount + hull->twoBoneCount;
    // The work arrays are not grown here. If one is too small, hullBatch keeps its old frame stamp
    // and Draw skips the hull.
    if (vertexCount > uint32_t(hullPositions.GetCount()) || hull->triangleCount > uint32_t(hullFacing.GetCount()) ||
        hull->edgeCount > uint32_t(hullSilhouette.GetCount())) {
        return;
    }
    const cTransform& world = GetWorldMatrix();
    cTransform inverseWorld;
    inverseWorld.SetInverse(world);
    // Row-vector convention: rows 0 to 2 hold the axes and row 3 the translation.
    auto transform = [](const cMatrix4& m, const float p[3], cVector3& out) {
        out.x = ((p[0] * m.m[0][0] + p[1] * m.m[1][0]) + p[2] * m.m[2][0]) + m.m[3][0];
        out.y = ((p[0] * m.m[0][1] + p[1] * m.m[1][1]) + p[2] * m.m[2][1]) + m.m[3][1];
        out.z = ((p[0] * m.m[0][2] + p[1] * m.m[1][2]) + p[2] * m.m[2][2]) + m.m[3][2];
        out.w = 0.0f;
    };
    // Rigid and one-bone vertices come in runs: the first of a run names its bone and length.
    uint32_t index = 0;
    // Vertices are stored rigid first, then one-bone, then two-bone, and index runs on through all
    // three groups. Rigid ones need the bone relative to the model; one-bone ones take the skin
    // matrix, which already includes the inverse bind.
    for (int kindIndex = 0; kindIndex < 2; ++kindIndex) {
        const uint32_t end = index + (kindIndex == 0 ? hull->rigidCount : hull->oneBoneCount);
        cMatrix4 m = cMatrix4::GetIdentity();
        uint32_t runLeft = 0;
        for (; index < end; ++index) {
            const eHullVertex& v = hull->vertices[index];
            if (runLeft == 0) {
                const uint8_t bone = v.bytes[0];
                // The run length is stored low byte first: bytes 44 and 1 give 44 + 256 = 300
                // vertices. A length of zero is taken as 1, as the decrement below would otherwise
                // wrap.
                runLeft = uint32_t(v.bytes[2] | (v.bytes[3] << 8));
                if (runLeft == 0) runLeft = 1;
                if (kindIndex == 0) {
                    cTransform boneMatrix;
                    GetBoneMatrix(bone, boneMatrix);
                    cTransform local;
                    local.SetProduct(boneMatrix, inverseWorld);
                    m = Matrix(local);
                } else {
                    m = (matrices != nullptr && bone < skinMatrices.GetCount()) ? matrices[bone] : cMatrix4::GetIdentity();
                }
            }
            transform(m, v.position, hullPositions[int32_t(index)]);
            --runLeft;
        }
    }
    for (; index < vertexCount; ++index) {
        const eHullVertex& v = hull->vertices[index];
        cVector3 a, b;
        const cMatrix4 identity = cMatrix4::GetIdentity();
        const bool ok0 = matrices != nullptr && v.bytes[0] < skinMatrices.GetCount();
        const bool ok1 = matrices != nullptr && v.bytes[1] < skinMatrices.GetCount();
        transform(ok0 ? matrices[v.bytes[0]] : identity, v.position, a);
        transform(ok1 ? matrices[v.bytes[1]] : identity, v.position, b);
        // The two weights are bytes out of 255: 204 and 51 give 0.8 and 0.2. They are not
        // normalised, so the data must make them add up to 255.
        hullPositions[int32_t(index)].SetWeightedSum(a, float(v.bytes[2]) / 255.0f, b, float(v.bytes[3]) / 255.0f);
    }

    cVector3 light;
    // The light is turned into model space because the posed hull is there too; the facing test
    // and the extrusion offset both rely on this.
    light.SetInverseRotated(ShadowLightDirection(), world.rotation);
    uint32_t front = 0;
    for (uint32_t i = 0; i < hull->triangleCount; ++i) {
        const uint16_t* tri = hull->triangles + size_t(i) * 3;
        uint8_t facing = 0;
        if (tri[0] < vertexCount && tri[1] < vertexCount && tri[2] < vertexCount) {
            cVector3 e1, e2, n;
            e1.SetSubtract(hullPositions[tri[1]], hullPositions[tri[0]]);
            e2.SetSubtract(hullPositions[tri[2]], hullPositions[tri[0]]);
            n.SetCross(e1, e2);
            // For corners (0,0,0), (1,0,0), (0,1,0) the normal is (0,0,1): light (0,0,1) gives 1,
            // light (0,0,-1) gives 2. A triangle without area has dot 0 and counts as 1.
            facing = n.Dot(light) >= 0.0f ? 1 : 2;  // 0: unusable
        }
        hullFacing[int32_t(i)] = facing;
        if (facing == 1) ++front;
    }
    uint32_t silhouette = 0;
    for (uint32_t i = 0; i < hull->edgeCount; ++i) {
        const uint16_t* e = hull->edges + size_t(i) * 4;
        // An edge holds two vertex numbers, then its two triangles. A triangle number out of range
        // counts as side 2, so an open edge is on the silhouette when its one triangle has side 1.
        const uint8_t f0 = e[2] < hull->triangleCount ? hullFacing[e[2]] : 2;
        const uint8_t f1 = e[3] < hull->triangleCount ? hullFacing[e[3]] : 2;
        if (e[0] < vertexCount && e[1] < vertexCount && f0 != 0 && f1 != 0 && (f0 == 1) != (f1 == 1)) {
            hullSilhouette[int32_t(silhouette++)] = uint16_t(i);
        }
    }
    hullBatch = eHullBatch{};
    // Each triangle of side 1 yields two caps and each silhouette edge a wall of two triangles,
    // six vertices either way: 10 triangles and 8 edges need 108. The loops below must write
    // exactly this many, as put does not check the room.
    const uint32_t outCount = (front + silhouette) * 6;
    if (outCount == 0) {
        // An empty hull is still stamped as valid, so it is not rebuilt for every Submit of the
        // frame.
        hullBatch = eHullBatch{batchkind::TriangleList, 0, 0, CurrentFrame(), true};
        return;
    }
    eDynamicVertBatch batch;
    if (!batch.Begin(outCount)) return;
    cVector3 offset;
    offset.SetScaled(light, t->shadowExtrusionLength);
    uint32_t written = 0;
    auto put = [&](const cVector3& p) {
        float* at = batch.position + size_t(written) * 6;
        at[0] = p.x;
        at[1] = p.y;
        at[2] = p.z;
        std::memcpy(at + 3, "\0\0\0\0", 4);
        at[4] = 0.0f;
        at[5] = 0.0f;
        ++written;
    };
    auto far = [&](const cVector3& p) {
        cVector3 moved;
        moved.SetAdd(p, offset);
        return moved;
    };
    for (uint32_t i = 0; i < hull->triangleCount; ++i) {
        if (hullFacing[int32_t(i)] != 1) continue;
        const uint16_t* tri = hull->triangles + size_t(i) * 3;
        const cVector3& a = hullPositions[tri[0]];
        const cVector3& b = hullPositions[tri[1]];
        const cVector3& c = hullPositions[tri[2]];
        // The near cap is written in reverse order and the far cap in stored order, so the two
        // face opposite ways and close the volume at both ends.
        put(c), put(b), put(a);
        put(far(a)), put(far(b)), put(far(c));
    }
    for (uint32_t s = 0; s < silhouette; ++s) {
        const uint16_t* e = hull->edges + size_t(hullSilhouette[int32_t(s)]) * 4;
        const cVector3& p0 = hullPositions[e[0]];
        const cVector3& p1 = hullPositions[e[1]];
        put(p0), put(p1), put(far(p1));
        put(p0), put(far(p1)), put(far(p0));
    }
    // The batch is published after the unlock, with the start that Begin assigned, so Draw never
    // sees a half-written hull.
    DynamicVertexBufferUnlock(0);
    hullBatch = eHullBatch{batchkind::TriangleList, outCount, batch.first, CurrentFrame(), true};
}

// ---- Per-instance colours ----

void eDynamicModel::CreateInstanceColours(cMemPool* pool, uint32_t) {
    const eDynamicMesh* mesh = GetMesh();
    // Colours are kept for meshes without CPU-skinned vertices, since Draw binds the colour stream
    // for rigid pieces alone. A stream whose count still matches is left untouched, so its colours
    // survive a repeated call.
    const bool wanted = mesh != nullptr && mesh->perInstanceColours != 0 && !HasCpuSkinned(mesh) &&
                        mesh->geometry != nullptr;
    if (instanceColours != nullptr) {
        if (wanted && instanceColours->count == mesh->geometry->vertexCount) return;
        ReleaseInstanceColours();
    }
    if (wanted && mesh->geometry->vertexCount > 0) {
        instanceColours = eVertexColorStream::Create(pool, mesh->geometry->vertexCount);
    }
}

bool eDynamicModel::ReadInstanceColours(cObjectStream& stream, cMemPool* pool) {
    // The old stream is released first, because the read stores a new one through the same
    // pointer.
    ReleaseInstanceColours();
    return eVertexColorStream::ReadChunk(stream, pool, &instanceColours);
}

void eDynamicModel::WriteInstanceColours(cObjectStream& stream) const {
    eVertexColorStream::WriteChunk(stream, instanceColours);
}

void eDynamicModel::ReleaseInstanceColours() { eVertexColorStream::Release(instanceColours); }
