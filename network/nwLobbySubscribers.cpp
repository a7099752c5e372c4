/*
 * Connects list cursors to the lists they show. Activating a lobby subscriber joins it to one of
 * the lobby's rings, through which additions and removals reach it, and deactivating or destroying
 * it takes it out again. The position and item lookups hold no data of their own but ask the lobby
 * on each call. The network subscriber works the same way on a ring private to this code, with the
 * local address count as its list.
 */
#include "network/nwLobbySubscribers.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "network/nwLobby.h"
#include "network/nwTransport.h"

BRZ_IMPLEMENT_CLASS(nwLobbyGameSubscriber, cListSubscriber, TypeId::nwLobbyGameSubscriber);
BRZ_IMPLEMENT_CLASS(nwLobbyUserSubscriber, cListSubscriber, TypeId::nwLobbyUserSubscriber);
BRZ_IMPLEMENT_CLASS(nwLobbyAccountSubscriber, cListSubscriber, TypeId::nwLobbyAccountSubscriber);
BRZ_IMPLEMENT_CLASS(nwLobbyFriendSubscriber, cListSubscriber, TypeId::nwLobbyFriendSubscriber);
BRZ_IMPLEMENT_CLASS(nwLobbyMailSubscriber, cListSubscriber, TypeId::nwLobbyMailSubscriber);
BRZ_IMPLEMENT_CLASS(nwLobbyScoreboardSubscriber, cListSubscriber, TypeId::nwLobbyScoreboardSubscriber);
BRZ_IMPLEMENT_CLASS(nwLobbyScoreboardRowSubscriber, cListSubscriber, TypeId::nwLobbyScoreboardRowSubscriber);
BRZ_IMPLEMENT_CLASS(nwNetworkSubscriber, cListSubscriber, TypeId::nwNetworkSubscriber);

namespace {

cListSubscriber* networkRing = nullptr;

// Ring membership is not carried over; the target joins a ring through its own Activate.
void CopyCursor(cListSubscriber& to, const cListSubscriber& from) {
    to.active = from.active;
    to.selection = from.selection;
    to.firstVisible = from.firstVisible;
    to.count = from.count;
    to.visibleRows = from.visibleRows;
}

}  // namespace

nwLobbySubscriber::~nwLobbySubscriber() {
    // Runs after Deactivate too, and for a subscriber never activated, so LeaveRing has to accept
    // one that is in no ring.
    GetLobby().Unsubscribe(ring, this);
}

void nwLobbySubscriber::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cListSubscriber::Write(stream);
    chunk.End();
}

bool nwLobbySubscriber::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, GetType()->name)) return false;
    const bool inner = cListSubscriber::Read(stream, pool);
    // End comes first in the condition so that the chunk is closed even when the inner read
    // failed.
    return chunk.End() && inner;
}

void nwLobbySubscriber::CopyFrom(const cBase* other) {
    // The types must match exactly, which also makes the cast below valid; anything else leaves
    // this cursor unchanged.
    if (other == nullptr || other == this || other->GetType() != GetType()) return;
    CopyCursor(*this, *static_cast<const cListSubscriber*>(other));
}

void nwLobbySubscriber::Activate() {
    // The base goes first because subscribing to the found games calls OnItemAdded at once for
    // each game already held.
    cListSubscriber::Activate();
    GetLobby().Subscribe(ring, this);
}

void nwLobbySubscriber::Deactivate() {
    GetLobby().Unsubscribe(ring, this);
    cListSubscriber::Deactivate();
}

int32_t nwLobbySubscriber::GetItemPosition(uint32_t) {
    return 0;
}

uint32_t nwLobbySubscriber::GetItemAt(int32_t) {
    return 0;
}

int32_t nwLobbyGameSubscriber::GetItemPosition(uint32_t item) {
    return GetLobby().FindFoundGame(item);
}

uint32_t nwLobbyGameSubscriber::GetItemAt(int32_t position) {
    nwLobbyGame game;
    // A position outside the list gives a default record, so the result is then that record's id.
    GetLobby().GetFoundGame(position, &game);
    return game.id;
}

int32_t nwLobbyScoreboardSubscriber::GetItemPosition(uint32_t item) {
    return GetLobby().FindScoreboard(item);
}

uint32_t nwLobbyScoreboardSubscriber::GetItemAt(int32_t position) {
    nwLobbyScoreboard board;
    GetLobby().GetScoreboard(position, &board);
    return board.id;
}

int32_t nwLobbyScoreboardRowSubscriber::GetItemPosition(uint32_t item) {
    return GetLobby().FindRow(item);
}

uint32_t nwLobbyScoreboardRowSubscriber::GetItemAt(int32_t position) {
    nwLobbyRow row;
    GetLobby().GetRow(position, &row);
    return row.id;
}

nwNetworkSubscriber::~nwNetworkSubscriber() {
    LeaveRing(&networkRing);
}

void nwNetworkSubscriber::CopyFrom(const cBase* other) {
    const nwNetworkSubscriber* source = Cast(other);
    if (source != nullptr && source != this) CopyCursor(*this, *source);
}

void nwNetworkSubscriber::Activate() {
    cListSubscriber::Activate();
    JoinRing(&networkRing);
    const int32_t addresses = nwGetLocalAddressCount();
    // The ring only links the subscriber, so the existing addresses are reported here: two
    // addresses give items 1 and 2.
    for (int32_t i = 0; i < addresses; ++i) OnItemAdded(uint32_t(i) + 1);
}

void nwNetworkSubscriber::Deactivate() {
    LeaveRing(&networkRing);
    cListSubscriber::Deactivate();
}

int32_t nwNetworkSubscriber::GetItemPosition(uint32_t item) {
    // Compared in 64 bits so that a huge id stays huge: 0xFFFFFFFF is refused, where as int32_t it
    // would be -1 and pass the upper bound. With two addresses, item 2 gives position 1 and items
    // 0 and 3 give -1.
    return item >= 1 && int64_t(item) <= nwGetLocalAddressCount() ? int32_t(item) - 1 : -1;
}

uint32_t nwNetworkSubscriber::GetItemAt(int32_t position) {
    // The inverse of GetItemPosition; 0 is free to mean no item because ids start at 1.
    return position >= 0 && position < nwGetLocalAddressCount() ? uint32_t(position) + 1 : 0;
}

void RegisterLobbySubscriberClasses() {
    // The returned records are not used here; a new subscriber class needs its own call in this
    // list.
    nwLobbyGameSubscriber::GetStaticType();
    nwLobbyUserSubscriber::GetStaticType();
    nwLobbyAccountSubscriber::GetStaticType();
    nwLobbyFriendSubscriber::GetStaticType();
    nwLobbyMailSubscriber::GetStaticType();
    nwLobbyScoreboardSubscriber::GetStaticType();
    nwLobbyScoreboardRowSubscriber::GetStaticType();
    nwNetworkSubscriber::GetStaticType();
}
