/*
 * Checks how EventPump turns SDL events into window messages, runs posted work and reports a quit.
 * Events come from a scripted queue, or from SDL's own in the last test, and DispatchPending
 * passes them to the listeners and the window procedure. Once a quit is posted the pass ends,
 * returns true and leaves the remaining events for the next call. Recorder acts as both listener
 * and procedure, so one object shows what was taken and what was translated.
 */
#include "platform/window/EventPump.h"

#include "platform/window/Display.h"
#include "platform/window/EventSource.h"

#include "tests/kit/QueueEventSource.h"
#include "tests/kit/TempFolder.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using platform::EventPump;
using platform::WindowMessage;

struct Received {
    WindowMessage message;
    uint32_t argument;
    bool operator==(const Received&) const = default;
};

// Stands in for the core's window procedure: records every message, and
// close and quit post the quit message.
struct Recorder : platform::EventListener {
    // Must be set before a Close or Quit message arrives, because Procedure calls through it
    // without a check.
    EventPump* pump = nullptr;
    std::vector<Received> messages;
    std::vector<uint32_t> eventTypes;

    // Static, because the pump takes a plain function and a context pointer. The context must be
    // the Recorder itself for the cast to hold.
    static uint32_t Procedure(WindowMessage message, uint32_t argument, void* context) {
        auto* self = static_cast<Recorder*>(context);
        self->messages.push_back({message, argument});
        if (message == WindowMessage::Close || message == WindowMessage::Quit) self->pump->PostQuit();
        return 0;
    }
    void OnEvent(const SDL_Event& event) override { eventTypes.push_back(event.type); }
};

struct PumpCase {
    const char* name;
    std::vector<SDL_Event> events;
    bool quit;
    std::vector<Received> messages;
    size_t left;  // events still queued afterwards
};

std::vector<PumpCase> PumpCases() {
    using kit::DeviceEvent;
    using kit::WindowEvent;
    // In QuitKeepsTheRest the pump takes two of four events, the focus loss and the quit, so two
    // stay queued. A moved window gives no message but is still taken. SDL can announce one pad
    // both as a joystick and as a controller, so only the joystick event is translated; four
    // device events give two messages, with argument 0 even for device 3.
    return {
        {"Empty", {}, false, {}, 0},
        {"QuitKeepsTheRest",
         {WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), kit::QuitEvent(), WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED),
          DeviceEvent(SDL_JOYDEVICEADDED, 0)},
         true,
         {{WindowMessage::Activate, 0}, {WindowMessage::Quit, 0}},
         2},
        {"CloseQuits",
         {WindowEvent(SDL_WINDOWEVENT_CLOSE), WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST)},
         true,
         {{WindowMessage::Close, 0}},
         1},
        {"FocusIsActivation",
         {WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST),
          WindowEvent(SDL_WINDOWEVENT_MOVED)},
         false,
         {{WindowMessage::Activate, 1}, {WindowMessage::Activate, 0}},
         0},
        {"OnlyJoystickEventsAreDeviceChanges",
         {DeviceEvent(SDL_JOYDEVICEADDED, 0), DeviceEvent(SDL_CONTROLLERDEVICEADDED, 0),
          DeviceEvent(SDL_JOYDEVICEREMOVED, 3), DeviceEvent(SDL_CONTROLLERDEVICEREMOVED, 3)},
         false,
         {{WindowMessage::DeviceChange, 0}, {WindowMessage::DeviceChange, 0}},
         0},
        {"KeysGoOnlyToListeners", {kit::KeyEvent(SDL_KEYDOWN, SDLK_a), kit::KeyEvent(SDL_KEYUP, SDLK_a)}, false, {}, 0},
    };
}

// GoogleTest finds this by argument lookup and prints the case name in place of the raw bytes of
// the struct.
void PrintTo(const PumpCase& c, std::ostream* out) { *out << c.name; }

class Pump : public testing::TestWithParam<PumpCase> {};

