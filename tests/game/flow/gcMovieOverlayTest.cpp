// The movie loop over a written movie on the software device: the presenter
// draws the accompanying cinematic's line dialog over every movie frame from
// the turn the line shows, never while the loop works on the instance. The
// movie's clock follows its sound, which the test mixes in the loop's sleep,
// so each poll moves the movie on by 29 ms and waits for the pictures due.
#include "game/flow/gcMoviePlayback.h"

#include "cCore/cApplication.h"
#include "cCore/cCommandLine.h"
#include "engine/audio_input/eSoundChannel.h"
#include "engine/video/eMoviePlayer.h"
#include "engine/video/eTextureFilter.h"
#include "engine/video/eVideoDevice.h"
#include "game/data/gcStringTable.h"
#include "game/flow/gcCinematic.h"
#include "game/flow/gcCinematicInstance.h"
#include "game/flow/gcServices.h"
#include "platform/audio/SoundMixer.h"
#include "platform/movie/MovieTestWriter.h"
#include "platform/os/Sleep.h"
#include "platform/video/FrameSink.h"
#include "platform/video/SoftwareDevice.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/WaitUntil.h"
#include "tests/kit/kitData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr uint32_t kWidth = 64, kHeight = 48, kFrames = 60;  // two seconds
constexpr uint32_t kBoxColour = 0xFF20C040;
const eScreenRect kBox{8, 8, 16, 16};
constexpr int32_t kLineTicks = 300;  // the event's line shows at 0.5 s

bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
    }
    return true;
}

// Whether each presented frame holds the box, in order.
class BoxSink final : public platform::VideoFrameSink {
public:
    void ShowFrame(const platform::PresentedFrame& frame) override {
        if (frame.width != kWidth || frame.height != kHeight) return;
        std::lock_guard<std::mutex> hold(mutex);
        boxed.push_back(Near(frame.pixels[12 * kWidth + 12], kBoxColour));
        // Beside the box the movie shows through.
        movieBeside.push_back(!Near(frame.pixels[12 * kWidth + 48], kBoxColour));
    }
    size_t Count() {
        std::lock_guard<std::mutex> hold(mutex);
        return boxed.size();
    }
    std::mutex mutex;
    std::vector<bool> boxed, movieBeside;
};

std::shared_ptr<BoxSink> sink;
platform::MixerSoundDevice* mixer = nullptr;
std::atomic<bool> updating{false};
std::atomic<int32_t> drawnWhileUpdated{0};
size_t shownAtFrame = 0;      // frames presented when the line showed
size_t heldFrame = 0;         // the frame presented while the loop held its lock
bool holdNextUpdate = false;  // the next dialog update waits for a frame
double movieSeconds = 0.0;
kit::PlainObject widget, dialog;

// Mixes the sound on to the time and waits for the pictures due by then.
void AdvanceTo(double seconds) {
    std::vector<int16_t> out(2 * 441);
    while (movieSeconds + 0.01 <= seconds + 1e-9) {
        mixer->Mix(out.data(), 441);
        movieSeconds += 0.01;
        const size_t due = std::min<size_t>(kFrames, size_t(movieSeconds * 30.0 + 1e-6) + 1);
        EXPECT_TRUE(kit::WaitUntil([&] { return sink->Count() >= due; })) << "picture " << due;
    }
}

size_t polledFrames = 0;  // presented by the last poll

void Poll(uint32_t) {
    AdvanceTo(movieSeconds + 0.03);
    polledFrames = sink->Count();
}

void DrawBox(cBase* shown) {
    if (shown != &dialog) return;
    if (updating) ++drawnWhileUpdated;
    VideoClear(true, false, kBoxColour, 1.0f, &kBox);
}

void UpdateBox(cBase* shown, int32_t) {
    if (shown != &dialog) return;
    updating = true;
    if (holdNextUpdate) {
        // The movie moves on a frame while the loop holds its lock: that frame goes out without the box.
        holdNextUpdate = false;
        const size_t before = sink->Count();
        AdvanceTo(movieSeconds + 0.04);
        EXPECT_TRUE(kit::WaitUntil([&] { return sink->Count() > before; }));
        heldFrame = sink->Count() - 1;
    }
    updating = false;
}

