// The interface inside a game: the game's default lists for shown, hidden,
// accept and back, and the dialog groups the game, its maps and loading
// screens hold.
#include "cCore/cMemoryStream.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcLoadingScreen.h"
#include "game/flow/gcMap.h"
#include "game/script/gcScriptFrame.h"
#include "tests/game/ui/UITestKit.h"
#include "tests/kit/kitFlow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using uikit::UITest;

// Fixture that adds a flow world and a game to the interface fixture, so that dialogs can reach
// the game's event lists.
class GameLists : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        world = std::make_unique<kit::FlowWorld>();
        game = CreateGame();
        ASSERT_NE(game, nullptr);
    }
    void TearDown() override {
        // The world goes first, while the base fixture is still up, and takes the current game
        // with it. The plain game pointer owns nothing.
        world.reset();
        UITest::TearDown();
    }

    std::unique_ptr<kit::FlowWorld> world;
    gcGame* game = nullptr;
};

// Runs each of the four steps in three variants with a counting list on the matching game event.
// Only the variant with no answer and no flag may run the list, and exactly once.
TEST_F(GameLists, TheGamesInterfaceListsRunOnceUnlessTheDialogAnswersOrSwitchesThemOff) {
    enum Step { kShow, kHide, kAccept, kBack };
    struct Case {
        Step step;
        gcGame::Event event;
        uint32_t message;
        // The dialog flag that switches off the game's default list for this step.
        uint32_t flag;
    } cases[] = {{kShow, gcGame::OnUIShown, gcUIMessage::kShown, gcUIDialog::kNoDefaultShown},
                 {kHide, gcGame::OnUIHidden, gcUIMessage::kHidden, gcUIDialog::kNoDefaultHidden},
                 {kAccept, gcGame::OnUIConfirm, gcUIMessage::kAccept, gcUIDialog::kNoDefaultAccept},
                 {kBack, gcGame::OnUIBack, gcUIMessage::kBack, gcUIDialog::kNoDefaultBack}};
    for (const Case& c : cases) {
        gcVariable* runs = nullptr;
        game->GetEvent(c.event).list.Clear();
        CountingList(game->GetEvent(c.event).list, runs);
        // Unanswered, answered by the dialog's handler, switched off by the flag.
        for (int32_t variant = 0; variant < 3; ++variant) {
            SCOPED_TRACE(testing::Message() << "event " << c.event << " variant " << variant);
            gcUI ui;
            // Only the third variant carries the switch-off flag, so the first two differ just in
            // the handler's answer.
            gcUIDialog* dialog = Dialog((gcUIDialog::kDefaultFlags & ~gcUIDialog::kModal) | (variant == 2 ? c.flag : 0));
            // Hiding, accepting and going back need a dialog that is already up. For the show
            // step, showing it is itself the thing tested.
            if (c.step != kShow) {
                Show(ui, dialog);
                Frame(ui);
            }
            // Reset after the preparation, so only the step below is counted.
            runs->value = 0.0f;
            // The result for this message is what the dialog's handler answers: 1 means handled,
            // which keeps the game's list from running.
            Results()[c.message] = variant == 1 ? 1.0f : 0.0f;
            const gcEventParams none(0.0f, 0.0f, 0.0f, 0.0f);
            switch (c.step) {
                case kShow: Show(ui, dialog); break;
                case kHide: ui.HideDialog(dialog, nullptr, nullptr); break;
                case kAccept: dialog->Accept(none); break;
                case kBack: dialog->Back(none); break;
            }
            EXPECT_EQ(runs->value, variant == 0 ? 1.0f : 0.0f);
            ui.HideAllDialogs();
            // The results are shared between dialogs, so an answer left at 1 would spoil the next
            // variant.
            Results()[c.message] = 0.0f;
        }
        game->GetEvent(c.event).list.Clear();
    }
}

// Checks the dialog group at its fixed index in the game, a map and a loading screen, then writes
// and reads a game that holds one template dialog.
TEST_F(GameLists, TheGameMapsAndLoadingScreensHoldDialogGroupsAndTheGameListsItsDialogs) {
    cGroup* group = game->groups[8];
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetType()->id, TypeId::gcUIDialogGroup);
    EXPECT_EQ(group->owner, game);
    const cGUID id{0x51, 0x52};
    auto* stored = gcUIDialog::Cast(
        group->CreateItem(gcUIDialog::GetStaticType(), &id, cMemPool::FindOwner(game), false, true));
    ASSERT_NE(stored, nullptr);
    stored->flags |= gcUIDialog::kTemplate;
    stored->maxInstances = 3;
    cMemoryStream out;
    game->Write(out);
    // Dialogs are files of their own: the game lists them by reference (the
    // id in its bytes) and reads the list back into its own dialog group.
    const std::vector<uint8_t>& bytes = out.Bytes();
    // The needle is the id's two words one after the other in memory order, eight bytes that must
    // appear unbroken in the written game.
    uint8_t needle[8];
    std::memcpy(needle, &id.word0, 4);
    std::memcpy(needle + 4, &id.word1, 4);
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), needle, needle + 8), bytes.end());
    auto* copy = new gcGame();
    cMemoryStream in(bytes);
    ASSERT_TRUE(copy->Read(in, nullptr));
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    ASSERT_NE(copy->groups[8], nullptr);
    EXPECT_EQ(copy->groups[8]->GetType()->id, TypeId::gcUIDialogGroup);
    // The copy is the current game now, deleted with the world.
    delete game;
    // The fixture's pointer would otherwise keep pointing at the deleted game.
    game = nullptr;

    // The group's index depends on the holder: 8 in the game, 12 in a map and 3 in a loading
    // screen.
    gcMap map;
    ASSERT_NE(map.groups[12], nullptr);
    EXPECT_EQ(map.groups[12]->GetType()->id, TypeId::gcUIDialogGroup);
    gcLoadingScreen screen;
    ASSERT_NE(screen.groups[3], nullptr);
    EXPECT_EQ(screen.groups[3]->GetType()->id, TypeId::gcUIDialogGroup);
}

}  // namespace
