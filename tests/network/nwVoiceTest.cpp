// The voice relay on a host with raw clients over loopback: who hears a
// speaker, the two speakers of a channel and the release of their slots,
// hostile bodies, the status kinds; and a client of a connected pair
// adopting the host's headset flag.
#include "cCore/cBitStream.h"
#include "game/script/gcScriptGlobals.h"
#include "network/nwConnection.h"
#include "network/nwNetwork.h"
#include "network/nwSession.h"
#include "network/nwTimings.h"
#include "network/nwTransport.h"
#include "network/nwVoice.h"
#include "tests/kit/kitNet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// One framed message: 6-bit id, 10-bit length, the body.
Bytes Frame(uint8_t id, const Bytes& body) {
    // The low two bits of the length share the first byte with the id and the other eight fill the
    // second. Id 4 with a 5-byte body gives 0x44, 0x01. Ten bits allow bodies of up to 1023 bytes.
    Bytes framed = {uint8_t(id | (body.size() & 3) << 6), uint8_t(body.size() >> 2)};
    framed.insert(framed.end(), body.begin(), body.end());
    return framed;
}

Bytes Written(nwMsg& message) {
    uint8_t buffer[1200] = {};
    cBitStream stream(buffer, sizeof buffer);
    message.Write(stream, 0, nwAddress{}, 0);
    // The position is in bits and is rounded up to whole bytes, so a message of 14 bits yields 2
    // bytes.
    return Bytes(buffer, buffer + (stream.position + 7) / 8);
}

// The length must fit in the message's byte array, as the loop fills it unchecked. The longest
// body built here has kMostVoiceBytes.
Bytes VoiceBody(int32_t player, int32_t length, uint8_t fill) {
    nwMsgVoice voice;
    voice.player = player;
    voice.length = length;
    for (int32_t i = 0; i < length; ++i) voice.bytes[i] = fill;
    return Written(voice);
}

// The value goes into both target and channel, so one parameter serves kind 0, which names a
// target, and kind 2, which names a channel. The tests also use the result as the exact bytes they
// expect back.
Bytes StatusBody(int32_t player, int32_t kind, int32_t value, uint8_t a = 0, uint8_t b = 0) {
    nwMsgVoiceUpdateStatus status;
    status.player = player;
    status.kind = kind;
    status.target = value;
    status.channel = value;
    status.a = a;
    status.b = b;
    return Written(status);
}

struct Received {
    uint8_t id;
    Bytes body;
};

// A client as raw datagrams: blocks it sends, framed messages it receives.
struct RawClient {
    kit::RawPeer peer;
    // The handle of the host's connection to this peer, filled in by the fixture's set-up.
    uint32_t connection = 0;
    // The next block number of each channel. Each channel counts for itself from 1, and Send moves
    // it on by one for each block.
    uint32_t sequence[3] = {1, 1, 1};

    // Each message travels alone in its own block and datagram. A failed assertion here ends only
    // this function, and the calling test goes on.
    void Send(uint16_t hostPort, uint32_t channel, uint8_t id, const Bytes& body) {
        ASSERT_TRUE(peer.SendTo(hostPort, kit::DatagramBuilder().Marker().Block(channel, sequence[channel]++, Frame(id, body)).Done()));
    }
    // Reading drains the peer, so each call returns just what arrived since the one before. Tests
    // use this to discard earlier traffic.
    std::vector<Received> Take() {
        std::vector<Received> messages;
        for (const Bytes& datagram : peer.ReceiveAll()) {
            for (const kit::DecodedChunk& chunk : kit::DecodeDatagram(datagram)) {
                if (chunk.type < kChunkBlock0) continue;
                for (size_t at = 0; at + 2 <= chunk.bytes.size();) {
                    // This undoes Frame: 0x44, 0x01 gives 1 from the top two bits plus 1 shifted
                    // to 4, a length of 5.
                    const uint32_t length = uint32_t(chunk.bytes[at] >> 6) | uint32_t(chunk.bytes[at + 1]) << 2;
                    // A length that runs past the chunk is cut to its end, giving a short body
                    // instead of a read beyond the data. The end is at least two bytes further on,
                    // so the loop cannot stall.
                    const size_t end = std::min(chunk.bytes.size(), at + 2 + length);
                    messages.push_back({uint8_t(chunk.bytes[at] & 63),
                                        Bytes(chunk.bytes.begin() + long(at + 2), chunk.bytes.begin() + long(end))});
                    at = end;
                }
            }
        }
        return messages;
    }
    // Messages of other kinds are taken from the peer as well and are lost to later calls.
    size_t VoiceCount() {
        size_t count = 0;
        for (const Received& m : Take()) count += m.id == nwMsgVoice::kId ? 1 : 0;
        return count;
    }
};

