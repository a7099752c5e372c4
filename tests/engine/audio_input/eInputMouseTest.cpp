/*
 * Drives the mouse through the test kit's backend and checks buttons, wheel, movement, capture and
 * the drag rectangle; a second fixture, built on the video kit, checks what drawing the drag sends
 * to the device. The input tests set up the backend, run a frame and read the shared mouse state.
 * Window positions count from the top left with y down, while 2-D positions count from the centre
 * of a 640 by 480 screen with y up, which is why signs flip between the two. The drag lives in the
 * same global record as the cursor, so the drawing fixture clears that record around its tests.
 */
#include "engine/audio_input/eInput.h"

#include "engine/video/eCamera.h"
#include "engine/video/eVideoResources.h"
#include "tests/engine/audio_input/InputTestKit.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitSprites.h"

#include <cstring>
#include <string>

namespace {

class MouseInput : public inputkit::InputTest {
protected:
    // Takes a place in window pixels; in a 640 by 480 window (320, 240) is the centre. Nothing
    // moves until a frame or a position query reads it.
    void MoveCursor(int32_t x, int32_t y) {
        backend.cursorX = x;
        backend.cursorY = y;
    }
};

TEST_F(MouseInput, ButtonsReachTheirControls) {
    Start();
    struct Case {
        int32_t button, control;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 2}, Case{2, 3}}) {
        backend.mouse = platform::MouseRecord{};
        backend.mouse.buttons[c.button] = platform::kKeyDown;
        Frame();
        // Checks the two other buttons as well, so a button that reached more than its own control
        // would fail.
        for (int32_t control = 1; control <= 3; ++control) {
            EXPECT_EQ(Mouse().controls[control].raw, control == c.control ? kRawDown : 0) << c.button;
        }
        EXPECT_EQ(Mouse().controls[0].raw, kRawDown);
        EXPECT_EQ(Mouse().controls[c.control].pressed, 1);
        // The last press names the button's own control and not control 0, which goes down along
        // with it.
        EXPECT_EQ(Mouse().lastPressed, c.control);
        // The empty frame produces the release and lets the next case start with no button held.
        backend.mouse = platform::MouseRecord{};
        Frame();
        EXPECT_EQ(Mouse().controls[c.control].released, 1);
    }
}

TEST_F(MouseInput, WheelTurnsThisFrame) {
    Start();
    struct Case {
        int32_t wheel;
        uint8_t raw;
        float value;
    };
    // Only the direction counts: three notches up give the full 255 and 1.0, one notch down gives
    // 0 and -1.0. Rest is the middle, 128, so a raw value of 0 here means turned down and not
    // idle.
    for (const Case& c : {Case{3, 255, 1.0f}, Case{-1, 0, -1.0f}, Case{0, 128, 0.0f}}) {
        backend.mouse.wheel = c.wheel;
        Frame();
        EXPECT_EQ(Mouse().controls[4].raw, c.raw) << c.wheel;
        EXPECT_FLOAT_EQ(Mouse().controls[4].value, c.value) << c.wheel;
    }
}

TEST_F(MouseInput, DragRectangleAndClick) {
    Start();
    BeginMouseDrag(10.0f, 20.0f, 0xFF112233u, cObjectHandle{});
    // The drag goes left and up from (10, 20) to (4, 25), so the rectangle starts at the smaller
    // value on each axis, (4, 20), and its size is the distance, 6 by 5. Width and height stay
    // positive whichever way the mouse is dragged.
    UpdateMouseDrag(4.0f, 25.0f);
    float x = 0, y = 0, width = 0, height = 0;
    GetMouseDragRect(&x, &y, &width, &height);
    EXPECT_EQ(x, 4.0f);
    EXPECT_EQ(y, 20.0f);
    EXPECT_EQ(width, 6.0f);
    EXPECT_EQ(height, 5.0f);
    EXPECT_FALSE(IsMouseClick());
    // One unit away on both axes still counts as a click; 1.01 on x no longer does.
    UpdateMouseDrag(11.0f, 21.0f);
    EXPECT_TRUE(IsMouseClick());
    UpdateMouseDrag(11.01f, 21.0f);
    EXPECT_FALSE(IsMouseClick());
    EXPECT_EQ(Mouse().dragColour, 0xFF112233u);
    EXPECT_EQ(Mouse().dragShown, 1);
}

