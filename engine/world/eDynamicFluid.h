#pragma once
// A movable box of fluid: dynamic geometry that carries a fluid volume of its
// own, shaped and filled from its template (eDynamicFluidTemplate). It is not
// drawn; the fluid queries and the physics' fluid search reach it through
// the rooms it is linked into and the scene's free ring.
#include "cCore/cOwnedPtr.h"
#include "engine/geometry/eDynamicGeom.h"

#include <cstdint>

class eFluidVolume;
class eRoom;
class eScene;

class eDynamicFluid final : public eDynamicGeom {
public:
    static constexpr uint32_t kVersion = 1;

    cOwnedPtr fluid{this};  // eFluidVolume; null at creation

    explicit eDynamicFluid(cBase* owner = nullptr) : eDynamicGeom(owner) {}

    BRZ_DECLARE_CLASS(eDynamicFluid);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    // Render mask 1; the fluid volume made in pool when missing, its two
    // values from the template, and, when it has no tree, the box tree of
    // the template's half sizes. Without a template: radius -1, no fluid
    // volume. Sizes that are not finite or not above 0 leave it without a
    // tree (no fluid), with one line.
    void Initialise(cMemPool* pool, uint32_t flag) override;                  // 6
    // The dynamic-geometry part only: the copy makes its own fluid volume
    // when initialised.
    void CopyFrom(const cBase* other) override;                               // 12
    void Submit(const eSubmitArgs& args) override;                            // 18: nothing
    void Update(int32_t ticks) override;                                      // 25: a dirty transform refreshed

    eFluidVolume* GetFluid() const;
    // The fluid at a world point, the transform refreshed first when dirty.
    bool HoldsPoint(const cVector3& point);
};

// The dynamic fluids linked into the room, and those of the scene's free
// geometry ring, in ring order, at most capacity of them. Gathered before
// any is refreshed: refreshing a transform re-places the geometry.
int32_t GatherRoomFluids(const eRoom& room, eDynamicFluid** out, int32_t capacity);
int32_t GatherFreeFluids(const eScene& scene, eDynamicFluid** out, int32_t capacity);
