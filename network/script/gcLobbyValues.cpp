/*
 * Turns a script's questions about the lobby into floats. A node holds plain words that choose the
 * question, and some nodes also hold an index operand. Evaluate finds the lobby, then picks a call
 * or a field from those words. Saving and loading go through WriteWords and ReadWords, which are
 * given the same words in the same order, so a change to one list needs the same change in the
 * other. No lobby state is kept in a node, so a later evaluation asks again. Two of the kinds can
 * also be assigned to, and they drop the assignment when there is no lobby.
 */
#include "network/script/gcLobbyValues.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cTypeTable.h"
#include "network/nwLobby.h"
#include "network/nwVoice.h"
#include "network/script/gcLobbyOperands.h"

#include <initializer_list>

BRZ_IMPLEMENT_CLASS(gcValLobbyConnectionStatus, gcValue, TypeId::gcValLobbyConnectionStatus);
BRZ_IMPLEMENT_CLASS(gcValLobbySessionStatus, gcValue, TypeId::gcValLobbySessionStatus);
BRZ_IMPLEMENT_CLASS(gcValLobbyStatus, gcValue, TypeId::gcValLobbyStatus);
BRZ_IMPLEMENT_CLASS(gcValLobbyInfo, gcValue, TypeId::gcValLobbyInfo);
// The two assignable values name gcLValue as their base here, and their Write and Read pass that
// same base to WriteWords and ReadWords.
BRZ_IMPLEMENT_CLASS(gcValLobbyOptions, gcLValue, TypeId::gcValLobbyOptions);
BRZ_IMPLEMENT_CLASS(gcValHeadset, gcLValue, TypeId::gcValHeadset);
BRZ_IMPLEMENT_CLASS(gcValLobbyGameInfo, gcValue, TypeId::gcValLobbyGameInfo);
BRZ_IMPLEMENT_CLASS(gcValLobbyFriendInfo, gcValue, TypeId::gcValLobbyFriendInfo);
BRZ_IMPLEMENT_CLASS(gcValLobbyMailInfo, gcValue, TypeId::gcValLobbyMailInfo);
BRZ_IMPLEMENT_CLASS(gcValLobbyUserInfo, gcValue, TypeId::gcValLobbyUserInfo);

namespace {

float Truth(bool fact) {
    return fact ? 1.0f : 0.0f;
}

void AppendIndexCall(const char* name, const gcOperand& index, std::string& text) {
    text += name;
    text += "[";
    gcExpression::AppendOptionalText(index, text);
    text += "].\?\?\?";
}

}  // namespace

// ---- gcValLobbyConnectionStatus ----

void gcValLobbyConnectionStatus::Write(cObjectStream& stream) const {
    WriteWords<gcValue>(*this, stream, kVersion, {state});
}

bool gcValLobbyConnectionStatus::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadWords<gcValue>(*this, stream, pool, kVersion, {&state});
}

// An object of another type makes Cast return null, and the state then stays as it was. Copying a
// node onto itself only rewrites the same word, so no self test is needed here.
void gcValLobbyConnectionStatus::CopyFrom(const cBase* other) {
    if (const gcValLobbyConnectionStatus* from = Cast(other)) state = from->state;
}

float gcValLobbyConnectionStatus::Evaluate() {
    nwILobby* lobby = FindLobby();
    if (lobby == nullptr) return 0.0f;
    const uint32_t now = lobby->GetState();
    // Code 1 is the wider test. With the lobby in state 3, codes 1 and 3 both read 1.0; with the
    // lobby in state 1, code 3 reads 0.0.
    return Truth(state == 1 ? now == 1 || now == 3 : now == state);
}

void gcValLobbyConnectionStatus::ToScriptText(std::string& text) const {
    text += "LobbyConnection.Is\?\?\?( )";
}

// ---- gcValLobbySessionStatus ----

void gcValLobbySessionStatus::Write(cObjectStream& stream) const {
    WriteWords<gcValue>(*this, stream, kVersion, {state});
}

