// The connection handshake: hosting, connect requests and their answers,
// the acceptance message, connectionless messages. A request and a
// connectionless chunk carry a fresh nonce and its check value, which only
// tells datagrams of this program and version from others: anyone can
// compute it, so it authenticates nothing. Passwords are compared, never
// logged.
#include "cCore/cBitStream.h"
#include "cCore/cGUID.h"
#include "cCore/cLogChannel.h"
#include "cCore/cRegistryKey.h"
#include "game/flow/gcGameSession.h"
#include "game/flow/gcRunLimit.h"
#include "network/nwConnection.h"
#include "network/nwLobby.h"
#include "network/nwMsgConnectionAccepted.h"
#include "network/nwNetwork.h"
#include "network/nwSession.h"
#include "network/nwTransport.h"

#include <cstring>

namespace {

constexpr int32_t kPasswordSize = 8;  // 7 characters and the terminator

// Zeroes the whole buffer before copying at most 7 characters, so the last byte stays 0 and the
// result is terminated whatever the input: "longpassword" becomes "longpas". Null gives the empty
// password.
void CopyPassword(char (&to)[kPasswordSize], const char* from) {
    std::memset(to, 0, sizeof to);
    if (from != nullptr) std::strncpy(to, from, sizeof to - 1);
}

// The nonce goes first and its check second, the order in which ReadNonceAndCheck takes them back.
// Changing one side alone makes the two ends refuse each other.
void WriteNonceAndCheck(const nwNetwork& network, cBitStream& stream) {
    const uint32_t nonce = NewUniqueWord();
    WriteCompactUInt32(stream, nonce);
    WriteCompactUInt32(stream, network.CheckValue(nonce));
}

// Reads nonce and check; true when they match.
bool ReadNonceAndCheck(const nwNetwork& network, cBitStream& stream) {
    uint32_t nonce = 0, check = 0;
    ReadCompactUInt32(stream, &nonce);
    ReadCompactUInt32(stream, &check);
    // A datagram that ends inside either word fails here, whatever the two locals then hold.
    return !stream.overflow && check == network.CheckValue(nonce);
}

// Writes zero bits up to the next byte boundary, and none when already on one: from bit 37 it
// writes three and stops at 40.
void PadToByte(cBitStream& stream) {
    while ((stream.position & 7) != 0) stream.WriteBit(false);
}

void SkipToByte(cBitStream& stream) {
    // Rounds up as PadToByte does, so 37 becomes 40 and 40 stays 40. The skipped bits are not
    // looked at.
    stream.position = (stream.position + 7) & ~7;
}

}  // namespace

uint32_t nwHandshakeConstant() {
    cRegistryKey key("Network");
    uint32_t value = kHandshakeConstant;
    // The default is put back after a failed read, so the result does not depend on what ReadDword
    // leaves in the variable.
    if (!key.ReadDword("HandshakeConstant", &value)) value = kHandshakeConstant;
    return value;
}

uint32_t nwNetwork::CheckValue(uint32_t nonce) const {
    // Both ends must hold the same version and constant to agree. With nonce 0, version 0 and the
    // default constant 0x6B2E51C9 the result is 0x94D1AE36.
    return ~nonce ^ version ^ handshakeConstant;
}

bool nwNetwork::StartHosting(const char* hostPassword, bool (*filter)(const nwAddress& address),
                             void (*accepted)(uint32_t connectionHandle), nwClosedCallback closed) {
    // The callbacks and the password are in place before accepting is set, so a request is judged
    // by the new settings and not by those of an earlier hosting.
    acceptFilter = filter;
    onAccepted = accepted;
    onClosed = closed;
    CopyPassword(password, hostPassword);
    accepting = 1;
    GetLobby().StartLobbyHosting(handle);
    return true;
}

// Sends one datagram and keeps no record of it; the state and the time of asking belong to the
// caller, as in nwConnection::Open. The fields after the chunk type are nonce, check and password,
// in the order HandleConnectRequest reads them.
void nwNetwork::SendConnectRequest(const nwAddress& address, const char* requestPassword) {
    char cut[kPasswordSize];
    CopyPassword(cut, requestPassword);
    uint8_t buffer[kMaxDatagramBytes] = {};
    cBitStream stream(buffer, kMaxDatagramBytes);
    transport->BeginPacket(stream);
    stream.WriteInt(kChunkConnectRequest, 4, false);
    WriteNonceAndCheck(*this, stream);
    stream.WriteString(cut);
    transport->EndPacket(stream);
    transport->Send(address, stream);
}

