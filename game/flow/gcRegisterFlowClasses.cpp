#include "game/flow/gcRegisterFlowClasses.h"

#include "game/data/gcGameSettings.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcPlayer.h"

void RegisterFlowClasses() {
    gcGameSettings::GetStaticType();
    gcGame::GetStaticType();
    gcMap::GetStaticType();
    gcPlayer::GetStaticType();
    gcPlayerStrings::GetStaticType();
}
