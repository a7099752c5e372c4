#pragma once
// A surface set: the surface of each part index of a shape or material index
// of a triangle. Geometry only reads entries.
#include "cCore/cArray.h"
#include "cCore/cObject.h"
#include "cCore/cObjectHandle.h"

class eSurfaceSet final : public cObject {
public:
    static constexpr uint32_t kVersion = 1;

    cArray<cObjectHandle> surfaces;  // eSurface

    explicit eSurfaceSet(cBase* owner = nullptr) : cObject(owner) {}
    BRZ_DECLARE_CLASS(eSurfaceSet);

    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                           // 11
    void CopyFrom(const cBase* other) override;                               // 12

    // The surface handle at index; 0 outside the list.
    cObjectHandle GetSurface(int32_t index) const;
};