bool gcValLobbySessionStatus::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadWords<gcValue>(*this, stream, pool, kVersion, {&state});
}

void gcValLobbySessionStatus::CopyFrom(const cBase* other) {
    if (const gcValLobbySessionStatus* from = Cast(other)) state = from->state;
}

float gcValLobbySessionStatus::Evaluate() {
    nwILobby* lobby = FindLobby();
    // The null test must stay first, since the && then skips the lobby call. It also makes code 0,
    // which matches a lobby that is not in a game, read 0.0 when there is no lobby at all.
    return Truth(lobby != nullptr && static_cast<uint32_t>(lobby->IsInGame()) == state);
}

void gcValLobbySessionStatus::ToScriptText(std::string& text) const {
    text += "LobbyHostGame.Is\?\?\?( )";
}

// ---- gcValLobbyStatus ----

void gcValLobbyStatus::Write(cObjectStream& stream) const {
    WriteWords<gcValue>(*this, stream, kVersion, {which, expected});
}

bool gcValLobbyStatus::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadWords<gcValue>(*this, stream, pool, kVersion, {&which, &expected});
}

void gcValLobbyStatus::CopyFrom(const cBase* other) {
    const gcValLobbyStatus* from = Cast(other);
    if (from == nullptr) return;
    which = from->which;
    expected = from->expected;
}

float gcValLobbyStatus::Evaluate() {
    nwILobby* lobby = FindLobby();
    if (lobby == nullptr) return 0.0f;
    uint32_t status = 0;
    switch (which) {
    case 0: status = static_cast<uint32_t>(lobby->ReservedSlot16()); break;
    case 1: status = static_cast<uint32_t>(lobby->ReservedSlot17()); break;
    case 2: status = static_cast<uint32_t>(lobby->ReservedSlot18()); break;
    case 3: status = lobby->GetStatusWord(); break;
    // Returning here, rather than falling through with status still 0, keeps an unknown query from
    // matching. With which 7 and expected 0 the comparison below would otherwise give 1.0.
    default: return 0.0f;
    }
    return Truth(status == expected);
}

void gcValLobbyStatus::ToScriptText(std::string& text) const {
    text += "LobbyStatus[\?\?\?][";
    if (which <= 3) text += "\?\?\?]";
}

// ---- gcValLobbyInfo ----

void gcValLobbyInfo::Write(cObjectStream& stream) const {
    WriteWords<gcValue>(*this, stream, kVersion, {query});
}

bool gcValLobbyInfo::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadWords<gcValue>(*this, stream, pool, kVersion, {&query});
}

void gcValLobbyInfo::CopyFrom(const cBase* other) {
    if (const gcValLobbyInfo* from = Cast(other)) query = from->query;
}

float gcValLobbyInfo::Evaluate() {
    nwILobby* lobby = FindLobby();
    if (lobby == nullptr) return 0.0f;
    switch (query) {
    case kFoundGames: return static_cast<float>(lobby->GetFoundGameCount());
    case kHosting: return Truth(lobby->IsHosting());
    case kError: return static_cast<float>(lobby->GetError());
    case kThirdState: return Truth(lobby->IsThirdStateSet());
    // The lobby test above comes first, so this query tells whether a lobby exists: 1.0 with one,
    // 0.0 without.
    case kTrue: return 1.0f;
    // The cast to unsigned before the float conversion keeps a word with its top bit set from
    // reading as negative: 0xFFFFFFFF gives 4294967296.0, the nearest float.
    case kUnsigned: return static_cast<float>(static_cast<uint32_t>(lobby->GetLobbyInfo(query)));
    // These queries hand their own number on to the lobby. Numbers 3, 16 and those above 18 have
    // no case and read 0.0 without a lobby query.
    case 2: case 4: case 5: case 7: case 8: case 9: case 10: case 11: case 13: case 15: case 18:
        return static_cast<float>(lobby->GetLobbyInfo(query));
    default: return 0.0f;
    }
}

