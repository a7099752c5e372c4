/*
 * Counts nested starts of SDL's video and event subsystems, so the first start brings SDL up and
 * the last stop shuts it down. The first start settles the driver, initialises SDL and, when that
 * driver shows real windows, installs a hook that puts fatal errors in a message box. The count
 * has no lock, so starts and stops belong on one thread.
 */
#include "platform/window/Display.h"

#include "platform/os/FatalError.h"
#include "platform/os/TextEncoding.h"
#include "platform/window/Window.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

int startCount = 0;

bool IsSet(const char* value) {
    return value && value[0] != 0;
}

void ShowFatalMessage(const char* text) {
    SDL_ShowCursor(SDL_ENABLE);
    // SDL expects UTF-8, while the message arrives as Windows-1252.
    std::string utf8 = Windows1252ToUtf8(text);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", utf8.c_str(),
                             static_cast<SDL_Window*>(Window::MessageBoxOwner()));
}

}  // namespace

const char* HeadlessVideoDriver(const char* sdlVideoDriver, const char* display, const char* waylandDisplay) {
    if (IsSet(sdlVideoDriver) || IsSet(display) || IsSet(waylandDisplay)) return nullptr;
    return "offscreen";
}

bool StartDisplay() {
    if (startCount > 0) {
        ++startCount;
        return true;
    }
    const char* forced =
        HeadlessVideoDriver(std::getenv("SDL_VIDEODRIVER"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
    // The hint has to be set before SDL_InitSubSystem, which picks the driver.
    if (forced) SDL_SetHint(SDL_HINT_VIDEODRIVER, forced);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "display: SDL video cannot start: %s\n", SDL_GetError());
        return false;
    }
    startCount = 1;
    // Needs startCount to be 1 already: HasRealDisplay answers false at 0, and the hook would be
    // left out.
    if (HasRealDisplay()) SetFatalMessageHook(ShowFatalMessage);
    return true;
}

void StopDisplay() {
    if (startCount == 0) return;
    if (--startCount > 0) return;
    // The hook goes first, because its message box relies on the video part stopped next.
    SetFatalMessageHook(nullptr);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool HasRealDisplay() {
    if (startCount == 0) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

}  // namespace platform
