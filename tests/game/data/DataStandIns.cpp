/*
 * Gives three placeholder classes their entries in the type table, each under the type id of the
 * class it replaces, with a factory that can create it.
 */
#include "tests/game/data/DataStandIns.h"

#include "cCore/cTypeTable.h"

// The function-local static makes registration happen once, on the first call, and asks for the
// base's type first. The closing static_assert lets each use end in a semicolon.
#define STAND_IN(Class, Base, id)                                                                                \
    cType* Class::GetStaticType() {                                                                              \
        static cType* type = cType::Register(nullptr, nullptr, id, Base::GetStaticType(), FactoryOf<Class>(),   \
                                             nullptr, nullptr, 0);                                               \
        return type;                                                                                             \
    }                                                                                                            \
    static_assert(true, "")

STAND_IN(StandInTemplate, cObject, TypeId::gcEntityTemplate);
STAND_IN(StandInDialog, cObject, TypeId::gcUIDialog);
STAND_IN(StandInWidget, cNamed, TypeId::gcUIWidget);

// Called for the side effect of registering; the returned types are dropped.
void RegisterStandIns() {
    StandInTemplate::GetStaticType();
    StandInDialog::GetStaticType();
    StandInWidget::GetStaticType();
}
