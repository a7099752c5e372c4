/*
 * Calls GetStaticType once on each class of the game flow, from the settings, game, map and
 * regions to the script nodes for saving, cinematics, cameras and players. The returned records
 * are dropped, so the calls count only for what the accessor itself does. The list is kept by
 * hand: nothing here discovers classes, and a new one needs both its include and its line in the
 * function.
 */
#include "game/flow/gcRegisterFlowClasses.h"

#include "game/data/gcGameSettings.h"
#include "game/flow/gcActivationStatements.h"
#include "game/flow/gcCameraLookStatements.h"
#include "game/flow/gcCameraStatements.h"
#include "game/flow/gcCinematic.h"
#include "game/flow/gcCinematicInstance.h"
#include "game/flow/gcCinematicStatements.h"
#include "game/flow/gcConsoleNodes.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcLoadingScreen.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcMapLoadStatements.h"
#include "game/flow/gcMovieStatement.h"
#include "game/flow/gcObjectLoadStatement.h"
#include "game/flow/gcRegion.h"
#include "game/flow/gcRegionSet.h"
#include "game/flow/gcStaticInstance.h"
#include "game/flow/gcStreamedCinematic.h"
#include "game/flow/gcStreamedCinematicConfig.h"
#include "game/flow/gcSurface.h"
#include "game/flow/gcPlayer.h"
#include "game/flow/gcPlayerStatements.h"
#include "game/flow/gcSaveGameNodes.h"
#include "game/flow/gcUserOperations.h"
#include "game/flow/gcViewport.h"
#include "game/flow/gcViewportConfigStatement.h"
#include "game/flow/gcVoiceOver.h"

// Takes no argument and reports nothing, so a caller learns nothing about single classes from it.
// GetStaticType is reached through the class name, which is why the full header of each listed
// class is included above.
void RegisterFlowClasses() {
    gcGameSettings::GetStaticType();
    gcGame::GetStaticType();
    gcRegionBase::GetStaticType();
    gcMap::GetStaticType();
    gcRegion::GetStaticType();
    // gcNamedObjectList, the shared base of the two group classes below, has no line of its own:
    // it is abstract through GetElementKind and declares no class record.
    gcRegionSet::GetStaticType();
    gcRegionSetGroup::GetStaticType();
    // The group comes ahead of gcStreamedCinematicConfig, the class of its elements. Reading a
    // group leaves elements of another kind empty.
    gcStreamedCinematicConfigGroup::GetStaticType();
    gcStreamedCinematicConfig::GetStaticType();
    gcStreamedCinematic::GetStaticType();
    gcLoadingScreen::GetStaticType();
    gcStaticInstance::GetStaticType();
    gcStaticInstanceGroup::GetStaticType();
    gcRoomInstance::GetStaticType();
    gcRoomInstanceGroup::GetStaticType();
    gcSurface::GetStaticType();
    gcPlayer::GetStaticType();
    gcPlayerStrings::GetStaticType();
    gcViewport::GetStaticType();
    gcDoTimerActivate::GetStaticType();
    gcDoTriggerActivate::GetStaticType();
    gcDoPortalActivate::GetStaticType();
    gcDoUserOp::GetStaticType();
    gcValUserStatus::GetStaticType();
    // These five are the nodes that gcSaveGameNodes.cpp implements, one line for each
    // BRZ_IMPLEMENT_CLASS there.
    gcDoSaveGameOp::GetStaticType();
    gcValSaveGame::GetStaticType();
    gcValGameSetting::GetStaticType();
    gcValMemCardStatus::GetStaticType();
    gcValDriveStatus::GetStaticType();
    gcVoiceOver::GetStaticType();
    gcCinematic::GetStaticType();
    gcCinematicEvent::GetStaticType();
    gcCinematicGroup::GetStaticType();
    gcCinematicInstance::GetStaticType();
    gcExternalCinematic::GetStaticType();
    gcExternalCinematicGroup::GetStaticType();
    gcDoLoadMap::GetStaticType();
    gcDoPlayCinematic::GetStaticType();
    gcValCinematicInfo::GetStaticType();
    gcDoPlayMovie::GetStaticType();
    gcDoLoadRegionSet::GetStaticType();
    gcValMapLoading::GetStaticType();
    gcDoObjectLoad::GetStaticType();
    gcDoConsoleOp::GetStaticType();
    gcValConsoleInfo::GetStaticType();
    gcDoCameraMode::GetStaticType();
    gcDoCameraFollowEntity::GetStaticType();
    gcDoCameraLookFromEntityNode::GetStaticType();
    gcDoCameraLookFromPoint::GetStaticType();
    gcDoCameraOp::GetStaticType();
    gcValCameraIsValid::GetStaticType();
    gcValCameraVariable::GetStaticType();
    gcValCameraValue::GetStaticType();
    gcValCameraFollowEntity3rdVariable::GetStaticType();
    gcDoPlayerSetEntity::GetStaticType();
    gcDoPlayerSetViewport::GetStaticType();
    gcDoPlayerWarp::GetStaticType();
    gcDoPlayerAssignController::GetStaticType();
    gcDoViewportSetConfig::GetStaticType();
}
