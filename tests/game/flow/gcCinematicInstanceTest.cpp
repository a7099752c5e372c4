// Cinematic playback over fake interface, entity and network entries: the
// event walk and its raised events, voice-over lines and their speakers, the
// text widgets, chaining, the rings and their snapshot, the instances' bits
// and the play-cinematic message.
#include "game/flow/gcCinematicInstance.h"

#include "cCore/cBitStream.h"
#include "game/data/gcGameSettings.h"
#include "game/data/gcStringTable.h"
#include "game/flow/gcCinematic.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcServices.h"
#include "game/flow/gcSyncContext.h"
#include "game/flow/gcVoiceOver.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitData.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// What the fake entries saw, one line per call.
std::vector<std::string> calls;
// The related entity the fake relation entry answers, and the instance the
// fake sound entry deletes.
cObject* related = nullptr;
gcCinematicInstance* victim = nullptr;
kit::PlainObject widgets[8];  // the widget of key k is widgets[k]

// Keeps the low 16 bits, which for the strings of the test table are the slot, so Line(2) prints
// as 2.
std::string Key(const cEntryRef& ref) {
    return std::to_string(ref.key & 0xFFFF);
}

void InstallFakes() {
    gcInterfaceFlowServices ui = FlowServices().interface;
    ui.showTextWidget = [](cBase*, const cEntryRef& widget, cObject*) -> cBase* {
        calls.push_back("show " + Key(widget));
        // The mask keeps the index inside the array of eight. The keys used by the tests are below
        // 8, so each keeps a widget to itself.
        return &widgets[widget.key & 7];
    };
    ui.closeTextWidgetDialog = [](cBase* widget, bool) {
        // The distance from the start of the array gives back the key the widget was shown for.
        // That works because the show entry hands out nothing but elements of this array.
        calls.push_back("close " + std::to_string(static_cast<kit::PlainObject*>(widget) - widgets));
    };
    ui.setTextFromStringRef = [](cBase* widget, const cEntryRef& text, bool second) {
        // A reference with key 0 is how a widget's text is emptied. The test is on the whole key
        // and not on the low bits that Key prints.
        calls.push_back("text " + std::to_string(static_cast<kit::PlainObject*>(widget) - widgets) + " " +
                        (text.key == 0 ? std::string("empty") : Key(text)) + (second ? " second" : ""));
    };
    InstallInterfaceFlowServices(ui);
    gcEntityFlowServices entities = FlowServices().entities;
    // Lets a plain object pass as an entity, so it can be a speaker or a subject without a real
    // entity class.
    entities.cast = [](cObject* object) { return object; };
    entities.playSound = [](cObject* entity, int32_t slot, cObjectHandle, float, float) {
        calls.push_back(std::string("play ") + entity->name.text + " " + std::to_string(slot));
        // Deleting here puts the destruction of another instance into the middle of the update
        // walk. The pointer is cleared next so that a second sound does not delete it again.
        if (victim != nullptr) delete victim;
        victim = nullptr;
    };
    entities.stopSound = [](cObject* entity, int32_t slot) {
        calls.push_back(std::string("stop ") + entity->name.text + " " + std::to_string(slot));
    };
    entities.relatedEntity = [](cObject*, const cEntryRef&) { return related; };
    InstallEntityFlowServices(entities);
    gcNetworkServices network = FlowServices().network;
    network.clearSpawnConfirmations = [] { calls.push_back("clear confirmations"); };
    network.destroyUnconfirmedSpawns = [] { calls.push_back("destroy unconfirmed"); };
    network.clearConnectionFilterBits = [](uint32_t connection, uint32_t bits) {
        calls.push_back("filter " + std::to_string(connection) + " " + std::to_string(bits));
    };
    InstallNetworkServices(network);
}

// The trace writes one digit per raised event, and the expected orders are read by these codes: 1
// started, 2 ending, 3 ended, 4 the cinematic's own ended, 5 and 6 a voice-over's start and end, 7
// an event's statements, 9 chained.
class Playback : public FlowTest {
protected:
    kit::DataKit data;
    kit::ScriptKit script;
    std::vector<std::unique_ptr<gcCinematic>> cinematics;
    std::vector<std::unique_ptr<kit::PlainObject>> objects;
    std::vector<std::string> lines;
    gcStringTable* strings = nullptr;
    gcMap* map = nullptr;

