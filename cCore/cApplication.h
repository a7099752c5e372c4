#pragma once
// The application's globals: the data root, the flags and callbacks through
// which window and system events reach the other layers, the window
// procedure and the message pump, the fatal error report, the build's
// identification and the platform code. Main thread only, except
// FatalError and YieldThread.
#include "platform/window/EventPump.h"

#include <cstddef>
#include <cstdint>

namespace platform {
class Window;
}

inline constexpr size_t kDataRootSize = 256;

// The program's folder (no trailing separator); every data path starts
// with it. Empty until set.
const char* DataFolder();
// False, leaving the data root as it was, for a path of 256 characters or
// more (null counts as empty).
[[nodiscard]] bool SetDataFolder(const char* path);

// The core's first start-up step: the data root becomes the folder of the
// program's own file, the working directory moves there, the command line is
// kept, the disk status reaches the message pump, and "data.pak" is opened.
// False (one line on stderr) when the root does not fit, the folder cannot be
// entered, or the data file exists but cannot be read; a missing one is fine.
[[nodiscard]] bool InitialiseCore(const char* commandLine);

// ---- Flags ----

void SetRestartRequest(uint8_t value);
uint8_t GetRestartRequest();
void SetRestarted(uint8_t value);
uint8_t GetRestarted();
void SetConsoleSignal(uint8_t value);
uint8_t GetConsoleSignal();
// Set once the pump met the quit message; never cleared.
void SetQuitSeen();
bool GetQuitSeen();
// 1 at start-up; follows the activation messages.
uint8_t GetApplicationActive();
// Flags to their start values and every callback cleared: a fresh start.
void ResetApplicationGlobals();

platform::Window* GetMainWindow();
void SetMainWindow(platform::Window* window);

// ---- Callbacks, window procedure and pump ----

using cActivateCallback = void (*)(uint32_t active, void* context);
using cDeviceChangeCallback = void (*)(void* context);
// Called by the pump with the disk status while it is below 5.
using cIdleCallback = void (*)(uint32_t status);
// The disk status: 4 after a disk read error, else 5.
using cDiskStatusSource = uint32_t (*)();

void SetActivateCallback(cActivateCallback callback, void* context);
void SetDeviceChangeCallback(cDeviceChangeCallback callback, void* context);
void SetIdleCallback(cIdleCallback callback);
// Where the pump reads the disk status; null: always 5.
void SetDiskStatusSource(cDiskStatusSource source);

// The window procedure: close and quit post the quit message (1); an
// activation calls the activation callback when the state changes; a
// device change calls its callback; anything else answers 0.
uint32_t MainWindowProc(platform::WindowMessage message, uint32_t argument, void* context);
// Posts the quit message as a window close does: the next pump ends the loops.
void PostQuitMessage();

// Once per frame and in every waiting loop: false once the quit message
// was met (then at once, taking no more events) or while a restart is
// requested. Calls the idle callback while the disk status is below 5.
bool PumpMessages();

// ---- Failures, build, platform ----

// Ends the program at once with exit status 1: the text on stderr and, on
// the main thread with a display, in a message box captioned "Error".
[[noreturn]] void FatalError(const char* text);

// The build time "hh:mm:ss" read as the decimal hhmmss with bit 0 set;
// text of another shape counts as 0 (so gives 1).
uint32_t BuildNumberFromTime(const char* timeText);
uint32_t GetBuildNumber();
// "Aug 22 2011 13:30:20" in layout: the build's date and time.
const char* GetBuildDate();
// The 40 characters a build tool may put into the build-info field; 40 blanks
// until one does.
const char* GetBuildInfo();

// The calendar time in seconds, low 32 bits.
uint32_t GetCalendarTime();

// Any thread: gives up the rest of the time slice.
void YieldThread();

// Nothing to initialise here: both succeed.
bool InitialiseCom();
void ShutdownCom();

inline constexpr uint32_t kPlatformPcr = 5;
// This program's platform (5).
uint32_t GetPlatform();
// "pc", "gc", "xbox", "ps2", "psp", "pcr", "ps3", "x360", "wii" for 0 to 8;
// null for any other code.
const char* GetPlatformName(uint32_t code);
