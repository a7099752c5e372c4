/*
 * Answers searches for games on the local network and collects the answers. A received search
 * makes an accepting network send a reply straight back to the sender, without a connection. The
 * reply's Write takes the lobby's current game at the moment of sending, and its ReadAndApply on
 * the searching machine gives the lobby a found game.
 */
#include "network/nwMsgDiscoverGame.h"

#include "cCore/cBitStream.h"
#include "network/nwLobby.h"
#include "network/nwNetwork.h"
#include "network/nwSession.h"

const nwMsgType* nwMsgDiscoverGame::GetMsgType() const {
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

void nwMsgDiscoverGame::Write(cBitStream&, uint32_t, const nwAddress&, uint32_t) {}

void nwMsgDiscoverGame::ReadAndApply(cBitStream&, uint32_t networkHandle, const nwAddress& sender, uint32_t) {
    if (NetMode != kNetModeLan && NetMode != kNetModeAdHoc) return;
    nwNetwork* network = nwGetNetwork(networkHandle);
    if (network == nullptr || network->accepting == 0) return;
    nwMsgDiscoverGameReply reply;
    network->SendConnectionless(reply, sender);
}

const nwMsgType* nwMsgDiscoverGameReply::GetMsgType() const {
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

// The fields carry no tags; ReadAndApply must take them in this order and encoding.
void nwMsgDiscoverGameReply::Write(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) {
    nwLobbyGame record;
    GetLobby().GetCurrentGame(&record);
    stream.WriteString(record.name);
    stream.WriteBit(record.flag != 0);
    WriteCompactUInt32(stream, record.version);
    for (int32_t value : {record.value, record.maxPlayers, record.players, record.mapIndex}) {
        stream.WriteInt(value, 32, true);
    }
}

void nwMsgDiscoverGameReply::ReadAndApply(cBitStream& stream, uint32_t, const nwAddress& sender, uint32_t) {
    nwLobbyGame record;
    record.mapIndex = 0;
    uint8_t flag = 0;
    // Each step runs only if those before it succeeded, so after the first failed read no later
    // field is touched.
    bool ok = stream.ReadString(record.name, sizeof record.name);
    ok = ok && stream.ReadBit(&flag);
    ok = ok && ReadCompactUInt32(stream, &record.version);
    for (int32_t* field : {&record.value, &record.maxPlayers, &record.players, &record.mapIndex}) {
        ok = ok && ReadCompactInt32(stream, field);
    }
    if (!ok) return;
    record.flag = flag;
    // The address and the id come from the datagram's sender, not from the body, so a reply cannot
    // list a game under another address.
    record.address = sender;
    record.id = FoundGameId(sender);
    GetLobby().AddFoundGame(record);
}
