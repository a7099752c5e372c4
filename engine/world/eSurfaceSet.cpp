#include "engine/world/eSurfaceSet.h"

#include "cCore/cTypeTable.h"

cType* eSurfaceSet::GetStaticType() {
    static cType* type = RegisterTableType(TypeId::eSurfaceSet, cObject::GetStaticType(), FactoryOf<eSurfaceSet>());
    return type;
}

cType* eSurfaceSet::GetType() const { return GetStaticType(); }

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
