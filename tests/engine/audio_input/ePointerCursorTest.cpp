// The mouse and pad cursors drawn over the interface.
#include "engine/audio_input/eInput.h"
#include "engine/audio_input/eInputState.h"
#include "engine/video/eCamera.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/kit/kitSprites.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Gives each test a windowed video set-up and blank input records. The records are global, so they
// are blanked again before the video part is torn down; otherwise cursor handles from one test
// would still be there for the next.
class PointerCursors : public videokit::VideoTest {
protected:
    void SetUp() override {
        videokit::VideoTest::SetUp();
        StartWindowed();
        GetInputRecords() = eInputRecords{};
    }
    void TearDown() override {
        GetInputRecords() = eInputRecords{};
        videokit::VideoTest::TearDown();
    }
    // Where each draw of the material put its quad: "x z".
    static std::vector<std::string> Places(const kit::SpriteDrawRecorder& material) {
        // The position is read from the translation row of the world matrix, x in column 0 and z
        // in column 2, and cut to whole numbers so that it compares as text.
        std::vector<std::string> out;
        for (const auto& draw : material.draws)
            out.push_back(std::to_string(int(draw.world.m[3][0])) + " " + std::to_string(int(draw.world.m[3][2])));
        return out;
    }
};

TEST_F(PointerCursors, TheMouseCursorShowsWhileTheHideCountIsBelowOne) {
    kit::SpriteFixture cursor(16, 16);
    eMouseState& mouse = GetInputRecords().mouse;
    mouse.cursorSprite = cursor.sprite->GetHandle();
    mouse.cursorX = 12;
    // The cursor's y becomes the quad's z, which is why the place expected below is "12 -7".
    mouse.cursorY = -7;
    eCamera camera;
    // Covers both sides of the limit: 1 and 3 hide the cursor, 0 and -2 show it. The last pair
    // must be a drawn one, since its draw is checked after the loop.
    for (auto [hideCount, drawn] : {std::pair{1, false}, std::pair{3, false}, std::pair{0, true}, std::pair{-2, true}}) {
        mouse.captureCount = hideCount;
        cursor.material->draws.clear();
        DrawMouseCursor(&camera);
        EXPECT_EQ(cursor.material->draws.size(), drawn ? 1u : 0u) << hideCount;
    }
    EXPECT_EQ(Places(*cursor.material), (std::vector<std::string>{"12 -7"}));
    EXPECT_EQ(cursor.material->draws[0].opacity, 1.0f);
    // The hide count is still -2, so an absent mouse is the only reason left for drawing nothing.
    mouse.present = 0;
    cursor.material->draws.clear();
    DrawPointerOverlay(&camera);
    EXPECT_TRUE(cursor.material->draws.empty());
}

TEST_F(PointerCursors, PadCursorsDrawInPadOrderAndAStaleSpriteSkipsOnlyItsPad) {
    kit::SpriteFixture cursor(16, 16);
    for (int32_t pad = 0; pad < kGamepadCount; ++pad) {
        eGamepadState& state = GetInputRecords().gamepads[pad];
        state.cursorShown = 1;
        state.cursorSprite = cursor.sprite->GetHandle();
        // Controls 83 and 84 supply the pad cursor's x and z: pad 0 lands at "10 0" and pad 2 at
        // "30 -2".
        state.controls[83].value = float(10 * (pad + 1));
        state.controls[84].value = float(-pad);
    }
    GetInputRecords().gamepads[1].cursorSprite = cObjectHandle{0x10001};  // stale
    GetInputRecords().gamepads[3].cursorShown = 0;
    eCamera camera;
    DrawPadCursors(&camera);
    EXPECT_EQ(Places(*cursor.material), (std::vector<std::string>{"10 0", "30 -2"}));
    cursor.material->draws.clear();
    // Indexes just outside 0 to 3 on either side must draw nothing.
    DrawPadCursor(4, &camera);
    DrawPadCursor(-1, &camera);
    EXPECT_TRUE(cursor.material->draws.empty());
}

}  // namespace
