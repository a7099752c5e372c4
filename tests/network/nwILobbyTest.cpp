// The lobby interface's 181 slots: each operation at its place in the table
// of virtual operations, the fixed answers of the local-network lobby (which
// change none of its bytes), and the results of the telling operations.
#include "game/flow/gcGameSession.h"
#include "network/nwLobby.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// The place of a virtual operation in its class's table. Under the Itanium
// C++ ABI, the one every build here uses, a pointer to a virtual member
// function holds 1 + the operation's byte offset in the table.
template <class F>
int32_t SlotOf(F nwILobby::*member) {
    // Mirrors the two words of a member function pointer under that ABI: the function word and the
    // adjustment of the object pointer.
    struct Raw {
        uintptr_t pointer;
        ptrdiff_t adjust;
    } raw;
    // Stops the build where member pointers have another size, rather than letting the copy below
    // read the wrong words.
    static_assert(sizeof member == sizeof raw);
    // The language has no cast from a member pointer to an integer, so the bytes are copied out.
    std::memcpy(&raw, &member, sizeof raw);
    // The lowest bit marks a virtual operation. The -1 matches no slot, so an operation that lost
    // its virtual shows up as a wrong place.
    if ((raw.pointer & 1) == 0) return -1;  // not virtual
    // With 8-byte pointers, a word of 89 means byte offset 88, which is slot 11.
    return int32_t((raw.pointer - 1) / sizeof(void*));
}

// NaN equals nothing, not even itself, so it cannot be confused with a real answer and has to be
// tested with isnan. It stands above the table because variables of one source file that need
// run-time initialisation get it in order of definition.
const double kNothing = std::nan("");
// Lives at namespace scope because the call in the table is a lambda without captures, which could
// not reach a local record.
nwLobbyMail mail;

// One operation with a constant answer: the place it should have, the place it was found at, a
// call through the interface and the expected result. The first test reads the two places, the
// second makes the call.
struct Fixed {
    int32_t slot;
    // Worked out from the member pointer when the table is initialised, so it follows the
    // declaration order in the interface.
    int32_t placed;
    // A plain function pointer, which a lambda without captures converts to. Every result is
    // turned into a double so that operations with different return types fit one table.
    double (*call)(nwILobby& lobby);
    double answer;  // kNothing: returns nothing
};

// Pastes the number into the operation's name, so the row checks that the name and the real place
// agree. The comma expression makes the call first and then yields kNothing as the result.
#define NOTHING(n) {n, SlotOf(&nwILobby::ReservedSlot##n), [](nwILobby& l) { return l.ReservedSlot##n(), kNothing; }, kNothing}
// As above, but hands back the operation's own result. Integers of 32 bits convert to double
// exactly and keep their sign, so the -1 of slot 95 would not match an unsigned 0xFFFFFFFF.
#define ANSWER(n, value) {n, SlotOf(&nwILobby::ReservedSlot##n), [](nwILobby& l) { return double(l.ReservedSlot##n()); }, value}

