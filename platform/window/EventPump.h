#pragma once
// The one event pump of the main thread. It takes events from its source,
// shows each to the listeners, and turns the ones the program reacts to
// into window messages for the window procedure: window close and quit
// (SDL raises quit on SIGINT and SIGTERM too), focus gained or lost
// (activation: argument 1 or 0), a joystick added or removed (device
// change). It also runs work that other threads post to the main thread.
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace platform {

class EventListener;
class EventSource;

enum class WindowMessage : uint32_t {
    Close = 0,
    Quit = 1,
    Activate = 2,      // argument: 1 active, 0 inactive
    DeviceChange = 3,
};

using WindowProcedure = uint32_t (*)(WindowMessage message, uint32_t argument, void* context);

class EventPump {
public:
    EventPump();
    EventPump(const EventPump&) = delete;
    EventPump& operator=(const EventPump&) = delete;

    // null: SDL's own queue. The source must outlive its use.
    void SetSource(EventSource* source);
    // null: close and quit post the quit message, the rest is ignored.
    void SetWindowProcedure(WindowProcedure procedure, void* context);
    void AddListener(EventListener* listener);
    void RemoveListener(EventListener* listener);

    // Any thread: the quit message, taken by DispatchPending after the
    // event in hand.
    void PostQuit();

    // Runs the posted work, then takes pending events one at a time until
    // none is left or the quit message was posted. True when the quit
    // message was taken; the events after it stay in the source.
    [[nodiscard]] bool DispatchPending();

    // Any thread: work for the main thread, run in posting order by the
    // next DispatchPending.
    void PostToMainThread(std::function<void()> work);

private:
    void Dispatch(WindowMessage message, uint32_t argument);
    bool TakeQuit();

    EventSource* source;
    WindowProcedure procedure = nullptr;
    void* procedureContext = nullptr;
    std::vector<EventListener*> listeners;
    std::mutex postLock;  // guards posted and quitPosted
    std::vector<std::function<void()>> posted;
    bool quitPosted = false;
};

// The program's pump.
EventPump& GetEventPump();

}  // namespace platform