void nwNetwork::SendReject(const nwAddress& address, uint32_t reason) {
    uint8_t buffer[16] = {};
    cBitStream stream(buffer, sizeof buffer);
    transport->BeginPacket(stream);
    stream.WriteInt(kChunkReject, 4, false);
    stream.WriteInt(int32_t(reason), 32, true);
    transport->EndPacket(stream);
    transport->Send(address, stream);
    // Counts rejects handed to the transport; the result of Send is not looked at.
    ++rejectsSent;
}

// Reads the whole chunk before judging it, so that on a true return the stream stands behind the
// password and the datagram's next chunk can be read. The tests then run from cheap to costly, and
// a connection slot is taken last.
bool nwNetwork::HandleConnectRequest(cBitStream& stream, const nwAddress& sender, uint32_t connectionHandle) {
    const bool valid = ReadNonceAndCheck(*this, stream);
    char requested[kPasswordSize] = {};
    stream.ReadString(requested, kPasswordSize);  // the rest of a longer one is read and dropped
    const bool cut = stream.overflow != 0;
    // No reject is sent here: a client that repeats its request after being accepted must not be
    // told that it was refused.
    if (accepting == 0 || nwGetConnection(connectionHandle) != nullptr) {
        ++chunkDrops[uint32_t(nwChunkDrop::Ignored)];
        return !cut;
    }
    if (!valid || cut) {
        ++chunkDrops[uint32_t(nwChunkDrop::BadCheck)];
        SendReject(sender, kCloseBadCheck);
        return false;
    }
    // Both buffers are zero-filled and hold at most 7 characters, so the comparison is exact and
    // case-sensitive. An empty host password matches an empty request and nothing else.
    if (std::strncmp(requested, password, kPasswordSize) != 0) {
        SendReject(sender, kCloseBadPassword);
        return true;
    }
    if (acceptFilter != nullptr && !acceptFilter(sender)) {
        SendReject(sender, kCloseFiltered);
        return true;
    }
    // A failed creation shows up as a handle that finds no connection, so the lookup below covers
    // it.
    const uint32_t made = CreateConnection(sender, onClosed);
    nwConnection* connection = nwGetConnection(made);
    if (connection == nullptr) {
        SendReject(sender, kCloseNoSlot);
        return true;
    }
    if (!connection->Accept()) {
        SendReject(sender, kCloseCannotAccept);
        // The new connection is taken out again, or it would keep its slot without ever having
        // been accepted.
        RemoveConnection(made);
        return true;
    }
    // Accept has already queued the acceptance message, so whatever this callback sends is queued
    // after it.
    if (onAccepted != nullptr) onAccepted(made);
    return true;
}

bool nwNetwork::HandleReject(cBitStream& stream, uint32_t connectionHandle) {
    int32_t reason = 0;
    stream.ReadInt(&reason, 32, true);
    if (stream.overflow) return false;
    nwConnection* connection = nwGetConnection(connectionHandle);
    // Only a connection still asking may be refused; a reject to a connected
    // one is a stranger's forgery (the sender's address is all there is).
    if (connection == nullptr || connection->state != nwConnection::kConnecting || connection->closeReason != 0) {
        ++chunkDrops[uint32_t(nwChunkDrop::Ignored)];
        return true;
    }
    // The range is tested on the signed value, so a sent 0xFFFFFFFF reads as -1 and is refused
    // too. The peer's number thus cannot become a close reason outside the range.
    if (reason < int32_t(kCloseBadCheck) || reason > int32_t(kCloseFiltered)) {
        CoreLog("a reject with reason %d closes the connection with reason %u", reason, kCloseCannotAccept);
        reason = int32_t(kCloseCannotAccept);
    }
    connection->CloseWithReason(uint32_t(reason));
    return true;
}

bool nwNetwork::HandleConnectionless(cBitStream& stream, const nwAddress& sender, uint32_t connectionHandle) {
    if (!ReadNonceAndCheck(*this, stream)) {
        ++chunkDrops[uint32_t(nwChunkDrop::BadCheck)];
        return false;
    }
    // The sender pads after the check value, so the message header starts on a whole byte.
    SkipToByte(stream);
    return nwReadMessage(stream, handle, sender, connectionHandle, nwMsgSource::Connectionless);
}

