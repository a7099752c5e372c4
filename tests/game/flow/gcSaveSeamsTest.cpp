// The save operations' refusing forms: the request is taken, nothing is
// stored, no event runs, one line per kind.
#include "game/flow/gcSaveSeams.h"

#include "game/flow/gcFlowLog.h"
#include "tests/game/flow/FlowTestKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Calls the save functions through the gcSaveServices table with request bits set by hand, then
// checks the bits left, the event trace and the captured log lines.
class SaveSeams : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        // Each kind of refusal is logged once, so this state is reset first; otherwise an earlier
        // test could have used up the lines expected here.
        ResetSaveSeams();
        SetFlowLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override {
        SetFlowLogSink(nullptr);
        FlowTest::TearDown();
    }
    std::vector<std::string> lines;
};

TEST_F(SaveSeams, ARequestIsRefusedAsAnOverflowingSaveWithOneLine) {
    const gcSaveServices saves = SaveSeamServices();
    trace.Mark(game->GetEvent(gcGame::OnGameSaved), 1);
    trace.Mark(game->GetEvent(gcGame::OnGameRestored), 2);
    // The second pass must take the requests again without adding to the two log lines.
    for (int i = 0; i < 2; ++i) {
        game->settings.requestWord = gcGameSettings::kSaveRequested | 0x4;
        saves.runSaveOperation(20);
        EXPECT_EQ(game->settings.requestWord, 0x4u) << "only the save bit is taken";
        // Both bits are set to show that the restore takes its own and leaves the save request
        // standing.
        game->settings.requestWord = gcGameSettings::kRestoreRequested | gcGameSettings::kSaveRequested;
        saves.runRestore(20);
        EXPECT_EQ(game->settings.requestWord, gcGameSettings::kSaveRequested);
    }
    EXPECT_EQ(trace.Order(), "");
    EXPECT_EQ(lines, (std::vector<std::string>{"saving the game is not built yet (save-1)",
                                               "restoring a saved game is not built yet (save-1)"}));
    const int32_t newest = game->settings.newestSave;
    saves.scanSaveGames(&game->settings);
    EXPECT_EQ(game->settings.newestSave, newest) << "the scan finds none";
}

}  // namespace