const Fixed kFixed[] = {
    {11, SlotOf(&nwILobby::OpenLobbyConnection), [](nwILobby& l) { return double(l.OpenLobbyConnection(1)); }, 0.0},
    {12, SlotOf(&nwILobby::StartLobbyHosting), [](nwILobby& l) { return double(l.StartLobbyHosting(1)); }, 0.0},
    {13, SlotOf(&nwILobby::CloseLobbyConnection), [](nwILobby& l) { return l.CloseLobbyConnection(1), kNothing; }, kNothing},
    ANSWER(16, 0),
    ANSWER(17, 0),
    ANSWER(18, 3),
    ANSWER(21, 1),
    NOTHING(23),
    ANSWER(26, 1),
    NOTHING(27),
    NOTHING(28),
    ANSWER(29, 0),
    NOTHING(30),
    NOTHING(31),
    ANSWER(32, 0),
    NOTHING(33),
    NOTHING(34),
    NOTHING(35),
    NOTHING(36),
    NOTHING(37),
    ANSWER(38, 0),
    ANSWER(39, 0),
    ANSWER(40, 0),
    ANSWER(42, 0),
    NOTHING(43),
    ANSWER(44, 0),
    NOTHING(45),
    NOTHING(46),
    ANSWER(47, 0),
    NOTHING(48),
    NOTHING(49),
    NOTHING(50),
    ANSWER(51, 0),
    NOTHING(52),
    ANSWER(53, 0),
    NOTHING(54),
    NOTHING(55),
    NOTHING(56),
    NOTHING(57),
    NOTHING(58),
    NOTHING(59),
    NOTHING(60),
    NOTHING(61),
    NOTHING(62),
    NOTHING(63),
    NOTHING(64),
    ANSWER(65, 0),
    {66, SlotOf(&nwILobby::IsNotificationPending), [](nwILobby& l) { return double(l.IsNotificationPending()); }, 0.0},
    ANSWER(67, 0),
    ANSWER(68, 0),
    NOTHING(83),
    NOTHING(84),
    NOTHING(86),
    NOTHING(87),
    NOTHING(88),
    NOTHING(89),
    NOTHING(90),
    ANSWER(95, -1),
    NOTHING(103),
    NOTHING(104),
    NOTHING(105),
    NOTHING(106),
    NOTHING(107),
    NOTHING(108),
    NOTHING(109),
    NOTHING(110),
    ANSWER(111, 0),
    NOTHING(112),
    ANSWER(113, 0),
    ANSWER(114, 0),
    ANSWER(115, 0),
    ANSWER(117, 0),
    ANSWER(118, 0),
    ANSWER(119, 0),
    ANSWER(120, 0),
    ANSWER(121, 0),
    ANSWER(122, 0),
    NOTHING(123),
    NOTHING(124),
    NOTHING(125),
    NOTHING(126),
    {127, SlotOf(&nwILobby::OnVoicePointToPoint), [](nwILobby& l) { return l.OnVoicePointToPoint(1, 1), kNothing; }, kNothing},
    {128, SlotOf(&nwILobby::OnVoiceTalking), [](nwILobby& l) { return l.OnVoiceTalking(1, 1, 1), kNothing; }, kNothing},
    NOTHING(129),
    NOTHING(130),
    NOTHING(131),
    NOTHING(132),
    NOTHING(133),
    NOTHING(134),
    ANSWER(135, 0),
    ANSWER(136, 0),
    NOTHING(137),
    NOTHING(138),
    NOTHING(139),
    ANSWER(140, 0),
    NOTHING(141),
    ANSWER(142, 0),
    NOTHING(143),
    NOTHING(144),
    NOTHING(145),
    ANSWER(146, 0),
    ANSWER(147, 0),
    NOTHING(148),
    NOTHING(149),
    ANSWER(150, 0),
    NOTHING(155),
    {158, SlotOf(&nwILobby::OnCurrentGameChanged), [](nwILobby& l) { return l.OnCurrentGameChanged(), kNothing; }, kNothing},
    // The online commands and queries scripts reach.
    {160, SlotOf(&nwILobby::RunLobbyCommand), [](nwILobby& l) { return l.RunLobbyCommand(11, 1, 2), kNothing; }, kNothing},
    {161, SlotOf(&nwILobby::QueryLobbyCommand), [](nwILobby& l) { return double(l.QueryLobbyCommand(35, 1)); }, 1.0},
    {162, SlotOf(&nwILobby::FinishJoin), [](nwILobby& l) { return l.FinishJoin(), kNothing; }, kNothing},
    {163, SlotOf(&nwILobby::GetLobbyInfo), [](nwILobby& l) { return double(l.GetLobbyInfo(14)); }, 0.0},
    {164, SlotOf(&nwILobby::GetOption), [](nwILobby& l) { return double(l.GetOption(1)); }, 0.0},
    {165, SlotOf(&nwILobby::SetOption), [](nwILobby& l) { return l.SetOption(1, true), kNothing; }, kNothing},
    {166, SlotOf(&nwILobby::GetCurrentAccount),
     [](nwILobby& l) {
         // Operations that fill a record are folded into one number: the word plus the first
         // character of the name. An account with word 0 and an empty name gives the expected 0.
         nwLobbyAccount account;
         l.GetCurrentAccount(&account);
         return double(account.word + uint32_t(account.name[0]));
     },
     0.0},
    {167, SlotOf(&nwILobby::GetAccount),
     [](nwILobby& l) {
         // The same folding for the account at index 0, in a lobby that was given no accounts.
         nwLobbyAccount account;
         l.GetAccount(0, &account);
         return double(account.word + uint32_t(account.name[0]));
     },
     0.0},
    {168, SlotOf(&nwILobby::GetFriend),
     [](nwILobby& l) {
         // A friend that does not exist should come back with no flags and an empty name, which
         // again adds up to 0.
         nwLobbyFriend record;
         l.GetFriend(0, &record);
         return double(record.flags + uint32_t(record.name[0]));
     },
     0.0},
    {169, SlotOf(&nwILobby::RunFriendCommand), [](nwILobby& l) { return l.RunFriendCommand(2, 0, 1), kNothing; }, kNothing},
    {170, SlotOf(&nwILobby::QueryFriend), [](nwILobby& l) { return double(l.QueryFriend(0)); }, 0.0},
    {171, SlotOf(&nwILobby::GetFriendCount), [](nwILobby& l) { return double(l.GetFriendCount()); }, 0.0},
    {172, SlotOf(&nwILobby::GetMail),
     [](nwILobby& l) {
         // For mail the sum takes the flags and the first character of the first text.
         nwLobbyMail record;
         l.GetMail(0, &record);
         return double(record.flags + uint32_t(record.first[0]));
     },
     0.0},
    {173, SlotOf(&nwILobby::RunMailCommand), [](nwILobby& l) { return l.RunMailCommand(3, mail, 4), kNothing; }, kNothing},
    {174, SlotOf(&nwILobby::GetMailCount), [](nwILobby& l) { return double(l.GetMailCount()); }, 0.0},
    {175, SlotOf(&nwILobby::GetUser),
     [](nwILobby& l) {
         // For a user the sum takes the id and the first character of the name.
         nwLobbyUser record;
         l.GetUser(0, &record);
         return double(record.id + uint32_t(record.name[0]));
     },
     0.0},
    {176, SlotOf(&nwILobby::RunUserCommand), [](nwILobby& l) { return l.RunUserCommand(0, 1, 2), kNothing; }, kNothing},
    {177, SlotOf(&nwILobby::QueryUser), [](nwILobby& l) { return double(l.QueryUser(4, 0)); }, 0.0},
    {178, SlotOf(&nwILobby::GetUserFlags), [](nwILobby& l) { return double(l.GetUserFlags(0)); }, 0.0},
    {179, SlotOf(&nwILobby::RunScoreboardCommand),
     [](nwILobby& l) { return l.RunScoreboardCommand(13, 1, 2, 3), kNothing; }, kNothing},
    {180, SlotOf(&nwILobby::QueryScoreboard), [](nwILobby& l) { return double(l.QueryScoreboard(1, 2)); }, -1.0},
};

