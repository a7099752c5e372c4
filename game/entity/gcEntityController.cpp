#include "game/entity/gcEntityController.h"

#include "cCore/cTypeTable.h"

cType* gcEntityController::GetStaticType() {
    static cType* type =
        RegisterTableType(TypeId::gcEntityController, cNamed::GetStaticType(), FactoryOf<gcEntityController>());
    return type;
}

cType* gcEntityController::GetType() const {
    return GetStaticType();
}
