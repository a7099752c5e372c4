#pragma once
// Shows presented frames in the program's SDL window. On the window's thread
// (the one that made the sink) a frame is shown at once: copied into a
// streaming texture and drawn scaled to the window with its aspect kept
// (black bars), with vsync unless the device presents immediately. From any
// other thread the frame is only kept as the newest one, and the next event
// pump on the window's thread shows it. A device created for full screen puts
// the window into desktop full screen. When no renderer can be made (a
// headless driver that refuses it), frames are still kept and counted.
// Detach (or destroy) the sink on the window's thread before the window goes.
#include "platform/os/ThreadId.h"
#include "platform/video/FrameSink.h"
#include "platform/video/VideoDevice.h"
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class EventPump;
class Window;

// Where a frame of frameWidth x frameHeight lands in an output of
// outWidth x outHeight: as large as fits, aspect kept, centred. Empty when
// either size is zero.
VideoRect FitFrame(uint32_t frameWidth, uint32_t frameHeight, uint32_t outWidth, uint32_t outHeight);

class WindowFrameSink final : public VideoFrameSink {
public:
    // Made on the window's thread; the window and the pump outlive the sink
    // or its Detach.
    WindowFrameSink(Window& window, EventPump& pump);
    ~WindowFrameSink() override;
    WindowFrameSink(const WindowFrameSink&) = delete;
    WindowFrameSink& operator=(const WindowFrameSink&) = delete;

    void ShowFrame(const PresentedFrame& frame) override;

    // Window's thread: frees the renderer; later frames are kept, not drawn.
    void Detach();

    // Frames shown so far (drawn, or kept where nothing can be drawn), and a
    // copy of the last one with the device's frame number; false before any.
    uint32_t ShownFrames();
    bool CopyShownFrame(std::vector<uint32_t>* outPixels, uint32_t* outWidth, uint32_t* outHeight,
                        uint32_t* outNumber);
    // Window's thread: whether frames are drawn through an SDL renderer.
    bool IsDrawing();

private:
    struct Pending;  // the newest frame from another thread, shared with posted work

    void Show(std::vector<uint32_t>& pixels, uint32_t width, uint32_t height, uint32_t interval, bool fullScreen,
              uint32_t number);
    void ShowPending();
    bool Draw(const uint32_t* pixels, uint32_t width, uint32_t height, uint32_t interval);

    Window& window;
    EventPump& pump;
    ThreadId windowThread;
    std::shared_ptr<Pending> pending;

    // Touched on the window's thread only, apart from the shown copy.
    void* renderer = nullptr;  // SDL_Renderer*
    void* texture = nullptr;   // SDL_Texture*
    uint32_t textureWidth = 0, textureHeight = 0;
    int vsync = -1;              // as last set on the renderer; -1 unknown
    int appliedFullScreen = -1;  // as last set on the window; -1 never
    std::vector<uint32_t> spare;  // the next frame's buffer, traded with the shown copy
    bool rendererRefused = false;
    bool detached = false;

    std::mutex shownMutex;  // guards the shown copy
    std::vector<uint32_t> shownPixels;
    uint32_t shownWidth = 0, shownHeight = 0, shownNumber = 0, shownCount = 0;
};

}  // namespace platform