#undef NOTHING
#undef ANSWER

// A row for an operation whose result depends on the lobby's state. Only its place is compared
// here; the results are followed step by step in the last test of this suite.
struct Placed {
    int32_t slot;
    int32_t placed;
};
// Holds the 53 slots that the table of fixed answers leaves out; its 128 rows and these make the
// 181. A new operation needs a row in one of the two, or the count check fails.
const Placed kTelling[] = {
    {0, SlotOf(&nwILobby::Initialise)},
    {1, SlotOf(&nwILobby::Shutdown)},
    {2, SlotOf(&nwILobby::Update)},
    {3, SlotOf(&nwILobby::SetPlayerName)},
    {4, SlotOf(&nwILobby::GetPlayerName)},
    {5, SlotOf(&nwILobby::Subscribe)},
    {6, SlotOf(&nwILobby::Unsubscribe)},
    {7, SlotOf(&nwILobby::SetError)},
    {8, SlotOf(&nwILobby::GetError)},
    {9, SlotOf(&nwILobby::Start)},
    {10, SlotOf(&nwILobby::Reset)},
    {14, SlotOf(&nwILobby::GetState)},
    {15, SlotOf(&nwILobby::IsInGame)},
    {19, SlotOf(&nwILobby::GetStatusWord)},
    {20, SlotOf(&nwILobby::HostGame)},
    {22, SlotOf(&nwILobby::SelectFoundGame)},
    {24, SlotOf(&nwILobby::LeaveGame)},
    {25, SlotOf(&nwILobby::IsHosting)},
    {41, SlotOf(&nwILobby::IsThirdStateSet)},
    {69, SlotOf(&nwILobby::StartSearch)},
    {70, SlotOf(&nwILobby::StopSearch)},
    {71, SlotOf(&nwILobby::GetFoundGameCount)},
    {72, SlotOf(&nwILobby::FindFoundGame)},
    {73, SlotOf(&nwILobby::GetFoundGame)},
    {74, SlotOf(&nwILobby::GetCurrentGame)},
    {75, SlotOf(&nwILobby::UpdateCurrentGame)},
    {76, SlotOf(&nwILobby::GetScoreboardCount)},
    {77, SlotOf(&nwILobby::FindScoreboard)},
    {78, SlotOf(&nwILobby::GetScoreboard)},
    {79, SlotOf(&nwILobby::GetScoreboardById)},
    {80, SlotOf(&nwILobby::GetCurrentScoreboard)},
    {81, SlotOf(&nwILobby::AddScoreboard)},
    {82, SlotOf(&nwILobby::RemoveScoreboard)},
    {85, SlotOf(&nwILobby::SetScoreboardValue)},
    {91, SlotOf(&nwILobby::AddScoreboardKey)},
    {92, SlotOf(&nwILobby::RemoveScoreboardKey)},
    {93, SlotOf(&nwILobby::AddScoreboardRowKey)},
    {94, SlotOf(&nwILobby::RemoveScoreboardRowKey)},
    {96, SlotOf(&nwILobby::SelectScoreboard)},
    {97, SlotOf(&nwILobby::FindRow)},
    {98, SlotOf(&nwILobby::GetRow)},
    {99, SlotOf(&nwILobby::GetHostedFlag)},
    {100, SlotOf(&nwILobby::GetUsersValue)},
    {101, SlotOf(&nwILobby::GetQueryRecord)},
    {102, SlotOf(&nwILobby::SetQueryRecord)},
    {116, SlotOf(&nwILobby::IsUserIdBelowTwo)},
    {151, SlotOf(&nwILobby::AddFoundGame)},
    {152, SlotOf(&nwILobby::SetStarted)},
    {153, SlotOf(&nwILobby::ResetLobby)},
    {154, SlotOf(&nwILobby::SetInGame)},
    {156, SlotOf(&nwILobby::StartDiscoveryNetwork)},
    {157, SlotOf(&nwILobby::CloseDiscoveryNetwork)},
    {159, SlotOf(&nwILobby::DiscoveryTick)},
};

