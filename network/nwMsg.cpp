/*
 * Keeps the table of message types and turns received bytes into applied messages.
 * RegisterMessageTypes fills the records from kMsgTypeRows, and a class's GetMsgType can do the
 * same for its own id. On receipt nwReadMessages walks a block and nwReadMessage frames one
 * message, finds its record, asks MayApply and only then builds and applies it. A message that is
 * skipped is counted on its network, and the walk goes on unless the framing itself is broken.
 */
#include "network/nwMsg.h"

#include "cCore/cBitStream.h"
#include "game/script/gcScriptGlobals.h"
#include "network/nwEntityMessages.h"
#include "network/nwMapMessages.h"
#include "network/nwMovieMessages.h"
#include "network/nwMsgConnectionAccepted.h"
#include "network/nwMsgDiscoverGame.h"
#include "network/nwVoice.h"
#include "network/nwNetwork.h"
#include "network/nwPlayerMessages.h"
#include "network/nwSession.h"

#include <cstdio>

namespace {

// Zero-filled before the first registration; record 0 thus carries id 0.
nwMsgType types[nwMsg::kTypeCount];

// The network is looked up by handle on each call; if it has ended, its counters went with it and
// the drop is not counted.
void Count(uint32_t networkHandle, nwMsgDrop why) {
    if (nwNetwork* network = nwGetNetwork(networkHandle)) ++network->messageDrops[uint32_t(why)];
}

// The receive rules: a connectionless chunk applies only ids marked so, from
// anyone; a block applies only the others, and only from a connection of this
// network that its direction admits.
bool MayApply(const nwMsgType& type, nwMsgSource source, uint32_t networkHandle, uint32_t connectionHandle) {
    if (source == nwMsgSource::Connectionless) return type.connectionlessOnly != 0;
    if (type.connectionlessOnly != 0) return false;
    const nwConnection* connection = nwGetConnection(connectionHandle);
    // The handle may name a connection of another network in the table; such a connection has no
    // say in this one.
    if (connection == nullptr || connection->network->handle != networkHandle) return false;
    const bool connected = connection->state == nwConnection::kConnected;
    switch (type.direction) {
    case kMsgEitherWay: return connected;
    case kMsgHostToClient:
        // Being connected is not enough on a client: a host message must come over the one
        // connection stored as ServerConnectionHandle.
        return connected && (NetworkSessionFlags & NetworkSessionClient) != 0 &&
               connectionHandle == ServerConnectionHandle;
    case kMsgClientToHost: return connected && (NetworkSessionFlags & NetworkSessionHost) != 0;
    case kMsgToConnecting: return connection->state == nwConnection::kConnecting;
    default: return false;  // never sent
    }
}

}  // namespace

nwMsgType* nwMsg::RegisterType(uint8_t id, uint8_t flag, const char* className, nwMsgFactory factory,
                               uint8_t direction, bool connectionlessOnly) {
    if (id >= kTypeCount) {
        std::fprintf(stderr, "network: message id %u of \"%s\" refused: ids stop at %u\n", unsigned(id),
                     className != nullptr ? className : "", kTypeCount - 1);
        return nullptr;
    }
    nwMsgType& record = types[id];
    // An unfilled record carries id 0. For id 5 the first call sees 0, which differs from 5, and
    // fills the record; a second call sees 5 and returns it, ignoring its other arguments. For id
    // 0 the test holds from the start.
    if (record.id == id) return &record;
    record.id = id;
    record.flag = flag;
    record.direction = direction;
    record.connectionlessOnly = connectionlessOnly ? 1 : 0;
    record.className = className;
    record.factory = factory;
    return &record;
}

nwMsgType* nwMsg::FindType(uint32_t id) {
    // The index alone proves nothing, since each slot exists from the start: slot 7 still carries
    // 0 until id 7 is registered, and the comparison then yields null.
    if (id >= kTypeCount || types[id].id != id) return nullptr;
    return &types[id];
}

// An id without a row gives null and leaves the table untouched. GetMsgType keeps the result in a
// static, so this search runs once per class there.
nwMsgType* nwMsg::RegisterRow(uint8_t id) {
    for (const nwMsgTypeRow& row : kMsgTypeRows) {
        if (row.id == id) {
            return RegisterType(row.id, row.flag, row.className, row.factory, row.direction, row.connectionlessOnly);
        }
    }
    return nullptr;
}

