// The input layer on SDL's own back end, headless: the dummy video driver,
// the program's window, events fed through the pump and virtual pads.
#include "engine/audio_input/eInput.h"

#include "cCore/cApplication.h"
#include "tests/engine/audio_input/InputTestKit.h"
#include "tests/kit/QueueEventSource.h"
#include "platform/window/EventPump.h"
#include "platform/window/Window.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

// Global because the rumble callback has no link to the running test; it collects the strengths in
// the order they were sent.
std::vector<std::pair<uint16_t, uint16_t>> rumbles;

int SDLCALL RecordRumble(void*, Uint16 low, Uint16 high) {
    rumbles.emplace_back(low, high);
    return 0;
}

// The whole event is zeroed so that fields not set here, such as the window and the repeat flag,
// have a known value. The modifiers also carry the lock states, which is how a letter event can
// switch on the Num Lock and Caps Lock controls.
SDL_Event KeyEvent(uint32_t type, SDL_Scancode scancode, uint16_t modifiers) {
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = modifiers;
    return event;
}

// The state field stays zero, so press and release are told apart by the event type alone.
SDL_Event ButtonEvent(uint32_t type, uint8_t button) {
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = type;
    event.button.button = button;
    return event;
}

SDL_Event WheelEvent(int32_t y, uint32_t direction) {
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = y;
    event.wheel.direction = direction;
    return event;
}

// Carries the place and the step separately: the place drives movement outside capture, the step
// drives it during capture. A test can therefore make the two disagree to see which one is used.
SDL_Event MotionEvent(int32_t x, int32_t y, int32_t xrel, int32_t yrel) {
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    event.motion.xrel = xrel;
    event.motion.yrel = yrel;
    return event;
}

class SdlInput : public testing::Test {
protected:
    void SetUp() override {
        SetInputTimings();
        // Both variables must be set before the window is created: SDL picks its video driver when
        // video starts, and the temporary folder keeps settings away from the user's own.
        environment.Set("XDG_CONFIG_HOME", settings.Path().c_str());
        environment.Set("SDL_VIDEODRIVER", "dummy");
        ResetApplicationGlobals();
        ASSERT_TRUE(window.Create(platform::WindowSettings{}));
        SetMainWindow(&window);
        platform::GetEventPump().SetWindowProcedure(MainWindowProc, nullptr);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0);
        // Drops what creating the window and starting the controller subsystem put in the queue,
        // so that a test pumps only later events.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // With no replacement backend the input layer runs on SDL itself.
        SetInputBackend(nullptr);
        GetInputGlobals() = eInputGlobals{};
        GetInputRecords() = eInputRecords{};
        rumbles.clear();
    }
    void TearDown() override {
        // The input layer lets go of its devices first; then the test's own handles are closed,
        // the virtual pads detached and the subsystem shut down.
        InputShutdown();
        for (SDL_Joystick* joystick : opened) SDL_JoystickClose(joystick);
        // Counts down because detaching a pad moves the later ones to lower indexes; counting up
        // would skip some.
        for (int i = SDL_NumJoysticks() - 1; i >= 0; --i) {
            if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
        }
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        // A test may have set a local event queue as the source, and that queue no longer exists
        // here.
        platform::GetEventPump().SetSource(nullptr);
        platform::GetEventPump().SetWindowProcedure(nullptr, nullptr);
        SetMainWindow(nullptr);
        window.Destroy();
        ResetApplicationGlobals();
        GetInputGlobals() = eInputGlobals{};
        GetInputRecords() = eInputRecords{};
    }

    // Attaches a virtual pad and returns its device index, which can shift when another pad is
    // detached. The counts for axes, buttons and hats apply only to raw pads; a game controller
    // gets SDL's full set and no hat, so its D-pad arrives as buttons.
    int Attach(SDL_JoystickType type, uint16_t vendor, uint16_t product, uint16_t axes = 6, uint16_t buttons = 12,
               uint16_t hats = 1) {
        SDL_VirtualJoystickDesc desc;
        std::memset(&desc, 0, sizeof desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = uint16_t(type);
        desc.vendor_id = vendor;
        desc.product_id = product;
        desc.Rumble = RecordRumble;
        if (type == SDL_JOYSTICK_TYPE_GAMECONTROLLER) {
            desc.naxes = SDL_CONTROLLER_AXIS_MAX;
            desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
            // One bit for each axis: with 6 axes the mask is (1 << 6) - 1 = 63.
            desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
            desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        } else {
            desc.naxes = axes;
            desc.nbuttons = buttons;
            desc.nhats = hats;
        }
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        return index;
    }
    // SDL counts the openings of a device, so this handle exists beside the input layer's own and
    // is used to set the pad's state. TearDown closes it.
    SDL_Joystick* Open(int index) {
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        EXPECT_NE(joystick, nullptr) << SDL_GetError();
        opened.push_back(joystick);
        return joystick;
    }
    void Frame() { eInput::Update(20, true, true); }
    eInputControl& PadControl(int32_t pad, int32_t control) { return GetInputRecords().gamepads[pad].controls[control]; }
    eInputControl& Key(int32_t control) { return GetInputRecords().keyboard.controls[control]; }

    kit::TempFolder settings;
    kit::ScopedEnvironment environment;
    platform::Window window;
    std::vector<SDL_Joystick*> opened;
};

