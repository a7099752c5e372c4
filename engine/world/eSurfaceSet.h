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
    BRZ_DECLARE_CLASS(eSurfaceSet);

    void CopyFrom(const cBase* other) override;  // 12

    // The surface handle at index; 0 outside the list.
    cObjectHandle GetSurface(int32_t index) const;
};