// Factories join here as the message classes are built; net-3 and net-4 set
// the receive rules of theirs.
const nwMsgTypeRow kMsgTypeRows[kMsgTypeRowCount] = {
    {0, "nwMsg", 0, nullptr, kMsgNeverSent},
    {1, "nwMsgConnectionAccepted", 0, nwMsgFactoryOf<nwMsgConnectionAccepted>, kMsgToConnecting},
    {3, "nwMsgVoice", 0, nwMsgFactoryOf<nwMsgVoice>},
    {4, "nwMsgVoiceUpdateStatus", 0, nwMsgFactoryOf<nwMsgVoiceUpdateStatus>},
    {5, "gcMsgPlayMovie", 0, nwMsgFactoryOf<gcMsgPlayMovie>, kMsgHostToClient},
    {6, "gcMsgEntitySpawn", 1, nwMsgFactoryOf<gcMsgEntitySpawn>, kMsgEitherWay},
    {7, "gcMsgAckEntityState", 1, nwMsgFactoryOf<gcMsgAckEntityState>, kMsgEitherWay},
    {8, "gcMsgAckPlayerState", 1, nwMsgFactoryOf<gcMsgAckPlayerState>, kMsgClientToHost},
    {9, "gcMsgUpdatePlayerState", 0, nwMsgFactoryOf<gcMsgUpdatePlayerState>, kMsgHostToClient},
    {10, "gcMsgRequestPlayerId", 0, nwMsgFactoryOf<gcMsgRequestPlayerId>, kMsgClientToHost},
    {11, "gcMsgAssignPlayerId", 0, nwMsgFactoryOf<gcMsgAssignPlayerId>, kMsgHostToClient},
    {12, "gcMsgLoadMap", 0, nwMsgFactoryOf<gcMsgLoadMap>, kMsgHostToClient},
    {13, "gcMsgLoadedState", 0, nwMsgFactoryOf<gcMsgLoadedState>, kMsgEitherWay},
    {14, "gcMsgUpdateGameState", 0, nwMsgFactoryOf<gcMsgUpdateGameState>, kMsgHostToClient},
    {15, "gcMsgUpdateMapState", 0, nwMsgFactoryOf<gcMsgUpdateMapState>, kMsgHostToClient},
    {16, "gcMsgUpdateRegionState", 0, nwMsgFactoryOf<gcMsgUpdateRegionState>, kMsgHostToClient},
    {17, "gcMsgUpdateEntityState", 1, nwMsgFactoryOf<gcMsgUpdateEntityState>, kMsgEitherWay},
    {19, "gcMsgConnected", 0, nwMsgFactoryOf<gcMsgConnected>, kMsgHostToClient},
    {20, "gcMsgAssignEntityControl", 0, nwMsgFactoryOf<gcMsgAssignEntityControl>, kMsgNeverSent},
    {22, "gcMsgEntityDestroy", 0, nwMsgFactoryOf<gcMsgEntityDestroy>, kMsgEitherWay},
    {23, "gcMsgUpdateEntityStateSimulated", 1, nwMsgFactoryOf<gcMsgUpdateEntityStateSimulated>, kMsgEitherWay},
    {24, "gcMsgEntitySendMessage", 0, nwMsgFactoryOf<gcMsgEntitySendMessage>, kMsgEitherWay},
    {25, "gcMsgEntityMoveTo", 0, nwMsgFactoryOf<gcMsgEntityMoveTo>, kMsgEitherWay},
    {26, "gcMsgAttachEntity", 0, nwMsgFactoryOf<gcMsgAttachEntity>, kMsgEitherWay},
    {27, "gcMsgLoadRegions", 0, nwMsgFactoryOf<gcMsgLoadRegions>, kMsgHostToClient},
    {29, "gcMsgPlayCinematic", 0, nwMsgFactoryOf<gcMsgPlayCinematic>, kMsgHostToClient},
    {30, "gcMsgCinematicEnded", 0, nwMsgFactoryOf<gcMsgCinematicEnded>, kMsgEitherWay},
    {31, "gcMsgRequestLoadedState", 0, nwMsgFactoryOf<gcMsgRequestLoadedState>, kMsgHostToClient},
    {32, "nwMsgDiscoverGame", 0, nwMsgFactoryOf<nwMsgDiscoverGame>, kMsgEitherWay, true},
    {33, "nwMsgDiscoverGameReply", 0, nwMsgFactoryOf<nwMsgDiscoverGameReply>, kMsgEitherWay, true},
    {34, "gcMsgSynchronize", 0, nwMsgFactoryOf<gcMsgSynchronize>, kMsgHostToClient},
    {35, "gcMsgCheckSynchronization", 0, nwMsgFactoryOf<gcMsgCheckSynchronization>, kMsgNeverSent},
};

