/*
 * Lets scripts act on the network session and ask about it. One node is an action, the other a
 * value; each switches on a stored code when evaluated and uses its operands only for the codes
 * that need them. The nodes keep no network state of their own: they call the session functions
 * and read shared globals such as NetMode and NetworkSessionFlags. Both are stored in a chunk that
 * is begun before the base class writes its part and ended after the node's own fields, and Read
 * follows that order.
 */
#include "network/script/gcNetworkStatements.h"

#include "cCore/cApplication.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cLogChannel.h"
#include "cCore/cRandom.h"
#include "cCore/cTypeTable.h"
#include "game/script/gcScriptGlobals.h"
#include "game/script/gcStringValue.h"
#include "network/nwConnection.h"
#include "network/nwNetwork.h"
#include "network/nwPlayerMessages.h"
#include "network/nwSession.h"
#include "network/nwTransport.h"

#include <cmath>
#include <cstring>

BRZ_IMPLEMENT_CLASS(gcDoNetworkOp, gcAction, TypeId::gcDoNetworkOp);
BRZ_IMPLEMENT_CLASS(gcValNetworkState, gcValue, TypeId::gcValNetworkState);

namespace {

constexpr uint32_t kSynchroniseChannel = 2;
constexpr uint32_t kSynchroniseFilter = 1;

void Synchronise() {
    // A client leaves before anything happens: it does not reseed, send or set the flag. Any other
    // machine goes on, even one with no session. The flag is set last, once the seed is set and
    // the broadcast call has been made.
    if ((NetworkSessionFlags & NetworkSessionClient) != 0) return;
    SeedRandom(GetCalendarTime(), 0);
    gcMsgSynchronize message;
    BroadcastGameMessage(kSynchroniseChannel, message, kSynchroniseFilter, 0);
    NetworkSessionFlags |= NetworkSessionRandomSeeded;
}

// The text is narrowed with room for one character more than an address may
// hold, so that a longer text is refused rather than cut into another address.
void OpenAddressOf(const cOwnedPtr& operand) {
    // Two more than the limit: one for the extra character, one for the closing zero. With a limit
    // of 10, a text of 15 characters would arrive as 11 and be refused below. The buffer starts as
    // zeros, so strlen is valid even when the operand holds no string value.
    char address[gcDoNetworkOp::kLongestAddress + 2] = {};
    if (gcStringValue* value = gcStringValue::Cast(operand.Get())) value->GetNarrowText(address, sizeof address);
    if (std::strlen(address) > gcDoNetworkOp::kLongestAddress) {
        CoreLog("a web address of more than %u characters is not opened", gcDoNetworkOp::kLongestAddress);
        return;
    }
    if (!OpenWebAddress(address)) CoreLog("the web address \"%.64s\" is not opened", address);
}

// Looks the connection up by its handle at each call and can give null, so callers test the result
// before using it.
nwConnection* ServerConnection() {
    return nwGetConnection(ServerConnectionHandle);
}

float Truth(bool fact) {
    return fact ? 1.0f : 0.0f;
}

}  // namespace

// ---- gcDoNetworkOp ----

void gcDoNetworkOp::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.WriteUInt32(operation);
    number.WriteInChunk(chunk);
    text.Write(chunk);
    chunk.End();
}

bool gcDoNetworkOp::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    // The || skips the base read when the chunk does not open, and both failures leave through
    // Abandon.
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    operation = chunk.ReadUInt32();
    bool ok = number.ReadInChunk(chunk);
    // The text exists only from version 3 on; for older chunks the member is left as it was. Read
    // stands before "&& ok" so that it still runs when the number has failed.
    if (chunk.version >= 3) ok = text.Read(chunk, gcStringValue::GetStaticType()) && ok;
    // End comes first in the && so that the chunk is closed even after a failed operand.
    return chunk.End() && ok;
}

void gcDoNetworkOp::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                    void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(number.Get(), mask, this, callback, context, context2);
    VisitOperand(text.Get(), mask, this, callback, context, context2);
}

void gcDoNetworkOp::CopyFrom(const cBase* other) {
    const gcDoNetworkOp* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyActionFlags(*from);
    operation = from->operation;
    number.Assign(from->number);
    text.Assign(from->text);
}

