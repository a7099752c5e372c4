// The movie loop over a fake movie graph whose clock and end the test's sleep
// steps (29 ms a poll), with the recording engine calls: results, the skip,
// the coin, the fades, the accompanying instance, the modal wait and the
// play-movie message.
#include "game/flow/gcMoviePlayback.h"

#include "cCore/cTickClock.h"
#include "engine/video/eMoviePlayer.h"
#include "engine/video/eTexture.h"
#include "game/flow/gcCinematic.h"
#include "game/flow/gcCinematicInstance.h"
#include "game/flow/gcCinematicStatements.h"
#include "game/flow/gcEngineCalls.h"
#include "game/flow/gcFrameLoop.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcModalLoops.h"
#include "game/flow/gcMovieStatement.h"
#include "game/flow/gcPlayer.h"
#include "game/flow/gcServices.h"
#include "platform/os/Sleep.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/kitMovie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// All the time limits below count in these steps: a movie of 2.0 s completes on the 69th poll, at
// 69 * 0.029 = 2.001 s, so a limit of 2.03 leaves room for one poll and no more.
constexpr double kPollSeconds = 0.029;

// The movie's time, stepped by each poll's sleep; the graph completes at its length.
kit::FakeMovieRecord* movie = nullptr;
double movieSeconds = 0.0;
double movieLength = 2.0;
int64_t counter = 1;
std::function<void(double)> atPoll;  // after each step, with the movie's time

int64_t Counter() {
    return counter;
}

// The requested sleep time is ignored: each call is one fixed step. The performance counter moves
// by the same time, converted to ticks by dividing by the seconds one tick lasts, so code timed by
// the counter and code timed by the graph's clock agree.
void StepMovie(uint32_t) {
    movieSeconds += kPollSeconds;
    counter += int64_t(kPollSeconds / PerformanceCountToSeconds(1));
    {
        std::lock_guard<std::mutex> hold(movie->mutex);
        // The clock counts units of 100 ns, so one step of 0.029 s is 290000. Rounding keeps the
        // error of the summed doubles from cutting a unit off.
        movie->clockTime = int64_t(std::llround(movieSeconds * 1e7));
        movie->complete = movieSeconds >= movieLength;
    }
    // Called after the lock is released, since a callback that took the record's mutex again on
    // this thread would deadlock.
    if (atPoll) atPoll(movieSeconds);
}

// The transition fade as the interface runs it: held while ticks remain.
int32_t fadeRemaining = 0;
// One entry per fade start: direction, ticks, length, as in "out 120 80".
std::vector<std::string> fades;

