/*
 * Creates the type records of the game data classes at start-up, and installs or removes the
 * functions through which the lower layers reach the game data without depending on it.
 * RegisterDataClasses works only through the side effect of asking for each type. ConnectGameData
 * and DisconnectGameData are a pair and must be kept in step by hand, since neither keeps a list
 * of what was installed.
 */
#include "game/data/gcRegisterDataClasses.h"

#include "cCore/cEntryRef.h"
#include "game/data/gcConfig.h"
#include "game/data/gcConfiguration.h"
#include "game/data/gcDesiredCamera.h"
#include "game/data/gcDesiredEntity.h"
#include "game/data/gcDesiredEventParams.h"
#include "game/data/gcDesiredObjectKinds.h"
#include "game/data/gcDesiredString.h"
#include "game/data/gcDesiredUIWidget.h"
#include "game/data/gcDoSetEventEnumParam.h"
#include "game/data/gcDoPlay2dSound.h"
#include "game/data/gcDoTableQuery.h"
#include "game/data/gcDoSetEventObject.h"
#include "game/data/gcEnumeration.h"
#include "game/data/gcGameGlobals.h"
#include "game/data/gcLightingConfig.h"
#include "game/data/gcMessageHandler.h"
#include "game/data/gcObjectValues.h"
#include "game/data/gcProfile.h"
#include "game/data/gcSaveSubscribers.h"
#include "game/data/gcNamedSet.h"
#include "game/data/gcStateHandler.h"
#include "game/data/gcStateMachine.h"
#include "game/data/gcStateStatements.h"
#include "game/data/gcStringTable.h"
#include "game/data/gcTableTemplate.h"
#include "game/data/gcTrigger.h"
#include "game/data/gcFormatString.h"
#include "game/data/gcStringTableValue.h"
#include "game/data/gcProfileString.h"
#include "game/data/gcTableString.h"
#include "game/data/gcValEnumerationEntry.h"
#include "game/data/gcValTableEntry.h"
#include "game/script/gcScriptDataServices.h"

// Asking for a static type makes its record, so the returned values are dropped. A new data class
// needs a line here for its record to exist after start-up without waiting for other code to ask
// for it.
void RegisterDataClasses() {
    // Each record registers its parents first, so the order never changes an id.
    gcEnumerationEntry::GetStaticType();
    gcEnumeration::GetStaticType();
    gcEnumerationGroup::GetStaticType();
    gcString::GetStaticType();
    gcStringTable::GetStaticType();
    gcStringTableGroup::GetStaticType();
    gcConfiguration::GetStaticType();
    gcConfig::GetStaticType();
    gcLightingConfig::GetStaticType();
    gcGameGlobals::GetStaticType();
    gcObjectRelationship::GetStaticType();
    gcDesiredObject::GetStaticType();
    gcDesiredCustomAnimation::GetStaticType();
    gcDesiredCustomAttack::GetStaticType();
    gcDesiredEnumeration::GetStaticType();
    gcDesiredPath::GetStaticType();
    gcDesiredPoint::GetStaticType();
    gcDesiredPortal::GetStaticType();
    gcDesiredSkin::GetStaticType();
    gcDesiredSoundData::GetStaticType();
    gcDesiredSprite::GetStaticType();
    gcDesiredStringTable::GetStaticType();
    gcDesiredTableTemplate::GetStaticType();
    gcDesiredTimer::GetStaticType();
    gcDesiredTrigger::GetStaticType();
    gcDesiredUIDialog::GetStaticType();
    gcDesiredEntity::GetStaticType();
    gcDesiredEntityTemplate::GetStaticType();
    gcDesiredString::GetStaticType();
    gcDesiredUIWidget::GetStaticType();
    gcDesiredEnumerationEntry::GetStaticType();
    gcDesiredEventParams::GetStaticType();
    gcDesiredCamera::GetStaticType();
    gcDoPlay2dSound::GetStaticType();
    gcDoSetEventObject::GetStaticType();
    gcDoSetEventObjectArray::GetStaticType();
    gcDoSetEventEnumParam::GetStaticType();
    gcTableColumn::GetStaticType();
    gcTableColumnByte::GetStaticType();
    gcTableColumnShort::GetStaticType();
    gcTableColumnFloat::GetStaticType();
    gcTableColumnGUID::GetStaticType();
    gcTableColumnStringBuffer::GetStaticType();
    gcTableColumnStringTable::GetStaticType();
    gcTableTemplate::GetStaticType();
    gcTableTemplateGroup::GetStaticType();
    // gcNamedSet comes before the three set classes. The float and string sets are the ones a
    // profile takes its values from.
    gcNamedSet::GetStaticType();
    gcFloatSet::GetStaticType();
    gcBoolSet::GetStaticType();
    gcStringSet::GetStaticType();
    // The profile's recorded parent is cNamed, which has no line here; its record comes with the
    // profile's own.
    gcProfile::GetStaticType();
    // Both subscribers name cListSubscriber as their parent. The C++ class between them,
    // gcSlotSubscriber, has no type record and so cannot be listed.
    gcProfileSubscriber::GetStaticType();
    gcSaveGameSubscriber::GetStaticType();
    gcDoTableQuery::GetStaticType();
    gcValTableEntry::GetStaticType();
    gcValTableInfo::GetStaticType();
    gcValEnumerationEntry::GetStaticType();
    gcState::GetStaticType();
    gcStateMachine::GetStaticType();
    gcStateMachineGroup::GetStaticType();
    gcStateFunction::GetStaticType();
    // The recorded parent of the two handler classes that follow.
    gcStateHandlerBase::GetStaticType();
    gcStateHandler::GetStaticType();
    gcStateDefaultHandler::GetStaticType();
    gcDoChangeState::GetStaticType();
    gcDoStateFunction::GetStaticType();
    gcDoStateParentHandler::GetStaticType();
    gcValStateTimer::GetStaticType();
    gcMessageHandler::GetStaticType();
    gcTrigger::GetStaticType();
    gcTriggerGroup::GetStaticType();
    gcFormatString::GetStaticType();
    gcStringTableValue::GetStaticType();
    gcValStringIndex::GetStaticType();
    // Its parent gcStringLValue is not listed either and is registered along with it.
    gcProfileString::GetStaticType();
    gcTableString::GetStaticType();
    gcValObjectCompare::GetStaticType();
    gcValObjectIsValid::GetStaticType();
    gcValObjectHasCategory::GetStaticType();
    gcValObjectHasRelation::GetStaticType();
}

// The first two calls hand over their functions here, while the last two take no arguments and
// choose theirs themselves.
void ConnectGameData() {
    InstallStringTableServices(FindTableString, HasTableString);
    InstallEnumerationServices(EnumerationHasPlainKeys);
    InstallEventParamsServices();
    InstallStateMachineLookUps();
}

// Null takes the place of each function, so the lower layers no longer call into the game data.
// The calls do not mirror ConnectGameData by name: the state machine look-ups go in through
// InstallStateMachineLookUps and come out through InstallStateMachineServices with four nulls. A
// service added there needs its own removal here.
void DisconnectGameData() {
    InstallStringTableServices(nullptr, nullptr);
    InstallEnumerationServices(nullptr);
    InstallStateMachineServices(nullptr, nullptr, nullptr, nullptr);
    ResetScriptDataServices();
}
