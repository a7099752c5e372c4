#pragma once
// Interface messages: entries of the game's "Events" enumeration sent to the
// message handlers of a dialog or widget. The handler class installs the
// delivery once at start-up; until then no handler runs (result 0.0, not
// handled, none usable). Main thread only.
#include <cstdint>

class cEntryRef;
class cObjectArray;
struct gcEventContext;
struct gcEventParams;

namespace gcUIMessage {
inline constexpr uint32_t kTransitionDone = 12;
inline constexpr uint32_t kAccept = 20;
inline constexpr uint32_t kBack = 21;
inline constexpr uint32_t kShown = 22;
inline constexpr uint32_t kHidden = 23;
inline constexpr uint32_t kFocusGained = 24;
inline constexpr uint32_t kFocusLost = 25;
inline constexpr uint32_t kTick = 26;
inline constexpr uint32_t kFocusedTick = 27;
inline constexpr uint32_t kFocusChanged = 28;
inline constexpr uint32_t kSelectionChanged = 29;
inline constexpr uint32_t kChecked = 30;
// Pointer buttons 1 to 4: pressed, released, pressed twice, held (0: none).
inline constexpr uint32_t kButtonPressed[4] = {31, 34, 37, 40};
inline constexpr uint32_t kButtonReleased[4] = {32, 35, 38, 0};
inline constexpr uint32_t kButtonTwice[4] = {33, 36, 39, 0};
inline constexpr uint32_t kButtonHeld[4] = {41, 42, 43, 0};
inline constexpr uint32_t kPointerEnter = 47;
inline constexpr uint32_t kPointerLeave = 48;
}  // namespace gcUIMessage

struct gcUIMessageServices {
    // Runs the handlers of message in order until one leaves the context's
    // handled flag set; the last run's result; *handled whether one did.
    float (*dispatch)(const cObjectArray& handlers, uint32_t message, gcEventContext& context,
                      const gcEventParams& params, bool* handled) = nullptr;
    // A handler of exactly message whose entry resolves and whose target is usable.
    bool (*hasUsableHandler)(const cObjectArray& handlers, uint32_t message) = nullptr;
};

void InstallUIMessageServices(const gcUIMessageServices& services);
// Through the installed delivery; 0.0 and not handled without one.
float DispatchUIMessage(const cObjectArray& handlers, uint32_t message, gcEventContext& context,
                        const gcEventParams& params, bool* handled = nullptr);
bool HasUsableUIHandler(const cObjectArray& handlers, uint32_t message);
// The delivery through the message handlers; the game installs it at start-up.
void InstallUIMessageDelivery();
// The message an entry of the game's "Events" names; false for an entry
// that does not resolve there.
bool FindUIMessage(const cEntryRef& entry, uint32_t* message);
