/*
 * Tracks who talks on which voice channel and passes voice and status messages between the
 * machines. On the host an arriving voice packet takes its speaker from the connection it came on,
 * claims one of the channel's two slots and goes out to the listening players. Status messages
 * change the channel and activity tables that this relay consults. UpdateSpeakerSlots has to run
 * once per frame, because it alone times out speakers who fall silent.
 */
#include "network/nwVoice.h"

#include "cCore/cBitStream.h"
#include "network/nwLobby.h"
#include "network/nwNetwork.h"
#include "network/nwSession.h"
#include "network/nwTimings.h"

uint8_t VoiceHeadsetFlag = 0;
uint32_t LocalVoiceChannel = 0;
uint32_t PlayerVoiceChannel[kVoicePlayerCount] = {};
uint8_t PlayerVoiceActive[kVoicePlayerCount] = {};

namespace {

bool ValidPlayer(int32_t player) {
    return player >= 0 && player < kVoicePlayerCount;
}

// The current network, when the handle names it.
nwNetwork* CurrentNetwork(uint32_t networkHandle) {
    // A handle of any other network gives null, and the message handlers then drop the message
    // before reading it.
    return networkHandle == CurrentNetworkHandle ? nwGetNetwork(networkHandle) : nullptr;
}

bool IsHost(const nwNetwork& network) {
    // A network that accepts connections counts as the host's; the host and client branches below
    // all rest on this test.
    return network.accepting != 0;
}

// The sender's player number: on the host the connection's slot + 1, on a
// client the host's 0; -1 past the table.
int32_t SenderPlayer(const nwNetwork& network, uint32_t connectionHandle) {
    if (!IsHost(network)) return 0;
    // The handle's low byte is the slot: a handle ending in 0x02 gives player 3, and one ending in
    // 0x07 gives 8, past the table, so -1.
    const int32_t player = int32_t(connectionHandle & 0xFF) + 1;
    return ValidPlayer(player) ? player : -1;
}

nwConnection* LiveConnection(const nwNetwork& network, int32_t slot) {
    nwConnection* connection = nwGetConnection(network.GetConnectionHandle(slot));
    // A connection that exists but is not fully connected also gives null, so callers need one
    // test only.
    return connection != nullptr && connection->state == nwConnection::kConnected ? connection : nullptr;
}

nwMsgVoiceUpdateStatus Status(int32_t player, int32_t kind) {
    // The remaining fields keep their zero defaults; the caller fills in those its kind writes.
    nwMsgVoiceUpdateStatus status;
    status.player = player;
    status.kind = kind;
    return status;
}

}  // namespace

const nwMsgType* nwMsgVoice::GetMsgType() const {
    // The static is initialised on the first call, so the type is registered once and later calls
    // return the same pointer.
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

void nwMsgVoice::Write(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) {
    stream.WriteInt(player, 4, true);
    stream.WriteInt(length, 10, true);
    stream.WriteBytes(length, bytes);
}

void nwMsgVoice::ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress&,
                              uint32_t connectionHandle) {
    nwNetwork* network = CurrentNetwork(networkHandle);
    if (network == nullptr) return;
    uint32_t claimed = 0;
    if (!stream.ReadInt(&player, 4, true) || !stream.ReadUInt(&claimed, 10, true)) return;
    // The bytes start at the next byte boundary, so the bit position is rounded up: 22 bits give
    // (22 + 7) / 8 = 3.
    const int32_t start = (stream.position + 7) / 8;
    // Both limits are checked before any byte is copied: ten bits can claim up to 1023 bytes while
    // the buffer holds 512, and the claim must also end within the stream.
    if (claimed > uint32_t(kMostVoiceBytes) || start + int32_t(claimed) > stream.size) return;
    length = int32_t(claimed);
    stream.ReadBytes(length, bytes);
    if (!IsHost(*network)) return;  // a client plays nothing here
    const int32_t speaker = SenderPlayer(*network, connectionHandle);
    if (speaker < 0 || !ClaimSpeakerSlot(speaker)) return;
    // Listeners must see the sender's real number, and RelayVoice indexes the voice tables with
    // this field.
    player = speaker;
    RelayVoice(*this, networkHandle, connectionHandle);
}

