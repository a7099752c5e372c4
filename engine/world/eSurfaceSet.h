#pragma once
// A surface set: the surface of each part index of a shape or material index
// of a triangle. Geometry only reads entries.
#include "cCore/cArray.h"
#include "cCore/cObject.h"
#include "cCore/cObjectHandle.h"

class eSurfaceSet final : public cObject {
public:
    cArray<cObjectHandle> surfaces;  // eSurface

    explicit eSurfaceSet(cBase* owner = nullptr) : cObject(owner) {}
    static cType* GetStaticType();
    static eSurfaceSet* Cast(cBase* object) { return CheckedCast<eSurfaceSet>(object); }
    static const eSurfaceSet* Cast(const cBase* object) { return CheckedCast<eSurfaceSet>(object); }

    cType* GetType() const override;             // 0
    void CopyFrom(const cBase* other) override;  // 12

    // The surface handle at index; 0 outside the list.
    cObjectHandle GetSurface(int32_t index) const;
};
