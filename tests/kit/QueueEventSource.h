#pragma once
// An event source for the pump that needs no display: tests push events,
// the pump takes them in order.
#include "platform/window/EventSource.h"

#include <deque>

namespace kit {

class QueueEventSource final : public platform::EventSource {
public:
    void Push(const SDL_Event& event) { queue.push_back(event); }
    size_t Pending() const { return queue.size(); }
    bool Poll(SDL_Event& outEvent) override;

private:
    std::deque<SDL_Event> queue;
};

SDL_Event QuitEvent();
// A window event (SDL_WINDOWEVENT_CLOSE, _FOCUS_GAINED, ...) of window 1.
SDL_Event WindowEvent(uint8_t windowEvent, uint32_t windowId = 1);
// SDL_JOYDEVICEADDED / SDL_JOYDEVICEREMOVED, or the controller ones.
SDL_Event DeviceEvent(uint32_t type, int32_t which);
SDL_Event KeyEvent(uint32_t type, SDL_Keycode key);

}  // namespace kit