class MovieOverlay : public videokit::VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        sink = std::make_shared<BoxSink>();
        SetVideoFactoryMaker([]() -> platform::VideoFactory* {
            platform::SoftwareFactoryOptions options;
            options.frameSink = sink;
            return platform::CreateSoftwareFactory(options);
        });
        RegisterScreenPrograms();
        ASSERT_TRUE(VideoSetWindowed(nullptr, int32_t(kWidth), int32_t(kHeight)));
        SetMovieFactory(nullptr);
        SetPerformanceCounterSource(nullptr);
        ASSERT_TRUE(SetDataFolder(folder.Path().c_str()));
        std::filesystem::create_directories(folder / "Movies");
        platform::MovieTestSpec spec;
        spec.width = kWidth;
        spec.height = kHeight;
        spec.frames = kFrames;
        std::string error;
        ASSERT_TRUE(platform::WriteTestMovie(folder / "Movies/lined.wmv", spec, &error)) << error;
        mixer = platform::MixerSoundDevice::Create();
        GetSoundChannelTable().device = mixer;
        platform::SetSleepFunction(Poll);
        movieSeconds = 0.0;
        shownAtFrame = heldFrame = polledFrames = 0;
        holdNextUpdate = false;
        drawnWhileUpdated = 0;

        kit::RegisterKitClasses();
        kit::InstallRecordingFlow();
        game = CreateGame();
        ASSERT_NE(game, nullptr);
        gcInterfaceFlowServices ui = FlowServices().interface;
        ui.fullScreenInterface = []() -> cBase* { return &dialog; };
        ui.showTextWidget = [](cBase*, const cEntryRef&, cObject*) -> cBase* {
            shownAtFrame = sink->Count();
            holdNextUpdate = true;
            return &widget;
        };
        ui.widgetDialog = [](cBase* shown) -> cBase* { return shown == &widget ? &dialog : nullptr; };
        ui.drawDialogStandalone = DrawBox;
        ui.updateDialog = UpdateBox;
        InstallInterfaceFlowServices(ui);

        cinematic.id = {0xC1, 1};
        cinematic.flags |= cObject::kLoaded;
        ASSERT_TRUE(cinematic.RegisterHandle());
        ASSERT_TRUE(cinematic.events.Resize(2));
        auto* line = new gcCinematicEvent(&cinematic);
        line->time = kLineTicks;
        gcStringTable* strings = data.Table("Lines", {u"hello"});
        line->text = cEntryRef{strings->GetHandle(), gcString::Cast(strings->strings.GetElement(0))->key};
        cinematic.events.SetElement(0, line);
        auto* last = new gcCinematicEvent(&cinematic);
        last->time = 60000;
        cinematic.events.SetElement(1, last);
    }
    void TearDown() override {
        while (RunningCinematicInstances != nullptr) delete RunningCinematicInstances;
        while (FinishedCinematicInstances != nullptr) delete FinishedCinematicInstances;
        delete GetCurrentGame();
        kit::RemoveRecordingFlow();
        platform::SetSleepFunction(nullptr);
        GetSoundChannelTable().device = nullptr;
        mixer->Release();
        ASSERT_TRUE(SetDataFolder(""));
        VideoReleaseDevice();
        UnregisterScreenPrograms();
        sink.reset();
        VideoTest::TearDown();
    }

    kit::FlowWorld world;
    kit::DataKit data;
    kit::TempFolder folder;
    gcGame* game = nullptr;
    gcCinematic cinematic;
};

TEST_F(MovieOverlay, TheLineIsOverEveryFrameFromItsTurnButTheOneTheLoopHeld) {
    EXPECT_EQ(PlayMovie(game, "lined", false, &cinematic, cGUID{}, {}, 0.0f, 0, {}), kMoviePlayedToEnd);
    std::lock_guard<std::mutex> hold(sink->mutex);
    const std::vector<bool>& boxed = sink->boxed;
    // What the player presents once stopped (the screen cleared) is no movie frame.
    ASSERT_GE(polledFrames, size_t(kFrames));
    ASSERT_LE(polledFrames, boxed.size());
    ASSERT_GT(shownAtFrame, 10u) << "the line shows at 0.5 s";
    ASSERT_GE(heldFrame, shownAtFrame);
    for (size_t n = 0; n < polledFrames; ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(sink->movieBeside[n]);
        // Before the line, and while the loop held its lock: no box; from the next frame on, the box.
        EXPECT_EQ(boxed[n], n > heldFrame);
    }
    EXPECT_EQ(drawnWhileUpdated, 0) << "a dialog is never drawn while it is updated";
    EXPECT_EQ(CurrentMoviePlayer, nullptr);
}

}  // namespace
