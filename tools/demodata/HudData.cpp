/*
 * Builds the arena's health display and the pixel font it shares with the menus. One array of
 * drawn glyphs gives both the font page's texels and the font's cell table, so the two agree. The
 * dialog is made with named widgets; later steps find them again by name and refer to them by
 * dialog handle and key. A timer in the map copies the health variables into the texts and bars
 * each frame. Before WriteHud runs, the font must be listed in the current game and the health
 * variables in the arena.
 */
#include "tools/demodata/HudData.h"

#include "cCore/cMemPool.h"
#include "engine/audio_input/eSoundData.h"
#include "engine/geometry/eFont.h"
#include "engine/geometry/eSprite.h"
#include "engine/video/eTexture.h"
#include "engine/video/materials/eStandardMtl.h"
#include "game/data/gcDoPlay2dSound.h"
#include "game/data/gcStringTable.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/script/gcDoSetValue.h"
#include "game/script/gcTicks.h"
#include "game/script/gcTimer.h"
#include "game/script/gcValBinaryOp.h"
#include "game/script/gcValNumber.h"
#include "game/script/gcValVariable.h"
#include "game/ui/gcDoUIShowDialog.h"
#include "game/ui/gcDoUISetState.h"
#include "game/ui/gcUIDialog.h"
#include "game/ui/gcUITextControl.h"
#include "game/ui/gcValUIVar.h"
#include "game/ui/gcUIWidgetGroup.h"
#include "tools/demodata/DemoWriters.h"
#include "tools/demodata/HudSounds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace demodata {