TEST_F(MouseInput, DragRectangleHidesTheFrameAfterTheRelease) {
    kit::StandaloneObject sprite;
    ASSERT_TRUE(sprite.RegisterHandle());
    Start();
    // The button has to be down before the drag begins, because the frames below tie the end of
    // the drag to its release.
    backend.mouse.buttons[0] = platform::kKeyDown;
    Frame();
    BeginMouseDrag(0.0f, 0.0f, kDragColourDefault, sprite.GetHandle());
    Frame();
    EXPECT_EQ(Mouse().dragShown, 1);
    backend.mouse.buttons[0] = 0;
    Frame();  // the release: still readable
    EXPECT_EQ(Mouse().dragShown, 1);
    EXPECT_EQ(Mouse().dragSprite, sprite.GetHandle());
    Frame();
    EXPECT_EQ(Mouse().dragShown, 0);
    // The sprite handle and the end mark go together with the rectangle, so nothing of this drag
    // is left for the next one.
    EXPECT_EQ(Mouse().dragSprite, cObjectHandle{});
    EXPECT_EQ(Mouse().dragEndMark, 0);
    // The object is a local, so its handle is withdrawn before the object goes out of scope.
    sprite.UnregisterHandle();
}

TEST_F(MouseInput, CaptureSwitchesToExclusiveMotion) {
    Start();
    EXPECT_FALSE(backend.mouseExclusive);
    // Capture is a count, and one holder is enough. The switch itself happens in the next frame,
    // not when the count changes.
    Mouse().captureCount = 1;
    Frame();
    EXPECT_TRUE(backend.mouseExclusive);
    EXPECT_FALSE(backend.cursorShown);
    backend.mouse.x = 5;
    backend.mouse.y = 7;
    Frame();
    EXPECT_EQ(Mouse().moveX, 5);
    // The device counts y downwards, so 7 down becomes -7.
    EXPECT_EQ(Mouse().moveY, -7);
    EXPECT_EQ(Mouse().cursorX, 5);
    EXPECT_EQ(Mouse().cursorY, -7);
    EXPECT_EQ(Mouse().cursorMoved, 1);
    // The cursor stays within half the 2-D screen.
    backend.mouse.x = 1000;
    backend.mouse.y = 1000;
    Frame();
    // 5 + 1000 is cut to 320 and -7 - 1000 to -240.
    EXPECT_EQ(Mouse().cursorX, 320);
    EXPECT_EQ(Mouse().cursorY, -240);
    // Starts from the clamped place: 320 - 2000 is cut to -320 and -240 + 2000 to 240.
    backend.mouse.x = -2000;
    backend.mouse.y = -2000;
    Frame();
    EXPECT_EQ(Mouse().cursorX, -320);
    EXPECT_EQ(Mouse().cursorY, 240);

    Mouse().captureCount = 0;
    Frame();
    EXPECT_FALSE(backend.mouseExclusive);
    EXPECT_TRUE(backend.cursorShown);
}

TEST_F(MouseInput, MovementFollowsTheCursorOutsideCapture) {
    Start();
    MoveCursor(320, 240);
    Frame();  // only recorded
    EXPECT_EQ(Mouse().moveX, 0);
    MoveCursor(330, 230);
    Frame();
    // Movement is the difference from the recorded place: 330 - 320 = 10, and 240 - 230 = 10 with
    // y turned up. The cursor position is the same here only because the recorded place was the
    // centre.
    EXPECT_EQ(Mouse().moveX, 10);
    EXPECT_EQ(Mouse().moveY, 10);  // y up
    EXPECT_EQ(Mouse().cursorX, 10);
    EXPECT_EQ(Mouse().cursorY, 10);

    // A window of no area moves nothing and keeps the last position.
    backend.clientWidth = 0;
    MoveCursor(0, 0);
    Frame();
    EXPECT_EQ(Mouse().moveX, 0);
    EXPECT_EQ(Mouse().moveY, 0);
    backend.clientWidth = 640;
    MoveCursor(331, 230);
    Frame();
    // 331 - 330 = 1 shows that the (0, 0) seen at zero width was not recorded; otherwise the jump
    // would be 331.
    EXPECT_EQ(Mouse().moveX, 1);
    EXPECT_EQ(Mouse().moveY, 0);

    // Outside the window nothing moves.
    backend.cursorInWindow = false;
    MoveCursor(400, 230);
    Frame();
    // Counted, the step from 331 to 400 would have been 69.
    EXPECT_EQ(Mouse().moveX, 0);
}

