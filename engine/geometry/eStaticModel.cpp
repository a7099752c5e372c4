/*
 * Places static meshes in the world: a template pairs a mesh with its material set, surface set
 * and distances, and a model adds a transform, optional vertex colours and a record of what the
 * current walk has queued. Loading ends in Initialise, which fits the distances and visit words to
 * the mesh's levels; submission skips a level that has no visit words. Submit picks a level by
 * distance, culls its node tree in model space and queues batches by index. Draw later takes one
 * queued item, finds the batch again through the template's mesh and issues the device call.
 * Submission and drawing must agree on whether colours are used, so both ask UsesColours.
 */
#include "engine/geometry/eStaticModel.h"

#include "cCore/cBox.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cColor.h"
#include "cCore/cMatrix4.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeomShapeQuery.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/geometry/eHeightmap.h"
#include "engine/geometry/eStaticMesh.h"
#include "engine/geometry/eVertexColorStream.h"
#include "engine/physics/ePhysicsWorld.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoPresent.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eMaterial.h"
#include "engine/video/materials/eModelMtl.h"
#include "engine/world/eSurfaceSet.h"
#include "platform/video/VideoDevice.h"

#include <algorithm>

using namespace platform;

namespace {

constexpr uint32_t kAllPlanes = 0x7F;
constexpr uint16_t kNoRun = 0xFFFF;
// Bit of passMask. A queue that has it takes only materials that have it too, as tested in
// SubmitBatch.
constexpr uint16_t kFlaggedQueue = 0x10;
constexpr float kFarFadeSpan = 10.0f;
constexpr float kNearFadeSpan = 2.0f;
constexpr float kDefaultLodStep = 1000.0f;
constexpr int32_t kNodeStack = 256;
// The highest first child is 0x1FFF = 8191 and a node has at most three consecutive children, so
// the last index a link can name is 8193 and 8194 nodes can be reached.
constexpr int32_t kReachableNodes = 0x1FFF + 3;  // a 13-bit first child and two more
constexpr uint8_t kDrawLevelZero = 0x08;  // geometry flag: all of level 0, no level choice or culling

// Opens a chunk and accepts versions from oldest to newest, both included. An unknown version is
// skipped before returning false, so a caller must not skip again; it only has to give up.
bool BeginModelChunk(cChunkReader& chunk, cObjectStream& stream, uint32_t oldest, uint32_t newest,
                     const char* className) {
    if (!chunk.Begin(stream, newest, 0)) return false;
    if (chunk.version < oldest || chunk.version > newest) {
        GeometryLog("%s: chunk version %u unknown, skipped", className, chunk.version);
        chunk.Skip();
        return false;
    }
    return true;
}

eModelMtl* ModelMaterialOf(const cObjectHandle& handle) { return eModelMtl::Cast(handle.Get()); }

}  // namespace

// ---- Template ----

BRZ_IMPLEMENT_CLASS(eStaticModelTemplate, eStaticGeomTemplate, TypeId::eStaticModelTemplate);

cType* eStaticModelTemplate::GetInstanceType() const { return eStaticModel::GetStaticType(); }

// A placeholder counts as no mesh here, so callers need a single null test. Initialise looks at
// the handle itself where the difference matters.
eStaticMesh* eStaticModelTemplate::GetMesh() const {
    eStaticMesh* found = eStaticMesh::Cast(mesh.Get());
    if (found == nullptr || (found->flags & cObject::kPlaceholder) != 0) return nullptr;
    return found;
}

// Read takes the items in this same order, so a change here needs a new version and a matching
// branch there. The base class writes to the stream inside the open chunk, ahead of the mesh
// reference.
void eStaticModelTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eStaticGeomTemplate::Write(stream);
    mesh.Write(chunk);
    materialSet.Write(chunk);
    surfaceSet.Write(chunk);
    chunk.WriteFloat(nearDistance);
    chunk.WriteUInt32(uint32_t(lodDistances.GetCount()));
    for (int32_t i = 0; i < lodDistances.GetCount(); ++i) chunk.WriteFloat(lodDistances[i]);
    chunk.End();
}

