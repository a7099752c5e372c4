#pragma once
// Interface geometry: dynamic geometry that carries a world-space interface
// of its own and draws it as an upright rectangle in the scene, the
// template's width x height interface units spread over size world units and
// faded out beyond the visible distance. Main thread only.
#include "engine/geometry/eDynamicGeom.h"
#include "engine/geometry/eGeomTemplate.h"
#include "game/script/gcEvent.h"
#include "game/ui/gcUI.h"

#include <cstdint>

class gcUIGeomTemplate final : public eDynamicGeomTemplate {
public:
    static constexpr uint32_t kVersion = 1;

    float visibleDistance = 1000.0f;  // full opacity up to this camera distance; not stored
    int32_t width = 640;              // interface units across
    int32_t height = 480;             // interface units down
    float size = 1.0f;                // world units across
    gcEvent activation{this, "OnActivate"};

    explicit gcUIGeomTemplate(cBase* owner = nullptr) : eDynamicGeomTemplate(owner) {}
    // The activation event's statements are released with it.
    ~gcUIGeomTemplate() override = default;

    BRZ_DECLARE_CLASS(gcUIGeomTemplate);
    void Write(cObjectStream& stream) const override;                         // 4
    // Version 1 only; the initialise slot runs after a read.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                            // 11
    void CopyFrom(const cBase* other) override;                               // 12
    cType* GetInstanceType() const override;                                  // 19
    // size / width: one interface unit in world units; 0 when the width is
    // not above 0 or the height is not, and nothing draws.
    float GetUnitScale() const;
};

class alignas(16) gcUIGeom final : public eDynamicGeom {
public:
    static constexpr uint32_t kVersion = 1;
    // The most items a render queue holds: a full queue takes no interface.
    static constexpr int32_t kQueueLimit = 3000;
    static constexpr uint16_t kPassBits = 0x7F;
    static constexpr uint16_t kItemFlags = 0x80;  // sorted by depth

    gcUI ui{this, gcUI::kWorldSpace};

    explicit gcUIGeom(cBase* owner = nullptr) : eDynamicGeom(owner) {}
    // Every dialog of the interface closed and the closed instances deleted.
    ~gcUIGeom() override;                                                     // 9

    BRZ_DECLARE_CLASS(gcUIGeom);
    // The eDynamicGeom form alone.
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    // The radius: half the diagonal of a square of the template's size.
    void Initialise(cMemPool* pool, uint32_t flag) override;                  // 6
    void CopyFrom(const cBase* other) override;                               // 12
    // Once per frame stamp, with a template, a fade factor, no override
    // passes and a queue with room and interface passes: one item carrying
    // argument x fade factor x the distance fade as its opacity.
    void Submit(const eSubmitArgs& args) override;                            // 18
    // The interface over (-w/2, -h/2, w, h) through the world matrix whose
    // axes are scaled by size / width, at the item's opacity.
    void Draw(const void* item) override;                                     // 19
    // Runs the template's activation event, the interface current and the
    // geometry's owner the initiator.
    void OnAddedToScene() override;                                           // 23
    void Update(int32_t ticks) override;                                      // 25

    gcUIGeomTemplate* GetTemplate() const { return gcUIGeomTemplate::Cast(geomTemplate); }
    // 1 up to visible distance + 1, then falling to 0 over 2 more units.
    static float DistanceFade(float distance, float visibleDistance);
    // The draw transform: the world matrix, its axes scaled by the unit scale.
    cTransform GetDrawTransform(float unitScale) const;
};