TEST_F(SdlInput, GameControllerReadsInLayoutF) {
    const int index = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0x1234, 0x5678);
    ASSERT_TRUE(InputStartup());
    ASSERT_EQ(InputFindFirstGamepad(), 0);
    EXPECT_EQ(GetGamepad(0).isGameController, 1);
    eGamepadMap layoutF;
    FillGamepadLayout(eGamepadLayout::F, layoutF);
    EXPECT_EQ(GetGamepad(0).map, layoutF);

    SDL_Joystick* pad = Open(index);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    // SDL counts stick y downwards, so the lowest value is full up, and the control turns it into
    // 1.0.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX, -32768);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY, 0);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);  // at rest
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_START, 1);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 1);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
    Frame();
    EXPECT_EQ(PadControl(0, 0).raw, 255);  // left x, full right
    EXPECT_EQ(PadControl(0, 2).value, 1.0f);  // left y, full up
    // Right x at full left: the raw value of a stick runs from 0 to 255, so 0 is one end and not
    // the rest position.
    EXPECT_EQ(PadControl(0, 1).raw, 0);
    EXPECT_EQ(PadControl(0, 3).value, 0.0f);
    EXPECT_EQ(PadControl(0, 11).value, 1.0f);  // the left trigger
    EXPECT_EQ(PadControl(0, 13).raw, 0);
    EXPECT_EQ(PadControl(0, 14).raw, 255);  // A
    EXPECT_EQ(PadControl(0, 20).raw, 255);  // start
    EXPECT_EQ(PadControl(0, 10).raw, 255);  // left shoulder
    // The two D-pad buttons are joined into one hat angle, in hundredths of a degree clockwise
    // from up. 4500 lies between up and right and presses both controls.
    EXPECT_EQ(PadControl(0, 6).raw, 255);   // up and right from the hat at 4500
    EXPECT_EQ(PadControl(0, 9).raw, 255);
    EXPECT_EQ(PadControl(0, 7).raw, 0);

    // Swaps the triggers and lets A go, so that the second frame shows each trigger following its
    // own axis and a release for A.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 0);
    Frame();
    EXPECT_EQ(PadControl(0, 11).raw, 0);
    EXPECT_EQ(PadControl(0, 13).value, 1.0f);
    EXPECT_EQ(PadControl(0, 14).released, 1);
}

TEST_F(SdlInput, RawPadsTakeTheModelTable) {
    Attach(SDL_JOYSTICK_TYPE_UNKNOWN, 0x045E, 0x028E);
    // Neither pad is a game controller, so the layout is chosen by vendor and product: the first
    // pair gets layout F, this one layout H. The order of attaching makes them pads 0 and 1.
    const int other = Attach(SDL_JOYSTICK_TYPE_UNKNOWN, 0x1234, 0x5678);
    ASSERT_TRUE(InputStartup());
    eGamepadMap layoutF, layoutH;
    FillGamepadLayout(eGamepadLayout::F, layoutF);
    FillGamepadLayout(eGamepadLayout::H, layoutH);
    EXPECT_EQ(GetGamepad(0).isGameController, 0);
    EXPECT_EQ(GetGamepad(0).map, layoutF);
    EXPECT_EQ(GetGamepad(1).map, layoutH);

    SDL_Joystick* pad = Open(other);
    SDL_JoystickSetVirtualAxis(pad, 0, -32768);
    SDL_JoystickSetVirtualButton(pad, 8, 1);
    SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_LEFT);
    Frame();
    EXPECT_EQ(PadControl(1, 0).raw, 0);
    EXPECT_EQ(PadControl(1, 20).raw, 255);  // layout H: button 8
    EXPECT_EQ(PadControl(1, 8).raw, 255);   // hat 27000
    EXPECT_EQ(PadControl(1, 41).raw, 255);
}

