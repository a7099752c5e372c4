/*
 * Fetches the type record of one script class after another and drops the result, since the calls
 * are made for the registration that fetching a record brings about. It has to run before script
 * data is read, because nodes are created by the factory of their record.
 */
#include "game/script/gcRegisterScriptClasses.h"

#include "game/script/gcDoEvaluation.h"
#include "game/script/gcDoFunction.h"
#include "game/script/gcDoLog.h"
#include "game/script/gcDoReturn.h"
#include "game/script/gcDoSetValue.h"
#include "game/script/gcDoSwitch.h"
#include "game/script/gcDoWhile.h"
#include "game/script/gcEvent.h"
#include "game/script/gcGameStrings.h"
#include "game/script/gcResource.h"
#include "game/script/gcStatsTracking.h"
#include "game/script/gcStringNodes.h"
#include "game/script/gcTimer.h"
#include "game/script/gcUserStrings.h"
#include "game/script/gcStringValue.h"
#include "game/script/gcValBinaryOp.h"
#include "game/script/gcValEventVar.h"
#include "game/script/gcValNumber.h"
#include "game/script/gcValRandomNumber.h"
#include "game/script/gcValTrinaryOp.h"
#include "game/script/gcValUnaryOp.h"
#include "game/script/gcValVariable.h"

// A class added to the script needs its own call here and its header above. Registration runs from
// a class up to its parents, so fetching a parent does not bring in the classes derived from it.
void RegisterScriptClasses() {
    // Each record registers its parents first, so the order never changes an id.
    gcEvent::GetStaticType();
    // No node is ever a plain gcExpression, as its Evaluate is pure virtual, but its record is the
    // kind that operands and array elements are checked against when they are read.
    gcExpression::GetStaticType();
    gcAction::GetStaticType();
    gcValue::GetStaticType();
    gcLValue::GetStaticType();
    gcStringValue::GetStaticType();
    gcStringLValue::GetStaticType();
    gcVariable::GetStaticType();
    gcConstant::GetStaticType();
    gcExternalVariable::GetStaticType();
    gcFunction::GetStaticType();
    gcFunctionGroup::GetStaticType();
    gcTimer::GetStaticType();
    gcTimerGroup::GetStaticType();
    gcVariableGroup::GetStaticType();
    gcConstantGroup::GetStaticType();
    gcExternalVariableGroup::GetStaticType();
    gcValConstant::GetStaticType();
    gcValVariable::GetStaticType();
    gcValExternalVariable::GetStaticType();
    gcDoBreak::GetStaticType();
    gcDoReturn::GetStaticType();
    gcDoWhile::GetStaticType();
    gcDoEvaluation::GetStaticType();
    gcDoSwitch::GetStaticType();
    gcDoSwitchCase::GetStaticType();
    gcValCaseRange::GetStaticType();
    gcDoFunction::GetStaticType();
    gcValNumber::GetStaticType();
    gcValUnaryOp::GetStaticType();
    gcValBinaryOp::GetStaticType();
    gcValTrinaryOp::GetStaticType();
    gcValRandomNumber::GetStaticType();
    gcDoSetValue::GetStaticType();
    gcValEventVar::GetStaticType();
    gcDoLog::GetStaticType();
    gcEventString::GetStaticType();
    gcDoSetStringValue::GetStaticType();
    gcValStringCompare::GetStaticType();
    // This class and the next derive from gcStringValue, whose record has been fetched above, so
    // only their own records are new at this point.
    gcGameStrings::GetStaticType();
    gcLanguageStrings::GetStaticType();
    gcUserStrings::GetStaticType();
    gcDoStatsTrackingOp::GetStaticType();
    gcValStatsTracking::GetStaticType();
    gcStatsTrackingStrings::GetStaticType();
}