// Works on the one lobby that GetLobby returns, which outlives each test. It is therefore reset
// both before and after, so no state passes from one test to the next.
class LobbySlots : public testing::Test {
protected:
    // Cast down from the interface, because the tests also read and set fields that only the class
    // has.
    nwLobby& lobby = static_cast<nwLobby&>(GetLobby());
    void SetUp() override { ResetLobbySeams(); }
    void TearDown() override {
        // The callback is global and would otherwise go on counting errors that other tests cause.
        NetworkErrorCallback = nullptr;
        ResetLobbySeams();
    }
    // Copies the raw bytes of the whole object, padding and table pointer included, for a before
    // and after comparison. It relies on GetLobby returning an nwLobbyLan, whose size it uses.
    // Memory that the object merely points to is not covered.
    std::vector<uint8_t> Bytes() const {
        const auto* at = reinterpret_cast<const uint8_t*>(&lobby);
        return std::vector<uint8_t>(at, at + sizeof(nwLobbyLan));
    }
};

// Compares each row with its expected slot, then checks that all rows together cover every place
// exactly once.
TEST_F(LobbySlots, EverySlotHasItsPlaceOnce) {
    std::vector<int32_t> places;
    for (const Fixed& row : kFixed) {
        EXPECT_EQ(row.placed, row.slot) << "fixed slot " << row.slot;
        places.push_back(row.placed);
    }
    for (const Placed& row : kTelling) {
        EXPECT_EQ(row.placed, row.slot) << "slot " << row.slot;
        places.push_back(row.placed);
    }
    // After sorting, place n must stand at index n. If 7 appeared twice and 8 were missing, index
    // 8 would hold 7; a -1 would come to the front and shift the rest.
    std::sort(places.begin(), places.end());
    // Has to stop the test on failure, because the loop below indexes 181 entries.
    ASSERT_EQ(places.size(), 181u);
    for (int32_t slot = 0; slot < 181; ++slot) EXPECT_EQ(places[size_t(slot)], slot);
}

TEST_F(LobbySlots, TheFixedSlotsAnswerAndChangeNothing) {
    // A lobby with something in it: started, hosting, a found game, a name.
    lobby.Start();
    lobby.SetPlayerName("Someone");
    lobby.HostGame(2);
    nwLobbyGame found;
    found.id = 9;
    found.version = lobby.currentGame.version;
    lobby.AddFoundGame(found);
    // Set so that the constant answers are checked against a lobby far from its initial state,
    // where an operation reading real state would give itself away.
    lobby.flags |= nwLobby::kThirdState;
    // Calling through the interface sends each row through the virtual table to the override of
    // the actual lobby.
    nwILobby& slots = lobby;
    for (const Fixed& row : kFixed) {
        // Taken anew for each row, so a change is blamed on the call that made it and not on the
        // rows after it.
        const std::vector<uint8_t> before = Bytes();
        const double answer = row.call(slots);
        // A comparison with == would fail for NaN even when both sides say nothing, so these rows
        // ask isnan of both.
        if (std::isnan(row.answer)) {
            EXPECT_TRUE(std::isnan(answer)) << "slot " << row.slot;
        } else {
            EXPECT_EQ(answer, row.answer) << "slot " << row.slot;
        }
        EXPECT_TRUE(Bytes() == before) << "slot " << row.slot << " changed the lobby";
    }
}