void gcValLobbyInfo::ToScriptText(std::string& text) const {
    text += "LobbyInfo[\?\?\?]";
}

// ---- gcValLobbyOptions ----

void gcValLobbyOptions::Write(cObjectStream& stream) const {
    WriteWords<gcLValue>(*this, stream, kVersion, {option});
}

bool gcValLobbyOptions::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadWords<gcLValue>(*this, stream, pool, kVersion, {&option});
}

void gcValLobbyOptions::CopyFrom(const cBase* other) {
    if (const gcValLobbyOptions* from = Cast(other)) option = from->option;
}

float gcValLobbyOptions::Evaluate() {
    nwILobby* lobby = FindLobby();
    // The stored option can be any 32-bit word, so it is tested before it reaches the lobby, here
    // and in Assign. Option 2 reads 0.0, and assigning to it does nothing.
    return Truth(lobby != nullptr && option <= 1 && lobby->GetOption(option));
}

void gcValLobbyOptions::Assign(float value) {
    nwILobby* lobby = FindLobby();
    // Any value other than zero sets the option, so 0.5 and -1.0 both do. NaN also sets it,
    // because NaN compares unequal to 0.0.
    if (lobby != nullptr && option <= 1) lobby->SetOption(option, value != 0.0f);
}

void gcValLobbyOptions::ToScriptText(std::string& text) const {
    text += "LobbyOptions[\?\?\?]";
}

// ---- gcValHeadset ----

void gcValHeadset::Write(cObjectStream& stream) const {
    WriteWords<gcLValue>(*this, stream, kVersion, {query});
}

bool gcValHeadset::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadWords<gcLValue>(*this, stream, pool, kVersion, {&query});
}

void gcValHeadset::CopyFrom(const cBase* other) {
    if (const gcValHeadset* from = Cast(other)) query = from->query;
}

float gcValHeadset::Evaluate() {
    // The lobby serves only as a gate here and in Assign; the numbers themselves come from the
    // voice functions. The default query 0 matches neither kind, so it reads 0.0 and ignores
    // assignments.
    if (FindLobby() == nullptr) return 0.0f;
    if (query == kChannel) return static_cast<float>(GetLocalVoiceChannel());
    if (query == kHeadset) return static_cast<float>(GetVoiceHeadset());
    return 0.0f;
}

void gcValHeadset::Assign(float value) {
    if (FindLobby() == nullptr) return;
    if (query == kChannel) SetLocalVoiceChannel(static_cast<uint32_t>(FloatToInt32(value)));
    // The channel above is assigned as a number, but the headset flag is reduced to 1 or 0, so
    // assigning 2.5 sets it to 1.
    if (query == kHeadset) SetVoiceHeadset(value != 0.0f ? 1 : 0);
}

void gcValHeadset::ToScriptText(std::string& text) const {
    text += "Headset[\?\?\?]";
}

// ---- gcValLobbyGameInfo ----

void gcValLobbyGameInfo::Write(cObjectStream& stream) const {
    // Both words go before the index, although the index is declared between them in the class.
    // Read relies on this order.
    WriteWords<gcValue>(*this, stream, kVersion, {which, field}, &index);
}

bool gcValLobbyGameInfo::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadWords<gcValue>(*this, stream, pool, kVersion, {&which, &field}, &index);
}

void gcValLobbyGameInfo::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                         void* context2) {
    // The base is visited with the caller's parent, the operand with this value as its parent,
    // because the operand belongs to this node. Without the second call the callback would not be
    // led to the index.
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(index.Get(), mask, this, callback, context, context2);
}

void gcValLobbyGameInfo::CopyFrom(const cBase* other) {
    const gcValLobbyGameInfo* from = Cast(other);
    // The self test keeps the operand from being assigned from itself below.
    if (from == nullptr || from == this) return;
    which = from->which;
    index.Assign(from->index);
    field = from->field;
}