// The result is 0.0 for every operation, as the node is run for its effect. An unknown operation
// does nothing.
float gcDoNetworkOp::Evaluate() {
    switch (operation) {
    case kEndSession: EndNetworkSession(); break;
    // The operand is run for its side effects and its result is dropped.
    case kEvaluate: static_cast<void>(number.Evaluate()); break;
    case kClearError: ClearNetworkError(); break;
    case kSignIn: nwSignIn(); break;
    case kSignOut: nwSignOut(); break;
    // Clamped to the connection records: a script's count never sizes the host's array.
    case kSetMaxConnections: SetMaxConnections(FloatToInt32(number.Evaluate())); break;
    case kSetServiceFlag: nwSetServiceFlag(); break;
    case kModeNone: nwSetNetMode(kNetModeNone); break;
    case kModeAdHoc: nwSetNetMode(kNetModeAdHoc); break;
    case kModeLan: nwSetNetMode(kNetModeLan); break;
    case kModeInternet: nwSetNetMode(kNetModeInternet); break;
    case kSynchronise: Synchronise(); break;
    case kOpenWebAddress: OpenAddressOf(text); break;
    default: break;
    }
    return 0.0f;
}

void gcDoNetworkOp::ToScriptText(std::string& out) const {
    out += "Network.\?\?\?( ";
    // The operations that print an operand here are the ones that use it in Evaluate; a new
    // operation with an operand needs adding in both places.
    if (operation == kEvaluate || operation == kSetMaxConnections) {
        gcExpression::AppendOptionalText(number, out);
        out += " )";
    } else if (operation == kOpenWebAddress) {
        gcStringValue::AppendValueText(text, out);
        out += " )";
    } else {
        out += ")";
    }
}

// ---- gcValNetworkState ----

void gcValNetworkState::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    chunk.WriteUInt32(query);
    operand.WriteInChunk(chunk);
    chunk.End();
}

bool gcValNetworkState::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    query = chunk.ReadUInt32();
    const bool ok = operand.ReadInChunk(chunk);
    return chunk.End() && ok;
}

void gcValNetworkState::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                        void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(operand.Get(), mask, this, callback, context, context2);
}

void gcValNetworkState::CopyFrom(const cBase* other) {
    const gcValNetworkState* from = Cast(other);
    if (from == nullptr || from == this) return;
    query = from->query;
    operand.Assign(from->operand);
}

float gcValNetworkState::Evaluate() {
    // Looked up once for all queries and null when there is no server connection. The server
    // queries then read 0.0, except the lag, which reads 1.0.
    const nwConnection* server = ServerConnection();
    switch (query) {
    case kModeSet: return Truth(NetMode != kNetModeNone);
    case kJoined: return Truth((NetworkSessionFlags & NetworkSessionClient) != 0);
    case kAuthority: return Truth(IsNetworkAuthority());
    case kServerConnecting:
        // A connection made through the lobby still counts as connecting, so the query for a
        // connected server reads 0.0 in that state.
        return Truth(server != nullptr && (server->state == nwConnection::kConnecting ||
                                           server->state == nwConnection::kConnectedThroughLobby));
    case kServerConnected: return Truth(server != nullptr && server->state == nwConnection::kConnected);
    case kServerFiltered: return Truth(server != nullptr && (server->filterMask & 1u) != 0);
    case kHostNameReadable: return Truth(nwGetHostNameStatus() == 0);
    // Uses the same test as the query above on another scale: success reads 0.0 here and 1.0
    // there, failure -1.0 here and 0.0 there.
    case kHostNameStatus: return nwGetHostNameStatus() == 0 ? 0.0f : -1.0f;
    // The only query that evaluates the operand, and so the only one whose script text prints it.
    case kLocalAddress: return Truth(nwIsLocalAddressIndex(FloatToInt32(operand.Evaluate())));
    case kPeers:
    case kPeersToo: return static_cast<float>(CountConnectedPeers());
    case kMaxConnections: return static_cast<float>(MaxConnectionsOption);
    case kErrorCode: return static_cast<float>(NetworkErrorCode);
    case kSignedIn: return static_cast<float>(NetworkSignedIn);
    case kServiceFlag: return static_cast<float>(NetworkServiceFlag);
    case kTrue: return 1.0f;
    case kSignedOut: return Truth(NetworkSignedIn == 0);
    case kModeAdHoc: return Truth(NetMode == kNetModeAdHoc);
    case kModeLan: return Truth(NetMode == kNetModeLan);
    case kModeInternet: return Truth(NetMode == kNetModeInternet);
    // Whole ticks of 1/600 s.
    case kLag: return server != nullptr ? std::trunc(server->smoothedPing * 600.0f) / 600.0f : 1.0f;
    case kQuality: return server != nullptr ? server->GetQuality() : 0.0f;
    case kModeNone: return Truth(NetMode == kNetModeNone);
    default: return 0.0f;
    }
}

void gcValNetworkState::ToScriptText(std::string& text) const {
    text += "NetworkState.\?\?\?( ";
    if (query == kLocalAddress) gcExpression::AppendOptionalText(operand, text);
    text += " )";
}
