#include "game/entity/gcRegisterEntityClasses.h"

#include "game/entity/gcDoEntitySpawn.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityConfigs.h"
#include "game/entity/gcEntityController.h"
#include "game/entity/gcEntityRelationship.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/entity/gcEntityValueRecord.h"

void RegisterEntityClasses() {
    gcEntity::GetStaticType();
    gcEntityGroup::GetStaticType();
    gcEntityTemplate::GetStaticType();
    gcEntityTemplateGroup::GetStaticType();
    gcEntityController::GetStaticType();
    gcEntityControllerTemplate::GetStaticType();
    gcPartialEntityController::GetStaticType();
    gcPartialEntityControllerTemplate::GetStaticType();
    gcEntityGeomConfig::GetStaticType();
    gcEntitySoundConfig::GetStaticType();
    gcEntityRumbleConfig::GetStaticType();
    gcEntityValueRecord::GetStaticType();
    gcEntityRelationship::GetStaticType();
    gcEntityTemplateRelationship::GetStaticType();
    gcDoEntitySpawn::GetStaticType();
}
