#include "game/entity/gcCreatureController.h"

#include "cCore/cTypeTable.h"

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(gcCreatureController, gcEntityController, TypeId::gcCreatureController);
BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(gcBipedController, gcCreatureController, TypeId::gcBipedController);
BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(gcFlyingController, gcCreatureController, TypeId::gcFlyingController);
BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(gcCreatureControllerTemplate, gcEntityControllerTemplate,
                                    TypeId::gcCreatureControllerTemplate);
BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(gcBipedControllerTemplate, gcCreatureControllerTemplate,
                                    TypeId::gcBipedControllerTemplate);
BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(gcFlyingControllerTemplate, gcCreatureControllerTemplate,
                                    TypeId::gcFlyingControllerTemplate);

void RegisterCreatureRecords() {
    RegisterTableType(TypeId::NoClass571, gcCreatureControllerTemplate::GetStaticType(), nullptr);
    RegisterTableType(TypeId::NoClass572, gcCreatureController::GetStaticType(), nullptr);
}