// Axes past eight, hats past the first and buttons past 128 are not read.
TEST_F(SdlInput, PartsBeyondTheRecordAreIgnored) {
    const int index = Attach(SDL_JOYSTICK_TYPE_UNKNOWN, 0x1234, 0x5678, 10, 140, 2);
    ASSERT_TRUE(InputStartup());
    SDL_Joystick* pad = Open(index);
    for (int axis = 0; axis < 10; ++axis) SDL_JoystickSetVirtualAxis(pad, axis, 0);
    Frame();
    // The resting axes become the baseline that the learning calls below compare with.
    SnapshotGamepadState(0);
    // Axis 9, button 130 and hat 1 all lie past what the record holds, so the frame must show none
    // of them.
    SDL_JoystickSetVirtualAxis(pad, 9, 32767);
    SDL_JoystickSetVirtualButton(pad, 130, 1);
    SDL_JoystickSetVirtualHat(pad, 1, SDL_HAT_UP);
    Frame();
    EXPECT_EQ(PadControl(0, 41).raw, 0);
    EXPECT_EQ(PadControl(0, 6).raw, 0);
    const eGamepadMap before = GetGamepad(0).map;
    LearnGamepadAxis(0, 0, 0, 2);  // only the ninth and tenth axes moved: none of the eight did
    EXPECT_EQ(GetGamepad(0).map, before);
    // Button 127 and axis 7 are the last ones that are read, so the same checks now have to see
    // them.
    SDL_JoystickSetVirtualButton(pad, 127, 1);
    SDL_JoystickSetVirtualAxis(pad, 7, 32767);
    Frame();
    EXPECT_EQ(PadControl(0, 41).raw, 255);
    LearnGamepadAxis(0, 0, 0, 2);
    // Axis index 7 is held in the map as 8, one above its SDL index.
    EXPECT_EQ(GetGamepad(0).map.sticks[0].axis, 8);
}

TEST_F(SdlInput, FourOfFivePads) {
    // The product numbers 1 to 5 show which device landed in which place: pad 0 holds product 1,
    // pad 3 holds product 4, and the fifth is left out.
    for (uint16_t product = 1; product <= 5; ++product) Attach(SDL_JOYSTICK_TYPE_UNKNOWN, 0x1000, product);
    ASSERT_TRUE(InputStartup());
    for (int32_t pad = 0; pad < 4; ++pad) {
        EXPECT_EQ(GetGamepad(pad).attached, 1);
        EXPECT_EQ(GetGamepad(pad).productId, pad + 1);
    }
}

TEST_F(SdlInput, DetachingAPadEnumeratesAgainInIndexOrder) {
    for (uint16_t product = 1; product <= 3; ++product) Attach(SDL_JOYSTICK_TYPE_UNKNOWN, 0x1000, product);
    ASSERT_TRUE(InputStartup());
    EXPECT_TRUE(PumpMessages());  // the start-up's own added events
    Frame();
    for (int32_t pad = 0; pad < 3; ++pad) EXPECT_EQ(GetGamepad(pad).productId, pad + 1);
    // Takes away the middle pad, product 2. The change reaches the input layer through the pumped
    // event and shows after the next frame, so both steps are needed.
    ASSERT_EQ(SDL_JoystickDetachVirtual(1), 0);
    EXPECT_TRUE(PumpMessages());
    Frame();
    EXPECT_EQ(GetGamepad(0).productId, 1);
    // Product 3 moves from pad 2 to pad 1, so a pad number kept from before a detach can name
    // another device afterwards.
    EXPECT_EQ(GetGamepad(1).productId, 3);
    EXPECT_EQ(GetGamepad(2).attached, 0);
    EXPECT_EQ(GetInputRecords().gamepads[2].present, 0);
}