namespace {

// Older templates store a list of references; the first is kept.
bool ReadFirstOfList(cChunkReader& chunk, cMemPool* pool, cObjectHandle* out) {
    const uint32_t count = chunk.ReadUInt32();
    // The count comes from the stream, so it is checked against the chunk at 4 bytes an entry
    // before the loop relies on it.
    if (!CountFits(chunk, count, 4)) return false;
    *out = cObjectHandle{};
    // Every reference is read, though only the first is kept, because the next item of the chunk
    // starts after the whole list. An empty list leaves an empty handle.
    for (uint32_t i = 0; i < count; ++i) {
        cObjectHandle handle;
        if (!handle.Read(chunk, pool)) return false;
        if (i == 0) *out = handle;
    }
    return true;
}

}  // namespace

bool eStaticModelTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eStaticModelTemplate", stream);
    cChunkReader chunk;
    if (!BeginModelChunk(chunk, stream, kOldestVersion, kVersion, "eStaticModelTemplate")) return false;
    // Used for failures after the chunk has been opened: it logs the reason, skips the rest of the
    // chunk and gives the false that Read returns.
    auto fail = [&](const char* why) {
        GeometryLog("eStaticModelTemplate: %s (chunk version %u), skipped", why, chunk.version);
        chunk.Skip();
        return false;
    };
    if (!eStaticGeomTemplate::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    if (!mesh.Read(chunk, pool)) return fail("mesh reference damaged");
    // From version 4 on there is one reference per set; versions before that hold two lists,
    // materials first and surfaces second.
    if (chunk.version >= 4) {
        if (!materialSet.Read(chunk, pool) || !surfaceSet.Read(chunk, pool)) return fail("set reference damaged");
    } else if (!ReadFirstOfList(chunk, pool, &materialSet) || !ReadFirstOfList(chunk, pool, &surfaceSet)) {
        return fail("set list damaged");
    }
    nearDistance = chunk.ReadFloat();
    const uint32_t count = chunk.ReadUInt32();
    if (!CountFits(chunk, count, 4)) return fail("distance count beyond the chunk");
    // Distances gather in a local array, so lodDistances is replaced only after the chunk has
    // proved long enough.
    cArray<float> distances;
    if (!distances.Resize(int32_t(count))) return fail("no memory for the distances");
    for (uint32_t i = 0; i < count; ++i) distances[int32_t(i)] = chunk.ReadFloat();
    // Before version 5 the colour switch was stored with the template; it now lives on the mesh.
    // The bool must be read even when no mesh is loaded, and it only ever turns a mesh's switch
    // on, never off.
    if (chunk.version < 5) {
        const bool colours = chunk.ReadBool();
        eStaticMesh* loaded = GetMesh();
        if (colours && loaded != nullptr && loaded->perInstanceColours == 0) loaded->perInstanceColours = 1;
    }
    if (!chunk.IsOk()) return fail("chunk ends early");
    lodDistances = distances;
    if (!chunk.End()) return false;
    Initialise(pool, 0);
    return true;
}

// Gives the template one distance per mesh level. Without any mesh the list is emptied, so that a
// mesh set later starts from the defaults.
void eStaticModelTemplate::Initialise(cMemPool*, uint32_t) {
    const eStaticMesh* loaded = GetMesh();
    if (loaded == nullptr) {
        if (eStaticMesh::Cast(mesh.Get()) == nullptr) lodDistances.Clear();
        return;  // a placeholder keeps its distances until the mesh arrives
    }
    const bool wereEmpty = lodDistances.GetCount() == 0;
    const int32_t levels = loaded->levels.GetCount();
    if (!lodDistances.Resize(levels)) {
        GeometryLog("eStaticModelTemplate: no memory for %d distances", levels);
        return;
    }
    // Only a list that was empty gets defaults, so stored distances survive. Three levels give
    // 1000, 2000 and 3000.
    if (wereEmpty) {
        for (int32_t i = 0; i < levels; ++i) lodDistances[i] = float(i + 1) * kDefaultLodStep;
    }
}

