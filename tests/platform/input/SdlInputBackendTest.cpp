#include "platform/input/SdlInputBackend.h"

#include "platform/window/Display.h"

#include <gtest/gtest.h>

namespace {

// Keyboard and mouse need the display; pads are optional.
TEST(SdlInputBackend, StartsOnlyWithADisplay) {
    platform::SdlInputBackend backend;
    EXPECT_FALSE(backend.Start(nullptr));
    ASSERT_TRUE(platform::StartDisplay());
    EXPECT_TRUE(backend.Start(nullptr));
    platform::KeyboardRecord keys;
    EXPECT_FALSE(backend.ReadKeyboard(keys));  // not acquired
    platform::PadInfo info;
    EXPECT_FALSE(backend.OpenPad(backend.GetPadDeviceCount(), 0, info));
    backend.Stop();
    platform::StopDisplay();
}

}  // namespace