    void SetUp() override {
        FlowTest::SetUp();
        // The record and the two pointers are globals that survive a test, so they are reset
        // before the fakes can use them.
        calls.clear();
        related = nullptr;
        victim = nullptr;
        InstallFakes();
        SetFlowLogSink([this](const std::string& line) { lines.push_back(line); });
        strings = data.Table("Lines", {u"zero", u"one", u"two"});
        trace.Mark(game->GetEvent(gcGame::OnCinematicStarted), 1);
        trace.Mark(game->GetEvent(gcGame::OnCinematicEnding), 2);
        trace.Mark(game->GetEvent(gcGame::OnCinematicEnded), 3);
        trace.Mark(game->GetEvent(gcGame::OnCinematicVOStarted), 5);
        trace.Mark(game->GetEvent(gcGame::OnCinematicVOEnded), 6);
        trace.Mark(game->GetEvent(gcGame::OnCinematicChained), 9);
        // The two widgets get different keys so that the record shows which was used. A cinematic
        // that names no widget shows its lines on widget 1.
        game->voiceOverTextWidget.key = 1;
        game->cinematicVoiceOverTextWidget.key = 2;
    }
    void TearDown() override {
        while (RunningCinematicInstances != nullptr) delete RunningCinematicInstances;
        while (FinishedCinematicInstances != nullptr) delete FinishedCinematicInstances;
        // The instances were deleted above because they refer to these cinematics, which must
        // therefore go after them.
        cinematics.clear();
        delete map;
        SetFlowLogSink(nullptr);
        FlowTest::TearDown();
    }

    cEntryRef Line(int32_t slot) const {
        return cEntryRef{strings->GetHandle(), gcString::Cast(strings->strings.GetElement(uint32_t(slot)))->key};
    }
    uint32_t nextId = 1;
    // Registered with an id and loaded, so that its network id finds it.
    void Register(cObject& object) {
        object.id = cGUID{0xC1, nextId++};
        // Without the loaded flag a lookup by network id would not accept the object, and reading
        // an instance back from bits depends on that lookup.
        object.flags |= cObject::kLoaded;
        EXPECT_TRUE(object.RegisterHandle());
    }
    // The fixture owns the object until it is destroyed itself, after TearDown, so subjects and
    // speakers outlive the instances that refer to them.
    kit::PlainObject* Object(const char* name) {
        objects.push_back(std::make_unique<kit::PlainObject>());
        objects.back()->name.SetText(name);
        Register(*objects.back());
        return objects.back().get();
    }
    gcVoiceOver* VoiceOver(int32_t length) {
        auto* voice = data.Registered<gcVoiceOver>("Line");
        // The length is in ticks, and a started line adds it to the elapsed time to get the
        // instance's end.
        voice->length = length;
        return voice;
    }
    // A cinematic whose events start at the times; each event's statements mark code 7.
    gcCinematic* Cinematic(std::initializer_list<int32_t> times) {
        cinematics.push_back(std::make_unique<gcCinematic>());
        gcCinematic* cinematic = cinematics.back().get();
        Register(*cinematic);
        EXPECT_TRUE(cinematic->events.Resize(uint32_t(times.size())));
        uint32_t index = 0;
        for (const int32_t time : times) {
            auto* event = new gcCinematicEvent(cinematic);
            event->time = time;
            trace.Mark(event->onCinematicEvent, 7);
            cinematic->events.SetElement(index++, event);
        }
        trace.Mark(cinematic->onEnded, 4);
        return cinematic;
    }
    gcMap* CurrentMap() {
        // The map is made on first use and kept, so a test that does not ask for it runs without
        // one.
        if (map == nullptr) map = new gcMap();
        return map;
    }
};

TEST_F(Playback, NoEventsStopsOnTheFirstStepRaisingStartedAndEnded) {
    gcCinematicInstance* instance = gcCinematic::Start(Cinematic({}), nullptr, 0.5f, 0);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(trace.Order(), "1");
    EXPECT_EQ(trace.first->value, 0.5f) << "the argument";
    // This cinematic has no events and would end on a real step. Still running after zero ticks
    // shows that no step was taken.
    EXPECT_TRUE(instance->Update(0)) << "no ticks, no step";
    UpdateCinematics(10);
    // The game's ended event (3) comes before the cinematic's own (4), and nothing marks an ending
    // (2) for a cinematic without events.
    EXPECT_EQ(trace.Order(), "134");
    EXPECT_EQ(RunningCinematicInstances, nullptr);
    EXPECT_EQ(FinishedCinematicInstances, nullptr) << "deleted by the same walk";
}

