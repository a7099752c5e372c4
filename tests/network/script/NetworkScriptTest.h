#pragma once
// The fixture the network script tests share: the flow's recording services
// and a game, the session's globals at their start, the network timings and
// message types, a configuration that binds ports the system picks, the
// script kit, and the test lobby in the lobby's place.
#include "cCore/cRandom.h"
#include "game/flow/gcPlayer.h"
#include "game/script/gcScriptGlobals.h"
#include "network/nwConfigBase.h"
#include "network/nwMsg.h"
#include "network/nwNetwork.h"
#include "network/nwSession.h"
#include "network/nwTimings.h"
#include "network/nwVoice.h"
#include "platform/net/LinkShim.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/kitNetworkScript.h"

class NetworkScript : public FlowTest {
protected:
    kit::ScriptKit script;
    kit::LobbySeam seam;
    kit::TestLobby& lobby = seam.lobby;
    nwConfigBase* config = nullptr;

    void SetUp() override {
        FlowTest::SetUp();
        kit::RegisterNetworkScriptKitClasses();
        ResetNetworkSeams();
        ResetVoice();
        NetworkSessionFlags = 0;
        SetNetworkTimings();
        SeedUniqueWord(7);
        platform::SetNetDestinationGuard(true);
        platform::GetLinkShim().Disable();
        platform::GetLinkShim().Reset();
        nwSetBlockSink(nwReadMessages);
        RegisterMessageTypes();
        config = new nwConfigBase();
        config->port = 0;
        for (int32_t i = 0; i < kPlayerCount; ++i) {
            GetPlayer(i).controller = -1;
            GetPlayer(i).connection = 0;
        }
        seam.Install();
    }
    void TearDown() override {
        EndNetworkSession();
        nwShutdown();
        delete config;
        NetworkSessionFlags = 0;
        ResetVoice();
        ResetNetworkSeams();
        FlowTest::TearDown();
    }
    kit::TestStringValue* Text(const char16_t* text) { return kit::TextValue(script, text); }
    gcValNumber* Number(float value) { return script.Number(value); }
};