// SetUp puts fakes behind the movie factory, the sleep, the performance counter and the two fade
// services; Play then runs the real PlayMovie, whose sleeps call StepMovie, and that in turn calls
// the test's atPoll. Time passes only through these sleeps, so a test acts during the movie by
// setting atPoll before it calls Play.
class MovieLoop : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        input = &FreshInput();
        // StepMovie dereferences this pointer on each poll, so it has to point at this fixture's
        // record before a movie plays.
        movie = &fakes;
        movieSeconds = 0.0;
        movieLength = 2.0;
        counter = 1;
        atPoll = nullptr;
        fades.clear();
        SetMovieFactory(&factory);
        platform::SetSleepFunction(StepMovie);
        SetPerformanceCounterSource(Counter);
        // A copy of the installed services, so that the callbacks not replaced here stay as they
        // were.
        gcInterfaceFlowServices ui = FlowServices().interface;
        ui.startTransitionFade = [](bool rising, int32_t ticks, int32_t length, cObjectHandle) {
            fades.push_back(std::string(rising ? "out " : "in ") + std::to_string(ticks) + " " + std::to_string(length));
            fadeRemaining = ticks;
        };
        // Returns whether the fade still holds after the step. With steps of 20, a fade of 100
        // goes 80, 60, 40, 20 (true four times) and then 0 (false).
        ui.updateTransitionFade = [](int32_t ticks) {
            fadeRemaining -= ticks;
            return fadeRemaining > 0;
        };
        InstallInterfaceFlowServices(ui);
        texture.id = {0x7E, 1};
        ASSERT_TRUE(texture.RegisterHandle());
        // The skip cases in the table press pad 0, which counts because it is the primary
        // controller here.
        PrimaryController = 0;
    }
    void TearDown() override {
        atPoll = nullptr;
        SetMovieModalWait(nullptr);
        while (RunningCinematicInstances != nullptr) delete RunningCinematicInstances;
        while (FinishedCinematicInstances != nullptr) delete FinishedCinematicInstances;
        // Cleared after the loops above have deleted the instances, so no instance outlives the
        // cinematic it was started from.
        cinematics.clear();
        SetMovieFactory(nullptr);
        platform::SetSleepFunction(nullptr);
        SetPerformanceCounterSource(nullptr);
        PrimaryController = 0;
        FlowTest::TearDown();
        // Checked last, when the player and the instances are gone, so that an object still
        // counted as live is a leaked one.
        EXPECT_EQ(fakes.live, 0) << "every fake given back";
    }

    // Besides returning the result, this checks what must hold after any movie: pauses and resumes
    // balance, no current player is left and the loop no longer counts as running. The 77 is a
    // marker: a movie that was tried sets the idle times to 0, while a refused one must leave them
    // as they were.
    int32_t Play(const char* name, bool skippable, gcCinematic* cinematic = nullptr, cObjectHandle subject = {},
                 int32_t fadeTicks = 0) {
        input->gamepads[1].idleTicks = 77;
        input->keyboard.idleTicks = 77;
        const int32_t result =
            PlayMovie(game, name, skippable, cinematic, cGUID{}, subject, 0.5f, fadeTicks, texture.GetHandle());
        EXPECT_EQ(Recorder().Count("pauseAllSounds"), Recorder().Count("resumeAllSounds")) << "sounds resumed";
        EXPECT_EQ(input->gamepads[1].idleTicks, result == kMovieNotPlayed ? 77 : 0) << "idle times reset";
        EXPECT_EQ(CurrentMoviePlayer, nullptr);
        EXPECT_FALSE(IsMovieLoopRunning());
        return result;
    }
    // A cinematic whose events start at the ticks; each marks code 7.
    gcCinematic* Cinematic(std::initializer_list<int32_t> times) {
        // The fixture owns the cinematic until TearDown; callers get a plain pointer.
        cinematics.push_back(std::make_unique<gcCinematic>());
        gcCinematic* cinematic = cinematics.back().get();
        // The size is read after the push, so the first cinematic gets {0xC1, 1}, the second
        // {0xC1, 2}, and their handles stay distinct.
        cinematic->id = {0xC1, uint32_t(cinematics.size())};
        cinematic->flags |= cObject::kLoaded;
        EXPECT_TRUE(cinematic->RegisterHandle());
        EXPECT_TRUE(cinematic->events.Resize(uint32_t(times.size())));
        uint32_t index = 0;
        for (const int32_t time : times) {
            auto* event = new gcCinematicEvent(cinematic);
            event->time = time;
            trace.Mark(event->onCinematicEvent, 7);
            cinematic->events.SetElement(index++, event);
        }
        return cinematic;
    }

public:
    eInputRecords* input = nullptr;
    kit::FakeMovieRecord fakes;
    kit::FakeMovieFactory factory{&fakes};
    eTextureMap texture;
    std::vector<std::unique_ptr<gcCinematic>> cinematics;
};

struct ResultCase {
    const char* name;
    const char* movie;
    bool skippable;
    std::function<void(MovieLoop&, double)> atPoll;  // the movie's time
    bool suspended;
    platform::MovieResult renderFile;
    int32_t result;
    double endsBy;  // the movie's time at the end at most (0: not played)
};

// Sets the level rather than an edge: called on each poll with a condition on the time, it also
// releases the control once the condition no longer holds.
void Press(eInputRecords& input, int32_t pad, bool down) {
    input.gamepads[pad].controls[kMovieSkipControl].pressed = down ? 1 : 0;
}

