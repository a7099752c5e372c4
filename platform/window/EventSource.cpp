/*
 * Takes SDL's pending events one at a time, without waiting for new ones.
 */
#include "platform/window/EventSource.h"

namespace platform {

bool SdlEventSource::Poll(SDL_Event& outEvent) {
    return SDL_PollEvent(&outEvent) == 1;
}

}  // namespace platform
