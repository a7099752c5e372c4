#pragma once
// The front end of the demo data set, in the start map: the menu dialog (a
// title over the "Fight", "Watch" and "Quit" buttons, focus moving up and
// down between them and starting on "Fight") and the options dialog (one
// check box), their texts in one string table of the game; and the attract
// mode: a timer that starts with the map and, left to run out without input,
// ends it and loads the arena, where the match plays by itself ("Watch").
#include "tools/demodata/DemoData.h"

#include <cstdint>
#include <string>

class gcGame;
class gcMap;
class gcStringTable;

namespace demodata {

inline constexpr const char16_t* kMenuTitle = u"Brazenfall";
inline constexpr int32_t kMenuButtonCount = 3;
inline constexpr const char16_t* kMenuButtons[kMenuButtonCount] = {u"Fight", u"Watch", u"Quit"};
inline constexpr const char16_t* kOptionsCheckBox = u"Health bars";
// Ticks (600 a second) the menu waits before the attract mode starts "Watch".
inline constexpr int32_t kAttractTicks = 3000;

// The texts' string table, listed in the game (whose tables load before any
// map's dialogs) and written to its own file; null, with the reason, on failure.
gcStringTable* WriteFrontEndStrings(gcGame& game, std::string* error);
// Both dialogs and the attract timer listed in map, the dialogs written to
// their own files, their texts in strings.
[[nodiscard]] bool WriteFrontEnd(gcMap& map, const gcStringTable& strings, std::string* error);

}  // namespace demodata
