/*
 * Wraps one SDL window and ties it to the display's start count: a successful Create holds one
 * StartDisplay, which Destroy gives back. Titles are converted to UTF-8, and positions and sizes
 * are brought into SDL's terms on the way in. While the window is closed, the setters and getters
 * do nothing or report failure. The window that owns message boxes is shared by the Window objects
 * through one file-level pointer.
 */
#include "platform/window/Window.h"

#include "platform/os/TextEncoding.h"
#include "platform/window/Display.h"
#include "platform/window/WindowIcon.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <string>

namespace platform {

namespace {

// Set by the first window created while it is null. When that window closes, another one already
// open does not take over; the next one created does.
SDL_Window* boxOwner = nullptr;

SDL_Window* Sdl(void* window) {
    return static_cast<SDL_Window*>(window);
}

int SdlPosition(int32_t position) {
    // The value -1 is taken for centring, so it cannot serve as a coordinate; other negative
    // positions pass through unchanged.
    return position == kCentredPosition ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : position;
}

int SdlExtent(uint32_t extent) {
    // Keeps the extent within 1 to 16384: 0 becomes 1 and 20000 becomes 16384. The upper bound
    // also keeps the cast to int in range.
    if (extent == 0) return 1;
    return extent > 16384 ? 16384 : static_cast<int>(extent);
}

void SetIcon(SDL_Window* window) {
    // The surface refers to this stack array without copying it, so it must be freed before the
    // function returns.
    uint32_t pixels[kWindowIconSize * kWindowIconSize];
    FillWindowIcon(pixels);
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels, kWindowIconSize, kWindowIconSize, 32,
                                                           kWindowIconSize * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    SDL_SetWindowIcon(window, icon);  // SDL copies the pixels
    SDL_FreeSurface(icon);
}

}  // namespace

Window::~Window() {
    Destroy();
}

bool Window::Create(const WindowSettings& settings) {
    // Creating over an open window would lose the old handle along with the display start it
    // holds.
    if (window) return false;
    if (!StartDisplay()) return false;
    uint32_t flags = settings.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
    std::string title = Windows1252ToUtf8(settings.title);
    SDL_Window* created = SDL_CreateWindow(title.c_str(), SdlPosition(settings.x), SdlPosition(settings.y),
                                           SdlExtent(settings.width), SdlExtent(settings.height), flags);
    if (!created) {
        std::fprintf(stderr, "window: cannot be created: %s\n", SDL_GetError());
        // Balances the StartDisplay above. The error text is printed first, since shutting SDL
        // down could replace it.
        StopDisplay();
        return false;
    }
    SetIcon(created);
    window = created;
    if (!boxOwner) boxOwner = created;
    return true;
}

void Window::Destroy() {
    if (!window) return;
    if (boxOwner == window) boxOwner = nullptr;
    SDL_DestroyWindow(Sdl(window));
    window = nullptr;
    // Comes after the window is destroyed, as it may stop SDL's video part.
    StopDisplay();
}

bool Window::SetTitle(const char* title) {
    if (!window) return false;
    SDL_SetWindowTitle(Sdl(window), Windows1252ToUtf8(title).c_str());
    return true;
}

bool Window::SetFullscreen(bool fullscreen) {
    return window && SDL_SetWindowFullscreen(Sdl(window), fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

bool Window::IsFullscreen() const {
    // SDL's desktop full screen flag consists of two bits, one shared with ordinary full screen,
    // so the whole mask is compared and not just tested for non-zero.
    return window && (SDL_GetWindowFlags(Sdl(window)) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void Window::SetPosition(int32_t x, int32_t y) {
    if (window) SDL_SetWindowPosition(Sdl(window), SdlPosition(x), SdlPosition(y));
}

void Window::SetSize(uint32_t width, uint32_t height) {
    if (window) SDL_SetWindowSize(Sdl(window), SdlExtent(width), SdlExtent(height));
}

bool Window::GetSize(uint32_t& outWidth, uint32_t& outHeight) const {
    if (!window) return false;
    // SDL writes plain ints, so locals receive them; the caller's variables stay untouched when
    // the window is closed.
    int width = 0, height = 0;
    SDL_GetWindowSize(Sdl(window), &width, &height);
    outWidth = static_cast<uint32_t>(width);
    outHeight = static_cast<uint32_t>(height);
    return true;
}

bool Window::GetPosition(int32_t& outX, int32_t& outY) const {
    if (!window) return false;
    int x = 0, y = 0;
    SDL_GetWindowPosition(Sdl(window), &x, &y);
    outX = x;
    outY = y;
    return true;
}

uint32_t Window::Id() const {
    return window ? SDL_GetWindowID(Sdl(window)) : 0;
}

void* Window::MessageBoxOwner() {
    return boxOwner;
}

}  // namespace platform
