/*
 * Starts and stops the SDL display and opens windows on it without needing a screen. The driver
 * comes from environment variables, so they have to be set before the display or a window starts.
 * The window tests follow one window from Create to Destroy and check its state through SDL as
 * well as through the class. The icon test needs no display, as it only fills an array of pixels.
 */
#include "platform/window/Display.h"
#include "platform/window/Window.h"
#include "platform/window/WindowIcon.h"

#include "tests/kit/TempFolder.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

namespace {

TEST(Display, HeadlessRunsUseTheOffscreenDriver) {
    struct Case { const char* driver; const char* display; const char* wayland; const char* forced; };
    // A null result leaves the choice to SDL. Empty strings count as unset, and any one of the
    // three values being present is enough to prevent the override.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "offscreen"},
        {"", "", "", "offscreen"},
        {"dummy", nullptr, nullptr, nullptr},
        {nullptr, ":0", nullptr, nullptr},
        {nullptr, nullptr, "wayland-0", nullptr},
    };
    for (const Case& c : cases) {
        const char* forced = platform::HeadlessVideoDriver(c.driver, c.display, c.wayland);
        EXPECT_STREQ(forced, c.forced);
    }
}

TEST(Display, StartsTheOffscreenDriverWithoutADisplay) {
    kit::ScopedEnvironment environment;
    environment.Set("SDL_VIDEODRIVER", nullptr);
    environment.Set("DISPLAY", nullptr);
    environment.Set("WAYLAND_DISPLAY", nullptr);
    ASSERT_TRUE(platform::StartDisplay());
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "offscreen");
    EXPECT_FALSE(platform::HasRealDisplay());
    platform::StopDisplay();
    // Hints belong to the whole process, so a driver hint left set could steer the tests that run
    // later.
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
}

class WindowTest : public testing::Test {
protected:
    void SetUp() override { environment.Set("SDL_VIDEODRIVER", "dummy"); }
    kit::ScopedEnvironment environment;
};

TEST_F(WindowTest, OpensWithItsSettingsAndChanges) {
    platform::Window window;
    platform::WindowSettings settings;
    settings.width = 800;
    settings.height = 600;
    settings.title = "Caf\xE9";
    ASSERT_TRUE(window.Create(settings));
    // The refused second call must leave the first window intact, since the checks below go on
    // using it.
    EXPECT_FALSE(window.Create(settings)) << "one window";
    EXPECT_NE(window.Id(), 0u);
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(window.GetSize(width, height));
    EXPECT_EQ(width, 800u);
    EXPECT_EQ(height, 600u);
    auto* sdlWindow = static_cast<SDL_Window*>(window.NativeHandle());
    // The title was given as the single byte 0xE9, and SDL expects UTF-8, so it must arrive as the
    // two bytes C3 A9.
    EXPECT_STREQ(SDL_GetWindowTitle(sdlWindow), "Caf\xC3\xA9");
    EXPECT_EQ(platform::Window::MessageBoxOwner(), window.NativeHandle());

    EXPECT_TRUE(window.SetTitle("Brazenfall"));
    EXPECT_STREQ(SDL_GetWindowTitle(sdlWindow), "Brazenfall");
    window.SetSize(320, 240);
    ASSERT_TRUE(window.GetSize(width, height));
    EXPECT_EQ(width, 320u);
    EXPECT_FALSE(window.IsFullscreen());
    EXPECT_TRUE(window.SetFullscreen(true));
    EXPECT_TRUE(window.IsFullscreen());
    EXPECT_TRUE(window.SetFullscreen(false));
    EXPECT_FALSE(window.IsFullscreen());

    window.Destroy();
    EXPECT_FALSE(window.IsOpen());
    EXPECT_EQ(window.Id(), 0u);
    EXPECT_EQ(platform::Window::MessageBoxOwner(), nullptr);
    EXPECT_FALSE(window.SetTitle("closed"));
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the display stops with the window";
}

TEST_F(WindowTest, OpensFullscreen) {
    platform::Window window;
    platform::WindowSettings settings;
    settings.fullscreen = true;
    ASSERT_TRUE(window.Create(settings));
    EXPECT_TRUE(window.IsFullscreen());
}

TEST(WindowIcon, HasAnOpaqueShapeOnAClearGround) {
    uint32_t pixels[platform::kWindowIconSize * platform::kWindowIconSize];
    platform::FillWindowIcon(pixels);
    int opaque = 0;
    // Alpha is the top byte of a pixel, and the comparison adds 1 for a fully opaque one.
    for (uint32_t pixel : pixels) opaque += (pixel >> 24) == 0xFF;
    EXPECT_GT(opaque, 100);
    EXPECT_EQ(pixels[0] >> 24, 0u);
}

}  // namespace
