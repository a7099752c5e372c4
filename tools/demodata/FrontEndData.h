#pragma once
// The front end of the demo data set, in the start map: the menu dialog (a
// title over the "Fight", "Watch", "Options" and "Quit" buttons, focus
// moving up and down between them and starting on "Fight"), shown on the
// full-screen interface as the map starts, and the options dialog (one
// check box) that "Options" opens over it; "Quit" ends the program. Their
// texts are in one string table of the game, drawn in its font (HudData.h). Last the attract mode: a timer
// that starts with the map and, left to run out without input, ends it and
// loads the arena, where the match plays by itself ("Watch").
#include "tools/demodata/DemoData.h"

#include <cstdint>
#include <string>

class gcGame;
class gcMap;
class gcStringTable;

namespace demodata {

inline constexpr const char16_t* kMenuTitle = u"Brazenfall";
inline constexpr int32_t kMenuButtonCount = 4;
inline constexpr const char16_t* kMenuButtons[kMenuButtonCount] = {u"Fight", u"Watch", u"Options", u"Quit"};
// The buttons' rows below the title.
inline constexpr int32_t kOptionsButton = 2, kQuitButton = 3;
inline constexpr const char16_t* kOptionsCheckBox = u"Health bars";
// The controls' sprites, solid A8R8G8B8: a button, a button under focus (or
// the pointer), a checked check box; each kControlWidth x kControlHeight
// interface units (pixels of the 640 x 480 frame). The menu stands at the
// left edge, clear of the start map's cube in the middle.
inline constexpr uint32_t kButtonTexel = 0xFF606060u;
inline constexpr uint32_t kFocusTexel = 0xFFFFD000u;
inline constexpr uint32_t kCheckedTexel = 0xFF00C000u;
// The title's and labels' glyphs.
inline constexpr uint32_t kLabelTexel = 0xFFFFFFFFu;
inline constexpr float kControlWidth = 160.0f, kControlHeight = 32.0f;
// Ticks (600 a second) the menu waits before the attract mode starts "Watch".
inline constexpr int32_t kAttractTicks = 3000;

// The game's globals for the writing, when no configuration made them: the
// interface's handlers name their messages in its built-in "Events". Made
// when there are none, each time in a new pool of their own (the last one's
// released); false when there is no room. Made before the unique words are
// seeded, so equal runs in one process write equal bytes.
[[nodiscard]] bool MakeWriterGlobals();
// The texts' string table and the font (WriteDemoFont), listed in the game
// (whose tables load before any map's dialogs) and written to their own
// files; null, with the reason, on failure.
gcStringTable* WriteFrontEndStrings(gcGame& game, std::string* error);
// The player's options, kept in the profile (the game's settings: one
// profile, one float set over the enumeration "demo_options", its file the
// save storage's "save/Profile1/Profile1.sav" beside the program): entry 0,
// "health_bars", 1.0 (the default) shows the health bars, 0.0 hides them;
// a script reads it with gcValGameSetting (kind 0) of that entry. The
// game's start loads the profile (a missing save folder is made first; a
// damaged file is refused with one line, the defaults stay).
inline constexpr Slot kOptionsEnumeration = Slot(kFrontEndSlots + 9);
inline constexpr const char* kOptionsEnumerationName = "demo_options";
inline constexpr const char* kHealthBarsEntry = "health_bars";
inline constexpr float kHealthBarsDefault = 1.0f;
inline constexpr const char* kProfileFile = "save/Profile1/Profile1.sav";
[[nodiscard]] bool WriteProfileSettings(gcGame& game, std::string* error);
// Both dialogs and the attract timer listed in map, the dialogs written to
// their own files, their texts in strings.
[[nodiscard]] bool WriteFrontEnd(gcMap& map, const gcStringTable& strings, std::string* error);

}  // namespace demodata
