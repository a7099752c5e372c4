#pragma once
// The arena's health display: one dialog shown on viewport 1's interface
// while the arena runs, for each fighter its health as text ("Red 100")
// over a bar whose width follows the health, and a winner text ("Red
// wins", "Blue wins") hidden until the match's script shows it. A timer of
// the arena sets the texts' numbers and the bars' widths from the health
// variables every frame. The font, shared with the start map's menu, is a
// bitmap font drawn here from a 5 x 7 glyph table and listed in the game.
// WriteHud also writes the arena's sounds (HudSounds.h).
#include "tools/demodata/DemoData.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class cBase;
class eFont;
class gcExpression;
class gcGame;
class gcMap;
class gcStatementList;

namespace demodata {

inline constexpr Slot kHudDialog = Slot(kHudSlots + 0);
inline constexpr Slot kHudStrings = Slot(kHudSlots + 1);
inline constexpr Slot kHudTimer = Slot(kHudSlots + 2);
// The font's page texture, its material and the font, listed in the game.
inline constexpr Slot kFontTexture = Slot(kHudSlots + 3);
inline constexpr Slot kFontMaterial = Slot(kHudSlots + 4);
inline constexpr Slot kHudFont = Slot(kHudSlots + 5);
// Per fighter (red, then blue): the bar's texture, material and sprite.
inline constexpr Slot kBarTexture = Slot(kHudSlots + 6);
inline constexpr Slot kBarMaterial = Slot(kHudSlots + 8);
inline constexpr Slot kBarSprite = Slot(kHudSlots + 10);

// The dialog's design size is the viewport's 640 x 480: a design unit is a
// pixel there. Each bar is kBarUnitsPerHealth units wide per point of
// health and kBarHeight high, in its fighter's colour (none of the scene's).
inline constexpr float kBarUnitsPerHealth = 1.5f;
inline constexpr float kBarHeight = 10.0f;
inline constexpr uint32_t kBarTexels[2] = {0xFFFF6060u, 0xFF60C0FFu};
inline constexpr uint32_t kHealthTextColour = 0xFFFFFFFFu;
inline constexpr uint32_t kWinnerTextColour = 0xFFFFE040u;
inline constexpr const char16_t* kWinnerTexts[2] = {u"Red wins", u"Blue wins"};
// The font: each glyph pixel is kGlyphPixel texels square, cells 5 x 7 pixels.
inline constexpr int32_t kGlyphPixel = 2;
// A line of its text: a cell and 2 texels.
inline constexpr float kFontLineHeight = float(7 * kGlyphPixel + 2);
// The widgets' names in the dialog (names keep 19 characters).
inline constexpr const char* kHealthTextNames[2] = {"demo_hp_text_red", "demo_hp_text_blue"};
inline constexpr const char* kBarNames[2] = {"demo_hp_bar_red", "demo_hp_bar_blue"};
inline constexpr const char* kWinnerNames[2] = {"demo_winner_red", "demo_winner_blue"};

// The font listed in game (its page, material and glyphs) and written; null
// when the game has no room or a file was not written. Before the game is
// stored: its maps' texts reach the font through the game's list.
eFont* WriteDemoFont(gcGame& game);
// The current game's font (WriteDemoFont first); null without it.
const eFont* DemoFont();
// The display, its strings and timer, and both sounds listed in the arena
// and written under root, its texts in the game's font; "OnMapStarted" gains the statements that
// show the dialog and start the music.
[[nodiscard]] bool WriteHud(gcMap& arena, const char* root, std::string* error);
// The loaded arena's display and sounds, appended to details: "; display
// demo_hud (6 widgets, font demo_font of 38 glyphs), sounds demo_hit 22050
// Hz, demo_music streamed". False, with the reason, when one is missing or a
// placeholder.
[[nodiscard]] bool DescribeHud(gcMap& arena, std::string* details, std::string* error);
// Appends to list the statement that shows fighter f's winner text; false
// when the arena holds no display (WriteHud first).
bool AppendShowWinner(gcStatementList& list, gcMap& arena, int32_t fighter);
// Makes the bars follow a setting: the display's update gains, for each
// bar, a statement that shows it while shown(owner) (a new expression
// owned by owner, e.g. the profile's "Health bars" value) is not 0. False
// when the arena holds no display (WriteHud first).
bool FollowBarsSetting(gcMap& arena, const std::function<gcExpression*(cBase* owner)>& shown);
// The set pixels of code's 5 x 7 glyph; -1 for a code the font lacks.
int32_t GlyphPixelCount(char16_t code);

}  // namespace demodata
