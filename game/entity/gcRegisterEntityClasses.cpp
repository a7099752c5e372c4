/*
 * Walks through the entity classes in one fixed list and asks them for their static types,
 * dropping the results, so the calls matter only for what they set up. The list covers entities,
 * controllers with their templates, configurations, and the gcDo and gcVal script classes. One
 * call, RegisterCreatureRecords, hands part of the work to another function.
 */
#include "game/entity/gcRegisterEntityClasses.h"

#include "game/entity/gcBipedController.h"
#include "game/entity/gcControllerVariableValues.h"
#include "game/entity/gcCreatureController.h"
#include "game/entity/gcDoEntityActivate.h"
#include "game/entity/gcDoEntityActivatePartialController.h"
#include "game/entity/gcDoEntityAttack.h"
#include "game/entity/gcDoEntityCastRay.h"
#include "game/entity/gcDoEntityAssignPath.h"
#include "game/entity/gcDoEntityApplyRigidBodyImpulse.h"
#include "game/entity/gcDoEntityAttach.h"
#include "game/entity/gcDoEntityFindAttached.h"
#include "game/entity/gcDoEntityForEach.h"
#include "game/entity/gcDoEntityMoveToPoint.h"
#include "game/entity/gcDoEntityPlaySound.h"
#include "game/entity/gcDoEntitySetPrimaryController.h"
#include "game/entity/gcDoEntitySetSkin.h"
#include "game/entity/gcDoEntityPlayAnimation.h"
#include "game/entity/gcDoEntitySendMessage.h"
#include "game/entity/gcDoEntitySpawn.h"
#include "game/entity/gcDoEntitySubGeomOp.h"
#include "game/entity/gcDoPhysicsOp.h"
#include "game/entity/gcDoSetObjectRelationship.h"
#include "game/entity/gcDoInputOp.h"
#include "game/entity/gcDoMouseOp.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAnimationConfig.h"
#include "game/entity/gcEntityAnimationSets.h"
#include "game/entity/gcEntityAttack.h"
#include "game/entity/gcLookAtController.h"
#include "game/entity/gcNavigationValues.h"
#include "game/entity/gcPartialBodyController.h"
#include "game/entity/gcSubGeomConfigs.h"
#include "game/entity/gcSubGeomController.h"
#include "game/entity/gcGeomCurveConfig.h"
#include "game/entity/gcGeomCurveController.h"
#include "game/entity/gcEntityConfigs.h"
#include "game/entity/gcEntityController.h"
#include "game/entity/gcEntityRelationship.h"
#include "game/entity/gcEntitySlotValues.h"
#include "game/entity/gcEntitySpaceValues.h"
#include "game/entity/gcEntityStateValues.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/entity/gcEntityValueRecord.h"
#include "game/entity/gcFlyingController.h"
#include "game/entity/gcProjectileController.h"
#include "game/entity/gcRigidBodyController.h"
#include "game/entity/gcSimpleController.h"
#include "game/entity/gcValControllerState.h"
#include "game/entity/gcValInputState.h"