// The limits are tight on purpose. The press at 1.6 is first seen at 56 * 0.029 = 1.624 s and the
// limit is about 1.658, so the loop may take one more step (1.653) but not two. The coin is first
// down at 0.522 s with a limit of about 0.529, so the loop must end without another step. The
// early press is let go at 1.45, before skipping is allowed, and must have no effect.
const ResultCase kResults[] = {
    {"ToTheEnd", "intro", true, nullptr, false, platform::MovieResult::Ok, kMoviePlayedToEnd, 2.03},
    {"SkipInTheFirstSecondAndAHalf", "intro", true,
     [](MovieLoop& loop, double t) { Press(*loop.input, 0, t >= 1.0 && t < 1.45); }, false, platform::MovieResult::Ok,
     kMoviePlayedToEnd, 2.03},
    {"SkipAfterwards", "intro", true, [](MovieLoop& loop, double t) { Press(*loop.input, 0, t >= 1.6); }, false,
     platform::MovieResult::Ok, kMovieSkipped, 1.6 + 2 * kPollSeconds + 1e-6},
    {"SkipOnAnUnskippableMovie", "intro", false, [](MovieLoop& loop, double t) { Press(*loop.input, 0, t >= 1.6); },
     false, platform::MovieResult::Ok, kMoviePlayedToEnd, 2.03},
    {"ACoinEndsAnUnskippableMovie", "intro", false,
     [](MovieLoop& loop, double t) { loop.input->keyboard.controls[kCoinKeyControl].pressed = t >= 0.5 ? 1 : 0; },
     false, platform::MovieResult::Ok, kMovieSkipped, 0.5 + kPollSeconds + 1e-6},
    {"InputSuspended", "intro", true, nullptr, true, platform::MovieResult::Ok, kMovieNotPlayed, 0.0},
    {"AFileThatDoesNotOpen", "intro", true, nullptr, false, platform::MovieResult::Fail, kMovieNotOpened, 0.0},
    {"ANameOutsideTheMoviesFolder", "../Movies/x", true, nullptr, false, platform::MovieResult::Ok, kMovieNotOpened,
     0.0},
};

class MovieResults : public MovieLoop, public testing::WithParamInterface<ResultCase> {};

