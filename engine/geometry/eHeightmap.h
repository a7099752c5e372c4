#pragma once
// One placed heightmap: a heightmap template under a world matrix with its own
// per-vertex colours. Submit queues the visible patches (a quadtree over the
// patches, or the patches under a light or projector volume); Draw draws one
// patch as a strip of the shared patch index buffer. Main thread during the
// frame; read on the main thread or the background loader, every buffer step
// under the device lock.
#include "engine/geometry/eStaticGeom.h"

#include <cstdint>

class eHeightmapMtl;
class eHeightmapTemplate;
struct eRenderQueueItem;
struct eVertexColorStream;

class eHeightmap final : public eStaticGeom {
public:
    static constexpr uint32_t kVersion = 1;

    eVertexColorStream* vertexColors = nullptr;  // owned; one entry per template vertex

    explicit eHeightmap(cBase* owner = nullptr) : eStaticGeom(owner) {}
    BRZ_DECLARE_CLASS(eHeightmap);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void Initialise(cMemPool* pool, uint32_t flag) override;                  // 6
    ~eHeightmap() override;                                                   // 9
    void CopyFrom(const cBase* other) override;                               // 12
    // The collision queries pass to the shape the record names (eGeomShapeQuery.h).
    bool IntersectRay(eShapePrimitiveRef* record, const void* ray, void* hit) override;  // 14
    bool SweepSphere(eShapePrimitiveRef* record, const void* segment, float sphereRadius, void* hit) override;  // 15
    bool SweepSpheres(eShapePrimitiveRef* record, int32_t count, const void* first, const void* second,
                      void* collector) override;                                // 16
    bool OverlapSpheres(eShapePrimitiveRef* record, int32_t count, const void* list, void* collector) override;  // 17
    void Submit(const eSubmitArgs& args) override;                            // 18
    void Draw(const void* item) override;                                     // 19
    // The surface handle of the template's patch at index; 0 outside the patches.
    void GetSurface(uint32_t* outHandle, uint32_t index) override;            // 20
    // Leaving the scene drops the physics pairs that name its patches.
    void OnRemovedFromScene() override;                                       // 24

    eHeightmapTemplate* GetHeightmapTemplate() const;
    void SetHeightmapTemplate(eHeightmapTemplate* heightmapTemplate);
    // Releases a colour stream that does not fit the template and makes the
    // default one (white, alpha the vertex index within its patch) when none is left.
    void CreateDefaultVertexColors(cMemPool* pool);
    void SubmitVisiblePatches(const eSubmitArgs& args, float lodDistance);
    void SubmitPatchesInVolume(const eSubmitArgs& args, float lodDistance);

private:
    // The first heightmap material among the overrides; null when there is none.
    eHeightmapMtl* FindOverride(const eSubmitArgs& args) const;
    void AddPatch(const eSubmitArgs& args, eHeightmapMtl* override, int32_t x, int32_t y, float lodDistance);
};

// The camera's distance to point times its level-of-detail scale; 0 for an
// orthographic camera.
float GeomLodDistance(const eCamera* camera, const cVector3& point);
// eCamera::GetDistance; 0 without a camera.
float GeomCameraDistance(const eCamera* camera, const cVector3& point);
