#include "game/flow/gcStatisticsFiles.h"

#include "cCore/cApplication.h"
#include "cCore/cBitStream.h"
#include "cCore/cGUID.h"
#include "cCore/cGroup.h"
#include "cCore/cString.h"
#include "game/data/gcGameSettings.h"
#include "game/data/gcTableColumn.h"
#include "game/data/gcTableTemplate.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcGame.h"
#include "game/script/gcResource.h"
#include "platform/os/FileSystem.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr const char* kDataFile = "data.bin";
constexpr const char* kHighScoreFile = "highscore.bin";
constexpr const char* kTournamentFile = "tournament.bin";
// The id words a line's text leaves unscanned.
constexpr uint32_t kUnscannedWord = 123;
constexpr size_t kReadChunk = 4096;

const char* ProgramFolder() {
    const char* folder = DataFolder();
    return folder[0] != 0 ? folder : ".";
}

std::string ProgramFilePath(const char* name) {
    return std::string(ProgramFolder()) + "/" + name;
}

bool Replace(const char* name, const void* data, size_t size) {
    const std::string path = ProgramFilePath(name);
    const platform::FilePiece piece{data, size};
    if (platform::ReplaceFile(path.c_str(), ProgramFolder(), &piece, 1)) return true;
    FlowLog("statistics: writing %s failed; the old file stays", path.c_str());
    return false;
}

// A score table's file; false (the old file kept) when it could not be
// written or the table does not fit. An unnamed table gives the zero block.
bool SaveScoreFile(const char* name, const cObjectHandle& handle) {
    uint8_t block[kScoreFileBytes] = {};
    const gcTableTemplate* table = gcTableTemplate::Cast(handle.Get());
    if (table != nullptr && !WriteScoreBlock(*table, block)) {
        FlowLog("statistics: the table of %s does not fit in %zu bytes; the old file stays", name, kScoreFileBytes);
        return false;
    }
    return Replace(name, block, sizeof(block));
}

// Reads the whole file through the callback in chunks; false when it cannot
// be opened for reading.
template <class Consume>
bool ReadProgramFile(const char* name, size_t limit, Consume&& consume) {
    platform::FileSystem& fileSystem = platform::GetFileSystem();
    const std::string path = ProgramFilePath(name);
    const platform::FileHandle file = fileSystem.Open(path.c_str(), platform::OpenMode::Read, 0);
    if (file < 0) return false;
    char chunk[kReadChunk];
    uint64_t offset = 0;
    while (offset < limit) {
        const size_t want = limit - offset < sizeof(chunk) ? static_cast<size_t>(limit - offset) : sizeof(chunk);
        const int64_t got = fileSystem.ReadAt(file, chunk, want, offset);
        if (got <= 0) break;
        consume(chunk, static_cast<size_t>(got));
        offset += static_cast<uint64_t>(got);
    }
    static_cast<void>(fileSystem.Close(file));
    return true;
}

// A score file into its table; false when the file cannot be opened.
bool LoadScoreFile(const char* name, const cObjectHandle& handle) {
    uint8_t block[kScoreFileBytes] = {};
    size_t filled = 0;
    const bool opened = ReadProgramFile(name, kScoreFileBytes, [&](const char* data, size_t size) {
        std::memcpy(block + filled, data, size);
        filled += size;
    });
    if (!opened) return false;
    if (gcTableTemplate* table = gcTableTemplate::Cast(handle.Get())) {
        if (!ReadScoreBlock(*table, block, sizeof(block))) FlowLog("statistics: %s runs past its block or is damaged; not applied", name);
    }
    return true;
}

// One piece of a line: the id before the first "=", the number after it.
// A zero character ends the piece as it ends a line read as text.
void ApplyPiece(cGroup& externals, const char* piece, size_t length) {
    const size_t text = strnlen(piece, length);
    const char* equals = static_cast<const char*>(std::memchr(piece, '=', text));
    if (equals == nullptr) return;
    char16_t idText[kStatisticsPieceLength + 1];
    size_t n = 0;
    for (const char* c = piece; c != equals; ++c) idText[n++] = static_cast<unsigned char>(*c);
    idText[n] = 0;
    cGUID id{kUnscannedWord, kUnscannedWord};
    ScanTableGUID(idText, id);
    if (gcExternalVariable* variable = gcExternalVariable::Cast(externals.FindById(&id))) {
        variable->value = StrToFloat(equals + 1);
    }
}