float gcValLobbyGameInfo::Evaluate() {
    nwILobby* lobby = FindLobby();
    if (lobby == nullptr) return 0.0f;
    nwLobbyGame game;
    // The current and hosted games come from the same lobby call, so they evaluate alike and
    // differ only in their script text. The index is not evaluated for either.
    if (which == kCurrent || which == kHosted) {
        lobby->GetCurrentGame(&game);
    } else if (which == kFound) {
        // Past the list every field reads 0, the map index too.
        const int32_t at = TruncatedOperand(index);
        // With 3 found games, indexes 0 to 2 go on to the lobby, while -1 and 3 read 0.0.
        if (at < 0 || at >= lobby->GetFoundGameCount()) return 0.0f;
        lobby->GetFoundGame(at, &game);
    } else {
        return 0.0f;
    }
    // The field is looked at only after the record has been fetched, so an unknown field still
    // costs the lobby call before it reads 0.0.
    switch (field) {
    case 1: return static_cast<float>(game.number1);
    case 2: return static_cast<float>(game.version);
    case 3: return static_cast<float>(game.value);
    case 4: return static_cast<float>(game.maxPlayers);
    case 5: return static_cast<float>(game.players);
    case 6: return static_cast<float>(game.mapIndex);
    case 7: return Truth(game.flag != 0);
    case 8: return Truth(game.flagB != 0);
    default: return 0.0f;
    }
}

void gcValLobbyGameInfo::ToScriptText(std::string& text) const {
    text += "LobbyGameInfo[";
    if (which == kCurrent) {
        text += "Current";
    } else if (which == kHosted) {
        text += "Hosted";
    } else {
        // Any other which prints the index, even a value that Evaluate answers with 0.0.
        gcExpression::AppendOptionalText(index, text);
    }
    text += "].\?\?\?";
}

// ---- gcValLobbyFriendInfo ----

void gcValLobbyFriendInfo::Write(cObjectStream& stream) const {
    WriteWords<gcValue>(*this, stream, kVersion, {which, field}, &index);
}

bool gcValLobbyFriendInfo::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadWords<gcValue>(*this, stream, pool, kVersion, {&which, &field}, &index);
}

void gcValLobbyFriendInfo::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                           void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(index.Get(), mask, this, callback, context, context2);
}

void gcValLobbyFriendInfo::CopyFrom(const cBase* other) {
    const gcValLobbyFriendInfo* from = Cast(other);
    if (from == nullptr || from == this) return;
    which = from->which;
    field = from->field;
    index.Assign(from->index);
}

float gcValLobbyFriendInfo::Evaluate() {
    nwILobby* lobby = FindLobby();
    if (lobby == nullptr || which != 0) return 0.0f;
    // The count is answered before the index is evaluated, so the operand is not run for it.
    if (field == kCount) return static_cast<float>(lobby->GetFriendCount());
    const int32_t at = TruncatedOperand(index);
    // Field 13 must be answered before the table lookup. Its entry there is 0, which could never
    // match a flag and only keeps fields 14 and 15 in their places.
    if (field == kQuery) return Truth(lobby->QueryFriend(at));
    // The flag bit each field tests; field 0 tests bit 0x1 clear.
    static constexpr uint32_t kBits[] = {0x1,  0x1,   0x20,  0x40, 0x200,  0x400, 0x4,  0x8,
                                         0x10, 0x1000, 0x2, 0x80, 0x100, 0,    0x2000, 0x800};
    // The table has 16 entries, so fields 0 to 15 pass. A new flag needs its entry at the position
    // of its field number, and 16 is already taken by the count.
    if (field >= sizeof kBits / sizeof kBits[0]) return 0.0f;
    nwLobbyFriend record;
    lobby->GetFriend(at, &record);
    const bool set = (record.flags & kBits[field]) != 0;
    // With flags 0x201, field 4 (bit 0x200) and field 1 read 1.0 and field 0 reads 0.0. A record
    // with no flags set reads 1.0 for field 0 and 0.0 for the other fields tested here.
    return Truth(field == 0 ? !set : set);
}