const nwMsgType* nwMsgVoiceUpdateStatus::GetMsgType() const {
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

void nwMsgVoiceUpdateStatus::Write(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) {
    stream.WriteInt(player, 4, true);
    stream.WriteInt(kind, 2, true);
    // The fields after the kind depend on it; ReadAndApply has to read them in the same order and
    // widths.
    switch (kind) {
    case kPointToPoint:
        stream.WriteInt(target, 4, true);
        stream.WriteBit(a != 0);
        break;
    case kTalking:
        stream.WriteBit(a != 0);
        stream.WriteBit(b != 0);
        break;
    case kChannel: stream.WriteInt(channel, 4, true); break;
    default: stream.WriteBit(a != 0); break;
    }
}

void nwMsgVoiceUpdateStatus::ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress&,
                                          uint32_t connectionHandle) {
    nwNetwork* network = CurrentNetwork(networkHandle);
    if (network == nullptr) return;
    uint32_t readKind = 0;
    if (!stream.ReadInt(&player, 4, true) || !stream.ReadUInt(&readKind, 2, true)) return;
    kind = int32_t(readKind);
    bool ok = true;
    switch (kind) {
    case kPointToPoint: ok = stream.ReadInt(&target, 4, true) && stream.ReadBit(&a); break;
    case kTalking: ok = stream.ReadBit(&a) && stream.ReadBit(&b); break;
    case kChannel: ok = stream.ReadInt(&channel, 4, true); break;
    default: ok = stream.ReadBit(&a); break;
    }
    // The whole message is read before anything is acted on, so one cut short changes no table and
    // reaches no lobby.
    if (!ok) return;
    nwILobby& lobby = GetLobby();
    const int32_t sender = SenderPlayer(*network, connectionHandle);
    switch (kind) {
    case kPointToPoint:
        // A number of 0 or more already names the talker and goes straight to the lobby. With -1
        // the sender is meant: if the client in slot 1 sends target 3, player 2 is filled in and
        // the message goes on to slot 2.
        if (player >= 0) {
            lobby.OnVoicePointToPoint(player, a);
        } else if (player == -1 && sender >= 0) {
            if (target == 0) {
                lobby.OnVoicePointToPoint(sender, a);
            } else if (target > 0) {
                if (nwConnection* to = LiveConnection(*network, target - 1)) {
                    nwMsgVoiceUpdateStatus forward = Status(sender, kPointToPoint);
                    forward.target = target;
                    forward.a = a;
                    to->SendMessage(kStatusChannel, forward, 0);
                }
            }
        }
        break;
    case kTalking:
        if (player >= 0) {
            lobby.OnVoiceTalking(player, a, b);
        } else if (sender >= 0) {
            nwMsgVoiceUpdateStatus forward = Status(sender, kTalking);
            forward.a = a;
            forward.b = b;
            // The sender's connection is passed as the exception, so its own state is not echoed
            // to it.
            network->Broadcast(kStatusChannel, forward, 0, connectionHandle);
            lobby.OnVoiceTalking(sender, a, b);
            // RelayVoice reads this for listeners too: a player whose two bits are both 0 is sent
            // no voice.
            PlayerVoiceActive[sender] = (a != 0 || b != 0) ? 1 : 0;
        }
        break;
    // The channel is set for the sender whatever player number the message carries; a sender of -1
    // is ignored by the setter.
    case kChannel: SetPlayerVoiceChannel(sender, channel); break;
    default:
        // Only the host decides the flag: a client adopts its server's.
        if (!IsHost(*network) && connectionHandle == ServerConnectionHandle) SetVoiceHeadset(a);
        break;
    }
}

bool ClaimSpeakerSlot(int32_t player) {
    if (!ValidPlayer(player)) return false;
    // The group follows the player's present channel. After a change of channel the claim is made
    // in the new group, and the old entry is left to count down.
    nwVoiceEntry* group = nwVoiceTable[PlayerVoiceChannel[player] % kVoiceChannelCount];
    // A held entry is looked for before a free one; otherwise a speaker holding entry 0 would take
    // entry 1 as well and shut out a second speaker.
    for (int32_t i = 0; i < 2; ++i) {
        if (group[i].talker == player) {
            group[i].status = kSpeakerSlotFrames;
            return true;
        }
    }
    for (int32_t i = 1; i >= 0; --i) {
        if (group[i].talker == -1) {
            group[i] = {player, kSpeakerSlotFrames};
            return true;
        }
    }
    return false;
}

