#include "game/flow/gcRegionBase.h"

#include "cCore/cTypeTable.h"

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(gcRegionBase, cFactory, TypeId::gcRegionBase);
