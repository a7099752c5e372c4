// The arena's display and sounds as WriteHud leaves them in a map, run on
// the memory mixer behind the recording device: the winner statement shows
// that fighter's text alone, the hit statement plays the hit's samples into
// the mix, and the arena's start plays the music track, which streams from
// its file and loops.
#include "cCore/cApplication.h"
#include "engine/audio_input/eAudioStreamer.h"
#include "engine/audio_input/eSoundSystem.h"
#include "gGame/gcRegisterAllClasses.h"
#include "game/data/gcConfiguration.h"
#include "game/data/gcDoPlay2dSound.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/script/gcResource.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcTimer.h"
#include "game/script/gcValVariable.h"
#include "game/ui/gcInterfaceServiceEntries.h"
#include "game/ui/gcUIDialog.h"
#include "game/ui/gcUITextControl.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/kitSound.h"
#include "tools/demodata/DemoWriters.h"
#include "tools/demodata/HudData.h"
#include "tools/demodata/HudSounds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace demodata;

double Energy(const std::vector<int16_t>& samples) {
    double sum = 0.0;
    for (int16_t s : samples) sum += double(s) * double(s);
    return sum;
}

class Hud : public kit::SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        RegisterEngineAndGameTypes();
        // Widget references resolve through the interface's services, as in the game.
        InstallInterfaceServices(InterfaceDataEntries());
        ASSERT_TRUE(SetDataFolder(folder.Path().c_str()));
        configuration = std::make_unique<gcConfiguration>();
        game = std::make_unique<gcGame>();
        ASSERT_NE(WriteDemoFont(*game), nullptr);  // the display's texts are in the game's font
        arena.reset(game->CreateMap(IdOf(kArenaMap), 0));
        ASSERT_NE(arena, nullptr);
        for (int32_t f = 0; f < 2; ++f) {
            ASSERT_NE(ListedVariable(*arena, Slot(kHealthVariable + f), kHealthNames[f], kStartHealth), nullptr);
        }
        std::string error;
        ASSERT_TRUE(WriteHud(*arena, folder.Path().c_str(), &error)) << error;
        list = std::make_unique<gcStatementList>(arena.get());
        gcScriptFrame::Push(frame, &context, &params, nullptr);
    }
    void TearDown() override {
        gcScriptFrame::Pop(frame);
        StopAllChannels();
        list.reset();
        arena.reset();
        game.reset();
        configuration.reset();
        InstallInterfaceServices({});
        ASSERT_TRUE(SetDataFolder(savedFolder.c_str()));
    }

    template <class T>
    T* Member(Slot slot) {
        const cGUID id = IdOf(slot);
        cGroup* group = arena->FindGroup(T::GetStaticType());
        return group != nullptr ? T::Cast(group->FindById(&id)) : nullptr;
    }
    gcUIWidget* Widget(const char* name) {
        gcUIDialog* dialog = Member<gcUIDialog>(kHudDialog);
        for (int32_t i = 0; dialog != nullptr && i < dialog->widgetCount; ++i) {
            if (dialog->widgets[i] != nullptr && std::strcmp(dialog->widgets[i]->name.text, name) == 0) {
                return dialog->widgets[i];
            }
        }
        return nullptr;
    }
    // The sound data read back from its file, its samples on the rig's device.
    eSoundDataMap* Reloaded(Slot slot) {
        eSoundDataMap* sound = Member<eSoundDataMap>(slot);
        EXPECT_NE(sound, nullptr);
        EXPECT_TRUE(sound != nullptr && sound->LoadFromFile());
        return sound;
    }

    kit::TempFolder folder;
    std::string savedFolder = DataFolder();
    std::unique_ptr<gcConfiguration> configuration;
    std::unique_ptr<gcGame> game;
    std::unique_ptr<gcMap> arena;
    std::unique_ptr<gcStatementList> list;
    gcEventContext context;
    gcEventParams params;
    gcScriptFrame frame;
};

