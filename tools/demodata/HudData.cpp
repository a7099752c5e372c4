#include "tools/demodata/HudData.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "engine/audio_input/eSoundData.h"
#include "engine/geometry/eFont.h"
#include "engine/geometry/eSprite.h"
#include "engine/video/eTexture.h"
#include "engine/video/materials/eStandardMtl.h"
#include "game/data/gcDoPlay2dSound.h"
#include "game/data/gcStringTable.h"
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
#include "platform/audio/SoundDevice.h"
#include "tools/demodata/DemoWriters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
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
    {u'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {u'd', {"....#", "....#", ".##.#", "#..##", "#...#", "#...#", ".####"}},
    {u'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."}},
    {u'i', {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."}},
    {u'l', {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {u'n', {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
    {u's', {".....", ".....", ".####", "#....", ".###.", "....#", "####."}},
    {u'u', {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"}},
    {u'w', {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}},
};
constexpr int32_t kGlyphCount = int32_t(sizeof kGlyphRows / sizeof kGlyphRows[0]);
constexpr int32_t kCellWidth = 5 * kGlyphPixel, kCellHeight = 7 * kGlyphPixel;
// Cells kCellStep texels apart in rows of kCellsPerRow on one page.
constexpr int32_t kCellStep = kCellWidth + 2, kRowStep = kCellHeight + 2;
constexpr int32_t kPageWidth = 256, kPageHeight = 32;
constexpr int32_t kCellsPerRow = kPageWidth / kCellStep;
static_assert((kGlyphCount + kCellsPerRow - 1) / kCellsPerRow * kRowStep <= kPageHeight);
constexpr float kLineHeight = float(kCellHeight + 2);

// The page: glyph pixels opaque white, the rest clear.
std::vector<uint8_t> FontPagePixels() {
    std::vector<uint32_t> texels(size_t(kPageWidth) * kPageHeight, 0x00000000u);
    for (int32_t g = 0; g < kGlyphCount; ++g) {
        const int32_t left = (g % kCellsPerRow) * kCellStep, top = (g / kCellsPerRow) * kRowStep;
        for (int32_t y = 0; y < kCellHeight; ++y) {
            for (int32_t x = 0; x < kCellWidth; ++x) {
                if (kGlyphRows[g].rows[y / kGlyphPixel][x / kGlyphPixel] != '#') continue;
                texels[size_t(top + y) * kPageWidth + size_t(left + x)] = 0xFFFFFFFFu;
            }
        }
    }
    std::vector<uint8_t> pixels;
    pixels.reserve(texels.size() * 4);
    for (uint32_t argb : texels) {
        for (int shift = 0; shift < 32; shift += 8) pixels.push_back(uint8_t(argb >> shift));
    }
    return pixels;
}

// A texture map of side x height texels (A8R8G8B8, one level) drawn by a
// standard sprite material of its own.
eStandardSpriteMtl* SpriteSurface(gcMap& map, Slot textureSlot, Slot materialSlot, const std::string& name,
                                  int16_t width, int16_t height, const std::vector<uint8_t>& pixels) {
    auto* texture = ListedObject<eTextureMap>(map, textureSlot, (name + "_txr").c_str());
    auto* material = ListedObject<eStandardSpriteMtl>(map, materialSlot, (name + "_mtl").c_str());
    if (texture == nullptr || material == nullptr) return nullptr;
    texture->format = 2;
    texture->width = width;
    texture->height = height;
    texture->mipMapped = false;
    material->textures[0] = texture->GetHandle();
    return SaveTextureFile(*texture, pixels) && material->SaveToFile() ? material : nullptr;
}

eFont* WriteFont(gcMap& map) {
    eStandardSpriteMtl* page =
        SpriteSurface(map, kFontTexture, kFontMaterial, "demo_font", kPageWidth, kPageHeight, FontPagePixels());
    auto* font = page != nullptr ? ListedObject<eFont>(map, kHudFont, "demo_font") : nullptr;
    if (font == nullptr || !font->pages.Resize(1) || !font->glyphs.Resize(kGlyphCount)) return nullptr;
    font->pages[0] = page->GetHandle();
    for (int32_t g = 0; g < kGlyphCount; ++g) {
        eFontGlyph& glyph = font->glyphs[g];
        glyph.code = uint16_t(kGlyphRows[g].code);
        glyph.cellX = uint16_t((g % kCellsPerRow) * kCellStep);
        glyph.cellY = uint16_t((g / kCellsPerRow) * kRowStep);
        glyph.cellWidth = uint8_t(kCellWidth);
        glyph.cellHeight = uint8_t(kCellHeight);
        glyph.advance = uint8_t(kCellWidth + kGlyphPixel);
    }
    font->lineHeight = kLineHeight;
    font->size = kLineHeight;
    return font->SaveToFile() ? font : nullptr;
}

// ---- The dialog ----

// The string slots: each fighter's health line, then each winner line.
constexpr const char16_t* kHealthLines[2] = {u"Red {number:0:0}", u"Blue {number:0:0}"};
constexpr int32_t kWinnerString = 2;

template <class T>
T* AddWidget(gcUIDialog& dialog, int32_t cell, const char* name) {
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
    for (int32_t f = 0; f < 2; ++f) {
        const std::string barName = std::string("demo_bar_") + (f == 0 ? "red" : "blue");
        eStandardSpriteMtl* material = SpriteSurface(map, Slot(kBarTexture + f), Slot(kBarMaterial + f), barName,
                                                     2, 2, SolidPixels(2, kBarTexels[f]));
        auto* sprite = material != nullptr ? ListedObject<eSprite>(map, Slot(kBarSprite + f), barName.c_str()) : nullptr;
        gcUITextControl* health = AddText(*dialog, f, kHealthTextNames[f], *strings, f, font, kHealthTextColour);
        auto* bar = AddWidget<gcUIControl>(*dialog, 2 + f, kBarNames[f]);
        gcUITextControl* winner =
            AddText(*dialog, 4 + f, kWinnerNames[f], *strings, kWinnerString + f, font, kWinnerTextColour);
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
        bar->defaultSize[0] = kStartHealth * kBarUnitsPerHealth;
        bar->defaultSize[1] = kBarHeight;
        bar->margins[0] = bar->margins[2] = 8;
        winner->SetVisible(false);
    }
    if (!dialog->SaveToFile()) {
        *error = "writing demo_hud failed";
        return nullptr;
    }
    return dialog;
}

// ---- Statements ----

gcValNumber* Number(cBase* owner, float value) {
    auto* number = new gcValNumber(owner);
    number->value = value;
    return number;
}

// The map's member of class T at slot, when it is no placeholder.
template <class T>
T* Find(gcMap& map, Slot slot) {
    cGroup* group = map.FindGroup(T::GetStaticType());
    const cGUID id = IdOf(slot);
    cObject* object = group != nullptr ? group->FindById(&id) : nullptr;
    return object != nullptr && (object->flags & cObject::kPlaceholder) == 0 ? T::Cast(object) : nullptr;
}

gcUIWidget* FindWidget(gcUIDialog& dialog, const char* name) {
    for (int32_t i = 0; i < dialog.widgetCount; ++i) {
        gcUIWidget* widget = dialog.widgets[i];
        if (widget != nullptr && std::strcmp(widget->name.text, name) == 0) return widget;
    }
    return nullptr;
}

void Aim(gcDesiredUIWidget& reference, const gcUIWidget& widget) {
    reference.widgetKind = gcDesiredUIWidget::kExplicit;
    reference.dialog = widget.dialog->GetHandle();
    reference.widgetKey = widget.key;
}

gcValVariable* HealthOf(cBase* owner, gcMap& map, int32_t f) {
    auto* value = new gcValVariable(owner);
    if (cObject* variable = Find<gcVariable>(map, Slot(kHealthVariable + f))) value->resource = variable->GetHandle();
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
        scaled->operation = 10;  // multiply
        auto* floor = new gcValBinaryOp(scaled);
        floor->operation = 13;   // the larger
        floor->SetChild(0, HealthOf(floor, map, f));
        floor->SetChild(1, Number(floor, 0.0f));
        scaled->SetChild(0, floor);
        scaled->SetChild(1, Number(scaled, kBarUnitsPerHealth));
        width->values[2].Set(scaled);
        list.Append(width);
    }
    return true;
}

// ---- Sounds ----

// A small generator of its own, so the set's other seeded values stay as they are.
struct Noise {
    uint32_t state;
    // -1 to 1.
    float Next() {
        state = state * 1664525u + 1013904223u;
        return float(int32_t(state >> 8) - (1 << 23)) / float(1 << 23);
    }
};

std::vector<uint8_t> SampleBytes(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes;
    bytes.reserve(samples.size() * 2);
    for (int16_t s : samples) {
        bytes.push_back(uint8_t(uint16_t(s)));
        bytes.push_back(uint8_t(uint16_t(s) >> 8));
    }
    return bytes;
}

// Ticks are 1/600 second.
int32_t SampleCount(int32_t ticks, uint32_t rate) { return int32_t(int64_t(ticks) * rate / 600); }

void Put32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
}

// A sound data map's file: the class chunk around the sound data's chunk,
// which carries the wave chunk (its format and samples) after its fields
// when there are samples; a streamed sound has none.
bool SaveSoundFile(eSoundDataMap& sound, const std::vector<int16_t>& samples) {
    return SaveObjectFile(sound, [&](cObjectStream& stream) {
        cChunkWriter outer;
        outer.Begin(stream, eSoundDataMap::kVersion);
        cChunkWriter chunk;
        chunk.Begin(stream, eSoundData::kVersion);
        sound.cObject::Write(stream);
        chunk.WriteInt32(sound.length);
        chunk.WriteUInt32(sound.bitsPerFrame);
        chunk.WriteUInt32(sound.sampleRate);
        chunk.WriteFloat(sound.volume);
        chunk.WriteBool(sound.looping);
        chunk.WriteUInt8(sound.reservedFlag);
        chunk.WriteBool(sound.streamed);
        chunk.WriteFloat(sound.maxDistance);
        chunk.WriteFloat(sound.minDistance);
        chunk.WriteUInt8(sound.instanceLimit);
        if (!samples.empty()) {
            cChunkWriter wave;
            wave.Begin(stream, eSoundData::kWaveVersion);
            wave.WriteUInt8(1);
            uint8_t format[platform::kSoundFormatBytes];
            platform::WriteSoundFormat(platform::PcmFormat(1, sound.sampleRate, 16), format);
            wave.WriteBytes(sizeof format, format);
            const std::vector<uint8_t> bytes = SampleBytes(samples);
            wave.WriteUInt32(uint32_t(bytes.size()));
            wave.WriteBytes(bytes.size(), bytes.data());
            wave.End();
        }
        chunk.End();
        outer.End();
    });
}

eSoundDataMap* NewSound(gcMap& map, Slot slot, const char* name, uint32_t rate, int32_t ticks) {
    auto* sound = ListedObject<eSoundDataMap>(map, slot, name);
    if (sound == nullptr) return nullptr;
    sound->bitsPerFrame = 16;
    sound->sampleRate = rate;
    sound->length = ticks;
    return sound;
}

bool WriteSounds(gcMap& map, const char* root, std::string* error) {
    eSoundDataMap* hit = NewSound(map, kHitSound, "demo_hit", kHitRate, kHitTicks);
    eSoundDataMap* music = NewSound(map, kMusic, kMusicName, 44100, kMusicTicks);
    if (hit == nullptr || music == nullptr) {
        *error = "the arena has no room for its sounds";
        return false;
    }
    music->streamed = true;
    music->looping = true;
    music->volume = 0.5f;
    char track[48];
    std::snprintf(track, sizeof track, "/Sounds/%08X%08X.mus", kIdWord, uint32_t(kMusic));
    if (!SaveSoundFile(*hit, HitSamples()) || !SaveSoundFile(*music, {}) ||
        !WriteLooseFile(root + std::string(track), MusicTrackBytes())) {
        *error = "writing the arena's sounds failed";
        return false;
    }
    return true;
}

}  // namespace

int32_t GlyphPixelCount(char16_t code) {
    for (const GlyphRows& glyph : kGlyphRows) {
        if (glyph.code != code) continue;
        int32_t count = 0;
        for (const char* row : glyph.rows) count += int32_t(std::count(row, row + 5, '#'));
        return count;
    }
    return -1;
}

std::vector<int16_t> HitSamples() {
    // A noise burst fading out linearly over the sound.
    const int32_t count = SampleCount(kHitTicks, kHitRate);
    Noise noise{0xD3A0u};
    std::vector<int16_t> samples(size_t(count), 0);
    for (int32_t i = 0; i < count; ++i) {
        const float level = 24000.0f * float(count - i) / float(count);
        samples[size_t(i)] = int16_t(std::lround(noise.Next() * level));
    }
    return samples;
}

std::vector<uint8_t> MusicTrackBytes() {
    // Eight notes of a seeded walk over a pentatonic scale, each a decaying
    // sine, looping seamlessly (each note ends at silence).
    constexpr uint32_t kRate = 44100;
    constexpr double kScale[5] = {220.0, 246.94, 277.18, 329.63, 369.99};
    constexpr int32_t kNotes = 8;
    const int32_t count = SampleCount(kMusicTicks, kRate), perNote = count / kNotes;
    Noise noise{0x3E5Cu};
    std::vector<int16_t> samples(size_t(count), 0);
    int32_t step = 0;
    for (int32_t n = 0; n < kNotes; ++n) {
        step = (step + 1 + int32_t((noise.Next() + 1.0f) * 1.5f)) % 5;
        const double frequency = kScale[step];
        for (int32_t i = 0; i < perNote; ++i) {
            const double t = double(i) / kRate, fade = 1.0 - double(i) / perNote;
            samples[size_t(n * perNote + i)] =
                int16_t(std::lround(9000.0 * fade * std::sin(2.0 * 3.141592653589793 * frequency * t)));
        }
    }
    const std::vector<uint8_t> data = SampleBytes(samples);
    std::vector<uint8_t> bytes;
    auto id = [&](const char* four) { bytes.insert(bytes.end(), four, four + 4); };
    id("RIFF");
    Put32(bytes, uint32_t(4 + 8 + 16 + 8 + data.size()));
    id("WAVE");
    id("fmt ");
    Put32(bytes, 16);
    uint8_t format[platform::kSoundFormatBytes];
    platform::WriteSoundFormat(platform::PcmFormat(1, kRate, 16), format);
    bytes.insert(bytes.end(), format, format + 16);
    id("data");
    Put32(bytes, uint32_t(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

bool WriteHud(gcMap& arena, const char* root, std::string* error) {
    eFont* font = WriteFont(arena);
    if (font == nullptr) {
        *error = "writing demo_font failed";
        return false;
    }
    gcUIDialog* dialog = WriteDialog(arena, *font, error);
    if (dialog == nullptr || !WriteSounds(arena, root, error)) return false;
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
    music->sound.selector.object = Find<eSoundDataMap>(arena, kMusic)->GetHandle();
    started.Append(music);
    return true;
}

bool DescribeHud(gcMap& arena, std::string* details, std::string* error) {
    gcUIDialog* dialog = Find<gcUIDialog>(arena, kHudDialog);
    auto* text = dialog != nullptr ? gcUITextControl::Cast(FindWidget(*dialog, kHealthTextNames[0])) : nullptr;
    cObject* font = text != nullptr ? text->font.Get() : nullptr;
    const eFont* loadedFont =
        font != nullptr && (font->flags & cObject::kPlaceholder) == 0 ? eFont::Cast(font) : nullptr;
    eSoundDataMap* hit = Find<eSoundDataMap>(arena, kHitSound);
    eSoundDataMap* music = Find<eSoundDataMap>(arena, kMusic);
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

bool AppendShowWinner(gcStatementList& list, gcMap& arena, int32_t fighter) {
    gcUIDialog* dialog = Find<gcUIDialog>(arena, kHudDialog);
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

bool AppendHitSound(gcStatementList& list, gcMap& arena) {
    eSoundDataMap* hit = Find<eSoundDataMap>(arena, kHitSound);
    if (hit == nullptr) return false;
    auto* play = new gcDoPlay2dSound(list.owner);
    play->sound.selector.object = hit->GetHandle();
    list.Append(play);
    return true;
}

}  // namespace demodata