TEST_F(Playback, EventsRunInTimeOrderAndTheEndingEventComesOnce300TicksEarly) {
    gcCinematicInstance* instance = gcCinematic::Start(Cinematic({0, 250, 1000}), nullptr, 0.0f, 0);
    std::vector<std::string> orders;
    // The loop also stops when the running ring is empty, so the number of recorded orders tells
    // in which step the instance ended.
    for (int step = 0; step < 12 && RunningCinematicInstances != nullptr; ++step) {
        UpdateCinematics(100);
        orders.push_back(trace.Order());
    }
    // Steps end at elapsed 100, 200, ...: events at 100 and 300, ending at 700, the last event at 1000.
    const std::vector<std::string> expected = {"17", "17", "177", "177", "177", "177", "1772",
                                               "1772", "1772", "17727", "1772734"};
    // An event runs in the first step whose end reaches its time, so 250 waits for step 3 at 300.
    // The ending is due at 1000 - 300 = 700, in step 7, and is not raised again. The last event
    // runs in step 10, and 3 and 4 follow in step 11.
    EXPECT_EQ(orders, expected);
    static_cast<void>(instance);
}

TEST_F(Playback, AVoiceOverOnTheLastEventKeepsTheInstanceForItsLength) {
    gcCinematic* cinematic = Cinematic({0});
    cinematic->GetEvent(0)->voiceOver = VoiceOver(600)->GetHandle();
    gcCinematicInstance* instance = gcCinematic::Start(cinematic, nullptr, 0.0f, 0);
    int32_t steps = 0;
    while (RunningCinematicInstances != nullptr && steps < 20) {
        UpdateCinematics(100);
        ++steps;
    }
    // The line starts in the first step (elapsed 100) and ends 600 ticks later.
    EXPECT_EQ(steps, 8);
    // The line's start (5) comes before the event's statements (7). The ending (2) falls at 700 -
    // 300 = 400, while the line still plays, and therefore before its end (6).
    EXPECT_EQ(trace.Order(), "157263" "4");
    static_cast<void>(instance);
}

TEST_F(Playback, ASecondCinematicForTheSubjectChainsOnTheSameInstance) {
    kit::PlainObject* subject = Object("Hero");
    gcCinematicInstance* first = gcCinematic::Start(Cinematic({}), subject, 1.0f, 0);
    gcCinematic* second = Cinematic({});
    EXPECT_EQ(gcCinematic::Start(second, subject, 2.0f, 0), first) << "queued on the running instance";
    // Another subject gets an instance of its own, so it is the shared subject that makes a start
    // queue up.
    EXPECT_EQ(gcCinematic::Start(Cinematic({}), Object("Other"), 0.0f, 0) == first, false);
    trace.Clear();
    // The first cinematic has no events and ends here. Update returns true because the instance
    // goes on with the queued one, and false would have meant that it is over.
    EXPECT_TRUE(first->Update(10)) << "the successor took over";
    EXPECT_EQ(first->cinematic, second);
    EXPECT_TRUE(first->chained);
    EXPECT_EQ(trace.Order(), "9") << "no ended for the first, chained instead of started";
    // The argument is the one given with the second start, kept on the instance until the chain is
    // taken.
    EXPECT_EQ(trace.first->value, 2.0f);
    EXPECT_FALSE(first->Update(10));
    EXPECT_EQ(trace.Order(), "934");
}

TEST_F(Playback, StoppedInstancesWaitInTheFinishedRingUntilTheNextWalk) {
    gcCinematicInstance* kept = gcCinematic::Start(Cinematic({0}), Object("A"), 0.0f, 0);
    gcCinematicInstance* gone = gcCinematic::Start(Cinematic({0}), Object("B"), 0.0f, 0);
    EXPECT_FALSE(kept->Stop(false));
    EXPECT_TRUE(kept->finished);
    EXPECT_EQ(FinishedCinematicInstances, kept);
    EXPECT_FALSE(kept->Stop(false)) << "a second stop does nothing";
    // With delete the instance is freed at once and does not enter the finished ring, so the
    // pointer must not be used after this call.
    EXPECT_FALSE(gone->Stop(true));
    EXPECT_EQ(CountRunningCinematicInstances(), 0);
    // Two starts, then one pair of 3 and 4 per instance. The repeated stop added nothing.
    EXPECT_EQ(trace.Order(), "113434");
    // Even a walk with zero ticks empties the finished ring.
    UpdateCinematics(0);
    EXPECT_EQ(FinishedCinematicInstances, nullptr);
}