TEST_F(MouseInput, SystemCursorHiddenOverTheWindowWithACursorSprite) {
    kit::StandaloneObject sprite;
    ASSERT_TRUE(sprite.RegisterHandle());
    Start();
    Frame();
    EXPECT_TRUE(backend.cursorShown);
    // The sprite stands in for the system cursor only over the window. Once the cursor leaves, the
    // system cursor returns although the sprite is still set.
    Mouse().cursorSprite = sprite.GetHandle();
    Frame();
    EXPECT_FALSE(backend.cursorShown);
    backend.cursorInWindow = false;
    Frame();
    EXPECT_TRUE(backend.cursorShown);
    sprite.UnregisterHandle();
}

TEST_F(MouseInput, CursorPositionOverTheShownFrame) {
    Start();
    struct Case {
        uint32_t clientWidth, clientHeight;
        int32_t cursorX, cursorY;
        bool ok;
        int32_t x, y;
    };
    // A window of twice the size halves the position: (1280, 960) becomes (640, 480), the bottom
    // right corner. In the 800 by 480 window the 4:3 frame is 640 wide, so 80 comes off x first:
    // 400 - 80 = 320, the middle.
    const Case cases[] = {
        {640, 480, 0, 0, true, -320, 240},
        {640, 480, 320, 240, true, 0, 0},
        {1280, 960, 1280, 960, true, 320, -240},
        // Bars left and right: the frame spans 80..720.
        {800, 480, 80, 0, true, -320, 240},
        {800, 480, 400, 480, true, 0, -240},
        {0, 480, 10, 10, false, 7, 7},
        {640, 0, 10, 10, false, 7, 7},
    };
    for (const Case& c : cases) {
        backend.clientWidth = c.clientWidth;
        backend.clientHeight = c.clientHeight;
        MoveCursor(c.cursorX, c.cursorY);
        // 7 is a marker: a failed query must leave both outputs untouched.
        int32_t x = 7, y = 7;
        EXPECT_EQ(GetCursorPosition2D(&x, &y), c.ok) << c.clientWidth << "x" << c.clientHeight;
        EXPECT_EQ(x, c.x) << c.clientWidth << "x" << c.clientHeight << " at " << c.cursorX;
        EXPECT_EQ(y, c.y) << c.clientWidth << "x" << c.clientHeight << " at " << c.cursorY;
    }
}

TEST_F(MouseInput, ResetKeepsSpriteAndCaptureCount) {
    Start();
    // A value made by hand is enough, as the test only compares it after the reset.
    const cObjectHandle sprite{0x10005};
    Mouse().captureCount = 2;
    Mouse().secondCounter = 3;
    Mouse().cursorSprite = sprite;
    Mouse().cursorX = 40;
    Mouse().dragShown = 1;
    Mouse().dragColour = 1;
    Mouse().controls[1].raw = kRawDown;
    // The two counts and the cursor sprite are carried over, while position, drag and controls go
    // back to their defaults. The drag colour returns to its default colour and not to zero, and
    // the mouse still counts as present.
    eInput::Reset();
    EXPECT_EQ(Mouse().captureCount, 2);
    EXPECT_EQ(Mouse().secondCounter, 3);
    EXPECT_EQ(Mouse().cursorSprite, sprite);
    EXPECT_EQ(Mouse().cursorX, 0);
    EXPECT_EQ(Mouse().dragShown, 0);
    EXPECT_EQ(Mouse().dragColour, kDragColourDefault);
    EXPECT_EQ(Mouse().controls[1].raw, 0);
    EXPECT_EQ(Mouse().present, 1);
}