TEST_P(Pump, TranslatesEventsIntoWindowMessages) {
    const PumpCase& c = GetParam();
    kit::QueueEventSource source;
    EventPump pump;
    Recorder recorder;
    recorder.pump = &pump;
    pump.SetSource(&source);
    pump.SetWindowProcedure(Recorder::Procedure, &recorder);
    pump.AddListener(&recorder);
    for (const SDL_Event& event : c.events) source.Push(event);

    EXPECT_EQ(pump.DispatchPending(), c.quit);
    EXPECT_EQ(recorder.messages, c.messages);
    EXPECT_EQ(source.Pending(), c.left);
    // Stops the test on a mismatch, because the loop below uses the same index for both lists.
    ASSERT_EQ(recorder.eventTypes.size(), c.events.size() - c.left) << "listeners see every event taken";
    for (size_t i = 0; i < recorder.eventTypes.size(); ++i) EXPECT_EQ(recorder.eventTypes[i], c.events[i].type);
}

// The case names become test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(EventPump, Pump, testing::ValuesIn(PumpCases()),
                         [](const testing::TestParamInfo<PumpCase>& info) { return std::string(info.param.name); });

TEST(EventPump, WithoutAProcedureCloseStillQuits) {
    kit::QueueEventSource source;
    EventPump pump;
    pump.SetSource(&source);
    source.Push(kit::WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    // With no procedure set the event is still consumed, and the pass simply finds nothing that
    // quits.
    EXPECT_FALSE(pump.DispatchPending());
    source.Push(kit::WindowEvent(SDL_WINDOWEVENT_CLOSE));
    source.Push(kit::QuitEvent());
    // Close ends the pass by itself here, which leaves the quit event behind it in the queue.
    EXPECT_TRUE(pump.DispatchPending());
    EXPECT_EQ(source.Pending(), 1u);
}

TEST(EventPump, RunsWorkPostedByOtherThreadsOnThePumpingThread) {
    kit::QueueEventSource source;
    EventPump pump;
    pump.SetSource(&source);
    std::vector<int> order;
    std::thread::id ranOn;
    std::thread poster([&] {
        pump.PostToMainThread([&] { order.push_back(1); });
        pump.PostToMainThread([&] {
            order.push_back(2);
            ranOn = std::this_thread::get_id();
        });
    });
    // Joining first makes it certain that both jobs are posted, and that no other thread touches
    // the vector when it is read.
    poster.join();
    EXPECT_TRUE(order.empty()) << "nothing runs before the pump";
    EXPECT_FALSE(pump.DispatchPending());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_FALSE(pump.DispatchPending());
    EXPECT_EQ(order.size(), 2u) << "work runs once";

    pump.PostQuit();  // a quit posted between pumps is taken by the next
    source.Push(kit::WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_TRUE(pump.DispatchPending());
    // The posted quit is honoured before any event is taken, so the focus event is still waiting.
    EXPECT_EQ(source.Pending(), 1u);
}

TEST(EventPump, SdlEventsUnderTheDummyDriver) {
    kit::ScopedEnvironment environment;
    environment.Set("SDL_VIDEODRIVER", "dummy");
    ASSERT_TRUE(platform::StartDisplay());
    EXPECT_FALSE(platform::HasRealDisplay());
    EventPump pump;  // SDL's own queue
    Recorder recorder;
    recorder.pump = &pump;
    pump.SetWindowProcedure(Recorder::Procedure, &recorder);
    // Drains whatever starting the display queued. A true result means a quit cut the pass short
    // and more may be waiting, so it repeats until a pass ends without one.
    while (pump.DispatchPending()) {
    }
    recorder.messages.clear();

    std::vector<SDL_Event> events = {kit::WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED),
                                     kit::DeviceEvent(SDL_JOYDEVICEADDED, 0), kit::QuitEvent(),
                                     kit::WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST)};
    // SDL_PushEvent copies the event and returns 1 on success; 0 would mean that a filter dropped
    // it.
    for (SDL_Event& event : events) ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    EXPECT_TRUE(pump.DispatchPending());
    EXPECT_EQ(recorder.messages, (std::vector<Received>{{WindowMessage::Activate, 1},
                                                        {WindowMessage::DeviceChange, 0},
                                                        {WindowMessage::Quit, 0}}));
    // The first pass used up the quit, so this one returns false after delivering the focus loss
    // queued behind it.
    EXPECT_FALSE(pump.DispatchPending());
    EXPECT_EQ(recorder.messages.back(), (Received{WindowMessage::Activate, 0})) << "the rest stayed queued";
    platform::StopDisplay();
}

}  // namespace
