#include "network/script/gcRegisterNetworkScriptClasses.h"

#include "network/script/gcLobbyStatements.h"
#include "network/script/gcLobbyStrings.h"
#include "network/script/gcLobbyValues.h"
#include "network/script/gcNetworkStatements.h"

void RegisterNetworkScriptClasses() {
    gcDoNetworkOp::GetStaticType();
    gcValNetworkState::GetStaticType();
    gcDoLobbyOp::GetStaticType();
    gcDoLobbyConfigureGame::GetStaticType();
    gcDoLobbyFriendOp::GetStaticType();
    gcDoLobbyMailOp::GetStaticType();
    gcDoLobbyUserOp::GetStaticType();
    gcDoLobbyScoreboardOp::GetStaticType();
    gcValLobbyConnectionStatus::GetStaticType();
    gcValLobbySessionStatus::GetStaticType();
    gcValLobbyStatus::GetStaticType();
    gcValLobbyInfo::GetStaticType();
    gcValLobbyOptions::GetStaticType();
    gcValHeadset::GetStaticType();
    gcValLobbyGameInfo::GetStaticType();
    gcValLobbyFriendInfo::GetStaticType();
    gcValLobbyMailInfo::GetStaticType();
    gcValLobbyUserInfo::GetStaticType();
    gcValLobbyScoreboardInfo::GetStaticType();
    gcValLobbyScoreboardRowInfo::GetStaticType();
    gcLobbyConfigStrings::GetStaticType();
    gcLobbyGameStrings::GetStaticType();
    gcLobbyAccountStrings::GetStaticType();
    gcLobbyFriendStrings::GetStaticType();
    gcLobbyMailStrings::GetStaticType();
    gcLobbyUserStrings::GetStaticType();
    gcLobbyScoreboardRowStrings::GetStaticType();
    gcLobbyScoreboardStrings::GetStaticType();
    gcNetworkConfigStrings::GetStaticType();
}