TEST_F(SdlInput, RumbleReachesThePad) {
    Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0x1234, 0x5678);
    ASSERT_TRUE(InputStartup());
    ASSERT_EQ(GetGamepad(0).hasRumble, 1);
    // Forgets whatever start-up sent, so that only the two frames below are counted.
    rumbles.clear();
    GetInputRecords().gamepads[0].rumbleStrength = 1.0f;
    Frame();
    // The strength lasts for one frame. It is not set again, so this frame sends 0 to both motors;
    // a longer rumble needs it set every frame.
    Frame();
    ASSERT_EQ(rumbles.size(), 2u);
    EXPECT_EQ(rumbles[0], std::make_pair(uint16_t(65535), uint16_t(65535)));
    EXPECT_EQ(rumbles[1], std::make_pair(uint16_t(0), uint16_t(0)));
}

TEST_F(SdlInput, EventsThroughThePumpReachTheControls) {
    kit::QueueEventSource queue;
    // From here on the pump takes its events from the test's queue.
    platform::GetEventPump().SetSource(&queue);
    ASSERT_TRUE(InputStartup());
    queue.Push(kit::WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED, window.Id()));
    queue.Push(kit::WindowEvent(SDL_WINDOWEVENT_ENTER, window.Id()));
    queue.Push(MotionEvent(320, 240, 0, 0));
    EXPECT_TRUE(PumpMessages());
    EXPECT_TRUE(IsCursorInWindow());
    Frame();  // keyboard and mouse were not acquired without the focus: acquired now
    Frame();  // the cursor's place is recorded

    queue.Push(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_NUM | KMOD_CAPS));
    queue.Push(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT));
    queue.Push(WheelEvent(2, SDL_MOUSEWHEEL_FLIPPED));
    queue.Push(MotionEvent(330, 230, 10, -10));
    EXPECT_TRUE(PumpMessages());
    Frame();
    EXPECT_EQ(Key(24).pressed, 1);
    EXPECT_EQ(Key(88).raw, 255);
    EXPECT_EQ(Key(58).raw, 255);
    EXPECT_EQ(Key(76).raw, 0);
    EXPECT_EQ(GetInputRecords().keyboard.typedCharacter, 'A');
    // A reference into the live record, so the checks further down read the state of the latest
    // frame.
    const eMouseState& mouse = GetInputRecords().mouse;
    EXPECT_EQ(mouse.controls[2].pressed, 1);
    EXPECT_EQ(mouse.controls[4].raw, 0);  // a flipped wheel turns the other way
    // 330 - 320 = 10 and 240 - 230 = 10, taken from the place recorded two frames earlier in the
    // set-up above.
    EXPECT_EQ(mouse.moveX, 10);
    EXPECT_EQ(mouse.moveY, 10);

    // Captured, the motion comes from the events even where relative mode is refused.
    GetInputRecords().mouse.captureCount = 1;
    // Capture takes effect in this frame, so the motion event has to come after it.
    Frame();
    // The place is the same as before, so only the step of 5 and 7 can produce the movement.
    queue.Push(MotionEvent(330, 230, 5, 7));
    EXPECT_TRUE(PumpMessages());
    Frame();
    EXPECT_EQ(mouse.moveX, 5);
    EXPECT_EQ(mouse.moveY, -7);

    // No modifiers this time: these events also switch the Num Lock control off again.
    queue.Push(KeyEvent(SDL_KEYUP, SDL_SCANCODE_A, 0));
    queue.Push(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_UP, 0));
    EXPECT_TRUE(PumpMessages());
    Frame();
    EXPECT_EQ(Key(24).released, 1);
    EXPECT_EQ(Key(84).pressed, 1);
    EXPECT_EQ(Key(88).raw, 0);

    // Losing the focus lets go of every key.
    queue.Push(kit::WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST, window.Id()));
    EXPECT_TRUE(PumpMessages());
    EXPECT_FALSE(IsCursorInWindow());
    Frame();
    EXPECT_EQ(Key(84).released, 1);
    // No button-up event was sent for the right button, held since its press; losing the focus
    // alone releases it.
    EXPECT_EQ(mouse.controls[2].released, 1);
}

}  // namespace
