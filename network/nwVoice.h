#pragma once
// The voice relay, in star form: clients send voice to the host, and the
// host relays each packet to the other clients that listen on the speaker's
// voice channel, at most two speakers per channel (nwVoiceTable: talker =
// player number, status = frames left). Status messages carry a player's
// voice channel, talking and point-to-point states and the session's
// headset flag, which the host decides. The relay records and plays no
// sound. Player numbers: 0 the host, a client's its connection slot + 1.
// Main thread only.
#include "network/nwMsg.h"

#include <cstdint>

inline constexpr int32_t kVoicePlayerCount = 8;   // the host and seven clients
inline constexpr int32_t kVoiceChannelCount = 4;  // voice channels 0 to 3
inline constexpr int32_t kMostVoiceBytes = 512;
// Frames a speaker slot stays held after its speaker's last packet.
inline constexpr int32_t kSpeakerSlotFrames = 15;
inline constexpr uint32_t kVoiceChannel = 1;   // unreliable, sequenced
inline constexpr uint32_t kStatusChannel = 2;  // reliable

extern uint8_t VoiceHeadsetFlag;
extern uint32_t LocalVoiceChannel;
extern uint32_t PlayerVoiceChannel[kVoicePlayerCount];
extern uint8_t PlayerVoiceActive[kVoicePlayerCount];

// Id 3: player (4 bits signed compact), length (10 bits compact), the bytes
// (byte-aligned, at most 512). A longer claim, or bytes past the body, drop it.
class nwMsgVoice final : public nwMsg {
public:
    static constexpr uint8_t kId = 3;

    int32_t player = 0;
    int32_t length = 0;
    uint8_t bytes[kMostVoiceBytes] = {};

    const nwMsgType* GetMsgType() const override;
    void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address,
               uint32_t connectionHandle) override;
    // On the host, the sender's player speaks (the field is not trusted) and
    // is relayed when it holds a speaker slot; a client drops the bytes.
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};

// Id 4: player (4 bits signed compact; -1 from a client is the sender),
// kind (2 bits compact); kind 0: target (4 bits signed compact) and a bit;
// kind 1: two bits; kind 2: channel (4 bits signed compact); kind 3: the
// headset flag (1 bit).
class nwMsgVoiceUpdateStatus final : public nwMsg {
public:
    static constexpr uint8_t kId = 4;
    enum Kind : int32_t { kPointToPoint = 0, kTalking = 1, kChannel = 2, kHeadset = 3 };

    int32_t player = 0;
    int32_t kind = 0;
    int32_t target = 0;   // kind 0
    uint8_t a = 0, b = 0;  // kind 0 uses a; kind 1 both; kind 3 a is the flag
    int32_t channel = 0;  // kind 2

    const nwMsgType* GetMsgType() const override;
    void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address,
               uint32_t connectionHandle) override;
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};

// The player's speaker slot on its voice channel: refreshed when it holds
// one, else the last free one of the two taken; false when two others hold them.
bool ClaimSpeakerSlot(int32_t player);
// Only for the current network. A client sends the packet to the host; the
// host, while the speaker holds a slot, queues it to every live connection
// but fromConnection whose player is voice-active on the speaker's channel.
void RelayVoice(nwMsgVoice& message, uint32_t networkHandle, uint32_t fromConnection);
// The session's headset flag to a newly accepted client (kind 3, player 0).
void SendHeadsetStatus(uint32_t connectionHandle);
// Stored; with a current network the host keeps it as player 0's channel
// (0 to 3, else 0) and a client tells the host (kind 2).
void SetLocalVoiceChannel(uint32_t channel);
// Stored; the host broadcasts it (kind 3).
void SetVoiceHeadset(uint8_t flag);
uint32_t GetLocalVoiceChannel();
uint8_t GetVoiceHeadset();
// Channel 0 to 3 stored, anything else stores 0; players outside the table change nothing.
void SetPlayerVoiceChannel(int32_t player, int32_t channel);
class nwNetwork;
class nwConnection;
nwNetwork* GetNetworkOfHandle(uint32_t word);
nwConnection* GetConnectionOfHandle(uint32_t word);
// Once per frame: every held speaker slot counts down and is freed at 0;
// the slot of a player whose connection is gone is freed at once.
void UpdateSpeakerSlots();
// Every table back to its start (tests).
void ResetVoice();