// The list is kept by hand: a new class needs its own line here, plus its include when its header
// isn't there yet. One header can bring several classes, as gcProjectileController.h brings a
// controller and its template, so comparing includes with calls doesn't show whether a class is
// absent. The function keeps no state and reports no failure.
void RegisterEntityClasses() {
    gcEntity::GetStaticType();
    gcEntityGroup::GetStaticType();
    gcEntityTemplate::GetStaticType();
    gcEntityTemplateGroup::GetStaticType();
    // The common controller and template bases come ahead of the kinds that follow, such as the
    // projectile pair, which derives from them. The partial controllers further down don't keep
    // this order.
    gcEntityController::GetStaticType();
    gcEntityControllerTemplate::GetStaticType();
    gcBipedController::GetStaticType();
    gcFlyingController::GetStaticType();
    gcBipedControllerTemplate::GetStaticType();
    gcFlyingControllerTemplate::GetStaticType();
    // The only line that names no class. The types it deals with can't be found by searching this
    // list, so look in that function before adding a creature record here.
    RegisterCreatureRecords();
    gcNPCBipedController::GetStaticType();
    gcPCBipedController::GetStaticType();
    gcNPCBipedControllerTemplate::GetStaticType();
    gcPCBipedControllerTemplate::GetStaticType();
    gcNPCFlyingController::GetStaticType();
    gcNPCFlyingControllerTemplate::GetStaticType();
    // Controller and template belong together: the template's GetControllerType returns the
    // controller's static type. Add or remove such a pair as one.
    gcProjectileController::GetStaticType();
    gcProjectileControllerTemplate::GetStaticType();
    gcRigidBodyController::GetStaticType();
    gcRigidBodyControllerTemplate::GetStaticType();
    gcSimpleController::GetStaticType();
    gcStationaryController::GetStaticType();
    gcSimpleControllerTemplate::GetStaticType();
    gcStationaryControllerTemplate::GetStaticType();
    // Partial body templates depend on these types as well: their animationSets hold
    // gcEntityAnimationConfigSet objects, from which FindAnimationConfig picks a
    // gcEntityAnimationConfig.
    gcEntityAnimationConfig::GetStaticType();
    gcAnimationEvents::GetStaticType();
    gcAnimationEvent::GetStaticType();
    gcEntityAnimationConfigSet::GetStaticType();
    gcEntityCustomAnimation::GetStaticType();
    gcEntityCustomAnimationGroup::GetStaticType();
    gcEntityAttackHelper::GetStaticType();
    // The look-at pair is split, with its template after the two partial body classes.
    gcLookAtController::GetStaticType();
    // This class and its template derive from gcPartialEntityController and
    // gcPartialEntityControllerTemplate, which are asked for only later. The list is therefore not
    // strictly base first, and its order must not be taken as proof that a base is already set up.
    gcPartialBodyController::GetStaticType();
    gcPartialBodyControllerTemplate::GetStaticType();
    gcLookAtControllerTemplate::GetStaticType();
    // The controllers come first, then the configurations in the same order: dynamic model,
    // geometry trail, particle system, shadow. gcSubGeomController has no configuration of
    // matching name here, and the curve pair follows on its own.
    gcSubGeomController::GetStaticType();
    gcDynamicModelController::GetStaticType();
    gcGeomTrailController::GetStaticType();
    gcParticleSystemController::GetStaticType();
    gcShadowController::GetStaticType();
    gcDynamicModelConfig::GetStaticType();
    gcGeomTrailConfig::GetStaticType();
    gcParticleSystemConfig::GetStaticType();
    gcShadowConfig::GetStaticType();
    gcGeomCurveController::GetStaticType();
    gcGeomCurveConfig::GetStaticType();
    // The attack counterpart of the animation types above: a partial body template lists
    // gcEntityAttackSet objects in attackSets, and FindAttack returns a gcEntityAttack from them.
    // gcEntityAttackHelper is not in this group but up with the animation types.
    gcEntityAttack::GetStaticType();
    gcEntityAttackSet::GetStaticType();
    gcEntityCustomAttack::GetStaticType();
    gcEntityCustomAttackGroup::GetStaticType();
    // The bases of the partial body controller and its template, reached after both of them.
    gcPartialEntityController::GetStaticType();
    gcPartialEntityControllerTemplate::GetStaticType();
    gcEntityGeomConfig::GetStaticType();
    gcEntitySoundConfig::GetStaticType();
    gcEntityRumbleConfig::GetStaticType();
    gcEntityValueRecord::GetStaticType();
    gcEntityRelationship::GetStaticType();
    gcEntityTemplateRelationship::GetStaticType();
    // The first run of gcDo classes starts here. More of them stand among and after the gcVal
    // classes, so search for a name rather than trusting the grouping before adding one.
    gcDoEntityCastRay::GetStaticType();
    gcDoEntitySpawn::GetStaticType();
    gcDoEntityForEach::GetStaticType();
    gcDoEntityMoveToPoint::GetStaticType();
    gcDoEntityAttach::GetStaticType();
    gcDoEntityAssignPath::GetStaticType();
    gcDoEntityFindAttachedBase::GetStaticType();
    gcDoEntityFindAttached::GetStaticType();
    gcDoEntityForEachAttached::GetStaticType();
    gcDoEntitySetAttractor::GetStaticType();
    gcDoEntityApplyRigidBodyImpulse::GetStaticType();
    gcDoEntityPlaySound::GetStaticType();
    gcDoEntitySetPrimaryController::GetStaticType();
    gcDoEntityBipedSetShape::GetStaticType();
    gcDoEntitySetCollisionMask::GetStaticType();
    gcDoEntitySetScale::GetStaticType();
    gcDoEntitySetSkin::GetStaticType();
    gcDoEntitySubGeomOp::GetStaticType();
    gcDoEntitySetGeomCurveTarget::GetStaticType();
    gcDoEntitySetLookAtTarget::GetStaticType();
    gcDoSetObjectRelationship::GetStaticType();
    gcDoObjectForEachRelationship::GetStaticType();
    gcDoPhysicsOp::GetStaticType();
    gcDoDecalSpawn::GetStaticType();
    // From here the gcVal classes, starting with those that ask about an entity's state.
    gcValEntityIsValid::GetStaticType();
    gcValEntityIsActive::GetStaticType();
    gcValEntityIsLocallyControlled::GetStaticType();
    gcValEntityIsAttacking::GetStaticType();
    gcValEntityIsInFluid::GetStaticType();
    gcValEntityHasAnimation::GetStaticType();
    gcValHasPartialController::GetStaticType();
    gcValEntityPrimaryController::GetStaticType();
    gcValEntityVelocity::GetStaticType();
    gcValEntityVariable::GetStaticType();
    gcValEntityHasVariables::GetStaticType();
    gcValEntityConstant::GetStaticType();
    gcValEntityHasConstants::GetStaticType();
    gcValEntityTimeSince::GetStaticType();
    gcValEntityHasTimeSince::GetStaticType();
    gcValEntitySoundFrequency::GetStaticType();
    gcValEntityDirection::GetStaticType();
    // The general controller variable comes first, then those for the biped, flying and rigid body
    // kinds; the partial and look-at ones follow in the same manner.
    gcValEntityControllerVariable::GetStaticType();
    gcValBipedControllerVariable::GetStaticType();
    gcValFlyingControllerVariable::GetStaticType();
    gcValRigidBodyControllerVariable::GetStaticType();
    gcValEntityPartialControllerVariable::GetStaticType();
    gcValLookAtControllerVariable::GetStaticType();
    // A lone gcDo class amid the gcVal ones, placed beside the other navigation mesh entry.
    gcDoQueryNavMesh::GetStaticType();
    gcValNavMeshDirection::GetStaticType();
    gcValEntityPathDirection::GetStaticType();
    gcValEntityPathDistance::GetStaticType();
    gcValPointValue::GetStaticType();
    gcValEntityDistance::GetStaticType();
    gcValEntityScreenValue::GetStaticType();
    // Input classes of both sorts are kept together: two gcDo operations, then the keyboard, mouse
    // and controller states.
    gcDoInputOp::GetStaticType();
    gcDoMouseOp::GetStaticType();
    gcValKeyboardState::GetStaticType();
    gcValMouseState::GetStaticType();
    gcValControllerState::GetStaticType();
    // The closing gcDo classes come in twos, one for the entity and one for its partial controller
    // or partial body: activate, send message, play animation, attack. A change to one of a pair
    // is a reason to look at the other.
    gcDoEntityActivate::GetStaticType();
    gcDoEntityActivatePartialController::GetStaticType();
    gcDoEntitySendMessage::GetStaticType();
    gcDoEntitySendPartialControllerMessage::GetStaticType();
    gcDoEntityPlayAnimation::GetStaticType();
    gcDoEntityPlayPartialBodyAnimation::GetStaticType();
    gcDoEntityAttack::GetStaticType();
    gcDoEntityPartialBodyAttack::GetStaticType();
}
