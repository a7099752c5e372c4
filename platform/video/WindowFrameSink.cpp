/*
 * Brings finished frames from whichever thread presents them to the window. A frame from the
 * window's thread goes straight through Show to Draw; one from another thread is stored in the
 * shared Pending under its mutex, and one queued piece of pump work collects it through
 * ShowPending. Show applies the screen mode, trades the pixels into the shown copy and counts the
 * frame, then Draw makes the renderer and texture on demand, uploads and presents. Pixel vectors
 * are swapped rather than copied on the way.
 */
#include "platform/video/WindowFrameSink.h"

#include "platform/video/VideoLog.h"
#include "platform/window/EventPump.h"
#include "platform/window/Window.h"

#include <SDL2/SDL.h>

#include <utility>

namespace platform {

// Owned jointly by the sink and the queued pump work, so the mutex still exists when that work
// runs after the sink is destroyed. Every field is read and written under the mutex once the sink
// is in use.
struct WindowFrameSink::Pending {
    std::mutex mutex;
    WindowFrameSink* owner = nullptr;  // null once the sink is gone
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0, interval = 0, number = 0;
    bool fullScreen = false;
    bool held = false;    // a frame waits
    bool posted = false;  // work to show it is queued on the pump
};

namespace {

SDL_Renderer* Renderer(void* renderer) {
    return static_cast<SDL_Renderer*>(renderer);
}

SDL_Texture* Texture(void* texture) {
    return static_cast<SDL_Texture*>(texture);
}

}  // namespace

// A 640x480 frame in a 1920x1080 output is limited by height: 1920 * 480 exceeds 1080 * 640, so
// the width becomes 1440 and the rectangle runs from 240 to 1680 across and 0 to 1080 down.
VideoRect FitFrame(uint32_t frameWidth, uint32_t frameHeight, uint32_t outWidth, uint32_t outHeight) {
    if (frameWidth == 0 || frameHeight == 0 || outWidth == 0 || outHeight == 0) return {};
    uint64_t width = outWidth, height = outHeight;
    // Compare the aspects without division: the narrower side decides.
    if (uint64_t(outWidth) * frameHeight <= uint64_t(outHeight) * frameWidth) {
        // Adding half the divisor rounds to the nearest pixel: a 1920x1080 frame in 1000x1000
        // needs 562.5 lines and gets 563. The branch condition keeps the exact height within
        // outHeight, so rounding cannot pass it and the subtraction for the centring cannot wrap.
        height = (uint64_t(outWidth) * frameHeight * 2 + frameWidth) / (2 * uint64_t(frameWidth));
    } else {
        width = (uint64_t(outHeight) * frameWidth * 2 + frameHeight) / (2 * uint64_t(frameHeight));
    }
    VideoRect rect;
    // The halving truncates, so an odd spare pixel goes to the right or bottom bar.
    rect.left = int32_t((outWidth - width) / 2);
    rect.top = int32_t((outHeight - height) / 2);
    rect.right = rect.left + int32_t(width);
    rect.bottom = rect.top + int32_t(height);
    return rect;
}

WindowFrameSink::WindowFrameSink(Window& window, EventPump& pump)
    : window(window), pump(pump), windowThread(CurrentThreadId()), pending(std::make_shared<Pending>()) {
    pending->owner = this;
}

WindowFrameSink::~WindowFrameSink() {
    {
        std::lock_guard<std::mutex> hold(pending->mutex);
        // Clearing the owner comes first, so work still queued on the pump finds null and does
        // nothing.
        pending->owner = nullptr;
    }
    Detach();
}

void WindowFrameSink::Detach() {
    // The texture goes before its renderer: destroying an SDL renderer also frees its textures,
    // and the other order would leave this pointer dangling.
    if (texture) SDL_DestroyTexture(Texture(texture));
    if (renderer) SDL_DestroyRenderer(Renderer(renderer));
    texture = renderer = nullptr;
    textureWidth = textureHeight = 0;
    // From here Draw returns early and Show no longer touches the window.
    detached = true;
}

// The pixels are copied before the call returns, so the caller's buffer need only live that long.
// A frame without pixels is ignored and not counted.
void WindowFrameSink::ShowFrame(const PresentedFrame& frame) {
    if (!frame.pixels) return;
    const size_t count = size_t(frame.width) * frame.height;
    if (CurrentThreadId() == windowThread) {
        spare.assign(frame.pixels, frame.pixels + count);
        Show(spare, frame.width, frame.height, frame.interval, frame.fullScreen, frame.number);
        return;
    }
    bool post = false;
    {
        std::lock_guard<std::mutex> hold(pending->mutex);
        pending->pixels.assign(frame.pixels, frame.pixels + count);  // the newest frame replaces an unshown one
        pending->width = frame.width;
        pending->height = frame.height;
        pending->interval = frame.interval;
        pending->fullScreen = frame.fullScreen;
        pending->number = frame.number;
        pending->held = true;
        // Work is posted only when none is queued. Three frames that arrive before the next pump
        // leave one piece of work, which shows the third.
        post = !pending->posted;
        pending->posted = true;
    }
    if (post) {
        // The work captures the shared state and not the sink itself, whose lifetime may end
        // first.
        pump.PostToMainThread([shared = pending] {
            WindowFrameSink* owner;
            {
                std::lock_guard<std::mutex> hold(shared->mutex);
                owner = shared->owner;
            }
            // The sink is destroyed on this thread only, so it cannot go while it shows.
            if (owner) owner->ShowPending();
        });
    }
}

void WindowFrameSink::ShowPending() {
    uint32_t width, height, interval, number;
    bool fullScreen;
    {
        std::lock_guard<std::mutex> hold(pending->mutex);
        // Cleared under the same lock that takes the frame, so a frame stored after this point
        // posts new work and is not left waiting.
        pending->posted = false;
        if (!pending->held) return;
        pending->held = false;
        spare.swap(pending->pixels);  // buffers circulate: no allocation once sizes settle
        width = pending->width;
        height = pending->height;
        interval = pending->interval;
        fullScreen = pending->fullScreen;
        number = pending->number;
    }
    // Runs without the pending lock, so a present that waits for the vertical blank does not hold
    // up the thread that delivers frames.
    Show(spare, width, height, interval, fullScreen, number);
}

// The vector is swapped, not copied: on return the caller's buffer holds the previously shown
// frame, ready to be overwritten.
void WindowFrameSink::Show(std::vector<uint32_t>& pixels, uint32_t width, uint32_t height, uint32_t interval,
                           bool fullScreen, uint32_t number) {
    // The applied mode starts at -1, which equals neither 0 nor 1, so the first frame sets the
    // window's mode whichever it asks for.
    if (!detached && window.IsOpen() && int(fullScreen) != appliedFullScreen) {
        window.SetFullscreen(fullScreen);
        appliedFullScreen = int(fullScreen);
    }
    {
        std::lock_guard<std::mutex> hold(shownMutex);
        shownPixels.swap(pixels);
        shownWidth = width;
        shownHeight = height;
        shownNumber = number;
        ++shownCount;
    }
    // Only this thread writes the shown copy, so it is read here without the lock.
    Draw(shownPixels.data(), width, height, interval);
}

// Returns false when nothing was presented. Show ignores that, because the frame has already been
// kept and counted.
bool WindowFrameSink::Draw(const uint32_t* pixels, uint32_t width, uint32_t height, uint32_t interval) {
    if (detached || rendererRefused || width == 0 || height == 0) return false;
    SDL_Window* sdlWindow = static_cast<SDL_Window*>(window.NativeHandle());
    if (!sdlWindow) return false;
    if (!renderer) {
        renderer = SDL_CreateRenderer(sdlWindow, -1, 0);
        if (!renderer) {
            VideoLog("window present: no renderer, frames are kept only: %s", SDL_GetError());
            // Remembered so that a refusal is logged once and not tried again for each frame.
            rendererRefused = true;
            return false;
        }
    }
    SDL_Renderer* sdlRenderer = Renderer(renderer);
    // The default interval waits for the vertical blank as interval one does.
    const int wantVsync = interval == presentinterval::Immediate ? 0 : 1;
    // The stored value starts at -1, so the first draw sets vsync explicitly; later draws call SDL
    // only when the wish changes.
    if (vsync != wantVsync) {
        SDL_RenderSetVSync(sdlRenderer, wantVsync);  // where unsupported SDL paces presents itself
        vsync = wantVsync;
    }
    if (!texture || textureWidth != width || textureHeight != height) {
        if (texture) SDL_DestroyTexture(Texture(texture));
        texture = SDL_CreateTexture(sdlRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, int(width),
                                    int(height));
        textureWidth = textureHeight = 0;
        if (!texture) {
            VideoLog("window present: no %ux%u texture: %s", width, height, SDL_GetError());
            return false;
        }
        // The back buffer's alpha is real; the window shows colour only.
        SDL_SetTextureBlendMode(Texture(texture), SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(Texture(texture), SDL_ScaleModeLinear);
        textureWidth = width;
        textureHeight = height;
    }
    // ARGB8888 is a 32-bit word with alpha on top: bytes B, G, R, A, as the frame holds them.
    if (SDL_UpdateTexture(Texture(texture), nullptr, pixels, int(width * 4)) != 0) return false;
    int outWidth = 0, outHeight = 0;
    if (SDL_GetRendererOutputSize(sdlRenderer, &outWidth, &outHeight) != 0) return false;
    const VideoRect fit = FitFrame(width, height, uint32_t(outWidth), uint32_t(outHeight));
    const SDL_Rect dest{fit.left, fit.top, fit.right - fit.left, fit.bottom - fit.top};
    // The whole output is cleared each time because SDL does not keep the back buffer's content
    // over a present; the uncovered part becomes the black bars.
    SDL_SetRenderDrawColor(sdlRenderer, 0, 0, 0, 255);
    SDL_RenderClear(sdlRenderer);
    SDL_RenderCopy(sdlRenderer, Texture(texture), nullptr, &dest);
    SDL_RenderPresent(sdlRenderer);
    return true;
}

uint32_t WindowFrameSink::ShownFrames() {
    std::lock_guard<std::mutex> hold(shownMutex);
    return shownCount;
}

// One lock covers all four outputs, so pixels, size and number belong to the same frame. They are
// left untouched when the result is false.
bool WindowFrameSink::CopyShownFrame(std::vector<uint32_t>* outPixels, uint32_t* outWidth, uint32_t* outHeight,
                                     uint32_t* outNumber) {
    std::lock_guard<std::mutex> hold(shownMutex);
    if (shownCount == 0) return false;
    *outPixels = shownPixels;
    *outWidth = shownWidth;
    *outHeight = shownHeight;
    *outNumber = shownNumber;
    return true;
}

// Also false before the first successful draw, since the renderer is made there, and after Detach.
bool WindowFrameSink::IsDrawing() {
    return renderer != nullptr;
}

}  // namespace platform
