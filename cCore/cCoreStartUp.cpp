#include "cCore/cCoreStartUp.h"

#include "cCore/cBase.h"
#include "cCore/cFactory.h"
#include "cCore/cGroup.h"
#include "cCore/cNamed.h"
#include "cCore/cObject.h"

namespace {

bool coreStarted = false;

}  // namespace

bool CoreStartUp() {
    cBase::GetStaticType();
    RegisterCoreClasses();
    coreStarted = true;
    return true;
}

void CoreShutDown() {
    coreStarted = false;
}

bool IsCoreStarted() {
    return coreStarted;
}

void RegisterCoreClasses() {
    cBase::GetStaticType();
    cNamed::GetStaticType();
    cObject::GetStaticType();
    cGroup::GetStaticType();
    cFactory::GetStaticType();
}
