/*
 * Holds the process-wide state that window and system events share with the rest of the program,
 * and the message pump that drives it. A close or quit message reaches MainWindowProc, which only
 * posts a quit; PumpMessages latches it when the event pump reports it, and from then on refuses
 * to continue. Activation and device changes go straight from the window procedure to the
 * registered callbacks, while the disk status is polled once per pump. The state is plain statics
 * without locks.
 */
#include "cCore/cApplication.h"

#include "cCore/cString.h"
#include "platform/os/Clock.h"
#include "platform/os/FatalError.h"
#include "platform/os/Sleep.h"

// BRZ_BUILD_DATE_TEXT and BRZ_BUILD_TIME_TEXT come from the build settings.

namespace {

// Both the status assumed without a source and the threshold below which the idle callback runs.
constexpr uint32_t kDiskStatusFine = 5;

char dataRoot[kDataRootSize] = {};

uint8_t quitSeen = 0;
uint8_t restartRequest = 0;
uint8_t restarted = 0;
uint8_t consoleSignal = 0;
uint8_t applicationActive = 1;
platform::Window* mainWindow = nullptr;

// Each context is handed back to its callback as given and never freed here, so it must stay valid
// until the callback is replaced or reset.
cActivateCallback activateCallback = nullptr;
void* activateContext = nullptr;
cDeviceChangeCallback deviceChangeCallback = nullptr;
void* deviceChangeContext = nullptr;
cIdleCallback idleCallback = nullptr;
cDiskStatusSource diskStatusSource = nullptr;

// 13 characters of marker, 40 of build text (blanks until a build tool fills
// them) and the terminator.
char buildInfoField[54] = "VCSBuildInfo:                                        ";
constexpr size_t kBuildInfoPrefix = 13;

}  // namespace

// The pointer is to the static buffer itself, so a later SetDataFolder changes the text a caller
// still holds.
const char* DataFolder() {
    return dataRoot;
}

bool SetDataFolder(const char* path) {
    // The copy takes no size, so the length is checked first: 255 characters fit with the
    // terminator, 256 do not.
    if (StrLen(path) >= static_cast<int32_t>(kDataRootSize)) return false;
    StrCopy(dataRoot, path);
    return true;
}

void SetRestartRequest(uint8_t value) {
    restartRequest = value;
}

uint8_t GetRestartRequest() {
    return restartRequest;
}

void SetRestarted(uint8_t value) {
    restarted = value;
}

uint8_t GetRestarted() {
    return restarted;
}

void SetConsoleSignal(uint8_t value) {
    consoleSignal = value;
}

uint8_t GetConsoleSignal() {
    return consoleSignal;
}

void SetQuitSeen() {
    quitSeen = 1;
}

bool GetQuitSeen() {
    return quitSeen != 0;
}

uint8_t GetApplicationActive() {
    return applicationActive;
}

// The data root, main window and disk status source keep their values.
void ResetApplicationGlobals() {
    quitSeen = 0;
    restartRequest = 0;
    restarted = 0;
    consoleSignal = 0;
    applicationActive = 1;
    activateCallback = nullptr;
    activateContext = nullptr;
    deviceChangeCallback = nullptr;
    deviceChangeContext = nullptr;
    idleCallback = nullptr;
}

platform::Window* GetMainWindow() {
    return mainWindow;
}

void SetMainWindow(platform::Window* window) {
    mainWindow = window;
}

void SetActivateCallback(cActivateCallback callback, void* context) {
    activateCallback = callback;
    activateContext = context;
}

void SetDeviceChangeCallback(cDeviceChangeCallback callback, void* context) {
    deviceChangeCallback = callback;
    deviceChangeContext = context;
}

void SetIdleCallback(cIdleCallback callback) {
    idleCallback = callback;
}

void SetDiskStatusSource(cDiskStatusSource source) {
    diskStatusSource = source;
}

uint32_t MainWindowProc(platform::WindowMessage message, uint32_t argument, void*) {
    switch (message) {
    case platform::WindowMessage::Close:
    case platform::WindowMessage::Quit: PostQuitMessage(); return 1;
    case platform::WindowMessage::Activate: {
        const uint8_t active = argument == 1 ? 1 : 0;
        // Repeated messages with the same state are dropped. As the state starts at 1, a first
        // activation calls nothing. The new state is stored before the call, so the callback
        // already reads it through GetApplicationActive.
        if (active != applicationActive) {
            applicationActive = active;
            if (activateCallback) activateCallback(active, activateContext);
        }
        return 0;
    }
    case platform::WindowMessage::DeviceChange:
        if (deviceChangeCallback) deviceChangeCallback(deviceChangeContext);
        return 0;
    }
    return 0;
}

void PostQuitMessage() {
    platform::GetEventPump().PostQuit();
}

bool PumpMessages() {
    if (quitSeen) return false;
    if (platform::GetEventPump().DispatchPending()) {
        quitSeen = 1;
        return false;
    }
    const uint32_t status = diskStatusSource ? diskStatusSource() : kDiskStatusFine;
    if (status < kDiskStatusFine && idleCallback) idleCallback(status);
    // Read last, so a restart requested by an event handler or the idle callback ends this very
    // call. Unlike quit it is not latched: clearing the request lets the pump return true again.
    return restartRequest == 0;
}

void FatalError(const char* text) {
    platform::ExitWithFatalError(text);
}

// "13:30:20" gives 133020, then 133021 with bit 0 set; "13:30:21" gives 133021 too. The result is
// never 0.
uint32_t BuildNumberFromTime(const char* timeText) {
    uint32_t number = 0;
    if (StrLen(timeText) == 8 && timeText[2] == ':' && timeText[5] == ':') {
        for (int i = 0; i < 8; ++i) {
            if (i == 2 || i == 5) continue;
            if (timeText[i] < '0' || timeText[i] > '9') {
                // Drops the digits gathered so far, so a malformed text gives 1 rather than a
                // partial number.
                number = 0;
                break;
            }
            number = number * 10 + static_cast<uint32_t>(timeText[i] - '0');
        }
    }
    return number | 1u;
}

uint32_t GetBuildNumber() {
    static const uint32_t number = BuildNumberFromTime(BRZ_BUILD_TIME_TEXT);
    return number;
}

const char* GetBuildDate() {
    return BRZ_BUILD_DATE_TEXT " " BRZ_BUILD_TIME_TEXT;
}

const char* GetBuildInfo() {
    return buildInfoField + kBuildInfoPrefix;
}

uint32_t GetCalendarTime() {
    return static_cast<uint32_t>(platform::CalendarSeconds());
}

void YieldThread() {
    // The priority is left alone: a thread may raise its nice value but not
    // lower it back without privileges.
    platform::YieldTimeSlice();
}

bool InitialiseCom() {
    return true;
}

void ShutdownCom() {}

uint32_t GetPlatform() {
    return kPlatformPcr;
}

const char* GetPlatformName(uint32_t code) {
    static const char* const kNames[] = {"pc", "gc", "xbox", "ps2", "psp", "pcr", "ps3", "x360", "wii"};
    // The table is indexed by platform code, so its order must match the codes: kPlatformPcr, 5,
    // finds "pcr".
    return code < sizeof(kNames) / sizeof(kNames[0]) ? kNames[code] : nullptr;
}