void eStaticModelTemplate::CopyFrom(const cBase* other) {
    const eStaticModelTemplate* source = Cast(other);
    if (source == nullptr || source == this) return;
    eGeomTemplate::CopyFrom(other);
    mesh = source->mesh;
    materialSet = source->materialSet;
    surfaceSet = source->surfaceSet;
    nearDistance = source->nearDistance;
    lodDistances = source->lodDistances;
}

// ---- Model ----

BRZ_IMPLEMENT_CLASS(eStaticModel, eStaticGeom, TypeId::eStaticModel);

eStaticModel::~eStaticModel() { eVertexColorStream::Release(vertexColors); }

eStaticModelTemplate* eStaticModel::GetModelTemplate() const {
    return geomTemplate != nullptr ? eStaticModelTemplate::Cast(static_cast<cBase*>(geomTemplate)) : nullptr;
}

// Needs the mesh's switch, a stream on this model and a filled device buffer. A stream whose
// buffer is missing therefore falls back to the plain vertex format instead of binding null.
bool eStaticModel::UsesColours(const eStaticMesh* mesh) const {
    return mesh != nullptr && mesh->perInstanceColours != 0 && vertexColors != nullptr &&
           vertexColors->buffer != nullptr;
}

void eStaticModel::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    WriteStaticGeom(stream);
    worldMatrix.translation.Write(chunk);
    worldMatrix.rotation.row0.Write(chunk);
    worldMatrix.rotation.row1.Write(chunk);
    worldMatrix.rotation.row2.Write(chunk);
    chunk.WriteUInt32(instanceValue);
    eVertexColorStream::WriteChunk(stream, vertexColors);
    chunk.End();
}