// Works on the global input record directly and runs no input frames. The record is cleared on
// both sides so that a drag left shown by one test cannot draw in another.
class MouseDrag : public videokit::VideoTest {
protected:
    void SetUp() override {
        videokit::VideoTest::SetUp();
        GetInputRecords() = eInputRecords{};
    }
    void TearDown() override {
        GetInputRecords() = eInputRecords{};
        videokit::VideoTest::TearDown();
    }
};

TEST_F(MouseDrag, DrawsTheSpriteAndFourEdgesWhileShown) {
    StartWindowed();
    kit::SpriteFixture drag(32, 32);
    drag.sprite->size = {8.0f, 6.0f};
    kit::SpriteDrawRecorder& material = *drag.material;
    eCamera camera;
    eMouseState& mouse = GetInputRecords().mouse;
    mouse.cursorX = 12;
    mouse.cursorY = -7;

    DrawMouseDrag(&camera);  // not shown
    EXPECT_TRUE(material.draws.empty());

    BeginMouseDrag(40.0f, 5.0f, 0xFF112233u, drag.sprite->GetHandle());
    UpdateMouseDrag(10.0f, 20.0f);
    // Remembers where the next vertices will go in the shared dynamic buffer, so that they can be
    // read back after the draw.
    const uint32_t first = GetDynamicVertexBuffer().nextVertex;
    const size_t from = videokit::Recording()->Lines().size();
    DrawMouseDrag(&camera);
    // The sprite at the cursor at full opacity, then the edges at the rectangle.
    ASSERT_EQ(material.draws.size(), 2u);
    EXPECT_EQ(material.passes, 1);
    EXPECT_EQ(material.draws[0].camera, &camera);
    EXPECT_EQ(material.draws[0].opacity, 1.0f);
    EXPECT_EQ(material.draws[0].colour, eSprite::kWhite);
    // The 2-D screen lies in the x-z plane: the cursor's x goes to x, its y to z, and the y of the
    // translation stays 0.
    EXPECT_EQ(material.draws[0].world.m[3][0], 12.0f);
    EXPECT_EQ(material.draws[0].world.m[3][1], 0.0f);
    EXPECT_EQ(material.draws[0].world.m[3][2], -7.0f);
    // The edges get no translation, since their vertices already hold the rectangle's coordinates.
    EXPECT_EQ(material.draws[1].world.m[3][0], 0.0f);
    EXPECT_EQ(material.draws[1].world.m[3][2], 0.0f);
    const std::vector<std::string> lines = videokit::LinesFrom(from);
    const int spriteDraw = videokit::FindLine(lines, "DrawIndexedPrimitive(");
    ASSERT_GE(spriteDraw, 0);
    // rfind from position 0 matches only at the start of the line, so this is a prefix test. The
    // sprite is one quad: 4 vertices from first on, 2 triangles.
    EXPECT_EQ(lines[size_t(spriteDraw)].rfind("DrawIndexedPrimitive(4, " + std::to_string(first) + ", 0, 4, 0, 2)", 0), 0u)
        << lines[size_t(spriteDraw)];
    const int edgeDraw = videokit::FindLine(lines, "DrawIndexedPrimitive(", size_t(spriteDraw) + 1);
    ASSERT_GE(edgeDraw, 0);
    // The edges follow straight after the sprite's 4 vertices: four quads, 16 vertices, 8
    // triangles.
    EXPECT_EQ(lines[size_t(edgeDraw)].rfind("DrawIndexedPrimitive(4, " + std::to_string(first + 4) + ", 0, 16, 0, 8)", 0),
              0u)
        << lines[size_t(edgeDraw)];

    const std::vector<kit::DynamicVertex> sprite = kit::ReadDynamicVertices(first, 4);
    ASSERT_EQ(sprite.size(), 4u);
    // The 8 by 6 sprite is built around the origin, from -4 to 4 and from -3 to 3; the world
    // matrix carries it to the cursor.
    EXPECT_EQ(sprite[0].x, -4.0f);
    EXPECT_EQ(sprite[0].z, -3.0f);
    EXPECT_EQ(sprite[3].x, 4.0f);
    EXPECT_EQ(sprite[3].z, 3.0f);
    struct Corner {
        float x, z;
    };
    // The rectangle (10, 5)-(40, 20): bottom, top, left, right edges, one unit wide.
    const Corner expected[16] = {{10, 5},  {40, 5},  {10, 6},  {40, 6},  {10, 19}, {40, 19}, {10, 20}, {40, 20},
                                 {10, 5},  {11, 5},  {10, 20}, {11, 20}, {39, 5},  {40, 5},  {39, 20}, {40, 20}};
    // The strips lie inside the rectangle, the top one from z 19 to 20 and the right one from x 39
    // to 40, and they overlap at the corners.
    const std::vector<kit::DynamicVertex> edges = kit::ReadDynamicVertices(first + 4, 16);
    ASSERT_EQ(edges.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(edges[size_t(i)].x, expected[i].x) << i;
        EXPECT_EQ(edges[size_t(i)].y, 0.0f) << i;
        EXPECT_EQ(edges[size_t(i)].z, expected[i].z) << i;
        EXPECT_EQ(edges[size_t(i)].colour, 0xFF112233u) << i;
    }

    // A material of another kind: nothing is drawn at all.
    kit::StandaloneObject notAMaterial;
    ASSERT_TRUE(notAMaterial.RegisterHandle());
    // The handle resolves, but to an object that is no material, and this stops the edges as well
    // as the sprite.
    drag.sprite->material = notAMaterial.GetHandle();
    const size_t before = videokit::Recording()->Lines("DrawIndexedPrimitive").size();
    DrawMouseDrag(&camera);
    EXPECT_EQ(videokit::Recording()->Lines("DrawIndexedPrimitive").size(), before);

    // A stale sprite: nothing either.
    drag.sprite->material = material.GetHandle();
    // With the material restored, only the stale handle held by the drag can stop the draw.
    drag.sprite->UnregisterHandle();
    DrawMouseDrag(&camera);
    EXPECT_EQ(material.draws.size(), 2u);
    EXPECT_EQ(videokit::Recording()->Lines("DrawIndexedPrimitive").size(), before);
}

