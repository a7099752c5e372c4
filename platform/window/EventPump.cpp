/*
 * Moves events from a replaceable source to the listeners and then, translated into window
 * messages, to the window procedure. One DispatchPending call runs the posted work first and then
 * polls the source, looking for a posted quit after the work and after each event. The quit flag
 * and the posted work share one lock because other threads may set them; the source, procedure and
 * listeners have none and belong to the pumping thread.
 */
#include "platform/window/EventPump.h"

#include "platform/window/EventSource.h"

#include <algorithm>

namespace platform {

namespace {

SdlEventSource& SdlSource() {
    static SdlEventSource source;
    return source;
}

}  // namespace

EventPump::EventPump() : source(&SdlSource()) {}

void EventPump::SetSource(EventSource* newSource) {
    source = newSource ? newSource : &SdlSource();
}

void EventPump::SetWindowProcedure(WindowProcedure newProcedure, void* context) {
    procedure = newProcedure;
    procedureContext = context;
}

void EventPump::AddListener(EventListener* listener) {
    // A listener added twice is kept once, so it sees an event one time and a single
    // RemoveListener is enough.
    if (listener && std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) {
        listeners.push_back(listener);
    }
}

void EventPump::RemoveListener(EventListener* listener) {
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void EventPump::PostQuit() {
    std::lock_guard<std::mutex> lock(postLock);
    quitPosted = true;
}

bool EventPump::TakeQuit() {
    std::lock_guard<std::mutex> lock(postLock);
    // Reading and clearing under one lock means that a quit posted meanwhile is either returned
    // now or kept for the next call.
    bool was = quitPosted;
    quitPosted = false;
    return was;
}

void EventPump::PostToMainThread(std::function<void()> work) {
    if (!work) return;
    std::lock_guard<std::mutex> lock(postLock);
    posted.push_back(std::move(work));
}

void EventPump::Dispatch(WindowMessage message, uint32_t argument) {
    if (procedure) {
        procedure(message, argument, procedureContext);
    } else if (message == WindowMessage::Close || message == WindowMessage::Quit) {
        PostQuit();
    }
}

bool EventPump::DispatchPending() {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(postLock);
        // The swap lets the work run without the lock. An item may therefore post more work
        // without deadlock; that work waits for the next DispatchPending.
        work.swap(posted);
    }
    for (std::function<void()>& item : work) item();
    if (TakeQuit()) return true;

    SDL_Event event;
    while (source->Poll(event)) {
        // A listener may remove itself while being called.
        std::vector<EventListener*> current = listeners;
        for (EventListener* listener : current) listener->OnEvent(event);
        switch (event.type) {
        case SDL_QUIT: Dispatch(WindowMessage::Quit, 0); break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE: Dispatch(WindowMessage::Close, 0); break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: Dispatch(WindowMessage::Activate, 1); break;
            case SDL_WINDOWEVENT_FOCUS_LOST: Dispatch(WindowMessage::Activate, 0); break;
            default: break;
            }
            break;
        // Only the joystick events: a game controller also raises its own
        // added/removed events, and one pad must give one device change.
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED: Dispatch(WindowMessage::DeviceChange, 0); break;
        default: break;
        }
        // Checked per event so that later events stay queued: with focus lost, quit, focus gained,
        // the call returns true after the second and leaves the third.
        if (TakeQuit()) return true;
    }
    return false;
}

EventPump& GetEventPump() {
    static EventPump pump;
    return pump;
}

}  // namespace platform