void gcValLobbyFriendInfo::ToScriptText(std::string& text) const {
    // The count belongs to the whole list, so it is printed without an index.
    if (field == kCount) {
        text += "FriendInfo.\?\?\?";
        return;
    }
    AppendIndexCall("FriendInfo", index, text);
}

// ---- gcValLobbyMailInfo ----

void gcValLobbyMailInfo::Write(cObjectStream& stream) const {
    WriteWords<gcValue>(*this, stream, kVersion, {field}, &index);
}

bool gcValLobbyMailInfo::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadWords<gcValue>(*this, stream, pool, kVersion, {&field}, &index);
}

void gcValLobbyMailInfo::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                         void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(index.Get(), mask, this, callback, context, context2);
}

void gcValLobbyMailInfo::CopyFrom(const cBase* other) {
    const gcValLobbyMailInfo* from = Cast(other);
    if (from == nullptr || from == this) return;
    field = from->field;
    index.Assign(from->index);
}

float gcValLobbyMailInfo::Evaluate() {
    nwILobby* lobby = FindLobby();
    if (lobby == nullptr) return 0.0f;
    if (field == kCount) return static_cast<float>(lobby->GetMailCount());
    // The count, field 9, has already returned, so this rejects only unknown fields. It also keeps
    // the shifts below within 32 bits.
    if (field > 8) return 0.0f;
    nwLobbyMail record;
    lobby->GetMail(TruncatedOperand(index), &record);
    // The flags lie in two runs. Fields 0 to 6 test bits 0 to 6, so field 3 tests 0x8; fields 7
    // and 8 continue at bit 16 and test 0x10000 and 0x20000.
    const uint32_t bit = field <= 6 ? 1u << field : 0x10000u << (field - 7);
    return Truth((record.flags & bit) != 0);
}

void gcValLobbyMailInfo::ToScriptText(std::string& text) const {
    AppendIndexCall("LobbyMailInfo", index, text);
}

// ---- gcValLobbyUserInfo ----

void gcValLobbyUserInfo::Write(cObjectStream& stream) const {
    WriteWords<gcValue>(*this, stream, kVersion, {which, field}, &index);
}

bool gcValLobbyUserInfo::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadWords<gcValue>(*this, stream, pool, kVersion, {&which, &field}, &index);
}

void gcValLobbyUserInfo::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                         void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(index.Get(), mask, this, callback, context, context2);
}

void gcValLobbyUserInfo::CopyFrom(const cBase* other) {
    const gcValLobbyUserInfo* from = Cast(other);
    if (from == nullptr || from == this) return;
    which = from->which;
    field = from->field;
    index.Assign(from->index);
}

float gcValLobbyUserInfo::Evaluate() {
    nwILobby* lobby = FindLobby();
    if (lobby == nullptr || which != 0 || field > 8) return 0.0f;
    const int32_t at = TruncatedOperand(index);
    // Only a negative index is refused here; how far the user list reaches is left to the lobby.
    if (at < 0) return 0.0f;
    nwLobbyUser user;
    // The index serves only to fetch the record. The queries below go by the user's id, so this
    // call must come first.
    lobby->GetUser(at, &user);
    switch (field) {
    case 1: return Truth(lobby->IsUserIdBelowTwo(user.id));
    case 2: return Truth((lobby->GetUserFlags(user.id) & 0x200u) != 0);
    case 3: return Truth((lobby->GetUserFlags(user.id) & 0x400u) != 0);
    // Fields 0 and 4 to 8 pass their own number on as the lobby's query; 1 to 3 are answered from
    // the id and the user's flags.
    default: return Truth(lobby->QueryUser(field, user.id));
    }
}

void gcValLobbyUserInfo::ToScriptText(std::string& text) const {
    AppendIndexCall("UserInfo", index, text);
}