void RegisterMessageTypes() {
    for (const nwMsgTypeRow& row : kMsgTypeRows) {
        // A row locks its record for good: only a class with its factory may.
        if (row.id == 0 || row.factory != nullptr) nwMsg::RegisterRow(row.id);
    }
}

// The result tells whether the stream can still be framed, not whether the message was applied: an
// unknown or refused message also returns true.
bool nwReadMessage(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender, uint32_t connectionHandle,
                   nwMsgSource source) {
    uint32_t id = 0, length = 0;
    stream.ReadUInt(&id, 6, false);
    stream.ReadUInt(&length, 10, false);
    // Rounds the bit position up to the next byte, where the body begins. From position 0 the
    // header takes 6 + 10 = 16 bits, so start is (16 + 7) / 8 = 2. With a length of 5 the body is
    // bytes 2 to 6; a stream of only 6 bytes fails the next test, as 2 + 5 > 6.
    const int32_t start = (stream.position + 7) / 8;
    if (stream.overflow || int64_t(start) + length > stream.size) {
        Count(networkHandle, nwMsgDrop::Cut);
        // Puts the stream at its end, so that nothing of the broken rest can be taken for another
        // message.
        stream.position = stream.size * 8;
        return false;
    }
    // The stream moves past the body before the type is even looked up. A skipped message
    // therefore leaves the next one correctly framed, and so does a reader that uses fewer bytes
    // than its body has.
    stream.position = (start + int32_t(length)) * 8;
    const nwMsgType* type = nwMsg::FindType(id);
    if (type == nullptr || type->factory == nullptr) {
        Count(networkHandle, nwMsgDrop::UnknownId);
        return true;
    }
    if (!MayApply(*type, source, networkHandle, connectionHandle)) {
        Count(networkHandle, nwMsgDrop::Refused);
        return true;
    }
    // A fresh area per message: nothing a factory builds outlives its message.
    alignas(nwMsg::kScratchAlign) unsigned char scratch[nwMsg::kScratchBytes];
    nwMsg* message = type->factory(scratch);
    if (message == nullptr) return true;
    // The message reads from a stream of its own, so its reads do not move the outer position set
    // above.
    cBitStream body(stream.data + start, int32_t(length));
    message->ReadAndApply(body, networkHandle, sender, connectionHandle);
    // The message was built by placement new in a local array, so its destructor is called by hand
    // and there is no memory to free.
    message->~nwMsg();
    return true;
}

void nwReadMessages(const uint8_t* bytes, uint32_t length, uint32_t networkHandle, const nwAddress& sender,
                    uint32_t connectionHandle) {
    cBitStream stream(const_cast<uint8_t*>(bytes), int32_t(length));  // read only
    // The position is rounded up to whole bytes for the comparison. In a block of 9 bytes, a
    // message with a 5-byte body ends at byte 7, one with an empty body ends at byte 9, and the
    // loop stops. An empty block does not enter it.
    while ((stream.position + 7) / 8 < int32_t(length)) {
        // Once a header or body is cut, the start of the next message is unknown, so the block is
        // given up. The Block source also makes MayApply refuse ids meant for connectionless
        // chunks.
        if (!nwReadMessage(stream, networkHandle, sender, connectionHandle, nwMsgSource::Block)) return;
        // A message may have ended the network or the connection: the rest of the block goes with them.
        if (connectionHandle != 0 && nwGetConnection(connectionHandle) == nullptr) return;
    }
}