TEST_F(Hud, TheWinnerStatementShowsThatFightersTextAlone) {
    for (int32_t f = 0; f < 2; ++f) {
        SCOPED_TRACE(f);
        gcUIWidget* winners[2] = {Widget(kWinnerNames[0]), Widget(kWinnerNames[1])};
        ASSERT_NE(winners[0], nullptr);
        ASSERT_NE(winners[1], nullptr);
        for (gcUIWidget* winner : winners) winner->SetVisible(false);
        list->Clear();
        ASSERT_TRUE(AppendShowWinner(*list, *arena, f));
        list->Execute();
        EXPECT_NE(winners[f]->flags & gcUIWidget::kVisible, 0u);
        EXPECT_EQ(winners[1 - f]->flags & gcUIWidget::kVisible, 0u);
        const char16_t* shown = gcUITextControl::Cast(winners[f])->GetText();
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(std::u16string(shown) == kWinnerTexts[f]);
    }
    // Nothing for a third fighter.
    list->Clear();
    EXPECT_FALSE(AppendShowWinner(*list, *arena, 2));
    EXPECT_TRUE(list->IsEmpty());
}

// A setting the bars follow: each frame's update shows them while it is
// not 0 and hides them while it is; the texts stay.
TEST_F(Hud, TheBarsFollowTheirSetting) {
    auto* setting = new gcVariable;  // stands in for the profile's value
    ASSERT_TRUE(setting->RegisterHandle());
    ASSERT_TRUE(FollowBarsSetting(*arena, [&](cBase* owner) {
        auto* value = new gcValVariable(owner);
        value->resource = setting->GetHandle();
        return value;
    }));
    gcTimer* update = Member<gcTimer>(kHudTimer);
    ASSERT_NE(update, nullptr);
    for (float value : {0.0f, 1.0f, 0.0f}) {
        setting->value = value;
        update->onUpdated.list.Execute();
        for (const char* name : kBarNames) {
            EXPECT_EQ((Widget(name)->flags & gcUIWidget::kVisible) != 0, value != 0.0f) << name << " at " << value;
        }
        EXPECT_NE(Widget(kHealthTextNames[0])->flags & gcUIWidget::kVisible, 0u);
    }
    delete setting;
}

// Silent before; then one duplicate of the hit's buffer plays, its samples
// reach the mix, and the mix is silent again after the hit's length.
TEST_F(Hud, TheHitStatementPlaysTheHitIntoTheMix) {
    eSoundDataMap* hit = Reloaded(kHitSound);
    ASSERT_NE(hit, nullptr);
    ASSERT_NE(hit->wave, nullptr);
    EXPECT_EQ(Energy(rig.Mix(2205)), 0.0);
    ASSERT_TRUE(AppendHitSound(*list, *arena));
    list->Execute();
    Update(0);
    EXPECT_EQ(rig.recording->Lines("DuplicateSoundBuffer").size(), 1u);
    const std::vector<int16_t> mixed = rig.Mix(2 * uint32_t(HitSamples().size()));
    EXPECT_GT(Energy(mixed), 0.0);
    // The rest after the hit's end is silent again.
    EXPECT_EQ(Energy(rig.Mix(4410)), 0.0);
}

// Six seconds of frames after the arena's start: every half second (one
// note of the four-second track) has sound, also after the track's end.
TEST_F(Hud, TheArenasStartPlaysTheMusicStreamingAndLooping) {
    ASSERT_NE(Reloaded(kMusic), nullptr);
    int32_t played = 0;
    for (gcAction* s = arena->events[gcMap::OnMapStarted].list.head; s != nullptr; s = s->GetNext()) {
        if (auto* play = gcDoPlay2dSound::Cast(s)) played += play->Evaluate() > 0.0f ? 1 : 0;
    }
    EXPECT_EQ(played, 1);
    eAudioStreamer& streamer = *GetAudioStreamer();
    for (int window = 0; window < 12; ++window) {
        std::vector<int16_t> samples;
        for (int frame = 0; frame < 15; ++frame) {  // 30 frames a second
            Update(20);
            streamer.WaitUntilIdle();
            const std::vector<int16_t> mixed = rig.Mix(1470);
            samples.insert(samples.end(), mixed.begin(), mixed.end());
        }
        EXPECT_GT(Energy(samples), 0.0) << "half second " << window;
    }
}

}  // namespace