// Writes the message behind a 16-bit header, 6 bits of type id and 10 of body length. The length
// is known only after the body is written, so a zero holds its place and is overwritten later.
bool nwNetwork::SendConnectionless(nwMsg& message, const nwAddress& address) {
    uint8_t buffer[kMaxDatagramBytes] = {};
    cBitStream stream(buffer, kMaxDatagramBytes);
    transport->BeginPacket(stream);
    stream.WriteInt(kChunkConnectionless, 4, false);
    WriteNonceAndCheck(*this, stream);
    PadToByte(stream);
    const int32_t header = stream.position;
    stream.WriteInt(message.GetMsgType()->id, 6, false);
    stream.WriteInt(0, 10, false);  // the length, once the body is written
    // Set before Write, which may clear it to call the sending off; WriteState in the player
    // messages does so when nothing changed.
    stream.send = 1;
    message.Write(stream, handle, address, 0);
    if (stream.send == 0) return false;
    PadToByte(stream);
    const int32_t end = stream.position;
    // With the header at bit 80 and the padded body ending at bit 168, this gives 88 / 8 = 11
    // bytes, less the two of the header: 9.
    const int32_t body = (end - header) / 8 - nwMsg::kHeaderBytes;
    if (stream.overflow || body >= nwMsg::kMaxFramedBytes) {
        CoreLog("a connectionless message of %d bytes is not sent: bodies stop at %d", body,
                nwMsg::kMaxFramedBytes - 1);
        return false;
    }
    // Steps past the 6-bit id to overwrite the length alone, then returns to the end, since
    // EndPacket has to see the full datagram.
    stream.position = header + 6;
    stream.WriteInt(body, 10, false);
    stream.position = end;
    transport->EndPacket(stream);
    return transport->Send(address, stream);
}

// A handle other than 0 means that the attempt has begun, not that the host has agreed; a direct
// connection is open once the acceptance message arrives.
uint32_t nwConnectToHost(uint32_t networkHandle, const nwAddress& address, const char* password, bool viaLobby,
                         nwClosedCallback closed) {
    NetworkErrorCode = 0;
    nwNetwork* network = nwGetNetwork(networkHandle);
    if (network == nullptr) return 0;
    const uint32_t made = network->CreateConnection(address, closed);
    nwConnection* connection = nwGetConnection(made);
    if (connection == nullptr) return 0;
    if (!connection->Open(password, viaLobby)) {
        network->RemoveConnection(made);
        return 0;
    }
    return made;
}

// The queues come first, so a failure there leaves the state as it was. On false the caller
// removes the connection, as nwConnectToHost does.
bool nwConnection::Open(const char* requestPassword, bool viaLobby) {
    if (!AllocateQueues()) return false;
    CopyPassword(password, requestPassword);
    lastHeard = now;
    if (!viaLobby) {
        state = kConnecting;
        lastConnectRequest = now;
        network->SendConnectRequest(address, password);
        return true;
    }
    // In this state HandleReject and the acceptance message leave the connection alone, since both
    // require kConnecting.
    state = kConnectedThroughLobby;
    // The low bit is set so that the id is never 0.
    lobbySessionId = NewUniqueWord() | 1u;
    return GetLobby().OpenLobbyConnection(handle);
}

// The host's half of the opening: connected at once, without waiting for the client. The client
// follows when it reads the message queued here.
bool nwConnection::Accept() {
    if (!AllocateQueues()) return false;
    state = kConnected;
    lastHeard = now;
    nwMsgConnectionAccepted accepted;
    SendMessage(kReliable, accepted, 0);
    lastPongReceived = now;
    return true;
}

const nwMsgType* nwMsgConnectionAccepted::GetMsgType() const {
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

// The body is empty: the arrival of this type is the whole message.
void nwMsgConnectionAccepted::Write(cBitStream&, uint32_t, const nwAddress&, uint32_t) {}

void nwMsgConnectionAccepted::ReadAndApply(cBitStream&, uint32_t, const nwAddress&, uint32_t connectionHandle) {
    nwConnection* connection = nwGetConnection(connectionHandle);
    // A second acceptance finds the state already changed and does nothing, so the callback below
    // is not run twice for one connection.
    if (connection == nullptr || connection->state != nwConnection::kConnecting) return;
    connection->state = nwConnection::kConnected;
    connection->lastPongReceived = connection->now;
    // The client's session learns of it once: only the server connection, only here.
    if (connectionHandle != ServerConnectionHandle) return;
    CoreLog("the server connection is open (frame %d)", PresentedFrameCount());
    if (NetworkConnectionEstablishedCallback != nullptr) NetworkConnectionEstablishedCallback();
}
