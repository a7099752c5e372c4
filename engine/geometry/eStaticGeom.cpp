#include "engine/geometry/eStaticGeom.h"

#include "cCore/cTypeTable.h"

cType* eStaticGeom::GetStaticType() {
    static cType* type = RegisterTableType(TypeId::eStaticGeom, eGeom::GetStaticType(), nullptr);
    return type;
}

cType* eStaticGeom::GetType() const { return GetStaticType(); }