// Counts the change notification UpdateCurrentGame gives.
class CountingLobby final : public nwLobby {
public:
    // Grows by one with each notification; the test compares it before and after an update that
    // changes something.
    int32_t changes = 0;
    // Replaces slot 158, whose own version does nothing that has to be called from here.
    void OnCurrentGameChanged() override { ++changes; }
};

// At namespace scope so that the callback, a lambda without captures, can reach it.
int errorCalls = 0;

// Takes one lobby through its life: start, host, update, error, query, leave, reset and shutdown.
// Each step builds on the state the previous one left, so the order of the blocks matters.
TEST_F(LobbySlots, TheTellingSlotsResults) {
    // A lobby of its own rather than the shared one, since the notification can be counted only in
    // this subclass.
    CountingLobby own;
    nwILobby& l = own;
    EXPECT_TRUE(l.Initialise());
    EXPECT_EQ(l.GetState(), 0u);
    l.Start();
    EXPECT_EQ(l.GetState(), 2u);

    l.SetPlayerName("Host");
    l.HostGame(3);
    nwLobbyGame record;
    l.GetCurrentGame(&record);
    // Hosting with 3 gives room for 4, and the host is already present as the single player.
    EXPECT_EQ(record.maxPlayers, 4);
    EXPECT_EQ(record.players, 1);
    EXPECT_EQ(record.version, 101u);
    EXPECT_STREQ(record.name, "Host") << "an empty record name takes the player's";
    EXPECT_TRUE(l.IsHosting());
    EXPECT_TRUE(l.IsInGame());
    EXPECT_EQ(l.GetHostedFlag(), 1u);
    // The record was named by the first HostGame, so neither the new player name nor hosting again
    // replaces it.
    l.SetPlayerName("Other");
    l.HostGame(1);
    l.GetCurrentGame(&record);
    EXPECT_STREQ(record.name, "Host") << "a named record keeps its name";

    l.UpdateCurrentGame(record);
    EXPECT_EQ(own.changes, 0) << "the same bytes: nothing copied";
    // One changed field makes the bytes differ, so the record is copied and the notification runs
    // once.
    record.value = 5;
    l.UpdateCurrentGame(record);
    EXPECT_EQ(own.changes, 1);
    EXPECT_EQ(own.currentGame.value, 5);

    errorCalls = 0;
    NetworkErrorCallback = [] { ++errorCalls; };
    // Zero goes first: had it called the callback too, the count would be 2 at the check.
    l.SetError(0);
    l.SetError(4);
    EXPECT_EQ(l.GetError(), 4u);
    EXPECT_EQ(errorCalls, 1) << "only a non-zero code calls the game's error callback";

    nwLobbyQuery query;
    // One word in the middle of the record is enough to show that the query comes back as it was
    // stored.
    query.words[5] = 77;
    l.SetQueryRecord(query);
    nwLobbyQuery back;
    l.GetQueryRecord(&back);
    EXPECT_EQ(back.words[5], 77u);
    EXPECT_EQ(l.GetUsersValue(), 0u);
    EXPECT_EQ(l.GetStatusWord(), 0u);
    // 1 and 2 lie on either side of the limit.
    EXPECT_TRUE(l.IsUserIdBelowTwo(1));
    EXPECT_FALSE(l.IsUserIdBelowTwo(2));
    EXPECT_FALSE(l.IsThirdStateSet());
    own.flags |= nwLobby::kThirdState;
    EXPECT_TRUE(l.IsThirdStateSet());

    l.LeaveGame();
    EXPECT_FALSE(l.IsInGame());
    EXPECT_EQ(own.selectedGame, -1);
    // Puts the lobby back in a game without hosting, so the Reset that follows has something to
    // clear.
    l.SetInGame();
    EXPECT_TRUE(l.IsInGame());
    l.Reset();
    EXPECT_EQ(l.GetState(), 0u);
    EXPECT_FALSE(l.IsInGame());
    // Brings the state to 2 just as Start does, which gives Shutdown a started lobby to take back
    // to 0.
    l.SetStarted();
    EXPECT_EQ(l.GetState(), 2u);
    l.Shutdown();
    EXPECT_EQ(l.GetState(), 0u) << "shutdown resets";
}

}  // namespace