// Cuts text into the pieces a line reader of 512 characters gives: up to a
// line feed (kept) or 511 characters, whichever comes first.
class PieceReader {
public:
    explicit PieceReader(cGroup& externals) : externals(externals) {}
    void operator()(const char* data, size_t size) { Feed(data, size); }
    void Feed(const char* data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            piece += data[i];
            if (data[i] == '\n' || piece.size() == kStatisticsPieceLength) Flush();
        }
    }
    void Flush() {
        if (piece.empty()) return;
        ApplyPiece(externals, piece.c_str(), piece.size());
        piece.clear();
    }

private:
    cGroup& externals;
    std::string piece;  // never longer than kStatisticsPieceLength
};

}  // namespace

std::string WriteStatisticsText(const cGroup& externals) {
    std::string text;
    const cObject* member = externals.firstMember;
    if (member == nullptr) return text;
    do {
        const gcExternalVariable* variable = gcExternalVariable::Cast(member);
        if (variable != nullptr) {
            char line[64];
            StrFormatN(line, sizeof(line), "%08X%08X=%2.4f\n", member->id.word0, member->id.word1,
                       double{variable->value});
            text += line;
        }
        member = member->groupNext;
    } while (member != externals.firstMember);
    return text;
}

bool WriteScoreBlock(const gcTableTemplate& table, uint8_t (&block)[kScoreFileBytes]) {
    std::memset(block, 0, sizeof(block));
    cBitStream stream(block, static_cast<int32_t>(sizeof(block)), false);
    WriteObjectArrayBits(table, stream);
    return stream.overflow == 0;
}

bool ReadScoreBlock(gcTableTemplate& table, const uint8_t* data, size_t size) {
    uint8_t block[kScoreFileBytes] = {};
    std::memcpy(block, data, size < sizeof(block) ? size : sizeof(block));
    // A trial read into a copy first: a form that runs past the block or
    // damaged cells leave the table whole; a layout mismatch keeps what came
    // before it.
    gcTableTemplate scratch;
    scratch.CopyFrom(&table);
    cBitStream trial(block, static_cast<int32_t>(sizeof(block)), false);
    if (ReadTableBits(scratch, trial) == TableBitsResult::Damaged || trial.overflow != 0) return false;
    cBitStream stream(block, static_cast<int32_t>(sizeof(block)), false);
    static_cast<void>(ReadObjectArrayBits(table, stream));
    return true;
}

void SaveStatisticsFiles(const cGroup* externals, const gcGameSettings& settings) {
    if (externals == nullptr) return;
    const std::string text = WriteStatisticsText(*externals);
    if (!Replace(kDataFile, text.data(), text.size())) return;
    // A high-score file that cannot be written skips to the tournament file.
    static_cast<void>(SaveScoreFile(kHighScoreFile, settings.highScoreTable));
    static_cast<void>(SaveScoreFile(kTournamentFile, settings.tournamentTable));
}

void LoadStatisticsFiles(cGroup* externals, gcGameSettings& settings) {
    if (externals == nullptr) return;
    PieceReader reader(*externals);
    if (!ReadProgramFile(kDataFile, SIZE_MAX, reader)) return;
    reader.Flush();
    // A missing high-score file skips its step; the tournament file is the last.
    static_cast<void>(LoadScoreFile(kHighScoreFile, settings.highScoreTable));
    static_cast<void>(LoadScoreFile(kTournamentFile, settings.tournamentTable));
}

void SaveStatisticsFiles() {
    if (gcGame* game = GetCurrentGame()) {
        SaveStatisticsFiles(game->groups[gcGame::kExternalVariableGroupSlot], game->settings);
    }
}

void LoadStatisticsFiles() {
    if (gcGame* game = GetCurrentGame()) {
        LoadStatisticsFiles(game->groups[gcGame::kExternalVariableGroupSlot], game->settings);
    }
}
