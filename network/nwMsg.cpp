#include "network/nwMsg.h"

#include <cstdio>

namespace {

// Zero-filled before the first registration; record 0 thus carries id 0.
nwMsgType types[nwMsg::kTypeCount];

}  // namespace

nwMsgType* nwMsg::RegisterType(uint8_t id, uint8_t flag, const char* className, nwMsgFactory factory) {
    if (id >= kTypeCount) {
        std::fprintf(stderr, "network: message id %u of \"%s\" refused: ids stop at %u\n", unsigned(id),
                     className != nullptr ? className : "", kTypeCount - 1);
        return nullptr;
    }
    nwMsgType& record = types[id];
    if (record.id == id) return &record;
    record.id = id;
    record.flag = flag;
    record.className = className;
    record.factory = factory;
    return &record;
}

nwMsgType* nwMsg::FindType(uint32_t id) {
    if (id >= kTypeCount || types[id].id != id) return nullptr;
    return &types[id];
}

// Factories join here as the message classes are built.
const nwMsgTypeRow kMsgTypeRows[kMsgTypeRowCount] = {
    {0, "nwMsg", 0, nullptr},
    {1, "nwMsgConnectionAccepted", 0, nullptr},
    {3, "nwMsgVoice", 0, nullptr},
    {4, "nwMsgVoiceUpdateStatus", 0, nullptr},
    {5, "gcMsgPlayMovie", 0, nullptr},
    {6, "gcMsgEntitySpawn", 1, nullptr},
    {7, "gcMsgAckEntityState", 1, nullptr},
    {8, "gcMsgAckPlayerState", 1, nullptr},
    {9, "gcMsgUpdatePlayerState", 0, nullptr},
    {10, "gcMsgRequestPlayerId", 0, nullptr},
    {11, "gcMsgAssignPlayerId", 0, nullptr},
    {12, "gcMsgLoadMap", 0, nullptr},
    {13, "gcMsgLoadedState", 0, nullptr},
    {14, "gcMsgUpdateGameState", 0, nullptr},
    {15, "gcMsgUpdateMapState", 0, nullptr},
    {16, "gcMsgUpdateRegionState", 0, nullptr},
    {17, "gcMsgUpdateEntityState", 1, nullptr},
    {19, "gcMsgConnected", 0, nullptr},
    {20, "gcMsgAssignEntityControl", 0, nullptr},
    {22, "gcMsgEntityDestroy", 0, nullptr},
    {23, "gcMsgUpdateEntityStateSimulated", 1, nullptr},
    {24, "gcMsgEntitySendMessage", 0, nullptr},
    {25, "gcMsgEntityMoveTo", 0, nullptr},
    {26, "gcMsgAttachEntity", 0, nullptr},
    {27, "gcMsgLoadRegions", 0, nullptr},
    {29, "gcMsgPlayCinematic", 0, nullptr},
    {30, "gcMsgCinematicEnded", 0, nullptr},
    {31, "gcMsgRequestLoadedState", 0, nullptr},
    {32, "nwMsgDiscoverGame", 0, nullptr},
    {33, "nwMsgDiscoverGameReply", 0, nullptr},
    {34, "gcMsgSynchronize", 0, nullptr},
    {35, "gcMsgCheckSynchronization", 0, nullptr},
};

void RegisterMessageTypes() {
    for (const nwMsgTypeRow& row : kMsgTypeRows) {
        // A row locks its record for good: only a class with its factory may.
        if (row.id == 0 || row.factory != nullptr) nwMsg::RegisterType(row.id, row.flag, row.className, row.factory);
    }
}
