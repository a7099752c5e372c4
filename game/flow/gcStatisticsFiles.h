#pragma once
// The game's own files in the program folder: "data.bin", one text line
// "<id words>=<value>" per external variable of the game, and
// "highscore.bin" and "tournament.bin", the settings' two score tables in
// their bit form at the start of a zero-filled 2048-byte block. Each file is
// replaced whole through a temporary, so a failed save keeps the old one;
// loading only reads. Main thread only.
#include <cstddef>
#include <cstdint>
#include <string>

class cGroup;
class gcGameSettings;
class gcTableTemplate;

inline constexpr size_t kScoreFileBytes = 2048;
// A "data.bin" line is handled in pieces of at most this many characters.
inline constexpr size_t kStatisticsPieceLength = 511;

// The three files of the current game and its settings; nothing without one.
void SaveStatisticsFiles();
void LoadStatisticsFiles();
// The same on the given external-variable group (null: nothing is written
// or read) and settings.
void SaveStatisticsFiles(const cGroup* externals, const gcGameSettings& settings);
void LoadStatisticsFiles(cGroup* externals, gcGameSettings& settings);

// The "data.bin" text of the group's variables, in ring order.
std::string WriteStatisticsText(const cGroup& externals);
// The table's bit form at the start of the zeroed block; false when it does
// not fit (the block is then incomplete and must not be stored).
bool WriteScoreBlock(const gcTableTemplate& table, uint8_t (&block)[kScoreFileBytes]);
// Reads a score file's bytes (the first 2048, the rest of the block zero)
// into the table, stopping at the first slot that does not match. A bit form
// that runs past the block or holds damaged cells changes nothing: false.
bool ReadScoreBlock(gcTableTemplate& table, const uint8_t* data, size_t size);