// The colour stream is read into a local pointer and swapped in only on success, so a damaged
// chunk leaves the old colours in place. The transform is read straight into the model.
bool eStaticModel::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eStaticModel", stream);
    cChunkReader chunk;
    if (!BeginModelChunk(chunk, stream, 1, kVersion, "eStaticModel")) return false;
    if (!ReadStaticGeom(stream, pool)) {
        chunk.Skip();
        return false;
    }
    worldMatrix.translation.Read(chunk);
    worldMatrix.rotation.row0.Read(chunk);
    worldMatrix.rotation.row1.Read(chunk);
    worldMatrix.rotation.row2.Read(chunk);
    // Version 1 has no instance value; such models get 0.
    const uint32_t value = chunk.version >= 2 ? chunk.ReadUInt32() : 0;
    eVertexColorStream* colours = nullptr;
    if (!chunk.IsOk() || !eVertexColorStream::ReadChunk(stream, pool, &colours)) {
        GeometryLog("eStaticModel: chunk damaged (version %u), skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    instanceValue = value;
    eVertexColorStream::Release(vertexColors);
    vertexColors = colours;
    SetFlags(geomflags::TransformDirty, 0);
    return chunk.End();
}

// Brings everything derived from the template up to date: pass bits, radius, colour stream and
// visit words. It has to run again when the mesh or its level and node counts change, since
// SubmitLevel indexes the visit words by them.
void eStaticModel::Initialise(cMemPool* pool, uint32_t) {
    eStaticModelTemplate* t = GetModelTemplate();
    eStaticMesh* mesh = t != nullptr ? t->GetMesh() : nullptr;

    // Union of the pass bits of the set's materials and of their direct layers. Layers of layers
    // are not followed.
    uint8_t passMasks = 0;
    if (const eMaterialSet* set = t != nullptr ? eMaterialSet::Cast(t->materialSet.Get()) : nullptr) {
        for (int32_t i = 0; i < set->materials.GetCount(); ++i) {
            const eGeomMtl* m = eGeomMtl::Cast(set->materials[i].Get());
            if (m == nullptr) continue;
            passMasks |= m->passMask;
            for (int32_t k = 0; k < m->layers.GetCount(); ++k) {
                if (const eGeomMtl* layer = eGeomMtl::Cast(m->layers[k].Get())) passMasks |= layer->passMask;
            }
        }
    }
    materialFlags = passMasks;

    // A radius of -1 stands for no mesh. The transform is marked dirty only on a real change, so
    // repeated calls cost no update.
    const float r = mesh != nullptr ? mesh->radius : -1.0f;
    if (r != radius) {
        radius = r;
        SetFlags(geomflags::TransformDirty, 0);
    }

    // A stream is kept only while the mesh takes per-instance colours and the counts agree.
    const uint32_t vertexCount = mesh != nullptr && mesh->geometry != nullptr ? mesh->geometry->vertexCount : 0;
    const bool wantColours = mesh != nullptr && mesh->perInstanceColours != 0 && vertexCount > 0;
    if (vertexColors != nullptr && (!wantColours || vertexColors->count != vertexCount))
        eVertexColorStream::Release(vertexColors);
    // Also reached right after a stream of the wrong size was released above, which depends on
    // Release clearing the pointer.
    if (wantColours && vertexColors == nullptr) {
        vertexColors = eVertexColorStream::Create(pool, vertexCount);
        if (vertexColors == nullptr) {
            GeometryLog("eStaticModel: no memory for %u vertex colours", vertexCount);
        } else if (!vertexColors->Upload()) {
            GeometryLog("eStaticModel: vertex colours could not be filled");
        }
    }

    // Cleared first, so that every early return below leaves no words from a former mesh. With an
    // empty list SubmitLevel queues nothing.
    visitWords.Clear();
    if (mesh == nullptr) return;
    const int32_t levels = mesh->levels.GetCount();
    if (!visitWords.Resize(levels)) {
        GeometryLog("eStaticModel: no memory for the visit words of %d levels", levels);
        return;
    }
    for (int32_t l = 0; l < levels; ++l) {
        // Words start at 0, which reads as unvisited for a walk whose word is not 0. If one level
        // fails, all are dropped, so the list is either complete or empty.
        if (!visitWords[l].Resize(mesh->levels[l].nodes.GetCount(), 0u)) {
            GeometryLog("eStaticModel: no memory for the visit words of level %d", l);
            visitWords.Clear();
            return;
        }
    }
}

// Copies the visit words and the instance value but leaves vertexColors alone: the destructor
// releases that stream, so a plain pointer copy would have two models releasing it.
void eStaticModel::CopyFrom(const cBase* other) {
    const eStaticModel* source = Cast(other);
    if (source == nullptr || source == this) return;
    eGeom::CopyFrom(other);
    visitWords = source->visitWords;
    instanceValue = source->instanceValue;
}

bool eStaticModel::IntersectRay(eShapePrimitiveRef* record, const void* ray, void* hit) {
    return GeomShapeIntersectRay(record, ray, hit);
}
bool eStaticModel::SweepSphere(eShapePrimitiveRef* record, const void* segment, float sphereRadius, void* hit) {
    return GeomShapeSweepSphere(record, segment, sphereRadius, hit);
}
bool eStaticModel::SweepSpheres(eShapePrimitiveRef* record, int32_t count, const void* first, const void* second,
                                void* collector) {
    return GeomShapeSweepSpheres(record, count, first, second, collector);
}
bool eStaticModel::OverlapSpheres(eShapePrimitiveRef* record, int32_t count, const void* list, void* collector) {
    return GeomShapeOverlapSpheres(record, count, list, collector);
}

void eStaticModel::GetSurface(uint32_t* outHandle, uint32_t index) {
    *outHandle = 0;
    eStaticModelTemplate* t = GetModelTemplate();
    const eSurfaceSet* set = t != nullptr ? eSurfaceSet::Cast(t->surfaceSet.Get()) : nullptr;
    // The handle was already set to 0, so each early exit reports no surface. The range test comes
    // before the cast because an index above INT32_MAX would turn negative.
    if (set == nullptr || index > uint32_t(INT32_MAX)) return;
    *outHandle = set->GetSurface(int32_t(index)).value;
}

// Removes the world's controller entries and pairs for this model, so that the world does not go
// on using them after the model has left the scene.
void eStaticModel::OnRemovedFromScene() {
    ePhysicsWorld* world = GetPhysicsWorld();
    if (world == nullptr) return;
    world->ClearControllerEntries(this);
    world->RemoveStaticModelPairs(this);
}

// ---- Submission ----

void eStaticModel::Submit(const eSubmitArgs& args) {
    eStaticModelTemplate* t = GetModelTemplate();
    const eStaticMesh* mesh = t != nullptr ? t->GetMesh() : nullptr;
    if (mesh == nullptr || mesh->partCount == 0 || mesh->levels.GetCount() == 0 || mesh->geometry == nullptr) return;

    Pass pass{&args, nullptr, t->materialSet.Get(), mesh, 0.0f, args.argument};
    // The first override that is a model material replaces all slots. When overrides are given but
    // none fits, nothing is queued; the model's own materials are not used instead.
    if (args.overrideCount > 0) {
        for (int32_t i = 0; i < args.overrideCount && pass.override == nullptr; ++i)
            pass.override = eModelMtl::Cast(static_cast<cBase*>(args.overrides[i]));
        if (pass.override == nullptr) return;
    }

    // Must come before the distances and the frustum, which all read worldMatrix.
    if (IsDirty()) UpdateTransform();
    const float d = GeomLodDistance(args.camera, worldMatrix.translation);
    pass.depth = GeomCameraDistance(args.camera, worldMatrix.translation);
    // An explicit frustum wins over the camera's. It is moved into the model's space once, so that
    // the node boxes need no transform of their own.
    const cFrustum* source = args.frustum;
    if (source == nullptr && args.camera != nullptr) source = &args.camera->worldFrustum;
    cFrustum frustum;
    if (source != nullptr) frustum.SetInverseTransformed(*source, worldMatrix);

    if ((flags & kDrawLevelZero) != 0) {
        if (visitStamp == args.stamp) return;  // queued whole in this walk already
        visitStamp = args.stamp;
        const eMeshLevel& level = mesh->levels[0];
        for (uint32_t b = 0; b < level.batchCount; ++b) SubmitBatch(pass, level.firstBatch + b);
        return;
    }

    const int32_t count = std::min(t->lodDistances.GetCount(), mesh->levels.GetCount());
    int32_t chosen = -1;
    // Takes the first level whose distance is greater than d, so the list is expected in rising
    // order. With 1000 and 2000, d = 999 gives level 0 and d = 1000 gives level 1.
    for (int32_t i = 0; i < count; ++i) {
        if (t->lodDistances[i] > d) {
            chosen = i;
            break;
        }
    }
    if (chosen < 0) {
        if (count == 0) return;
        const float last = t->lodDistances[count - 1];
        // Beyond the last distance the last level fades out over 10 units: with a last distance of
        // 2000, d = 2004 gives a fade of 0.6 and d = 2010 queues nothing. The negated test also
        // rejects a NaN distance.
        if (!(d < last + kFarFadeSpan)) return;
        chosen = count - 1;
        pass.fade = 1.0f - (d - last) / kFarFadeSpan;
    }

    const float n = t->nearDistance;
    // Hides the model closer than n and fades it in over the next two units: n = 50 and d = 51
    // give 0.5. The factor 0.5 is 1 / kNearFadeSpan, so the two must change together. This fade
    // replaces a far fade set above.
    if (n != 0.0f && (args.camera == nullptr || (args.camera->flags & eCamera::kFlagNearFade) == 0)) {
        if (d < n) return;
        if (d < n + kNearFadeSpan) pass.fade = (d - n) * 0.5f;
    }
    SubmitLevel(pass, chosen, frustum);
}

// Each batch is queued once per walk, however often the walk reaches the model
// (through several portals or rooms): a node carrying the walk's word has
// queued its run, and the model's visit stamp says the whole level is queued.
void eStaticModel::SubmitLevel(const Pass& pass, int32_t levelIndex, const cFrustum& frustum) {
    const eMeshLevel& level = pass.mesh->levels[levelIndex];
    if (levelIndex >= visitWords.GetCount()) return;  // not initialised for this mesh
    // The stamp covers the model, not one level: once a level is queued whole, later calls in the
    // same walk return here even if they chose another level.
    if (visitStamp == pass.args->stamp) return;
    cArray<uint32_t>& words = visitWords[levelIndex];
    // Node indices must be valid in both arrays, so the shorter one sets the limit.
    const int32_t nodeCount = std::min(level.nodes.GetCount(), words.GetCount());
    const uint32_t word = pass.args->stamp * 4u;

    // Trees of one or two nodes are queued whole even under a partial mask, which saves the box
    // tests.
    if (pass.args->planeMask == kAllPlanes || level.nodes.GetCount() < 3) {
        bool reached = false;
        // One marked node is enough to rule out the plain batch loop, which would queue that
        // node's run a second time.
        for (int32_t i = 0; i < nodeCount && !reached; ++i) reached = words[i] == word;
        if (reached) {
            // Parts of the tree were queued through another view: the rest, node by node.
            SubmitNodes(pass, level, words, nodeCount, frustum, kAllPlanes);
        } else {
            for (uint32_t b = 0; b < level.batchCount; ++b) SubmitBatch(pass, level.firstBatch + b);
        }
        for (int32_t i = 0; i < nodeCount; ++i) words[i] = word;
        visitStamp = pass.args->stamp;
        return;
    }
    // A culled walk leaves visitStamp unset, so another view in the same walk can still add the
    // nodes this one rejected.
    SubmitNodes(pass, level, words, nodeCount, frustum, pass.args->planeMask);
}

// Walks the node tree from node 0 with the plane mask (the boxes are not tested
// under kAllPlanes). A node queues its run the first time the walk's word reaches
// it; its children are walked in every view of the walk, since another view may
// see more of them, but once per view: a node shared by several parents is
// expanded once, which keeps the walk linear in the nodes.
void eStaticModel::SubmitNodes(const Pass& pass, const eMeshLevel& level, cArray<uint32_t>& words, int32_t nodeCount,
                               const cFrustum& frustum, uint32_t planeMask) {
    // Bounds the node indices to what the bitmap below can hold: 8194 nodes need 129 words of 64
    // bits.
    nodeCount = std::min(nodeCount, kReachableNodes);
    if (nodeCount == 0) return;
    const uint32_t word = pass.args->stamp * 4u;
    uint64_t expanded[(kReachableNodes + 63) / 64];
    std::fill_n(expanded, (nodeCount + 63) / 64, uint64_t(0));
    struct Entry {
        int32_t node;
        uint32_t mask;
    };
    Entry stack[kNodeStack];
    int32_t depth = 0;
    stack[depth++] = {0, planeMask};
    while (depth > 0) {
        const Entry entry = stack[--depth];
        uint32_t mask = entry.mask;
        // Children inherit the mask that TestBox returned for their parent. Once that is
        // kAllPlanes, the subtree is walked without further tests.
        if (mask != kAllPlanes && entry.node < level.boxes.GetCount()) {
            const cVector3Pair& stored = level.boxes[entry.node];
            cBox box;
            box.min = stored.first;
            box.max = stored.second;
            // Stored boxes are unscaled, and the scale is applied here rather than to the frustum:
            // a corner at 2 with a scale of 3 is tested at 6.
            if (scale != 1.0f) {
                box.min.Scale(scale);
                box.max.Scale(scale);
            }
            mask = frustum.TestBox(box, mask);
            // A result of 0 drops the node with its whole subtree. It is not marked as expanded,
            // so another parent can still lead to it.
            if (mask == 0) continue;
        }
        uint64_t& bits = expanded[entry.node / 64];
        const uint64_t bit = uint64_t(1) << (entry.node % 64);
        if ((bits & bit) != 0) continue;
        bits |= bit;
        const eMeshNode& node = level.nodes[entry.node];
        // The word lasts for the whole walk, while the bitmap lasts for one call. A node queued
        // through an earlier view skips its run here, yet its children are still visited.
        if (words[entry.node] != word) {
            words[entry.node] = word;
            if (node.firstBatch != kNoRun) SubmitRun(pass, node.firstBatch);
        }
        // Present children are numbered without gaps. For 0xA005 the first child is 5: bit 0x8000
        // gives node 5, 0x4000 is clear and uses no number, and 0x2000 gives node 6.
        int32_t child = node.childBits & 0x1FFF;
        for (uint16_t bit : {uint16_t(0x8000), uint16_t(0x4000), uint16_t(0x2000)}) {
            if ((node.childBits & bit) == 0) continue;
            // A child beyond the node count, or one the full stack has no room for, is left out
            // but still takes its number, so its siblings keep the right index.
            if (child < nodeCount && depth < kNodeStack) stack[depth++] = {child, mask};
            ++child;
        }
    }
}

// A run has no stored length. It ends with the batch whose baseVertex carries the last-in-run bit,
// or at the end of the batches if none does.
void eStaticModel::SubmitRun(const Pass& pass, uint32_t firstBatch) {
    const eStaticGeometry* g = pass.mesh->geometry;
    for (uint32_t b = firstBatch; b < g->batchCount; ++b) {
        SubmitBatch(pass, b);
        if ((g->batches[b].baseVertex & kMeshBatchLastInRun) != 0) break;
    }
}

void eStaticModel::SubmitBatch(const Pass& pass, uint32_t batchIndex) {
    const eStaticGeometry* g = pass.mesh->geometry;
    eRenderQueue* queue = pass.args->queue;
    // The queue item holds the batch index in 16 bits; a larger one would be cut short and draw
    // another batch.
    if (queue == nullptr || batchIndex >= g->batchCount || batchIndex > 0xFFFF) return;
    const eMeshBatch& batch = g->batches[batchIndex];
    eModelMtl* material = pass.override;
    if (material == nullptr) {
        const eMaterialSet* set = eMaterialSet::Cast(pass.materialSet);
        if (set == nullptr || batch.materialSlot >= set->materials.GetCount()) return;
        material = ModelMaterialOf(set->materials[batch.materialSlot]);
    }
    if (material == nullptr) return;
    // Tests the slot's material or the override, before the camera can swap in another material
    // below.
    if ((queue->passMask & kFlaggedQueue) != 0 && (material->passMask & kFlaggedQueue) == 0) return;
    eCamera* camera = pass.args->camera;
    // An override is used exactly as given; only the model's own materials are exchanged for the
    // camera.
    if (pass.override == nullptr) material = ModelMaterialForCamera(material, camera);
    const bool colours = UsesColours(pass.mesh);
    // The format has to match the streams Draw binds, hence the same UsesColours test for the
    // material and each layer.
    auto formatOf = [colours](const eModelMtl* m) { return colours ? m->vertexFormat : m->plainVertexFormat; };
    queue->Add(material, formatOf(material), material->passMask, 0, camera, this, uint16_t(batchIndex), pass.depth,
               pass.fade, 1.0f);
    // The base material is queued as layer 0 and the others as index + 1. An empty slot keeps its
    // number: layers at indices 0 and 2 are queued as 1 and 3.
    for (int32_t i = 0; i < material->layers.GetCount(); ++i) {
        eModelMtl* layer = ModelMaterialOf(material->layers[i]);
        if (layer == nullptr) continue;
        queue->Add(layer, formatOf(layer), layer->passMask, uint16_t(i + 1), camera, this, uint16_t(batchIndex),
                   pass.depth, pass.fade, 1.0f);
    }
}

// ---- Draw ----

void eStaticModel::Draw(const void* item) {
    const eRenderQueueItem* queued = static_cast<const eRenderQueueItem*>(item);
    eStaticModelTemplate* t = GetModelTemplate();
    const eStaticMesh* mesh = t != nullptr ? t->GetMesh() : nullptr;
    if (queued == nullptr || mesh == nullptr || mesh->geometry == nullptr) return;
    const eStaticGeometry* g = mesh->geometry;
    // The mesh is looked up anew at draw time, so the queued index is checked again against its
    // present batch count.
    if (queued->part >= g->batchCount) return;
    const eMeshBatch& batch = g->batches[queued->part];
    eModelMtl* material = eModelMtl::Cast(static_cast<cBase*>(queued->material));
    if (material == nullptr) return;
    const bool colours = UsesColours(mesh);
    if (IsDirty()) UpdateTransform();
    cMatrix4 world;
    world.SetFromTransform(worldMatrix);
    uint32_t drawFlags = 0;
    if (GetRenderFlushState().geometry != this) drawFlags |= 1;
    if (!colours) drawFlags |= 4;
    // White lights a mesh without its colours; with them the baked colours stand alone.
    const cColor light{colours ? 0xFF000000u : 0xFFFFFFFFu};
    material->Draw(queued, world, kPositionFactor, drawFlags, light);

    VideoDevice* device = GetVideoDeviceState().device;
    if (device == nullptr || g->vertexBuffer == nullptr || g->indexBuffer == nullptr) return;
    // The stride depends on the vertex shader path, so the buffer's contents must have been laid
    // out for the same path.
    const bool shaderPath = (VideoShaderFlags() & shaderflags::Vertex) != 0;
    (void)device->SetStreamSource(0, g->vertexBuffer, 0, shaderPath ? kShaderVertexSize : kFixedVertexSize);
    // Colours come from a second stream of 4 bytes per vertex, indexed like the positions. This is
    // why Initialise insists on equal vertex counts.
    if (colours) (void)device->SetStreamSource(1, vertexColors->buffer, 0, 4);
    (void)device->SetIndices(g->indexBuffer);
    // A strip of 10 indices gives 8 triangles, while a list already stores triangles. Strips under
    // 2 indices give 0 instead of wrapping round. The draw call masks bit 31 out of baseVertex,
    // since it marks the end of a run and is not part of the offset.
    const uint32_t primitives = g->strip != 0 ? (batch.count >= 2 ? batch.count - 2u : 0u) : batch.count;
    if (primitives == 0) return;
    (void)device->DrawIndexedPrimitive(
        g->strip != 0 ? PrimitiveKind::TriangleStrip : PrimitiveKind::TriangleList,
        int32_t(batch.baseVertex & ~kMeshBatchLastInRun), 0, batch.vertexCount, batch.startIndex, primitives);
    // Counts only batches that got as far as the draw call; empty ones have returned above.
    FrameStatistics()[framestat::StaticTriangles] += primitives;
    FrameStatistics()[framestat::GeomDraws] += 1;
}

void RegisterStaticModelClasses() {
    eStaticMesh::GetStaticType();
    eStaticModel::GetStaticType();
    eStaticModelTemplate::GetStaticType();
}
