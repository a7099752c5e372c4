#pragma once
// Placed, unanimated models and their template. The template names a static
// mesh, its material set and surface set and the level-of-detail distances;
// the model picks a level by camera distance, culls that level's node tree
// against the camera frustum in model space, queues one item per batch and
// material pass, and draws a batch with one indexed draw. Instances may carry
// their own vertex colours. Main thread; read on the main thread or the
// background loader, buffer steps under the device lock.
#include "cCore/cArray.h"
#include "cCore/cObjectHandle.h"
#include "engine/geometry/eGeomTemplate.h"
#include "engine/geometry/eStaticGeom.h"

#include <cstdint>

class eModelMtl;
class eStaticMesh;
struct eMeshLevel;
struct eVertexColorStream;

class eStaticModelTemplate final : public eStaticGeomTemplate {
public:
    static constexpr uint32_t kVersion = 5;
    static constexpr uint32_t kOldestVersion = 3;

    cObjectHandle mesh;         // eStaticMesh
    cObjectHandle materialSet;  // material per material slot of the batches
    cObjectHandle surfaceSet;   // eSurfaceSet: surface per triangle material index
    float nearDistance = 0.0f;  // closer cameras see nothing; 0: off
    cArray<float> lodDistances; // level i while the camera's LOD distance is below distance i

    explicit eStaticModelTemplate(cBase* owner = nullptr) : eStaticGeomTemplate(owner) {}
    BRZ_DECLARE_CLASS(eStaticModelTemplate);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    // One distance per level of a loaded mesh ((i + 1) x 1000 when there were
    // none); none without mesh.
    void Initialise(cMemPool* pool, uint32_t flag) override;                  // 6
    void CopyFrom(const cBase* other) override;                               // 12
    cType* GetInstanceType() const override;                                  // 19

    // The mesh when it resolves and is not a placeholder.
    eStaticMesh* GetMesh() const;
};

class eStaticModel final : public eStaticGeom {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr float kPositionFactor = 0.0078125f;

    eVertexColorStream* vertexColors = nullptr;  // owned
    cArray<cArray<uint32_t>> visitWords;         // per level, per node: stamp x 4 of the last walk that reached it
    uint32_t instanceValue = 0;                  // kept and stored, not interpreted

    explicit eStaticModel(cBase* owner = nullptr) : eStaticGeom(owner) {}
    BRZ_DECLARE_CLASS(eStaticModel);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void Initialise(cMemPool* pool, uint32_t flag) override;                  // 6
    ~eStaticModel() override;                                                 // 9
    // The eGeom state, visit words and instance value; the colour stream stays this model's own.
    void CopyFrom(const cBase* other) override;                               // 12
    // The collision queries pass to the shape the record names (eGeomShapeQuery.h).
    bool IntersectRay(eShapePrimitiveRef* record, const void* ray, void* hit) override;  // 14
    bool SweepSphere(eShapePrimitiveRef* record, const void* segment, float sphereRadius, void* hit) override;  // 15
    bool SweepSpheres(eShapePrimitiveRef* record, int32_t count, const void* first, const void* second,
                      void* collector) override;                                // 16
    bool OverlapSpheres(eShapePrimitiveRef* record, int32_t count, const void* list, void* collector) override;  // 17
    void Submit(const eSubmitArgs& args) override;                            // 18
    void Draw(const void* item) override;                                     // 19
    void GetSurface(uint32_t* outHandle, uint32_t index) override;            // 20
    // The physics world forgets the model: its controller entries and every contact pair.
    void OnRemovedFromScene() override;                                       // 24

    eStaticModelTemplate* GetModelTemplate() const;
    // True when the mesh uses per-instance colours and this model has a colour buffer.
    bool UsesColours(const eStaticMesh* mesh) const;

private:
    struct Pass {
        const eSubmitArgs* args;
        eModelMtl* override;
        cObject* materialSet;
        const eStaticMesh* mesh;
        float depth;
        float fade;
    };
    void SubmitLevel(const Pass& pass, int32_t level, const cFrustum& frustum);
    void SubmitNodes(const Pass& pass, const eMeshLevel& level, cArray<uint32_t>& words, int32_t nodeCount,
                     const cFrustum& frustum, uint32_t planeMask);
    void SubmitBatch(const Pass& pass, uint32_t batch);
    void SubmitRun(const Pass& pass, uint32_t firstBatch);
};

// Registers the static model classes.
void RegisterStaticModelClasses();
