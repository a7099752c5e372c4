// The lobby's scoreboards, their key lists and values, and the row list of
// the selected one.
#include "cCore/cListSubscriber.h"
#include "network/nwConfigBase.h"
#include "network/nwLobby.h"

#include <algorithm>
#include <cstddef>

namespace {

// A key is added once; false when the list is full or holds it.
bool AddKey(uint32_t* keys, int32_t& count, uint32_t key) {
    // The search covers just the first count entries, since what lies behind them is stale.
    // Refusing at kMostKeys keeps the write below inside the array.
    if (count >= nwLobbyScoreboard::kMostKeys || std::find(keys, keys + count, key) != keys + count) return false;
    keys[count++] = key;
    return true;
}

void RemoveKey(uint32_t* keys, int32_t& count, uint32_t key) {
    // std::remove closes the gap and keeps the order of the rest: {5, 7, 9} without 7 becomes {5,
    // 9} and the count falls from 3 to 2. A key that is not listed changes nothing.
    uint32_t* end = std::remove(keys, keys + count, key);
    count = int32_t(end - keys);
}

uint32_t ConfiguredScoreboardCount() {
    // No configuration counts as 0, and AddScoreboard then adds nothing.
    const nwConfigBase* config = GetNetworkConfiguration();
    return config != nullptr ? config->scoreboardCount : 0;
}

}  // namespace

// The pointer goes into the scoreboards list itself. AddScoreboard and RemoveScoreboard can move
// the entries, so look the board up again after either one instead of keeping the pointer.
nwLobbyScoreboard* nwLobby::Scoreboard(uint32_t id) {
    const int32_t index = FindScoreboard(id);
    return index >= 0 ? &scoreboards[size_t(index)] : nullptr;
}

int32_t nwLobby::GetScoreboardCount() {
    return int32_t(scoreboards.size());
}

int32_t nwLobby::FindScoreboard(uint32_t id) {
    for (size_t i = 0; i < scoreboards.size(); ++i) {
        if (scoreboards[i].id == id) return int32_t(i);
    }
    return -1;
}

void nwLobby::GetScoreboard(int32_t index, nwLobbyScoreboard* out) {
    *out = index >= 0 && index < GetScoreboardCount() ? scoreboards[size_t(index)] : nwLobbyScoreboard{};
}

void nwLobby::GetScoreboardById(uint32_t id, nwLobbyScoreboard* out) {
    // An unknown id travels on as index -1, for which GetScoreboard writes a default board, so out
    // is set in either case.
    GetScoreboard(FindScoreboard(id), out);
}

void nwLobby::GetCurrentScoreboard(nwLobbyScoreboard* out) {
    GetScoreboardById(currentScoreboard, out);
}

void nwLobby::AddScoreboard(uint32_t id) {
    // A repeated id is refused whatever the limit. With a configured count of 2 and two boards
    // held, a third id is dropped and the caller is not told.
    if (FindScoreboard(id) >= 0 || scoreboards.size() >= ConfiguredScoreboardCount()) return;
    scoreboards.emplace_back();
    scoreboards.back().id = id;
    // Comes after the board is in the list under its id, so a lookup of the id from here on finds
    // it.
    NotifyItemAdded(&rings[kRingScoreboards], id);
}

void nwLobby::RemoveScoreboard(uint32_t id) {
    const int32_t index = FindScoreboard(id);
    if (index < 0) return;
    // Comes before the erase, while the id can still be looked up.
    NotifyItemRemoved(&rings[kRingScoreboards], id);
    scoreboards.erase(scoreboards.begin() + index);
}

void nwLobby::SetScoreboardValue(uint32_t id, int32_t column, uint32_t rowKey, uint32_t a, uint32_t b) {
    nwLobbyScoreboard* board = Scoreboard(id);
    // The column comes signed from scripts: both ends are checked.
    if (board == nullptr || column < 0 || column >= nwLobbyScoreboard::kColumnCount) return;
    // The row is the position of rowKey among the live row keys. With row keys {10, 20, 30},
    // rowKey 20 writes values[column][1]; a key not listed gives a row equal to rowKeyCount, and
    // nothing is written.
    const uint32_t* first = board->rowKeys;
    const uint32_t* end = first + board->rowKeyCount;
    const ptrdiff_t row = std::find(first, end, rowKey) - first;
    if (row == board->rowKeyCount) return;
    board->values[column][row][0] = a;
    board->values[column][row][1] = b;
}

void nwLobby::AddScoreboardKey(uint32_t id, uint32_t key) {
    if (nwLobbyScoreboard* board = Scoreboard(id)) AddKey(board->keys, board->keyCount, key);
}

void nwLobby::RemoveScoreboardKey(uint32_t id, uint32_t key) {
    if (nwLobbyScoreboard* board = Scoreboard(id)) RemoveKey(board->keys, board->keyCount, key);
}

void nwLobby::AddScoreboardRowKey(uint32_t id, uint32_t key) {
    if (nwLobbyScoreboard* board = Scoreboard(id)) AddKey(board->rowKeys, board->rowKeyCount, key);
}

void nwLobby::RemoveScoreboardRowKey(uint32_t id, uint32_t key) {
    if (nwLobbyScoreboard* board = Scoreboard(id)) RemoveKey(board->rowKeys, board->rowKeyCount, key);
}

// Merges the board's own rows into the lobby's list by row id. With rows 4 and 6 held, a board
// with rows 6 and 8 overwrites 6 where it stands, then appends 8 at index 2 and announces it. New
// rows beyond kMostRows are skipped.
void nwLobby::SelectScoreboard(uint32_t id) {
    if (const nwLobbyScoreboard* board = Scoreboard(id)) {
        for (int32_t i = 0; i < board->rowCount; ++i) {
            const nwLobbyRow& entry = board->rows[i];
            const int32_t index = FindRow(entry.id);
            if (index >= 0) {
                rows[index] = entry;
            } else if (rowCount < nwLobbyScoreboard::kMostRows) {
                rows[rowCount++] = entry;
                NotifyItemAdded(&rings[kRingRows], entry.id);
            }
        }
    }
    // Set even when no board has the id; GetCurrentScoreboard then gives a default board until one
    // is added under it.
    currentScoreboard = id;
}

int32_t nwLobby::FindRow(uint32_t id) {
    for (int32_t i = 0; i < rowCount; ++i) {
        if (rows[i].id == id) return i;
    }
    return -1;
}

void nwLobby::GetRow(int32_t index, nwLobbyRow* out) {
    *out = index >= 0 && index < rowCount ? rows[index] : nwLobbyRow{};
}
