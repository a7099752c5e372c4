#pragma once
// The shared description of dynamic models: the skinned mesh and the skins a
// model may wear, the fade and near distances, the partial-body slot count,
// the aim settings of the mesh's aim nodes, the physics controller templates
// and the bones other code may override.
#include "cCore/cArray.h"
#include "cCore/cNameKey.h"
#include "cCore/cObjectArray.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cOwnedPtr.h"
#include "engine/geometry/eGeomTemplate.h"

#include <cstdint>

class eDynamicMesh;
class eDynamicModelLookAtTemplate;
class ePhysicsControllerTemplate;

class eDynamicModelTemplate final : public eDynamicGeomTemplate {
public:
    static constexpr uint32_t kVersion = 16;
    static constexpr uint32_t kOldestVersion = 9;
    // Partial-body controllers name their slot with a signed 16-bit index.
    static constexpr uint32_t kMaxPartialSlots = 0x7FFF;

    cObjectHandle mesh;                // eDynamicMesh
    cArray<cObjectHandle> skins;       // eSkin
    float fadeDistance = 1000.0f;      // drawing fade
    float nearDistance = 0.0f;         // closer cameras see nothing; 0: off
    float shadowExtrusionLength = 3.0f;
    uint32_t partialSlotCount = 0;
    uint8_t entitySwitch = 0;          // stored and copied; models do not read it
    uint8_t ownTintSwitch = 0;         // attached models sample their own tint
    cObjectArray aimSettings{this};          // eDynamicModelLookAtTemplate, one per aim node
    cObjectArray controllerTemplates{this};  // ePhysicsControllerTemplate
    cOwnedPtr defaultControllerTemplate{this};
    cArray<cNameKey> overrideNames;
    cArray<int16_t> overrideBones;     // skeleton index of each override name, -1 for none

    explicit eDynamicModelTemplate(cBase* owner = nullptr) : eDynamicGeomTemplate(owner) { lodDistance = 1000.0f; }
    BRZ_DECLARE_CLASS(eDynamicModelTemplate);

    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void Initialise(cMemPool* pool, uint32_t flag) override;                  // 6
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                            // 11
    void CopyFrom(const cBase* other) override;                               // 12
    cType* GetInstanceType() const override;                                  // 19

    // The mesh when it resolves, else null (placeholders included).
    eDynamicMesh* GetMesh() const;
    const eDynamicModelLookAtTemplate* GetAimSettings(int32_t index) const;
    ePhysicsControllerTemplate* GetControllerTemplate(int32_t index) const;
    ePhysicsControllerTemplate* GetDefaultControllerTemplate() const;
    // The mesh's collision shapes and their name keys.
    int32_t GetShapeCount() const;
    const cBase* GetShape(int32_t index) const;
};