TEST_F(Playback, AnInstanceDestroyedDuringTheWalkIsNotUpdated) {
    gcCinematic* cinematic = Cinematic({0});
    gcCinematicEvent* event = cinematic->GetEvent(0);
    event->voiceOver = VoiceOver(600)->GetHandle();
    // The speaker is needed because the fake deletes the victim from the sound entry, which is
    // reached when an entity plays the line.
    event->speaker = Object("Speaker")->GetHandle();
    gcCinematic::Start(cinematic, nullptr, 0.0f, 0);
    // Started second, so it comes after the first in the walk and is already gone when its turn
    // would come.
    victim = gcCinematic::Start(Cinematic({0}), Object("Victim"), 0.0f, 0);
    UpdateCinematics(10);  // the first instance's line deletes the second
    EXPECT_EQ(victim, nullptr);
    EXPECT_EQ(CountRunningCinematicInstances(), 1);
}

TEST_F(Playback, The129thRunningInstanceIsRefused) {
    for (int32_t i = 0; i < gcCinematicInstance::kMaxRunning; ++i) {
        // Each call makes a new object, though all are named S. With one shared subject the starts
        // would chain on a single instance and the limit would not be reached.
        ASSERT_NE(gcCinematic::Start(Cinematic({}), Object("S"), 0.0f, 0), nullptr) << i;
    }
    EXPECT_EQ(gcCinematic::Start(Cinematic({}), Object("S"), 0.0f, 0), nullptr);
    EXPECT_EQ(lines.size(), 1u);
    // The cinematics have no events, so one walk over the full ring ends every instance in it.
    UpdateCinematics(10);  // the snapshot holds them all
    EXPECT_EQ(CountRunningCinematicInstances(), 0);
}

