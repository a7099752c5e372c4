#pragma once
// A skinned, animated model instance made from an eDynamicModelTemplate: the
// world matrix of every bone, up to four full-body animation layers, partial
// slots, aim records, bone overrides, morph values, collision bodies with
// their physics controllers, and the skin, variant and part set it wears.
// Update advances the animation and composes the bones; drawing skins the
// mesh on the CPU. Main thread only.
#include "cCore/cArray.h"
#include "cCore/cMatrix4.h"
#include "cCore/cObjectArray.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cOwnedPtr.h"
#include "cCore/cQuaternion.h"
#include "engine/geometry/eAnimation.h"
#include "engine/geometry/eDynamicGeom.h"
#include "engine/geometry/eVertexColorStream.h"
#include "engine/physics/eCollisionBody.h"

#include <cstdint>

class eDynamicMesh;
class eDynamicModelTemplate;
class eKeyframedController;
class ePhysicsController;
class eSkin;

struct eAnimationLayer {
    static constexpr uint32_t kEndBit = 0x80000000u;
    cObjectHandle animation;
    float weight = 0.0f;
    float scale = 1.0f;
    uint32_t time = 0;  // low 31 bits ticks; top bit: a non-looping animation reached its end
    int32_t Ticks() const { return int32_t(time & ~kEndBit); }
};

struct ePartialSlot {
    eAnimationLayer layers[4];  // 0 the newest
    uint8_t fadingIn = 0;
};

struct eAimRecord {
    static constexpr uint16_t kAiming = 1, kActive = 2, kPoint = 4;
    float target[3] = {};  // a world point, or heading and pitch
    float heading = 0.0f;
    float pitch = 0.0f;
    uint16_t flags = 0;
    int16_t fade = 0;
};

struct alignas(16) eBoneOverride {
    static constexpr uint32_t kRotation = 1, kPosition = 2, kScale = 4;
    cQuaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    cVector3 position{0.0f, 0.0f, 0.0f, 0.0f};
    cVector3 scale{1.0f, 1.0f, 1.0f, 0.0f};
    float weight = 0.0f;
    uint32_t mask = 0;
};

// The frame a part was last skinned in and the base of its reservation. The
// frame counter is kept whole so that a wrap of its low bits never looks current.
struct ePartSkinStamp {
    uint32_t baseVertex = 0;
    uint32_t frame = 0;
    bool valid = false;
};

struct eHullBatch {
    uint32_t kind = 0;
    uint32_t count = 0;
    uint32_t first = 0;
    uint32_t frame = 0;
    bool valid = false;
};

namespace modelflags {
inline constexpr uint8_t OwnTint = 32, LightGridTint = 64, TintJump = 128;
}

class eDynamicModel final : public eDynamicGeom {
public:
    static constexpr uint32_t kVersion = 3;
    static constexpr int32_t kLayerCount = 4;
    static constexpr int16_t kAimFadeTicks = 150;
    // Least sizes of the work blocks; a mesh that needs more gets more.
    static constexpr uint32_t kLeastSkinMatrices = 255;
    static constexpr uint32_t kLeastMorphVertices = 3000;
    static constexpr uint32_t kLeastHullVertices = 2000, kLeastHullEdges = 1000, kLeastHullTriangles = 1000;

    // Program-wide blend rates per tick, 1 / (ticks per frame + four frames).
    static float fadeInRate;
    static float fadeOutRate;
    static void SetBlendRates(int32_t ticksPerFrame);

    eVertexColorStream* instanceColours = nullptr;
    uint32_t instanceValue = 0;
    cArray<cTransform> bones;  // world matrix of every bone; bone 0 the model's
    cObjectHandle skin;
    cObjectHandle variant;
    cObjectHandle incomingVariant;
    int16_t blendLength = 0;
    int16_t blendLeft = 0;
    cObjectHandle partSet;
    cArray<eCollisionBody> bodies;
    cOwnedPtr defaultController{this};
    cObjectArray controllers{this};
    int32_t activeController = -1;
    cArray<eAnimationLayer> layers;
    cArray<ePartialSlot> partialSlots;
    cArray<eAimRecord> aimRecords;
    cArray<eBoneOverride> overrides;
    uint32_t floatTrackMask = 0;
    cArray<float> floatTrackValues;
    int8_t layerCount = 0;
    eHullBatch hullBatch;
    cArray<ePartSkinStamp> partStamps;

    explicit eDynamicModel(cBase* owner = nullptr);
    BRZ_DECLARE_CLASS(eDynamicModel);

    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void Initialise(cMemPool* pool, uint32_t flag) override;                  // 6
    ~eDynamicModel() override;                                                // 9
    void CopyFrom(const cBase* other) override;                               // 12
    void SetFlags(uint8_t set, uint8_t clear) override;                       // 13
    // The collision queries pass to the shape the record names (eGeomShapeQuery.h).
    bool IntersectRay(eShapePrimitiveRef* record, const void* ray, void* hit) override;  // 14
    bool SweepSphere(eShapePrimitiveRef* record, const void* segment, float sphereRadius, void* hit) override;  // 15
    bool SweepSpheres(eShapePrimitiveRef* record, int32_t count, const void* first, const void* second,
                      void* collector) override;                                // 16
    bool OverlapSpheres(eShapePrimitiveRef* record, int32_t count, const void* list, void* collector) override;  // 17
    void Submit(const eSubmitArgs& args) override;                            // 18
    void Draw(const void* item) override;                                     // 19
    void GetSurface(uint32_t* outHandle, uint32_t index) override;            // 20
    void UpdateTransform() override;                                          // 22
    void Update(int32_t ticks) override;                                      // 25
    float ComputeLod(eCamera* camera, float factor) override;                 // 26
    int32_t FindBone(const char* name, int32_t start) override;               // 27
    void GetBoneMatrix(int32_t index, cTransform& out) override;              // 28

