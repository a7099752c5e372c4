#pragma once
// The program's one window: position, size, title, full screen on the
// desktop's own mode or not, and the program's icon. Titles are
// Windows-1252 text. Main thread only; needs no display started beforehand
// (Create starts it, Destroy stops it).
#include <cstdint>

namespace platform {

inline constexpr int32_t kCentredPosition = -1;

struct WindowSettings {
    int32_t x = kCentredPosition;
    int32_t y = kCentredPosition;
    uint32_t width = 640;
    uint32_t height = 480;
    const char* title = "";
    bool fullscreen = false;
};

class Window {
public:
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window();

    // False when a window is already open here or SDL refuses (reason on stderr).
    [[nodiscard]] bool Create(const WindowSettings& settings);
    void Destroy();
    bool IsOpen() const { return window != nullptr; }

    bool SetTitle(const char* title);
    bool SetFullscreen(bool fullscreen);
    bool IsFullscreen() const;
    void SetPosition(int32_t x, int32_t y);
    void SetSize(uint32_t width, uint32_t height);
    bool GetSize(uint32_t& outWidth, uint32_t& outHeight) const;
    bool GetPosition(int32_t& outX, int32_t& outY) const;
    // SDL's id of the window, as its events carry it; 0 when closed.
    uint32_t Id() const;
    // The SDL window for the video layer (SDL_Window*); null when closed.
    void* NativeHandle() const { return window; }

    // The open window that owns message boxes, or null.
    static void* MessageBoxOwner();

private:
    void* window = nullptr;
};

}  // namespace platform
