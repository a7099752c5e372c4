/*
 * Hands out queued SDL events first in, first out, and builds the events that tests push. Each
 * builder clears the whole event before filling in its fields.
 */
#include "tests/kit/QueueEventSource.h"

#include <cstring>

namespace kit {

bool QueueEventSource::Poll(SDL_Event& outEvent) {
    // An empty queue leaves outEvent untouched.
    if (queue.empty()) return false;
    outEvent = queue.front();
    queue.pop_front();
    return true;
}

SDL_Event QuitEvent() {
    SDL_Event event;
    // SDL_Event is a union, so clearing all of it keeps stray bytes out of the members not set.
    std::memset(&event, 0, sizeof(event));
    event.type = SDL_QUIT;
    return event;
}

SDL_Event WindowEvent(uint8_t windowEvent, uint32_t windowId) {
    SDL_Event event;
    std::memset(&event, 0, sizeof(event));
    event.type = SDL_WINDOWEVENT;
    event.window.event = windowEvent;
    event.window.windowID = windowId;
    return event;
}

SDL_Event DeviceEvent(uint32_t type, int32_t which) {
    SDL_Event event;
    std::memset(&event, 0, sizeof(event));
    event.type = type;
    // Joystick and controller events keep the device number in different union members; any other
    // type takes the controller one.
    if (type == SDL_JOYDEVICEADDED || type == SDL_JOYDEVICEREMOVED) {
        event.jdevice.which = which;
    } else {
        event.cdevice.which = which;
    }
    return event;
}

SDL_Event KeyEvent(uint32_t type, SDL_Keycode key) {
    SDL_Event event;
    std::memset(&event, 0, sizeof(event));
    event.type = type;
    event.key.keysym.sym = key;
    // Any type but SDL_KEYDOWN counts as released.
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    return event;
}

}  // namespace kit