class Voice : public kit::NetTest {
protected:
    nwNetwork* host = nullptr;
    std::unique_ptr<RawClient> clients[3];

    void SetUp() override {
        kit::NetTest::SetUp();
        ResetNetworkSeams();
        NetMode = kNetModeLan;
        SetNetworkTimings();
        ResetVoice();
        nwSetBlockSink(nwReadMessages);
        RegisterMessageTypes();
        CurrentNetworkHandle = nwNetwork::Create(1, 0, 101, 3, 16384, 0);
        host = nwGetNetwork(CurrentNetworkHandle);
        ASSERT_NE(host, nullptr);
        host->StartHosting("", nullptr, nullptr, nullptr);
        NetworkSessionFlags = NetworkSessionRunning | NetworkSessionHost;
        for (auto& client : clients) {
            client = std::make_unique<RawClient>();
            // The clients skip the join handshake: the host is given a connection for each peer's
            // address, and its queues and connected state are set by hand.
            client->connection = host->CreateConnection(client->peer.Address(), nullptr);
            nwConnection* connection = nwGetConnection(client->connection);
            ASSERT_NE(connection, nullptr);
            ASSERT_TRUE(connection->AllocateQueues());
            connection->state = nwConnection::kConnected;
        }
        // Player 0 is the host itself, so client 0 is player 1, client 1 is player 2 and client 2
        // is player 3.
        for (int32_t player = 1; player <= 3; ++player) PlayerVoiceActive[player] = 1;
    }
    void TearDown() override {
        nwNetwork::Destroy(CurrentNetworkHandle);
        CurrentNetworkHandle = 0;
        NetworkSessionFlags = 0;
        ResetNetworkSeams();
        kit::NetTest::TearDown();
    }
    uint16_t Port() const { return host->transport->GetLocalPort(); }
    // The host reads what arrived and sends what it queued.
    void Pump() {
        host->Update(1);
        host->FlushAll();
    }
    // The claimed player 5 belongs to none of the clients, so the host can name the right speaker
    // only from the connection the packet came in on. The packet has been relayed by the time this
    // returns.
    void Speak(int client, int32_t length = 40, int32_t claimedPlayer = 5) {
        clients[client]->Send(Port(), kVoiceChannel, nwMsgVoice::kId, VoiceBody(claimedPlayer, length, uint8_t(client)));
        Pump();
    }
    // The counts are in client order and cover only the time since the last call, because counting
    // empties each peer.
    std::vector<size_t> Heard() {
        std::vector<size_t> counts;
        for (auto& client : clients) counts.push_back(client->VoiceCount());
        return counts;
    }
};

TEST_F(Voice, ASpeakerIsHeardOnlyByActiveListenersOfItsChannelAndNeverByItself) {
    Speak(0);
    EXPECT_EQ(Heard(), (std::vector<size_t>{0, 1, 1}));
    PlayerVoiceChannel[3] = 1;  // client 2 on another channel
    Speak(0);
    EXPECT_EQ(Heard(), (std::vector<size_t>{0, 1, 0}));
    PlayerVoiceChannel[3] = 0;
    // Client 2 is back on the speaker's channel by now, so only its cleared active flag can keep
    // the voice from it.
    PlayerVoiceActive[3] = 0;  // and not voice-active
    Speak(0);
    EXPECT_EQ(Heard(), (std::vector<size_t>{0, 1, 0}));
    EXPECT_EQ(nwVoiceTable[0][1].talker, 1) << "the speaker is the sender's player, not the field";
}

