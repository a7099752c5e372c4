#include "game/entity/gcRegisterEntityClasses.h"

#include "game/entity/gcCreatureController.h"
#include "game/entity/gcDoEntityAssignPath.h"
#include "game/entity/gcDoEntityAttach.h"
#include "game/entity/gcDoEntityFindAttached.h"
#include "game/entity/gcDoEntityForEach.h"
#include "game/entity/gcDoEntityMoveToPoint.h"
#include "game/entity/gcDoEntitySpawn.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAnimationConfig.h"
#include "game/entity/gcEntityAnimationSets.h"
#include "game/entity/gcEntityConfigs.h"
#include "game/entity/gcEntityController.h"
#include "game/entity/gcEntityRelationship.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/entity/gcEntityValueRecord.h"
#include "game/entity/gcRigidBodyController.h"
#include "game/entity/gcSimpleController.h"

void RegisterEntityClasses() {
    gcEntity::GetStaticType();
    gcEntityGroup::GetStaticType();
    gcEntityTemplate::GetStaticType();
    gcEntityTemplateGroup::GetStaticType();
    gcEntityController::GetStaticType();
    gcEntityControllerTemplate::GetStaticType();
    gcBipedController::GetStaticType();
    gcFlyingController::GetStaticType();
    gcBipedControllerTemplate::GetStaticType();
    gcFlyingControllerTemplate::GetStaticType();
    RegisterCreatureRecords();
    gcRigidBodyController::GetStaticType();
    gcRigidBodyControllerTemplate::GetStaticType();
    gcSimpleController::GetStaticType();
    gcStationaryController::GetStaticType();
    gcSimpleControllerTemplate::GetStaticType();
    gcStationaryControllerTemplate::GetStaticType();
    gcEntityAnimationConfig::GetStaticType();
    gcAnimationEvents::GetStaticType();
    gcAnimationEvent::GetStaticType();
    gcEntityAnimationConfigSet::GetStaticType();
    gcEntityCustomAnimation::GetStaticType();
    gcEntityCustomAnimationGroup::GetStaticType();
    gcPartialEntityController::GetStaticType();
    gcPartialEntityControllerTemplate::GetStaticType();
    gcEntityGeomConfig::GetStaticType();
    gcEntitySoundConfig::GetStaticType();
    gcEntityRumbleConfig::GetStaticType();
    gcEntityValueRecord::GetStaticType();
    gcEntityRelationship::GetStaticType();
    gcEntityTemplateRelationship::GetStaticType();
    gcDoEntitySpawn::GetStaticType();
    gcDoEntityForEach::GetStaticType();
    gcDoEntityMoveToPoint::GetStaticType();
    gcDoEntityAttach::GetStaticType();
    gcDoEntityAssignPath::GetStaticType();
    gcDoEntityFindAttachedBase::GetStaticType();
    gcDoEntityFindAttached::GetStaticType();
    gcDoEntityForEachAttached::GetStaticType();
}