void RelayVoice(nwMsgVoice& message, uint32_t networkHandle, uint32_t fromConnection) {
    nwNetwork* network = CurrentNetwork(networkHandle);
    if (network == nullptr) return;
    if (!IsHost(*network)) {
        network->Broadcast(kVoiceChannel, message, 0, 0);
        return;
    }
    // For a packet from ReadAndApply this only refreshes the slot just claimed; for other callers
    // it is the claim itself. Success also means the player number is 0 to 7, as the table index
    // below needs.
    if (!ClaimSpeakerSlot(message.player)) return;
    const uint32_t channel = PlayerVoiceChannel[message.player];
    // Slot n belongs to player n + 1, so the second limit stops at slot 6, player 7, the last
    // table entry.
    for (int32_t slot = 0; slot < network->GetMaxConnections() && slot + 1 < kVoicePlayerCount; ++slot) {
        nwConnection* to = LiveConnection(*network, slot);
        if (to == nullptr || to->handle == fromConnection) continue;
        if (PlayerVoiceActive[slot + 1] == 0 || PlayerVoiceChannel[slot + 1] != channel) continue;
        to->SendMessage(kVoiceChannel, message, 0);
    }
}

void SendHeadsetStatus(uint32_t connectionHandle) {
    nwConnection* connection = nwGetConnection(connectionHandle);
    if (connection == nullptr) return;
    nwMsgVoiceUpdateStatus status = Status(0, nwMsgVoiceUpdateStatus::kHeadset);
    status.a = VoiceHeadsetFlag;
    connection->SendMessage(kStatusChannel, status, 0);
}

void SetLocalVoiceChannel(uint32_t channel) {
    // Kept as given, even without a network. Only the host's table limits it: channel 5 stays 5
    // here and is recorded there as 0.
    LocalVoiceChannel = channel;
    nwNetwork* network = nwGetNetwork(CurrentNetworkHandle);
    if (network == nullptr) return;
    if (IsHost(*network)) {
        // The host's own channel keeps the table's rule, so it never indexes past the slots.
        SetPlayerVoiceChannel(0, int32_t(channel));
        return;
    }
    nwMsgVoiceUpdateStatus status = Status(-1, nwMsgVoiceUpdateStatus::kChannel);
    status.channel = int32_t(channel);
    network->Broadcast(kStatusChannel, status, 0, 0);
}

void SetVoiceHeadset(uint8_t flag) {
    VoiceHeadsetFlag = flag;
    nwNetwork* network = nwGetNetwork(CurrentNetworkHandle);
    // A client only stores the flag, so one adopted from its server is not sent back.
    if (network == nullptr || !IsHost(*network)) return;
    nwMsgVoiceUpdateStatus status = Status(0, nwMsgVoiceUpdateStatus::kHeadset);
    status.a = flag;
    network->Broadcast(kStatusChannel, status, 0, 0);
}

uint32_t GetLocalVoiceChannel() {
    return LocalVoiceChannel;
}

uint8_t GetVoiceHeadset() {
    return VoiceHeadsetFlag;
}

void SetPlayerVoiceChannel(int32_t player, int32_t channel) {
    if (!ValidPlayer(player)) return;
    PlayerVoiceChannel[player] = channel >= 0 && channel < kVoiceChannelCount ? uint32_t(channel) : 0;
}

nwNetwork* GetNetworkOfHandle(uint32_t word) {
    return nwGetNetwork(word);
}

nwConnection* GetConnectionOfHandle(uint32_t word) {
    return nwGetConnection(word);
}

void UpdateSpeakerSlots() {
    const nwNetwork* network = nwGetNetwork(CurrentNetworkHandle);
    for (auto& group : nwVoiceTable) {
        for (nwVoiceEntry& entry : group) {
            if (entry.talker < 0) continue;
            // Player 0 is the host and has no connection, so its slot can end only by counting
            // down; player n is looked up in slot n - 1.
            const bool gone = entry.talker > 0 && (network == nullptr || LiveConnection(*network, entry.talker - 1) == nullptr);
            // A claim sets 15, so without another packet the fifteenth update brings it to 0 and
            // frees the entry.
            if (gone || --entry.status <= 0) entry = nwVoiceEntry{};
        }
    }
}

void ResetVoice() {
    // Assigned directly instead of through the setters, so a reset sends nothing to a running
    // network.
    VoiceHeadsetFlag = 0;
    LocalVoiceChannel = 0;
    for (int32_t i = 0; i < kVoicePlayerCount; ++i) {
        PlayerVoiceChannel[i] = 0;
        PlayerVoiceActive[i] = 0;
    }
    for (auto& group : nwVoiceTable) {
        for (nwVoiceEntry& entry : group) entry = nwVoiceEntry{};
    }
}