TEST_F(Voice, ATwoSpeakerChannelRefusesAThirdUntilASlotIsReleased) {
    // Clients 0 and 1 take both speaker slots. Their relayed packets are then read away so that
    // the next counts concern client 2 alone.
    Speak(0);
    Speak(1);
    Heard();
    Speak(2);
    EXPECT_EQ(Heard(), (std::vector<size_t>{0, 0, 0})) << "a third speaker is not relayed";
    // With 15 slot frames this makes 14 updates. Client 1 renews its slot before each one, while
    // client 0's slot ages towards its release.
    for (int frame = 0; frame < kSpeakerSlotFrames - 1; ++frame) {
        Speak(1);  // client 1 keeps talking, client 0 stopped
        UpdateSpeakerSlots();
    }
    Heard();
    Speak(2);
    EXPECT_EQ(Heard(), (std::vector<size_t>{0, 0, 0})) << "one frame before the release";
    // The fifteenth update since client 0 last spoke frees its slot, and client 2 takes it with
    // its next packet.
    UpdateSpeakerSlots();
    Speak(2);
    EXPECT_EQ(Heard(), (std::vector<size_t>{1, 1, 0})) << "15 frames after its last packet";

    // A closed connection's slot is free in the same update.
    host->RemoveConnection(clients[1]->connection);
    // Client 1 spoke only three updates ago, so its slot cannot have run out by age. The closed
    // connection alone frees it for client 0, while client 2 keeps the other.
    UpdateSpeakerSlots();
    Speak(0);
    EXPECT_EQ(Heard(), (std::vector<size_t>{0, 0, 1}));
}

TEST_F(Voice, HostileVoiceBodiesAreDropped) {
    Speak(0, kMostVoiceBytes);
    EXPECT_EQ(Heard(), (std::vector<size_t>{0, 1, 1})) << "512 bytes pass";
    uint8_t buffer[1024] = {};
    cBitStream header(buffer, sizeof buffer);  // player 0, a claimed 513 bytes, and 513 of them
    // The header is written by hand to get a length above the limit: 4 bits and 10 bits make 14,
    // which round up to 2 bytes.
    header.WriteInt(0, 4, true);
    header.WriteInt(513, 10, true);
    Bytes over(buffer, buffer + (header.position + 7) / 8);
    // All 513 claimed bytes are really present, so the body can be refused only for exceeding 512
    // and not for being short.
    over.resize(over.size() + 513, 9);
    clients[0]->Send(Port(), kVoiceChannel, nwMsgVoice::kId, over);
    Bytes past = VoiceBody(1, 100, 3);
    // The length field still says 100 while only 90 bytes remain.
    past.resize(past.size() - 10);  // claims bytes past its block
    clients[0]->Send(Port(), kVoiceChannel, nwMsgVoice::kId, past);
    Pump();
    EXPECT_EQ(Heard(), (std::vector<size_t>{0, 0, 0}));
}

TEST_F(Voice, StatusKindsApplyAsTheHostAllows) {
    // Kind 2, channel 7 from client 0: stored as 0; channel 2 stored.
    clients[0]->Send(Port(), kStatusChannel, 4, StatusBody(-1, 2, 2));
    Pump();
    EXPECT_EQ(PlayerVoiceChannel[1], 2u);
    // Channel 2 was stored first, so the 0 that follows shows that 7 was replaced and not merely
    // ignored.
    clients[0]->Send(Port(), kStatusChannel, 4, StatusBody(-1, 2, 7));
    Pump();
    EXPECT_EQ(PlayerVoiceChannel[1], 0u);

    // Kind 1 from client 1: its active flag, forwarded to the others as its player.
    PlayerVoiceActive[2] = 1;
    clients[1]->Send(Port(), kStatusChannel, 4, StatusBody(-1, 1, 0, 0, 0));
    Pump();
    EXPECT_EQ(PlayerVoiceActive[2], 0);
    for (int c : {0, 2}) {
        const std::vector<Received> got = clients[c]->Take();
        ASSERT_EQ(got.size(), 1u) << c;
        // The client sent player -1, and the forwarded body names player 2, which the host took
        // from the connection.
        EXPECT_EQ(got[0].body, StatusBody(2, 1, 0, 0, 0));
    }
    EXPECT_TRUE(clients[1]->Take().empty());

    // Kind 0 to target 3: forwarded to slot 2 as from player 1.
    clients[0]->Send(Port(), kStatusChannel, 4, StatusBody(-1, 0, 3, 1));
    Pump();
    const std::vector<Received> point = clients[2]->Take();
    ASSERT_EQ(point.size(), 1u);
    EXPECT_EQ(point[0].body, StatusBody(1, 0, 3, 1));

    // Kind 3 from a client changes nothing on the host, and sends nothing.
    clients[0]->Send(Port(), kStatusChannel, 4, StatusBody(0, 3, 0, 1));
    Pump();
    EXPECT_EQ(GetVoiceHeadset(), 0);
    // Clients 0 and 1 have not been read since before the kind 0 status, so their silence also
    // shows that it went to client 2 alone.
    for (auto& client : clients) EXPECT_TRUE(client->Take().empty());

    // The host's own channel keeps the rule.
    SetLocalVoiceChannel(9);
    // The local setting keeps 9 as given, while the table entry of player 0 falls back to 0.
    EXPECT_EQ(GetLocalVoiceChannel(), 9u);
    EXPECT_EQ(PlayerVoiceChannel[0], 0u);
    SetLocalVoiceChannel(3);
    EXPECT_EQ(PlayerVoiceChannel[0], 3u);

    // The headset flag: broadcast by the host, sent to one accepted client.
    SetVoiceHeadset(1);
    // Client 2 gets the broadcast and then this one, two messages against client 0's one. Nothing
    // leaves the host until the flush.
    SendHeadsetStatus(clients[2]->connection);
    host->FlushAll();
    EXPECT_EQ(clients[0]->Take().size(), 1u);
    const std::vector<Received> twice = clients[2]->Take();
    ASSERT_EQ(twice.size(), 2u);
    EXPECT_EQ(twice[1].body, StatusBody(0, 3, 0, 1));
}

