#pragma once
// Where the event pump takes its events from: SDL's queue in the program,
// a queue filled by the test in tests. Platform code only.
#include <SDL2/SDL_events.h>

namespace platform {

class EventSource {
public:
    virtual ~EventSource() = default;
    // Takes the next pending event; false when none is pending.
    virtual bool Poll(SDL_Event& outEvent) = 0;
};

// SDL's own event queue (needs the display system started).
class SdlEventSource final : public EventSource {
public:
    bool Poll(SDL_Event& outEvent) override;
};

// Sees every event the pump takes, before the window procedure does
// (keyboard, mouse wheel and controllers are read this way). Called on the
// pumping thread.
class EventListener {
public:
    virtual ~EventListener() = default;
    virtual void OnEvent(const SDL_Event& event) = 0;
};

}  // namespace platform