// A material's handle in the drag draws the edges alone, in the drag colour.
TEST_F(MouseDrag, DrawsTheEdgesAloneWithAMaterial) {
    StartWindowed();
    kit::SpriteFixture drag(32, 32);
    kit::SpriteDrawRecorder& material = *drag.material;
    eCamera camera;
    GetInputRecords().mouse.cursorX = 12;
    BeginMouseDrag(40.0f, 5.0f, 0xFF445566u, material.GetHandle());
    UpdateMouseDrag(10.0f, 20.0f);
    const uint32_t first = GetDynamicVertexBuffer().nextVertex;
    const size_t from = videokit::Recording()->Lines().size();
    DrawMouseDrag(&camera);
    ASSERT_EQ(material.draws.size(), 1u);
    EXPECT_EQ(material.draws[0].camera, &camera);
    EXPECT_EQ(material.draws[0].colour, 0xFF445566u);
    EXPECT_EQ(material.draws[0].opacity, 1.0f);
    // The cursor's x of 12 must not shift the edges.
    EXPECT_EQ(material.draws[0].world.m[3][0], 0.0f);
    const std::vector<std::string> lines = videokit::LinesFrom(from);
    const int edgeDraw = videokit::FindLine(lines, "DrawIndexedPrimitive(");
    ASSERT_GE(edgeDraw, 0);
    // No sprite comes before them, so the edges start at first and not at first + 4.
    EXPECT_EQ(lines[size_t(edgeDraw)].rfind("DrawIndexedPrimitive(4, " + std::to_string(first) + ", 0, 16, 0, 8)", 0), 0u)
        << lines[size_t(edgeDraw)];
    // A negative result means that no further line was found, so this was the only draw.
    EXPECT_LT(videokit::FindLine(lines, "DrawIndexedPrimitive(", size_t(edgeDraw) + 1), 0);
    const std::vector<kit::DynamicVertex> edges = kit::ReadDynamicVertices(first, 16);
    ASSERT_EQ(edges.size(), 16u);
    EXPECT_EQ(edges[0].x, 10.0f);
    EXPECT_EQ(edges[0].z, 5.0f);
    EXPECT_EQ(edges[15].x, 40.0f);
    EXPECT_EQ(edges[15].z, 20.0f);
    for (const kit::DynamicVertex& vertex : edges) EXPECT_EQ(vertex.colour, 0xFF445566u);
}

}  // namespace