namespace {

// ---- The font ----

// Each glyph's 5 x 7 pixels, top row first.
struct GlyphRows {
    char16_t code;
    const char* rows[7];
};
// Ascending codes, as fonts keep them.
constexpr GlyphRows kGlyphRows[] = {
    {u' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
    {u'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {u'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {u'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {u'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {u'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {u'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {u'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {u'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {u'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {u'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {u'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {u'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {u'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {u'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {u'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {u'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {u'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {u'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {u'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####"}},
    {u'b', {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "####."}},
    {u'c', {".....", ".....", ".###.", "#....", "#....", "#...#", ".###."}},
    {u'd', {"....#", "....#", ".##.#", "#..##", "#...#", "#...#", ".####"}},
    {u'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."}},
    {u'f', {"..##.", ".#..#", ".#...", "###..", ".#...", ".#...", ".#..."}},
    {u'g', {".....", ".####", "#...#", "#...#", ".####", "....#", ".###."}},
    {u'h', {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
    {u'i', {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."}},
    {u'l', {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {u'n', {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
    {u'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."}},
    {u'p', {".....", ".....", "####.", "#...#", "####.", "#....", "#...."}},
    {u'r', {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."}},
    {u's', {".....", ".....", ".####", "#....", ".###.", "....#", "####."}},
    {u't', {".#...", ".#...", "###..", ".#...", ".#...", ".#..#", "..##."}},
    {u'u', {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"}},
    {u'w', {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}},
    {u'z', {".....", ".....", "#####", "...#.", "..#..", ".#...", "#####"}},
};
constexpr int32_t kGlyphCount = int32_t(sizeof kGlyphRows / sizeof kGlyphRows[0]);
// A cell holds one glyph, each of its 5 x 7 drawn pixels enlarged to a square of kGlyphPixel
// texels. With a kGlyphPixel of 2 that is 10 x 14 texels.
constexpr int32_t kCellWidth = 5 * kGlyphPixel, kCellHeight = 7 * kGlyphPixel;
// Cells kCellStep texels apart in rows of kCellsPerRow on one page.
constexpr int32_t kCellStep = kCellWidth + 2, kRowStep = kCellHeight + 2;
constexpr int32_t kPageWidth = 256, kPageHeight = 32;
constexpr int32_t kCellsPerRow = kPageWidth / kCellStep;
// Rounds the row count up and checks that the rows fit the page. With a kGlyphPixel of 2 a row
// holds 256 / 12 = 21 cells, so the 38 glyphs need (38 + 20) / 21 = 2 rows of 16 texels, exactly
// the page's 32; a 43rd glyph would stop the build.
static_assert((kGlyphCount + kCellsPerRow - 1) / kCellsPerRow * kRowStep <= kPageHeight);

// The page: glyph pixels opaque white, the rest clear.
std::vector<uint8_t> FontPagePixels() {
    std::vector<uint32_t> texels(size_t(kPageWidth) * kPageHeight, 0x00000000u);
    for (int32_t g = 0; g < kGlyphCount; ++g) {
        // Glyph g's cell, counted along the rows from the top left. WriteDemoFont works out cellX
        // and cellY by the same formula, so a change here must be made there too. At 21 cells a
        // row, glyph 22 is column 1 of row 1.
        const int32_t left = (g % kCellsPerRow) * kCellStep, top = (g / kCellsPerRow) * kRowStep;
        for (int32_t y = 0; y < kCellHeight; ++y) {
            for (int32_t x = 0; x < kCellWidth; ++x) {
                // Dividing by kGlyphPixel turns a texel of the cell back into the drawn pixel that
                // covers it: at 2, texels 0 and 1 both read column 0.
                if (kGlyphRows[g].rows[y / kGlyphPixel][x / kGlyphPixel] != '#') continue;
                texels[size_t(top + y) * kPageWidth + size_t(left + x)] = 0xFFFFFFFFu;
            }
        }
    }
    std::vector<uint8_t> pixels;
    pixels.reserve(texels.size() * 4);
    for (uint32_t argb : texels) {
        // Lowest byte first, so a texel is stored as blue, green, red, alpha whatever the byte
        // order of the machine that writes it.
        for (int shift = 0; shift < 32; shift += 8) pixels.push_back(uint8_t(argb >> shift));
    }
    return pixels;
}

// A texture map of width x height texels (A8R8G8B8, one level) drawn by a
// standard sprite material of its own.
eStandardSpriteMtl* SpriteSurface(cFactory& owner, Slot textureSlot, Slot materialSlot, const std::string& name,
                                  int16_t width, int16_t height, const std::vector<uint8_t>& pixels) {
    auto* texture = ListedObject<eTextureMap>(owner, textureSlot, (name + "_txr").c_str());
    auto* material = ListedObject<eStandardSpriteMtl>(owner, materialSlot, (name + "_mtl").c_str());
    if (texture == nullptr || material == nullptr) return nullptr;
    texture->format = 2;
    texture->width = width;
    texture->height = height;
    texture->mipMapped = false;
    material->textures[0] = texture->GetHandle();
    return SaveTextureFile(*texture, pixels) && material->SaveToFile() ? material : nullptr;
}

// ---- The dialog ----

// The string slots: each fighter's health line, then each winner line.
constexpr const char16_t* kHealthLines[2] = {u"Red {number:0:0}", u"Blue {number:0:0}"};
// Winner lines follow the two health lines, so red's is string 2 and blue's string 3.
constexpr int32_t kWinnerString = 2;

template <class T>
T* AddWidget(gcUIDialog& dialog, int32_t cell, const char* name) {
    // Put in the dialog's grid before it is registered. A zero key from RegisterWidget means
    // failure, reported as null; the name is what FindWidget later looks for.
    auto* widget = new T(&dialog.root);
    dialog.root.InsertIntoCell(cell, widget, nullptr);
    widget->SetName(name);
    return dialog.RegisterWidget(widget) != 0 ? widget : nullptr;
}

gcUITextControl* AddText(gcUIDialog& dialog, int32_t cell, const char* name, const gcStringTable& strings,
                         int32_t slot, const eFont& font, uint32_t colour) {
    auto* text = AddWidget<gcUITextControl>(dialog, cell, name);
    if (text == nullptr) return nullptr;
    text->stringRef = strings.GetStringRef(slot);
    text->font = font.GetHandle();
    text->normalColour = colour;
    text->alignment = 5;
    text->margins[3] = 2;
    return text;
}

// Three rows of two columns (red left, blue right) at the top of the
// viewport: health texts, bars, winner texts (hidden).
gcUIDialog* WriteDialog(gcMap& map, const eFont& font, std::string* error) {
    auto* strings = ListedObject<gcStringTable>(map, kHudStrings, "demo_hud_strings");
    bool ok = strings != nullptr;
    for (int32_t f = 0; ok && f < 2; ++f) {
        ok = strings->SetStringText(f, kHealthLines[f]) != 0 &&
             strings->SetStringText(kWinnerString + f, kWinnerTexts[f]) != 0;
    }
    auto* dialog = ok && strings->SaveToFile() ? ListedObject<gcUIDialog>(map, kHudDialog, "demo_hud") : nullptr;
    if (dialog == nullptr || !dialog->root.ResizeGrid(3, 2)) {
        *error = "the health display has no room";
        return nullptr;
    }
    // Shown over the arena without taking input or pointers.
    dialog->flags = gcUIDialog::kSizedToArea | gcUIDialog::kNoInput | gcUIDialog::kNoPointer;
    dialog->root.SetVisible(true);
    dialog->root.anchor = 2;
    dialog->root.offset[1] = -8 * 32;  // 8 units below the top
    // Fighter 0 is red and 1 is blue. With two columns, cells f, 2 + f and 4 + f are the fighter's
    // column in rows 0, 1 and 2: red takes 0, 2 and 4, blue 1, 3 and 5.
    for (int32_t f = 0; f < 2; ++f) {
        const std::string barName = std::string("demo_bar_") + (f == 0 ? "red" : "blue");
        eStandardSpriteMtl* material = SpriteSurface(map, Slot(kBarTexture + f), Slot(kBarMaterial + f), barName,
                                                     2, 2, SolidPixels(2, kBarTexels[f]));
        // Made only with a material, so the null test of sprite below covers material too before
        // it is dereferenced.
        auto* sprite = material != nullptr ? ListedObject<eSprite>(map, Slot(kBarSprite + f), barName.c_str()) : nullptr;
        gcUITextControl* health = AddText(*dialog, f, kHealthTextNames[f], *strings, f, font, kHealthTextColour);
        auto* bar = AddWidget<gcUIControl>(*dialog, 2 + f, kBarNames[f]);
        gcUITextControl* winner =
            AddText(*dialog, 4 + f, kWinnerNames[f], *strings, kWinnerString + f, font, kWinnerTextColour);
        // Everything is tested before any of it is used. The one entry in numbers is for the
        // {number:0:0} of the health line, which WriteUpdate's timer fills.
        if (sprite == nullptr || health == nullptr || bar == nullptr || winner == nullptr ||
            !health->numbers.Resize(1)) {
            *error = "the health display has no room";
            return nullptr;
        }
        sprite->material = material->GetHandle();
        sprite->size = cVector2{2.0f, 2.0f};
        if (!sprite->SaveToFile()) {
            *error = "writing " + barName + " failed";
            return nullptr;
        }
        // The box is the default size (not the sprite's): the width the update sets.
        bar->controlFlags = 0;
        bar->sprites[0] = sprite->GetHandle();
        // Full width at the starting health. WriteUpdate's timer uses the same scale, so a fighter
        // still at kStartHealth keeps this width.
        bar->defaultSize[0] = kStartHealth * kBarUnitsPerHealth;
        bar->defaultSize[1] = kBarHeight;
        bar->margins[0] = bar->margins[2] = 8;
        // Stays hidden until a statement from AppendShowWinner shows it.
        winner->SetVisible(false);
    }
    if (!dialog->SaveToFile()) {
        *error = "writing demo_hud failed";
        return nullptr;
    }
    return dialog;
}

// ---- Statements ----

gcUIWidget* FindWidget(gcUIDialog& dialog, const char* name) {
    // Compares names exactly and returns the first match. Null entries are skipped, and no match
    // gives null.
    for (int32_t i = 0; i < dialog.widgetCount; ++i) {
        gcUIWidget* widget = dialog.widgets[i];
        if (widget != nullptr && std::strcmp(widget->name.text, name) == 0) return widget;
    }
    return nullptr;
}

// Refers to the widget by its dialog's handle and its key, so the statement stores no pointer to
// it. The widget must already belong to a dialog, as widget.dialog is dereferenced here.
void Aim(gcDesiredUIWidget& reference, const gcUIWidget& widget) {
    reference.widgetKind = gcDesiredUIWidget::kExplicit;
    reference.dialog = widget.dialog->GetHandle();
    reference.widgetKey = widget.key;
}

// Makes a new node for each use, owned by the statement or operation that reads it. The fighter's
// variable sits f slots after kHealthVariable; if the map does not list it, the node is left
// without a resource.
gcValVariable* HealthOf(cBase* owner, gcMap& map, int32_t f) {
    auto* value = new gcValVariable(owner);
    if (gcVariable* variable = ListedMember<gcVariable>(map, Slot(kHealthVariable + f))) {
        value->resource = variable->GetHandle();
    }
    return value;
}

// Every frame: each health text's number and each bar's width,
// max(health, 0) x kBarUnitsPerHealth, from the health variables.
bool WriteUpdate(gcMap& map, gcUIDialog& dialog) {
    auto* timer = ListedObject<gcTimer>(map, kHudTimer, "demo_hud_update");
    if (timer == nullptr) return false;
    timer->timerFlags = gcTimer::kStartsWithRegion;
    timer->duration = SecondsToTicks(3600.0f);  // outlasts any round
    gcStatementList& list = timer->onUpdated.list;
    for (int32_t f = 0; f < 2; ++f) {
        gcUIWidget* text = FindWidget(dialog, kHealthTextNames[f]);
        gcUIWidget* bar = FindWidget(dialog, kBarNames[f]);
        if (text == nullptr || bar == nullptr) return false;
        // The target is the text's number parameter and the value is the health variable itself,
        // so the text is given the health unclamped, unlike the bar below.
        auto* number = new gcDoSetValue(list.owner);
        auto* param = new gcValUITextParam(number);
        Aim(param->widget, *text);
        number->target.SetChild(param);
        number->value.SetChild(HealthOf(number, map, f));
        list.Append(number);

        auto* width = new gcDoUISetState(list.owner);
        Aim(width->widget, *bar);
        width->mask = gcDoUISetState::kWidth;
        auto* scaled = new gcValBinaryOp(width);
        scaled->operation = gcValBinaryOp::kMultiply;
        // Lower limit for the bar: a health of -5 gives max(-5, 0) = 0 and so a width of 0, where
        // the product alone would be negative. The tree built here is multiply(maximum(health, 0),
        // kBarUnitsPerHealth).
        auto* floor = new gcValBinaryOp(scaled);
        floor->operation = gcValBinaryOp::kMaximum;
        floor->SetChild(0, HealthOf(floor, map, f));
        floor->SetChild(1, Number(floor, 0.0f));
        scaled->SetChild(0, floor);
        scaled->SetChild(1, Number(scaled, kBarUnitsPerHealth));
        width->values[2].Set(scaled);
        list.Append(width);
    }
    return true;
}

}  // namespace

// Lists the page, its material and the font in the game and writes their files. Run it before
// anything that calls DemoFont; null means that a slot, an array or a file failed.
eFont* WriteDemoFont(gcGame& game) {
    eStandardSpriteMtl* page =
        SpriteSurface(game, kFontTexture, kFontMaterial, "demo_font", kPageWidth, kPageHeight, FontPagePixels());
    auto* font = page != nullptr ? ListedObject<eFont>(game, kHudFont, "demo_font") : nullptr;
    if (font == nullptr || !font->pages.Resize(1) || !font->glyphs.Resize(kGlyphCount)) return nullptr;
    font->pages[0] = page->GetHandle();
    for (int32_t g = 0; g < kGlyphCount; ++g) {
        // Uses the same order and cell formula as FontPagePixels, so entry g describes the picture
        // drawn for kGlyphRows[g].
        eFontGlyph& glyph = font->glyphs[g];
        glyph.code = uint16_t(kGlyphRows[g].code);
        glyph.cellX = uint16_t((g % kCellsPerRow) * kCellStep);
        glyph.cellY = uint16_t((g / kCellsPerRow) * kRowStep);
        glyph.cellWidth = uint8_t(kCellWidth);
        glyph.cellHeight = uint8_t(kCellHeight);
        // Leaves one drawn pixel of space after the cell: with a kGlyphPixel of 2, 10 + 2 = 12
        // texels to the next glyph.
        glyph.advance = uint8_t(kCellWidth + kGlyphPixel);
    }
    font->lineHeight = kFontLineHeight;
    font->size = kFontLineHeight;
    return font->SaveToFile() ? font : nullptr;
}

// Looks in the current game, so the game given to WriteDemoFont has to be the current one for its
// font to be found here. Null when there is no game or it lists no font.
const eFont* DemoFont() {
    gcGame* game = GetCurrentGame();
    return game != nullptr ? ListedMember<eFont>(*game, kHudFont) : nullptr;
}

// Counts pixels as drawn in kGlyphRows, not texels of the page: '-' gives 5 here but covers 20
// texels at a kGlyphPixel of 2. A space gives 0, distinct from the -1 for a character the font
// lacks.
int32_t GlyphPixelCount(char16_t code) {
    for (const GlyphRows& glyph : kGlyphRows) {
        if (glyph.code != code) continue;
        int32_t count = 0;
        for (const char* row : glyph.rows) count += int32_t(std::count(row, row + 5, '#'));
        return count;
    }
    return -1;
}

// The dialog comes first because WriteUpdate looks up its widgets, and the sounds come before the
// start event because that event refers to the music. A failure returns at once and leaves what
// was already listed in the arena.
bool WriteHud(gcMap& arena, const char* root, std::string* error) {
    const eFont* font = DemoFont();
    if (font == nullptr) {
        *error = "the game lists no demo_font";
        return false;
    }
    gcUIDialog* dialog = WriteDialog(arena, *font, error);
    if (dialog == nullptr || !WriteHudSounds(arena, root, error)) return false;
    if (!WriteUpdate(arena, *dialog)) {
        *error = "the arena has no room for the display's timer";
        return false;
    }
    // With the arena: the display on viewport 1's interface, and the music.
    gcStatementList& started = arena.events[gcMap::OnMapStarted].list;
    auto* show = new gcDoUIShowDialog(started.owner);
    show->camera.mode = gcDesiredCamera::kViewport1;
    show->dialog.selector.kind = gcDesiredObjectHelper::kExplicit;
    show->dialog.selector.object = dialog->GetHandle();
    show->flags = gcDoUIShowDialog::kShow | gcDoUIShowDialog::kNoInput;
    started.Append(show);
    auto* music = new gcDoPlay2dSound(started.owner);
    music->sound.selector.object = ListedMember<eSoundDataMap>(arena, kMusic)->GetHandle();
    started.Append(music);
    return true;
}

// Follows the display's links in turn: the dialog, red's health text, that text's font, then the
// two sounds. A placeholder font counts as not loaded. Details grows only on success; on failure
// error is set instead.
bool DescribeHud(gcMap& arena, std::string* details, std::string* error) {
    gcUIDialog* dialog = ListedMember<gcUIDialog>(arena, kHudDialog);
    auto* text = dialog != nullptr ? gcUITextControl::Cast(FindWidget(*dialog, kHealthTextNames[0])) : nullptr;
    cObject* font = text != nullptr ? text->font.Get() : nullptr;
    const eFont* loadedFont =
        font != nullptr && (font->flags & cObject::kPlaceholder) == 0 ? eFont::Cast(font) : nullptr;
    eSoundDataMap* hit = ListedMember<eSoundDataMap>(arena, kHitSound);
    eSoundDataMap* music = ListedMember<eSoundDataMap>(arena, kMusic);
    if (loadedFont == nullptr || loadedFont->glyphs.GetCount() == 0 || hit == nullptr || music == nullptr) {
        *error = Describe("the arena's display (%s, font %s) or sounds (hit %s, music %s) do not load",
                          dialog != nullptr ? "dialog" : "no dialog", loadedFont != nullptr ? "loaded" : "missing",
                          hit != nullptr ? "loaded" : "missing", music != nullptr ? "loaded" : "missing");
        return false;
    }
    *details += Describe("; display %s (%d widgets, font %s of %d glyphs), sounds %s %u Hz, %s %s", dialog->name.text,
                         dialog->widgetCount, loadedFont->name.text, int(loadedFont->glyphs.GetCount()),
                         hit->name.text, hit->sampleRate, music->name.text, music->streamed ? "streamed" : "loaded");
    return true;
}

// Call it after WriteHud, whose dialog and timer it looks up. The statements run each frame after
// those of WriteUpdate, and they belong to the timer, not to the dialog.
bool FollowBarsSetting(gcMap& arena, const std::function<gcExpression*(cBase* owner)>& shown) {
    gcUIDialog* dialog = ListedMember<gcUIDialog>(arena, kHudDialog);
    gcTimer* update = ListedMember<gcTimer>(arena, kHudTimer);
    if (dialog == nullptr || update == nullptr) return false;
    gcStatementList& list = update->onUpdated.list;
    for (const char* name : kBarNames) {
        gcUIWidget* bar = FindWidget(*dialog, name);
        if (bar == nullptr) return false;
        auto* visible = new gcDoUISetState(list.owner);
        Aim(visible->widget, *bar);
        visible->mask = gcDoUISetState::kVisible;
        // The callback runs once for each bar with the new statement as owner, so it should return
        // a new expression each time and not share one between the bars.
        visible->values[5].Set(shown(visible));
        list.Append(visible);
    }
    return true;
}

// Adds to the caller's list a statement that shows the winner text WriteDialog left hidden;
// nothing appears until that list runs. A fighter other than 0 or 1 is refused before it can index
// kWinnerNames, and the list is then unchanged.
bool AppendShowWinner(gcStatementList& list, gcMap& arena, int32_t fighter) {
    gcUIDialog* dialog = ListedMember<gcUIDialog>(arena, kHudDialog);
    gcUIWidget* winner = dialog != nullptr && (fighter == 0 || fighter == 1) ? FindWidget(*dialog, kWinnerNames[fighter])
                                                                             : nullptr;
    if (winner == nullptr) return false;
    auto* show = new gcDoUISetState(list.owner);
    Aim(show->widget, *winner);
    show->mask = gcDoUISetState::kVisible;
    show->values[5].Set(Number(show, 1.0f));
    list.Append(show);
    return true;
}

}  // namespace demodata
