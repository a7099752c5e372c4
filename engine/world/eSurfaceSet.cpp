#include "engine/world/eSurfaceSet.h"

#include "cCore/cTypeTable.h"

BRZ_IMPLEMENT_CLASS(eSurfaceSet, cObject, TypeId::eSurfaceSet);

void eSurfaceSet::CopyFrom(const cBase* other) {
    if (const eSurfaceSet* source = Cast(other)) {
        cObject::CopyFrom(source);
        surfaces = source->surfaces;
    }
}

cObjectHandle eSurfaceSet::GetSurface(int32_t index) const {
    if (index < 0 || index >= surfaces.GetCount()) {
        return cObjectHandle{};
    }
    return surfaces[index];
}