TEST_P(MovieResults, ResultsFadesAndWhatComesBack) {
    const ResultCase& c = GetParam();
    Recorder().inputSuspended = c.suspended;
    fakes.renderFileResult = c.renderFile;
    if (c.atPoll) atPoll = [this, &c](double t) { c.atPoll(*this, t); };
    EXPECT_EQ(Play(c.movie, c.skippable, nullptr, {}, 120), c.result);
    // A refusal comes before any side effect: no fade, no sound pause and no call on the movie
    // graph.
    if (c.result == kMovieNotPlayed) {
        EXPECT_TRUE(fades.empty());
        EXPECT_EQ(Recorder().Count("pauseAllSounds"), 0);
        EXPECT_TRUE(fakes.Calls().empty()) << "no player made";
        return;
    }
    EXPECT_EQ(Recorder().Count("pauseAllSounds"), 1);
    // This holds for a movie that fails to open too: the fade in must follow, or the screen would
    // stay faded out.
    EXPECT_EQ(fades, (std::vector<std::string>{"out 120 80", "in 120 80"})) << "out before, in after";
    if (c.result == kMovieNotOpened) {
        EXPECT_EQ(movieSeconds, 0.0) << "never polled";
        return;
    }
    // The lower bound catches a loop that ends too early: a full movie has to reach at least 1.93
    // s.
    EXPECT_GE(movieSeconds, c.endsBy - 0.1);
    EXPECT_LE(movieSeconds, c.endsBy);
    EXPECT_TRUE(fakes.Called("Stop"));
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(PlayMovie, MovieResults, testing::ValuesIn(kResults),
                         [](const testing::TestParamInfo<ResultCase>& info) { return std::string(info.param.name); });

// A primary of -1 accepts any pad, while a pad or flag of -1 presses nothing. With primary 2, pad
// 2 skips and pad 1 does not; with primary 0 and no pad, either flag alone skips.
TEST_F(MovieLoop, TheSkipIsReadFromThePrimaryControllerElseAnyPadOrEitherFlag) {
    struct Case {
        int32_t primary, pad, flag;
        bool skips;
    } cases[] = {{2, 2, -1, true}, {2, 1, -1, false}, {-1, 3, -1, true}, {-1, 0, -1, true},
                 {0, -1, 0, true},  {0, -1, 1, true},  {0, -1, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.primary << " " << c.pad << " " << c.flag);
        *input = eInputRecords{};
        GetInputGlobals().skipFlags[0] = GetInputGlobals().skipFlags[1] = 0;
        movieSeconds = 0.0;
        counter = 1;
        {
            std::lock_guard<std::mutex> hold(fakes.mutex);
            // A case played to its end, such as the second, leaves this set, and the next movie
            // could then be taken as finished before its press at 1.6 s.
            fakes.complete = false;
            fakes.clockTime = 0;
        }
        PrimaryController = c.primary;
        atPoll = [&](double t) {
            if (t < 1.6) return;
            if (c.pad >= 0) Press(*input, c.pad, true);
            if (c.flag >= 0) GetInputGlobals().skipFlags[c.flag] = 1;
        };
        EXPECT_EQ(Play("intro", true), c.skips ? kMovieSkipped : kMoviePlayedToEnd);
    }
    // The flags are global and not part of the fixture, so they are cleared here for the tests
    // that follow.
    GetInputGlobals().skipFlags[0] = GetInputGlobals().skipFlags[1] = 0;
}

TEST_F(MovieLoop, ACinematicForASubjectThatPlaysOneIsChainedElseStartedAndDeletedWhenItFinishes) {
    kit::PlainObject subject;
    subject.id = {0x5B, 1};
    subject.flags |= cObject::kLoaded;
    ASSERT_TRUE(subject.RegisterHandle());
    // The event at 60000 lies far beyond the movie's end and keeps this instance running
    // throughout, so the next cinematic has something to be chained to.
    gcCinematicInstance* first = gcCinematic::Start(Cinematic({0, 60000}), &subject, 0.0f, 0);
    ASSERT_NE(first, nullptr);
    gcCinematic* next = Cinematic({0});
    int32_t most = 0;
    cObjectHandle chained;
    atPoll = [&](double) {
        most = std::max(most, CountRunningCinematicInstances());
        // The first handle seen is kept, because the check comes after the movie, when the
        // instance may have changed.
        if (most == 1 && chained.value == 0) chained = first->nextCinematic;
    };
    EXPECT_EQ(Play("intro", false, next, subject.GetHandle()), kMoviePlayedToEnd);
    EXPECT_EQ(most, 1) << "no second instance";
    EXPECT_EQ(chained, next->GetHandle()) << "chained after the running one";
    while (RunningCinematicInstances != nullptr) delete RunningCinematicInstances;

    // Without one running, a new instance starts with the movie; finished, it is deleted and forgotten.
    trace.Clear();
    most = 0;
    movieSeconds = 0.0;
    fakes.complete = false;
    // Its one event is at 0, so this instance finishes during the movie. The maximum of 1 proves
    // that it ran, and the empty lists below that it was removed.
    EXPECT_EQ(Play("intro", false, next, subject.GetHandle()), kMoviePlayedToEnd);
    EXPECT_EQ(most, 1);
    EXPECT_EQ(trace.Order(), "7") << "its event ran";
    EXPECT_EQ(CountRunningCinematicInstances(), 0);
    EXPECT_EQ(FinishedCinematicInstances, nullptr);
}

TEST_F(MovieLoop, AnInstanceLeftAtTheEndIsStoppedWithDelete) {
    Play("intro", false, Cinematic({0, 60000}));
    EXPECT_EQ(CountRunningCinematicInstances(), 0);
    EXPECT_EQ(FinishedCinematicInstances, nullptr);
}

// Its own event stops the accompanying instance: the loop forgets it, and the
// presenter no longer reaches it.
TEST_F(MovieLoop, AnInstanceStoppedByItsOwnEventIsForgotten) {
    gcCinematic* cinematic = Cinematic({60, 60000});
    auto* stop = trace.script.Make<gcDoPlayCinematic>();
    stop->operation = gcDoPlayCinematic::kStop;
    stop->cinematic = cinematic->GetHandle();
    // Appended behind the mark that Cinematic put into the same list, so the 7 is recorded before
    // the stop runs.
    kit::ScriptKit::Append(gcCinematicEvent::Cast(cinematic->events.GetElement(0))->onCinematicEvent.list, {stop});
    bool stopped = false;
    // Latches once an instance is seen missing; the first 0.2 s are left out, so a late start
    // would not pass for a stop.
    atPoll = [&](double t) { stopped = stopped || (t > 0.2 && RunningCinematicInstances == nullptr); };
    EXPECT_EQ(Play("intro", false, cinematic), kMoviePlayedToEnd);
    EXPECT_TRUE(stopped) << "stopped during the movie";
    EXPECT_EQ(trace.Order(), "7");
    EXPECT_EQ(FinishedCinematicInstances, nullptr) << "the finished instance is deleted";
}

TEST_F(MovieLoop, TheLineDialogsAreUpdatedOnceEachWhileTheInstanceGoesOn) {
    // Static, because the service callback below captures nothing and can reach only such
    // variables.
    static kit::PlainObject widgets[2], dialogs[2];
    static bool shared = false;
    gcInterfaceFlowServices ui = FlowServices().interface;
    ui.widgetDialog = [](cBase* widget) -> cBase* { return &dialogs[shared ? 0 : widget == &widgets[1]]; };
    InstallInterfaceFlowServices(ui);
    for (const bool one : {true, false}) {
        SCOPED_TRACE(one ? "one dialog" : "two dialogs");
        shared = one;
        Recorder().calls.clear();
        movieSeconds = 0.0;
        fakes.complete = false;
        // About ten polls, which is enough for the check of more than five turns.
        movieLength = 0.29;
        int32_t turns = 0;
        atPoll = [&](double) {
            if (RunningCinematicInstances == nullptr) return;
            RunningCinematicInstances->lineWidget = &widgets[0];
            RunningCinematicInstances->secondWidget = &widgets[1];
            ++turns;
        };
        Play("intro", false, Cinematic({0, 60000}));
        // Each poll that goes on sleeps once, then its turn runs.
        EXPECT_GT(turns, 5);
        // Both widgets are set in both rounds. If they share a dialog, ten turns give ten updates,
        // not twenty; with a dialog each, they give twenty.
        EXPECT_EQ(int32_t(Recorder().Matching({"updateDialog"}).size()), (one ? 1 : 2) * turns);
    }
}

TEST_F(MovieLoop, AModalDialogSuspendsInputAndTheModalWaitRuns) {
    static int32_t waits = 0;
    waits = 0;
    SetMovieModalWait([](HeldDialogRef& record) {
        ++waits;
        EXPECT_EQ(*static_cast<const int32_t*>(record.datum), 0) << "the count noted before the loop";
        kit::Recorder().modalCount = 0;
        Engine().inputResume();
    });
    atPoll = [&](double t) {
        // The window is one poll wide: 0.493 s is before it, 0.522 inside and 0.551 past it. The
        // dialog is thus raised once, and one wait is expected.
        if (t >= 0.5 && t < 0.5 + kPollSeconds) Recorder().modalCount = 1;
    };
    EXPECT_EQ(Play("intro", true), kMoviePlayedToEnd);
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(Recorder().Count("inputSuspend"), 1);
}

// An event of the accompanying cinematic that plays a movie: refused while
// this one plays, so only one player and one graph exist.
TEST_F(MovieLoop, AMovieStartedByTheAccompanyingCinematicIsRefused) {
    gcCinematic* cinematic = Cinematic({60});
    auto* statement = trace.script.Make<gcDoPlayMovie>();
    statement->movieName.SetText("other");
    kit::ScriptKit::Append(gcCinematicEvent::Cast(cinematic->events.GetElement(0))->onCinematicEvent.list, {statement});
    EXPECT_EQ(Play("intro", false, cinematic), kMoviePlayedToEnd);
    EXPECT_EQ(trace.Order(), "7") << "the event ran";
    int renders = 0;
    for (const std::string& call : fakes.Calls()) renders += call == "RenderFile";
    // The event's own movie would have rendered a second file.
    EXPECT_EQ(renders, 1);
}

TEST_F(MovieLoop, RunBlockingFadeDrawsUntilTheFadeLetsGo) {
    kit::PlainObject other;
    other.id = {0x7E, 2};
    ASSERT_TRUE(other.RegisterHandle());
    // Three calls that must do nothing: no ticks, a handle that resolves to nothing, and a live
    // object that is not a texture.
    RunBlockingFade(true, 0, texture.GetHandle());
    RunBlockingFade(true, 100, cObjectHandle{12345});
    RunBlockingFade(true, 100, other.GetHandle());
    EXPECT_TRUE(fades.empty());
    EXPECT_EQ(Recorder().Count("videoPresent"), 0);

    RunBlockingFade(true, 100, texture.GetHandle());
    RunBlockingFade(false, 30, texture.GetHandle());
    // The length passed on is 40 less than the ticks, and 0 for a fade as short as 30.
    EXPECT_EQ(fades, (std::vector<std::string>{"out 100 60", "in 30 0"}));
    // 100 ticks hold four updates of 20, 30 one: a frame each, without a map the interfaces' own scene.
    EXPECT_EQ(Recorder().Count("videoPresent"), 5);
    EXPECT_EQ(Recorder().Count("videoBeginScene"), 5);
    EXPECT_EQ(Recorder().Count("videoEndScene"), 5);

    Recorder().calls.clear();
    gcMap* map = game->CreateMap(cGUID{0x4D, 1}, 0);
    ASSERT_NE(map, nullptr);
    RunBlockingFade(true, 100, texture.GetHandle());
    // The same four updates as without a map; only the way the frame is drawn differs.
    EXPECT_EQ(Recorder().Count("videoPresent"), 4);
    EXPECT_EQ(Recorder().Count("videoBeginScene"), 0) << "the map's frame";
    delete map;
}

// In the second case a plain cinematic stands in for both the external cinematic and the texture.
// Both handles resolve, but to the wrong class, so the movie still plays to its end without
// accompaniment or fades.
TEST_F(MovieLoop, ThePlayMovieMessageTakesOnlyAnExternalCinematicAndATexture) {
    auto* external = new gcExternalCinematic();
    external->id = {0xE1, 1};
    external->flags |= cObject::kLoaded;
    ASSERT_TRUE(external->RegisterHandle());
    gcCinematic* plain = Cinematic({0, 60000});
    struct Case {
        cObjectHandle cinematic, texture;
        const gcCinematic* accompanies;
        size_t fades;
    } cases[] = {{external->GetHandle(), texture.GetHandle(), &external->cinematic, 2},
                 {plain->GetHandle(), plain->GetHandle(), nullptr, 0}};
    for (const Case& c : cases) {
        movieSeconds = 0.0;
        fakes.complete = false;
        fades.clear();
        bool accompanied = false, other = false;
        atPoll = [&](double) {
            accompanied = accompanied || (c.accompanies != nullptr && gcCinematic::FindInstance(c.accompanies, {}) != nullptr);
            // With no accompaniment expected, any running instance at all counts as wrong.
            other = other || (RunningCinematicInstances != nullptr && c.accompanies == nullptr);
        };
        gcPlayMovieFields fields;
        fields.name = "intro";
        fields.externalCinematic = c.cinematic;
        fields.fadeTicks = 100;
        fields.fadeTexture = c.texture;
        EXPECT_EQ(ApplyPlayMovie(fields), kMoviePlayedToEnd);
        EXPECT_EQ(accompanied, c.accompanies != nullptr);
        EXPECT_FALSE(other) << "a cinematic that is not external plays nothing";
        EXPECT_EQ(fades.size(), c.fades);
    }
    // Created by this test and not held in the fixture's list, so it is deleted here.
    delete external;
}

}  // namespace
