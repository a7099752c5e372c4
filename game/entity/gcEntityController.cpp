#include "game/entity/gcEntityController.h"

#include "cCore/cTypeTable.h"

BRZ_IMPLEMENT_CLASS(gcEntityController, cNamed, TypeId::gcEntityController);

