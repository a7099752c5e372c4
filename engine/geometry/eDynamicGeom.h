#pragma once
// Movable geometry: a local matrix relative to the parent's bone when
// attached, the attachment tree (a parent's circular list of children), the
// level-of-detail fade and the dynamic flags.
#include "cCore/cColor.h"
#include "engine/geometry/eGeom.h"

namespace dynamicflags {
inline constexpr uint8_t OwnActiveState = 1, PositionOnly = 4, PoseDirty = 16, NoShadowCaster = 32;
}

// The stored form of eDynamicGeom, which geometry without stored state of its
// own writes too: a version-1 chunk around the empty eGeom chunk. className
// names the reader in its log line.
void WriteDynamicGeomForm(const eGeom& geom, cObjectStream& stream);
[[nodiscard]] bool ReadDynamicGeomForm(eGeom& geom, cObjectStream& stream, cMemPool* pool, const char* className);

// 1 within lodDistance + r, falling to 0 over a further 2 r.
float LodFade(float lodDistance, float distance, float r);

class eDynamicGeom : public eGeom {
public:
    cTransform localMatrix;
    int16_t boneIndex = -1;
    uint8_t dynamicFlags = dynamicflags::PoseDirty;
    float lodScale = 1.0f;
    uint32_t colour = 0xFFFFFFFFu;
    eDynamicGeom* parent = nullptr;
    eDynamicGeom* firstChild = nullptr;
    eDynamicGeom* siblingPrev = nullptr;
    eDynamicGeom* siblingNext = nullptr;

    explicit eDynamicGeom(cBase* owner = nullptr) : eGeom(owner) { localMatrix.SetIdentity(); }

    BRZ_DECLARE_CLASS(eDynamicGeom);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    ~eDynamicGeom() override;                                                 // 9
    void CopyFrom(const cBase* other) override;                               // 12
    void SetFlags(uint8_t set, uint8_t clear) override;                       // 13
    void SetTransform(const cTransform& matrix) override;                     // 21
    void UpdateTransform() override;                                          // 22
    virtual void Update(int32_t ticks);                                       // 25
    // The fade by the template's LOD distance and the camera's LOD distance.
    virtual float ComputeLod(eCamera* camera, float factor);                  // 26
    virtual int32_t FindBone(const char* name, int32_t start);                // 27
    virtual void GetBoneMatrix(int32_t index, cTransform& out);               // 28

    // The attachment of a model's AttachGeom; false (nothing changed) when
    // child is this geometry or one of its ancestors.
    bool AttachGeom(eDynamicGeom* child, int32_t bone);
    void Detach();
    void UpdateTransformTree();
    eDynamicGeom* GetRoot();
    void SetDynamicFlags(uint8_t set, uint8_t clear) { dynamicFlags = uint8_t((dynamicFlags | set) & ~clear); }
    // Submits every geometry of the tree from this one that is of type, has a
    // template and lacks dynamic bit 5: this one first, then the attached
    // geometry in list order, depth first.
    void SubmitTree(const cType* type, const eSubmitArgs& args);
};