    eDynamicModelTemplate* GetTemplate() const;
    eDynamicMesh* GetMesh() const;  // the template's mesh when loaded, else null

    // Animation.
    int32_t PlayAnimation(int32_t* outLength, cObjectHandle animation, int32_t start);
    void StopAnimations();
    eAnimationLayer* GetAnimationLayers();
    int32_t PlayPartialAnimation(int32_t* outLength, cObjectHandle animation, int32_t slot, int32_t start);
    ePartialSlot* GetPartialAnimationSlot(int32_t slot);
    void FadeOutPartialAnimation(int32_t slot);
    void StopPartialAnimation(int32_t slot);
    void GetBoneMotion(int32_t ticks, int32_t bone, cVector3* outTranslation, cQuaternion* outRotation);

    // Aim records: one per aim node, aiming only with the template's aim settings.
    int32_t GetAimRecordCount() const { return aimRecords.GetCount(); }
    eAimRecord* GetAimRecord(int32_t index);
    void SetVariableStartValue(int32_t index, int32_t angle, float value);
    void SetAimAngles(int32_t index, float heading, float pitch, bool snap);
    void SetAimPoint(int32_t index, const cVector3& point);
    void SetAimFlags(int32_t index, uint16_t set, uint16_t clear);

    // Skins.
    int32_t GetSkinIndex() const;
    int32_t GetSkinVariantIndex() const;
    int32_t GetPartSetIndex() const;
    void SetSkinVariant(int32_t index, int32_t blendTicks);
    void SetSkinByIndex(int32_t skinIndex, int32_t variantIndex, int32_t partSetIndex, int32_t blendTicks);
    void SetSkin(cObjectHandle skinHandle, int32_t variantIndex, int32_t partSetIndex, int32_t blendTicks);
    void UpdateCollisionBodiesForSkin(int32_t partSetIndex);

    // Physics.
    ePhysicsController* GetActiveController() const;
    bool SetActiveController(const cType* type);
    bool GetBodyMatrix(int32_t index, cTransform* out) const;
    eCollisionBody* FindBody(const cNameKey& name);
    void SetBodyOwner(eCollisionBody* body, ePhysicsController* controller, uint16_t bits);
    void SetBodiesKeyframed(bool reset);
    float GetBaseHeight();
    eKeyframedController* GetDefaultController() const;

    // Drawing (eDynamicModel_Draw.cpp).
    bool PartsNeedSkinning(const eDynamicMesh* mesh, int32_t partCount, const int32_t* parts) const;
    void SkinPart(const eDynamicMesh* mesh, const cMatrix4* matrices, int32_t part);
    void BuildShadowHull(const cMatrix4* matrices, const eDynamicMesh* mesh);
    int32_t ExtrudeSkinnedVertices(float extrusion, uint32_t first, uint32_t count);
    void CreateInstanceColours(cMemPool* pool, uint32_t flag);
    bool ReadInstanceColours(cObjectStream& stream, cMemPool* pool);
    void WriteInstanceColours(cObjectStream& stream) const;
    void ReleaseInstanceColours();

    // Work blocks sized from the mesh at initialisation, never below the least sizes.
    cArray<cMatrix4> skinMatrices;
    cArray<uint8_t> morphWork;  // 16 bytes a vertex
    cArray<uint8_t> hullFacing;
    cArray<uint16_t> hullSilhouette;
    cArray<cVector3> hullPositions;

private:
    // Before the bodies' array changes or goes: every body leaves the broad
    // phase (the bipeds standing on the model forget it).
    void ReleaseBodies();
    // Before a re-initialisation: the active controller leaves the world, then the bodies.
    void LeaveWorld();
    // After the array was rebuilt: a collidable model's bodies rejoin the
    // broad phase, then the active controller the world.
    void RejoinWorld();
    void ResetArrays();
    void ComposeBindPose(const eDynamicMesh& mesh);
    void UpdateAnimation(const eDynamicMesh& mesh, int32_t ticks);
    void UpdateBodies(int32_t ticks);
    void MarkChildrenPoseDirty();
    bool AimBone(int32_t recordIndex, const cTransform& parentMatrix, int32_t ticks, ePoseChannel& pose,
                 cTransform& local);
    void RecomputeMaterialFlags();
    void SizeWorkBlocks(const eDynamicMesh& mesh);

    cArray<ePoseChannel> pose;  // one channel per bone
    eFloatTrackOutput tracks;
    bool applyScale = false;
};

// The direction shadow hulls are extruded along; starts at (0, 0, -1).
cVector3& ShadowLightDirection();
void SetShadowLightHeadingPitch(float headingDegrees, float pitchDegrees);

// Hands physics what it asks of models and static geometry (once).
void InstallPhysicsModelCalls();