TEST_F(Voice, HostileStatusesChangeNothing) {
    // The first four players have different channels, so a status stored for the wrong player
    // among them would show.
    const uint32_t channels[kVoicePlayerCount] = {0, 1, 2, 3, 0, 0, 0, 0};
    for (int32_t p = 0; p < kVoicePlayerCount; ++p) PlayerVoiceChannel[p] = channels[p];
    // Players and targets outside the tables: nothing forwarded, nothing stored.
    for (int32_t player : {-8, -2, -1, 7}) {
        clients[0]->Send(Port(), kStatusChannel, 4, StatusBody(player, 0, -3, 1));
        clients[0]->Send(Port(), kStatusChannel, 4, StatusBody(player, 0, 7, 1));
    }
    Bytes cut = StatusBody(-1, 2, 3);
    // One byte is left of a request for channel 3. Player 1 is on channel 1, so applying it anyway
    // would change the table.
    cut.resize(1);
    clients[0]->Send(Port(), kStatusChannel, 4, cut);
    Pump();
    for (int32_t p = 0; p < kVoicePlayerCount; ++p) EXPECT_EQ(PlayerVoiceChannel[p], channels[p]) << p;
    for (auto& client : clients) EXPECT_TRUE(client->Take().empty());
}

class VoiceClient : public kit::NetTest {};

TEST_F(VoiceClient, AClientAdoptsTheHostsHeadsetFlagAndTellsItsChannel) {
    ResetNetworkSeams();
    SetNetworkTimings();
    ResetVoice();
    RegisterMessageTypes();
    nwSetBlockSink(nwReadMessages);
    NetMode = kNetModeLan;
    kit::ConnectedPair pair;
    ASSERT_TRUE(pair.Open());
    pair.Host()->accepting = 1;
    // Both ends live in one process and share the globals, so this handle decides which end the
    // voice calls act for. It must be switched before each side takes its turn.
    CurrentNetworkHandle = pair.hostNetwork;
    SetVoiceHeadset(1);
    pair.Host()->FlushAll();

    // Setting the flag for the host also set it for the client. Cleared here, it can become 1
    // again only through the message.
    VoiceHeadsetFlag = 0;  // the client's own, in this one process
    CurrentNetworkHandle = pair.clientNetwork;
    // The client takes the flag from its server connection, so this must name that connection
    // before the update reads the message.
    ServerConnectionHandle = pair.clientConnection;
    pair.Client()->Update(1);
    EXPECT_EQ(GetVoiceHeadset(), 1) << "adopted from the server connection";

    SetLocalVoiceChannel(2);
    pair.Client()->FlushAll();
    CurrentNetworkHandle = pair.hostNetwork;
    pair.Host()->Update(1);
    // The low byte of the connection handle plus one is the player number, as player 0 is the
    // host.
    EXPECT_EQ(PlayerVoiceChannel[(pair.hostConnection & 0xFF) + 1], 2u);

    pair.Close();
    CurrentNetworkHandle = 0;
    ServerConnectionHandle = 0;
    ResetNetworkSeams();
}

}  // namespace