// Who speaks a voice-over line, and how.
TEST_F(Playback, TheSpeakerOfALine) {
    kit::PlainObject* speaker = Object("Speaker");
    kit::PlainObject* mapEntity = Object("MapEntity");
    kit::PlainObject* friendOf = Object("Friend");
    gcEnumeration* relations = data.Enumeration("Relations", {"Friend"});
    const struct {
        const char* name;
        bool useMapEntity, relation, twoDimensional, restoring;
        const char* played;  // the entity sound started, empty for a 2-D line or none
        const char* order;
    } cases[] = {
        {"the speaker on its slot", false, false, false, false, "play Speaker 3", "57"},
        {"the map entity", true, false, false, false, "play MapEntity 3", "57"},
        {"the related entity", false, true, false, false, "play Friend 3", "57"},
        {"two-dimensional", false, false, true, false, "", "57"},
        {"a restore runs: silence", false, false, false, true, "", "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        gcCinematic* cinematic = Cinematic({0});
        gcCinematicEvent* event = cinematic->GetEvent(0);
        event->voiceOver = VoiceOver(1200)->GetHandle();
        // The plain speaker is set in all cases, so those with the map entity or the relation also
        // show that these take precedence over it.
        event->speaker = speaker->GetHandle();
        event->soundSlot.Set(script.Number(3.0f));
        event->twoDimensional = c.twoDimensional;
        event->speakerIsMapEntity = c.useMapEntity;
        CurrentMap()->mapEntity = mapEntity->GetHandle();
        related = friendOf;
        if (c.relation) event->speakerRelation = relations->GetEntryRef(0);
        game->settings.requestWord = c.restoring ? gcGameSettings::kRestoreRuns : 0;
        gcCinematicInstance* instance = gcCinematic::Start(cinematic, nullptr, 0.0f, 0);
        // Drops the started event, so the orders in the table begin with the line.
        trace.Clear();
        instance->Update(100);
        // The line starts at elapsed 100 and lasts 1200 ticks. During a restore the end is the
        // same, so the cinematic keeps its timing without the sound.
        EXPECT_EQ(instance->end, 1300) << "set whether or not it sounds";
        EXPECT_EQ(instance->voicePlaying, !c.restoring);
        std::vector<std::string> played;
        for (const std::string& call : calls) {
            if (call.rfind("play", 0) == 0) played.push_back(call);
        }
        EXPECT_EQ(played, c.played[0] != '\0' ? std::vector<std::string>{c.played} : std::vector<std::string>{});
        // During a restore the event's statements (7) still run, but the start of the line (5) is
        // not raised because nothing plays.
        EXPECT_EQ(trace.Order(), c.order);
        instance->Stop(true);
        game->settings.requestWord = 0;
    }
}

TEST_F(Playback, LinesGoToTheirWidgetsAndAreEmptiedWhenTheyEnd) {
    const struct {
        const char* name;
        uint32_t widget, secondWidget;
        bool withVoiceOver;
        std::vector<std::string> calls;
    } cases[] = {
        {"the game's widget", 0, 0, false, {"show 1", "text 1 1", "close 1"}},
        {"the cinematic's widget", 4, 0, false, {"show 4", "text 4 1", "close 4"}},
        {"a second widget with a voice-over", 4, 5, true,
         {"show 4", "text 4 1", "show 5", "text 5 1 second", "text 4 empty", "text 5 empty", "close 4", "close 5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gcCinematic* cinematic = Cinematic({0});
        // The fake looks at the key alone, so the cinematic's own handle serves as a container
        // that is not null. A null one makes the game's widget take over.
        cinematic->textWidget.container = c.widget != 0 ? cinematic->GetHandle() : cObjectHandle{};
        cinematic->textWidget.key = c.widget;
        cinematic->secondTextWidget.container = c.secondWidget != 0 ? cinematic->GetHandle() : cObjectHandle{};
        cinematic->secondTextWidget.key = c.secondWidget;
        gcCinematicEvent* event = cinematic->GetEvent(0);
        event->text = Line(1);
        if (c.withVoiceOver) event->voiceOver = VoiceOver(100)->GetHandle();
        gcCinematicInstance* instance = gcCinematic::Start(cinematic, nullptr, 0.0f, 0);
        calls.clear();
        // Four steps of 60 are enough for the longest case: the line starts at 60, ends at 60 +
        // 100 = 160, which step 3 passes at 180, and the instance can close its widgets by step 4.
        for (int i = 0; i < 4 && RunningCinematicInstances != nullptr; ++i) UpdateCinematics(60);
        std::vector<std::string> seen;
        for (const std::string& call : calls) {
            // Sounds are left out, as this test is about the order of calls on the widgets.
            if (call.rfind("play", 0) != 0 && call.rfind("stop", 0) != 0) seen.push_back(call);
        }
        EXPECT_EQ(seen, c.calls);
        static_cast<void>(instance);
    }
}

TEST_F(Playback, AVoiceOversOwnTextShowsWhenTheEventHasNone) {
    gcCinematic* cinematic = Cinematic({0});
    gcVoiceOver* voice = VoiceOver(100);
    voice->text = Line(2);
    cinematic->GetEvent(0)->voiceOver = voice->GetHandle();
    gcCinematic::Start(cinematic, nullptr, 0.0f, 0);
    calls.clear();
    UpdateCinematics(10);
    // The event has no text of its own, so the text shown is string 2 from the voice-over.
    EXPECT_EQ(calls, (std::vector<std::string>{"show 1", "text 1 2"}));
}

TEST_F(Playback, BitsRoundTripAndRestartTheLineWithoutItsStatements) {
    gcCinematic* cinematic = Cinematic({0, 50});
    cinematic->GetEvent(0)->text = Line(0);
    cinematic->GetEvent(1)->text = Line(2);
    kit::PlainObject* subject = Object("Subject");
    gcCinematicInstance* source = gcCinematic::Start(cinematic, subject, 0.25f, 0);
    // Both events, at 0 and 50, have run after 70 ticks, so the next event's index is 2, one past
    // the last.
    source->Update(70);
    // The chain fields are filled by hand so that the bits carry values a fresh instance does not
    // have.
    source->nextCinematic = cinematic->GetHandle();
    source->nextSubject = subject->GetHandle();
    source->nextArgument = 4.0f;
    uint8_t buffer[128] = {};
    cBitStream out;
    out.Init(buffer, sizeof buffer, false);
    source->WriteBits(out);

    gcCinematicInstance* read = CreateCinematicInstance(cinematic);
    // Started without a subject and with argument 0, so the values compared below must have come
    // from the bits.
    read->Start(nullptr, 0.0f);
    trace.Clear();
    calls.clear();
    cBitStream in;
    in.Init(buffer, sizeof buffer, false);
    ASSERT_TRUE(read->ReadBits(in));
    // The stream has no marks between fields, so reading has to take exactly as many bits as were
    // written or what follows would be misread.
    EXPECT_EQ(in.position, out.position);
    EXPECT_EQ(read->subject, source->subject);
    EXPECT_EQ(read->argument, 0.25f);
    EXPECT_EQ(read->elapsed, 70);
    EXPECT_EQ(read->end, source->end);
    EXPECT_EQ(read->nextEvent, 2);
    EXPECT_EQ(read->nextCinematic, source->nextCinematic);
    EXPECT_EQ(read->nextArgument, 4.0f);
    EXPECT_EQ(trace.Order(), "") << "no statements, no events";
    // It is string 2 of the event at 50 that returns, not string 0 of the earlier one.
    EXPECT_EQ(calls, (std::vector<std::string>{"show 1", "text 1 2"})) << "the last started line again";
}

TEST_F(Playback, ReadingTheInstancesReplacesEveryNonStreamedOneSilently) {
    gcCinematic* cinematic = Cinematic({0, 500});
    for (const char* name : {"A", "B", "C"}) gcCinematic::Start(Cinematic({0}), Object(name), 0.0f, 0);
    gcCinematicInstance* sent = gcCinematic::Start(cinematic, Object("D"), 0.0f, 0);
    // Moves one instance ahead, so the written instances are not all at the same point of their
    // cinematics.
    sent->Update(100);
    uint8_t buffer[256] = {};
    cBitStream out;
    out.Init(buffer, sizeof buffer, false);
    gcSyncContext writing(gcSyncContext::kFullWrite);
    writing.writer = &out;
    SyncCinematicInstances(writing);
    while (RunningCinematicInstances != nullptr) delete RunningCinematicInstances;
    // These two stand for what the reading side was playing. They have to give way to the written
    // ones.
    for (const char* name : {"E", "F"}) gcCinematic::Start(Cinematic({0}), Object(name), 0.0f, 0);

    trace.Clear();
    cBitStream in;
    in.Init(buffer, sizeof buffer, false);
    gcSyncContext reading(gcSyncContext::kFullRead);
    reading.reader = &in;
    SyncCinematicInstances(reading);
    EXPECT_EQ(in.position, out.position);
    // Reading holds scripts back while it replaces the instances. A count of 1 afterwards shows
    // that the hold was released again.
    EXPECT_EQ(ScriptEnableCount, 1);
    EXPECT_EQ(trace.Order(), "") << "nothing raised while scripts are held";
    ASSERT_EQ(CountRunningCinematicInstances(), 4) << "the four written instances, the two others gone";
    std::string subjects;
    gcCinematicInstance* at = RunningCinematicInstances;
    // The ring has no end mark, so the walk goes on until it is back at the first instance. The
    // count asserted above makes sure that there is a first one.
    do {
        subjects += cObject::Cast(at->subject.Get())->name.text;
        at = at->gameNext;
    } while (at != RunningCinematicInstances);
    // The written order is kept, which matters because the walk updates the instances in ring
    // order.
    EXPECT_EQ(subjects, "ABCD");
}

TEST_F(Playback, ThePlayCinematicMessage) {
    gcCinematic* cinematic = Cinematic({});
    kit::PlainObject* notACinematic = Object("Plain");
    const struct {
        const char* name;
        uint8_t kind;
        bool reset, loaded, wrongClass;
        std::vector<std::string> calls;
        int32_t instances;
    } cases[] = {
        {"kind 0", 0, true, true, false, {"clear confirmations"}, 0},
        {"map not ready", 1, false, false, false, {"destroy unconfirmed"}, 0},
        {"reset bit", 1, true, false, false, {"destroy unconfirmed", "filter 5 65535"}, 0},
        {"plays", 1, false, true, false, {"destroy unconfirmed"}, 1},
        {"a handle of another class", 1, false, true, true, {"destroy unconfirmed"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        // A map that is not loaded refuses the play, but the other effects of the message still
        // take place, as the second and third cases show.
        CurrentMap()->flags = c.loaded ? cObject::kLoaded : 0;
        gcPlayCinematicFields fields;
        fields.kind = c.kind;
        fields.reset = c.reset;
        fields.cinematic = c.wrongClass ? notACinematic->GetHandle() : cinematic->GetHandle();
        // A new subject in each case keeps a start from chaining on an instance of the case
        // before.
        fields.subject = Object("Subject")->GetHandle();
        // The 5 is the sending connection. With the reset bit all 16 filter bits of that
        // connection, 65535, are cleared, while a message of kind 0 ignores the bit.
        ApplyPlayCinematic(fields, 5);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(CountRunningCinematicInstances(), c.instances);
        while (RunningCinematicInstances != nullptr) delete RunningCinematicInstances;
    }
}

}  // namespace
