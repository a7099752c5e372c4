// Controls and text controls: state sprites, layout and drawing, the text
// and its parameters, the chunks (and their bad counts), the control string,
// buttons and check boxes.
#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cTransform.h"
#include "engine/audio_input/eInputState.h"
#include "engine/geometry/eTextLayout.h"
#include "engine/video/eCamera.h"
#include "game/data/gcStringTable.h"
#include "game/ui/gcUIButton.h"
#include "game/ui/gcInterfaceServiceEntries.h"
#include "game/ui/gcUIControlString.h"
#include "tests/game/ui/UITestKit.h"
#include "tests/kit/kitSprites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using uikit::UITest;

namespace {

// Stands wherever a hand-built chunk below stores an object reference that should name nothing,
// such as the three sprite slots of a control.
constexpr uint32_t kNullReference = 0xFFFFFFFFu;

// Goes through the object's own Write, so tests compare and patch exactly what a reader would be
// given. The bytes are returned by value and outlive the local stream.
std::vector<uint8_t> Written(const cBase& object) {
    cMemoryStream stream;
    object.Write(stream);
    return stream.Bytes();
}

// The offset of the first little-endian copy of value; -1 when absent.
long Find32(const std::vector<uint8_t>& bytes, uint32_t value) {
    // Tries each byte offset, not just multiples of four, since a chunk may hold fields of one or
    // two bytes. The bound adds to i instead of subtracting from the size, so a buffer under four
    // bytes runs no iteration and gives -1, where an unsigned subtraction would wrap.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
        if (std::memcmp(bytes.data() + i, &value, 4) == 0) return static_cast<long>(i);
    }
    return -1;
}

// Overwrites four bytes in place, so the length and the later offsets stay as they were. There is
// no bounds check: at must come from a successful Find32, with four bytes left behind it.
void Put32(std::vector<uint8_t>& bytes, long at, int32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
}

// Shared ground for these tests. SetUp prepares a dialog whose root is visible and has its
// effective state worked out, Make hangs registered controls under that root, Resolving decides
// which sprite slots name something, and DrawIt draws. Each sprite fixture has a material that
// records its draws, so a test learns which sprite appeared by counting on the fixture.
class Controls : public UITest {
protected:
    kit::SpriteFixture normal, disabled, highlighted;
    std::unique_ptr<kit::TestFont> font;
    cTransform identity;
    gcUIDialog* dialog = nullptr;
    gcUI ui;

    void SetUp() override {
        UITest::SetUp();
        identity.SetIdentity();
        dialog = Dialog();
        dialog->root.SetVisible(true);
        static_cast<void>(dialog->root.UpdateEffectiveEnabled(false));
        static_cast<void>(dialog->root.UpdateEffectiveVisible(false));
        // Glyphs advance by 8 and a line is 16 high, which is where the expected sizes below come
        // from: "Z" measures 8, "Hi" 16 and "ABC" 24 wide. Text to be measured should stay within
        // the range from space to z.
        font = std::make_unique<kit::TestFont>(kit::MonospaceGlyphs(u' ', u'z', 8, 8, 10));
    }
    void TearDown() override {
        // Runs in the reverse order of SetUp: the dialogs are hidden first, while what the base
        // fixture set up is still in place.
        ui.HideAllDialogs();
        UITest::TearDown();
    }

    // A visible, enabled control of class T in the dialog's root.
    template <class T>
    T* Make(uint32_t extraFlags = 0) {
        // The extra flags are added to those the constructor set, and before the two updates, so
        // the effective state is computed with them. The test keeps a plain pointer and does not
        // delete it. Registration must give a non-zero key, because key 0 finds no widget. The
        // check is an EXPECT since an ASSERT cannot return from a function that yields a value.
        auto* control = new T(&dialog->root);
        control->flags |= extraFlags;
        static_cast<void>(control->UpdateEffectiveEnabled(false));
        static_cast<void>(control->UpdateEffectiveVisible(false));
        EXPECT_NE(dialog->RegisterWidget(control), 0u);
        return control;
    }
    // Slot 0 is the normal sprite, 1 the disabled and 2 the highlighted one. A false argument
    // stores an empty handle, which also clears whatever an earlier call put there.
    void Resolving(gcUIControl& control, bool n, bool d, bool h) {
        control.sprites[0] = n ? normal.sprite->GetHandle() : cObjectHandle{};
        control.sprites[1] = d ? disabled.sprite->GetHandle() : cObjectHandle{};
        control.sprites[2] = h ? highlighted.sprite->GetHandle() : cObjectHandle{};
    }
    void DrawIt(gcUIWidget& widget, uint32_t layoutFlags = 0) {
        // The area is 640 x 480 centred on the origin, and there is no camera. With layoutFlags
        // left at 0 the text is not measured, so tests that depend on the text's size must pass
        // kLayoutMeasureText.
        const eScreenRectF area{-320.0f, -240.0f, 640.0f, 480.0f};
        widget.Draw(nullptr, identity, &area, area, 1.0f, 1.0f, 0.0f, layoutFlags);
    }
    // The count runs on over successive draws within a test; a test that wants one draw alone
    // clears the material's list first.
    size_t Draws(const kit::SpriteFixture& fixture) const { return fixture.material->draws.size(); }
};

// ---- Sprites and drawing ----

TEST_F(Controls, TheStateSpriteFallsBackInTheOrderNormalDisabledHighlighted) {
    // The sprite of the current state is taken if it resolves; otherwise the slots are tried from
    // 0 upwards. So a disabled control with only n and h shows 0, with only h shows 2, and a
    // highlighted one with only d shows 1. With the overlay flag a highlighted control keeps the
    // normal sprite as its base, hence 0 in the fourth row.
    struct Case {
        bool n, d, h;
        bool enabled, highlighted, overlay;
        int expected;  // 0, 1, 2 or -1 for none
    } cases[] = {
        {true, true, true, true, false, false, 0},   {true, true, true, false, false, false, 1},
        {true, true, true, true, true, false, 2},    {true, true, true, true, true, true, 0},
        {true, false, true, false, false, false, 0}, {false, false, true, false, false, false, 2},
        {false, true, false, true, true, false, 1},  {false, false, false, true, false, false, -1},
    };
    const kit::SpriteFixture* fixtures[] = {&normal, &disabled, &highlighted};
    for (const Case& c : cases) {
        auto* control = Make<gcUIControl>(gcUIWidget::kCanFocus);
        Resolving(*control, c.n, c.d, c.h);
        if (!c.enabled) control->SetEnabled(false);
        if (c.highlighted) control->flags |= gcUIWidget::kFocused;
        if (c.overlay) control->controlFlags |= gcUIControl::kHighlightOverlay;
        const eSprite* expected = c.expected < 0 ? nullptr : fixtures[c.expected]->sprite.get();
        EXPECT_EQ(control->GetStateSprite(0), expected) << c.n << c.d << c.h << c.enabled << c.highlighted;
        // A forced layout takes the own enabled bit.
        if (!c.enabled) {
            // Sets the own bit directly and skips SetEnabled, so the effective bit stays clear and
            // the two disagree. Only then can the result show which of them a forced layout reads.
            control->flags |= gcUIWidget::kEnabled;
            EXPECT_NE(control->GetStateSprite(gcUIWidget::kLayoutForce), fixtures[1]->sprite.get());
        }
    }
}

TEST_F(Controls, WithoutASpriteAControlLaysOutAtItsDefaultSizeAndStillDrawsItsFrameAndContent) {
    kit::SpriteFixture frame;
    // The nine frame pieces share one sprite, so a single draw count covers the whole frame: a
    // complete frame is 9 draws.
    ASSERT_TRUE(dialog->frameSprites.Resize(9));
    for (int32_t i = 0; i < 9; ++i) dialog->frameSprites[i] = frame.sprite->GetHandle();
    // Each border is as thick as its piece, 2 on either side, so the content width of 32 becomes 2
    // + 32 + 2 = 36.
    frame.sprite->size = {2.0f, 2.0f};
    auto* text = Make<gcUITextControl>(gcUIWidget::kFramed);
    text->font = font->font->GetHandle();
    ASSERT_TRUE(text->text.Resize(8));
    text->SetText(u"Hi", -1);
    float size[2] = {}, content[2] = {};
    text->ComputeSize(size, content, 0);
    EXPECT_EQ(content[0], 32.0f) << "the default size (32, 4) with no measure";
    EXPECT_EQ(content[1], 4.0f);
    EXPECT_EQ(size[0], 36.0f) << "and the frame's border";
    DrawIt(*text, gcUIWidget::kLayoutMeasureText);
    EXPECT_EQ(Draws(normal) + Draws(disabled) + Draws(highlighted), 0u);
    EXPECT_EQ(Draws(frame), 9u);
    // A short measured text still takes at least the default size.
    text->MarkLayoutDirty();
    // The larger value is taken for each axis on its own: "Hi" measures 16 x 16 against the
    // default 32 x 4, which gives 32 x 16. The layout has to be dirty here, as a clean one would
    // return the stored size.
    text->ComputeSize(size, content, gcUIWidget::kLayoutMeasureText);
    EXPECT_EQ(text->textSize[0], 16.0f);
    EXPECT_EQ(content[0], 32.0f);
    EXPECT_EQ(content[1], 16.0f);
}

TEST_F(Controls, TheOverlayDrawsOverTheSpriteOnceAndTheFrameFollowsFocusOrPointer) {
    auto* control = Make<gcUIControl>(gcUIWidget::kCanFocus | gcUIWidget::kFocused);
    control->controlFlags |= gcUIControl::kHighlightOverlay;
    Resolving(*control, true, false, true);
    DrawIt(*control);
    EXPECT_EQ(Draws(normal), 1u);
    EXPECT_EQ(Draws(highlighted), 1u) << "the highlight over the normal sprite";
    // Both slots now hold the same handle, so an overlay would paint the sprite over itself. The
    // running count goes from 1 to 2, where a second pass would have made it 3.
    control->sprites[2] = control->sprites[0];
    DrawIt(*control);
    EXPECT_EQ(Draws(normal), 2u) << "the same sprite is drawn once";
    control->controlFlags = 0;
    control->flags &= ~gcUIWidget::kFocused;
    kit::SpriteFixture frame;
    ASSERT_TRUE(dialog->frameSprites.Resize(9));
    for (int32_t i = 0; i < 9; ++i) dialog->frameSprites[i] = frame.sprite->GetHandle();
    // With neither bit the frame is drawn unconditionally. Each bit ties it to its own condition
    // and ignores the other: a pointer over the control does not bring up a focus frame, nor does
    // focus bring up a pointer frame.
    struct Case {
        uint32_t bits;
        bool focused, pointed, drawn;
    } cases[] = {{0, false, false, true},
                 {gcUIControl::kFrameWhenFocused, false, true, false},
                 {gcUIControl::kFrameWhenFocused, true, false, true},
                 {gcUIControl::kFrameWhenPointed, true, false, false},
                 {gcUIControl::kFrameWhenPointed, false, true, true}};
    for (const Case& c : cases) {
        frame.material->draws.clear();
        // The two frame conditions are bits of the widget's flags, not of controlFlags, although
        // gcUIControl declares them. They are cleared together with the focus and pointer state so
        // that nothing carries over from the previous case.
        control->flags &= ~(gcUIWidget::kFocused | gcUIWidget::kPointerOver | gcUIControl::kFrameWhenFocused |
                            gcUIControl::kFrameWhenPointed);
        control->flags |= gcUIWidget::kFramed | c.bits | (c.focused ? gcUIWidget::kFocused : 0);
        // The hit test runs in the draw; without an interface it leaves bit 26.
        if (c.pointed) control->flags |= gcUIWidget::kPointerOver;
        DrawIt(*control);
        EXPECT_EQ(!frame.material->draws.empty(), c.drawn) << c.bits << c.focused << c.pointed;
    }
}

// ---- Text ----

TEST_F(Controls, TheTextComesFromTheReferenceTheBufferOrNothing) {
    auto* table = script.Make<gcStringTable>();
    table->id.Generate();
    ASSERT_TRUE(table->RegisterHandle());
    // The returned key, paired with the table's handle, is what a string reference stores. The
    // table must have its handle registered for the reference to find it.
    const uint32_t key = table->SetStringText(0, u"Entry");
    auto* text = Make<gcUITextControl>();
    EXPECT_EQ(text->GetText(), nullptr) << "no reference and no buffer";
    ASSERT_TRUE(text->text.Resize(4));
    text->SetText(u"Buffered", -1);
    EXPECT_EQ(std::u16string(text->GetText()), u"Buf") << "cut to capacity - 1";
    text->stringRef = {table->GetHandle(), key};
    EXPECT_EQ(std::u16string(text->GetText()), u"Entry");
    EXPECT_EQ(text->GetValidStringRef().key, key);
    text->stringRef.key = key + 0x20000;  // another string's key
    EXPECT_EQ(std::u16string(text->GetText()), u"???") << "the table wins even without the entry";
    // The two calls treat a missing entry differently: GetText shows the placeholder, while
    // GetValidStringRef answers with key 0, so a caller can tell that nothing was found.
    EXPECT_EQ(text->GetValidStringRef().key, 0u);
    // The control still holds its reference. It is the handle that stops resolving, and from then
    // on GetText passes over the reference to the buffer.
    delete table;
    EXPECT_EQ(std::u16string(text->GetText()), u"Buf") << "the table gone: the buffer again";

    // Makes room for "{nbsp}", which needs 7 units with its terminator and would be cut at a
    // capacity of 4. The resize keeps "Buf", and the next check relies on that to see the same
    // text set again.
    ASSERT_TRUE(text->text.Resize(16));
    // The same text again changes nothing: the layout stays clean.
    text->flags &= ~gcUIWidget::kLayoutDirty;
    text->SetText(u"Buf", -1);
    EXPECT_EQ(text->flags & gcUIWidget::kLayoutDirty, 0u);
    text->SetText(u"{nbsp}", -1);
    EXPECT_NE(text->flags & gcUIWidget::kLayoutDirty, 0u);
    EXPECT_NE(text->textFlags & gcUITextControl::kHasMarkup, 0) << "the markup bit follows the text";
    // Null empties the buffer. Because the buffer still exists, GetText now gives an empty string,
    // and not the null pointer it gave before there was a buffer.
    text->SetText(nullptr, -1);
    EXPECT_EQ(std::u16string(text->GetText()), u"");
    EXPECT_EQ(text->textFlags & gcUITextControl::kHasMarkup, 0);
}

TEST_F(Controls, ReferencesParametersAndStringValuesReachTheRightText) {
    auto* table = script.Make<gcStringTable>();
    table->id.Generate();
    ASSERT_TRUE(table->RegisterHandle());
    const uint32_t first = table->SetStringText(0, u"Zero");
    static_cast<void>(table->SetStringText(1, u"One"));
    const cEntryRef reference{table->GetHandle(), first};

    // Capacity 0: the main text takes the reference itself, with the offset.
    auto* bare = Make<gcUITextControl>();
    bare->SetText(u"ignored", -1);
    EXPECT_EQ(bare->GetText(), nullptr);
    // The arguments are the reference, an offset counted in strings from it, and the target, where
    // -1 is the main text. Offset 1 from "Zero" reaches "One".
    bare->SetTextFromStringRef(reference, 1, -1);
    EXPECT_EQ(std::u16string(bare->GetText()), u"One");

    // With a buffer the entry's text is copied; parameters outside the count change nothing.
    auto* text = Make<gcUITextControl>();
    ASSERT_TRUE(text->text.Resize(16));
    ASSERT_TRUE(text->strings.Resize(2));
    ASSERT_TRUE(text->strings[1].Resize(8));
    // stringTexts runs parallel to strings and holds the pointers that are read. It is filled
    // after strings[1] is resized, as the pointer must be to the final storage; parameter 0 has no
    // storage and points at an empty literal.
    ASSERT_TRUE(text->stringTexts.Resize(2));
    text->stringTexts[0] = u"";
    text->stringTexts[1] = text->strings[1].data;
    text->SetTextFromStringRef(reference, 0, -1);
    EXPECT_EQ(std::u16string(text->GetText()), u"Zero");
    // Only the characters were copied. A reference kept as well would take precedence over the
    // buffer and hide later SetText calls.
    EXPECT_EQ(text->stringRef.key, 0u);
    text->SetTextFromStringRef(reference, 1, 1);
    EXPECT_EQ(std::u16string(text->strings[1].data), u"One");
    for (int32_t index : {0, 2, -5 + 7}) text->SetText(u"x", index);  // no storage, beyond the count
    EXPECT_EQ(std::u16string(text->strings[1].data), u"One");

    // The flow's entry: the first string, the one after it for a second text,
    // nothing for a widget that is no text control.
    const gcInterfaceFlowServices entries = InterfaceServiceEntries();
    ASSERT_NE(entries.setTextFromStringRef, nullptr);
    entries.setTextFromStringRef(text, reference, true);
    EXPECT_EQ(std::u16string(text->GetText()), u"One");
    entries.setTextFromStringRef(text, reference, false);
    EXPECT_EQ(std::u16string(text->GetText()), u"Zero");
    entries.setTextFromStringRef(dialog, reference, false);

    // A control string over the text control, found through the data layer's
    // widget entries: parameter 1, then the main text.
    InstallInterfaceServices(InterfaceDataEntries());
    gcUIControlString value;
    // An explicit target is found by dialog handle and widget key, so the control has to be
    // registered in that dialog.
    value.target.widgetKind = gcDesiredUIWidget::kExplicit;
    value.target.dialog = dialog->GetHandle();
    value.target.widgetKey = text->key;
    value.textKind = gcUIControlString::kParameterText;
    value.index = 1;
    char16_t read[32] = {};
    value.GetText(read, 32);
    EXPECT_EQ(std::u16string(read), u"One");
    value.SetText(u"Two");
    EXPECT_EQ(std::u16string(text->strings[1].data), u"Two");
    // Kind 0 is the main text. The index is still 1 from the parameter reads and plays no part
    // here.
    value.textKind = 0;
    value.GetText(read, 32);
    EXPECT_EQ(std::u16string(read), u"Zero");
    text->stringRef = reference;
    cEntryRef valid;
    value.GetStringRef(valid);
    EXPECT_EQ(valid.key, first);
    // Dropping the reference brings the buffer back into view; otherwise the checks below would
    // read the table's entry whatever AssignFrom had stored.
    text->stringRef = {};
    // AssignFrom: a value naming an existing entry stores the entry's text
    // (the buffer has room); then another control string's plain text.
    auto* other = Make<gcUITextControl>();
    ASSERT_TRUE(other->text.Resize(8));
    other->stringRef = reference;
    gcUIControlString from;
    from.target.widgetKind = gcDesiredUIWidget::kExplicit;
    from.target.dialog = dialog->GetHandle();
    from.target.widgetKey = other->key;
    value.AssignFrom(from);
    EXPECT_EQ(std::u16string(text->GetText()), u"Zero");
    other->stringRef = {};
    other->SetText(u"Plain", -1);
    value.AssignFrom(from);
    EXPECT_EQ(std::u16string(text->GetText()), u"Plain");
    // Into a parameter, and emptied by no value; without a buffer a value
    // with no entry clears the stored reference.
    text->AssignFromString(&from, 1);
    EXPECT_EQ(std::u16string(text->strings[1].data), u"Plain");
    text->AssignFromString(nullptr, 1);
    EXPECT_EQ(std::u16string(text->strings[1].data), u"");
    text->AssignFromString(&from, 5);
    // Confirms that the reference set near the top of the test is still there, so that the zero
    // key afterwards is the work of AssignFromString.
    ASSERT_NE(bare->stringRef.key, 0u);
    bare->AssignFromString(&from, -1);
    EXPECT_EQ(bare->stringRef.key, 0u);
    EXPECT_EQ(bare->GetText(), nullptr);
    // A target that resolves to no text control reads empty and changes nothing.
    value.target.widgetKey = 0;
    value.GetText(read, 32);
    EXPECT_EQ(std::u16string(read), u"");
    value.SetText(u"lost");
    EXPECT_EQ(std::u16string(text->GetText()), u"Plain");
    value.target.widgetKey = text->key;
    value.textKind = gcUIControlString::kParameterText;
    value.index = 2;
    // This local string hides the fixture's member of the same name, which made the table at the
    // top of the test.
    std::string script;
    value.ToScriptText(script);
    EXPECT_NE(script.find(".Text[2]"), std::string::npos) << script;
    // The installed services are shared state that would outlast this test, so they are reset to
    // empty entries before it ends.
    InstallInterfaceServices({});
    delete table;
}

TEST_F(Controls, FormatFlagsColoursAndTheShadowOffsetReachTheLayout) {
    auto* text = Make<gcUITextControl>(gcUIWidget::kCanFocus);
    // Each text bit is tried alone, so a bit that also switched on a neighbour's format would
    // show. The last two have no counterpart in the layout and must give 0.
    const struct {
        uint16_t text;
        uint32_t format;
    } bits[] = {{gcUITextControl::kWordWrap, 0x1}, {gcUITextControl::kHasMarkup, 0x2},
                {gcUITextControl::kDropShadow, 0x4}, {gcUITextControl::kEllipsis, 0x8},
                {gcUITextControl::kMasked, 0x20}, {0x1, 0x0}, {0x4000, 0x0}};
    for (const auto& bit : bits) {
        text->textFlags = bit.text;
        EXPECT_EQ(text->GetFormatFlags(), bit.format) << bit.text;
    }
    text->textFlags = 0;
    text->font = font->font->GetHandle();
    ASSERT_TRUE(text->text.Resize(8));
    text->SetText(u"AB", -1);
    // Normal white, highlighted yellow, disabled grey; forced, the own bit counts.
    struct Case {
        // Being disabled outranks the highlight: the last row is focused and still grey.
        bool focused, enabled;
        uint32_t layoutFlags, colour;
    } cases[] = {{false, true, 0, 0xFFFFFFFF},
                 {true, true, 0, 0xFFFFFF00},
                 {false, false, 0, 0xFF808080},
                 {true, false, 0, 0xFF808080}};
    for (const Case& c : cases) {
        text->flags = c.focused ? text->flags | gcUIWidget::kFocused : text->flags & ~gcUIWidget::kFocused;
        text->SetEnabled(c.enabled);
        EXPECT_EQ(text->GetTextColour(c.layoutFlags), c.colour) << c.focused << c.enabled;
    }
    // Makes the own and effective bits disagree. Focus is still set from the last case, so the
    // forced answer is the highlighted yellow and not white.
    text->flags &= ~gcUIWidget::kEffectivelyEnabled;
    text->flags |= gcUIWidget::kEnabled;
    EXPECT_EQ(text->GetTextColour(gcUIWidget::kLayoutForce), 0xFFFFFF00u) << "forced, the own bit counts";
}

TEST_F(Controls, TheTextIsMeasuredOnlyWithLayoutFlagFourWhenDirtyOrForced) {
    auto* text = Make<gcUITextControl>();
    text->font = font->font->GetHandle();
    ASSERT_TRUE(text->text.Resize(8));
    text->SetText(u"ABC", -1);
    float out[2];
    text->GetContentSize(out, 0);
    EXPECT_EQ(out[0], 0.0f) << "no measure without flag 4";
    text->GetContentSize(out, gcUIWidget::kLayoutMeasureText);
    EXPECT_EQ(out[0], 24.0f);
    EXPECT_EQ(out[1], 16.0f) << "the font's line";
    text->flags &= ~gcUIWidget::kLayoutDirty;
    // Writes into the buffer directly, because SetText would mark the layout dirty and cause a
    // fresh measure. The stored 24 can therefore be told apart from the 8 that "Z" measures.
    text->text[0] = u'Z';
    text->text[1] = u'\0';
    text->GetContentSize(out, gcUIWidget::kLayoutMeasureText);
    EXPECT_EQ(out[0], 24.0f) << "clean: the stored size";
    text->GetContentSize(out, gcUIWidget::kLayoutMeasureText | gcUIWidget::kLayoutForce);
    EXPECT_EQ(out[0], 8.0f);
}

// ---- Chunks ----

TEST_F(Controls, ChunksRoundTripAndReadBackEmptyTextsAtTheirCapacities) {
    auto* text = Make<gcUITextControl>();
    text->controlFlags = gcUIControl::kTiled;
    text->defaultSize[0] = 50.0f;
    ASSERT_TRUE(text->text.Resize(12));
    // The characters are not part of the chunk, only the capacity is: the copy comes back with
    // room for 12 and an empty text.
    text->SetText(u"gone", -1);
    ASSERT_TRUE(text->numbers.Resize(2));
    // Only the last of the three parameters gets storage, so the capacities read back must land at
    // the right index.
    ASSERT_TRUE(text->strings.Resize(3));
    ASSERT_TRUE(text->strings[2].Resize(5));
    ASSERT_TRUE(text->markupSprites.Resize(1));
    text->alignment = 6;
    text->highlightedColour = 0xFF102030;
    text->wrapWidth = -7;
    text->textFlags = gcUITextControl::kEllipsis;
    // The written bytes are compared one by one, so the source must already carry the bits that
    // reading sets, or the flags would differ.
    text->flags |= gcUIWidget::kTickStale | gcUIWidget::kFocusedTickStale;  // as a read leaves them
    const std::vector<uint8_t> bytes = Written(*text);
    // Read into controls left out of the dialog's table: a read takes the
    // written key, which names the first control's entry.
    const auto copyControl = std::make_unique<gcUITextControl>(&dialog->root);
    gcUITextControl* copy = copyControl.get();
    cMemoryStream in(bytes);
    ASSERT_TRUE(copy->Read(in, nullptr));
    // The whole stream must be used up: a field read too short or too long would leave the
    // position elsewhere.
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    const std::vector<uint8_t> again = Written(*copy);
    ASSERT_EQ(again.size(), bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (again[i] != bytes[i]) {
            std::string around;
            for (size_t j = i - 8; j < i + 8; ++j) around += std::to_string(bytes[j]) + "/" + std::to_string(again[j]) + " ";
            FAIL() << "at " << i << ": " << around;
        }
    }
    EXPECT_EQ(copy->text.GetCount(), 12);
    EXPECT_EQ(std::u16string(copy->GetText()), u"");
    EXPECT_EQ(copy->strings[2].GetCount(), 5);
    // The pointers are rebuilt on reading and must lead into the copy's own storage.
    EXPECT_EQ(copy->stringTexts[2], copy->strings[2].data);
    EXPECT_EQ(copy->markupSprites.GetCount(), 1);
    EXPECT_EQ(copy->controlFlags, gcUIControl::kTiled);

    // Version 1: four ignored words after the capacity and no sprites.
    cMemoryStream v1;
    {
        cChunkWriter chunk;
        chunk.Begin(v1, 1);
        // The qualified call bypasses virtual dispatch and writes just the base control's part,
        // which an old text control chunk has in front of its own fields.
        text->gcUIControl::Write(v1);
        for (uint32_t word : {kNullReference, 0u, 3u}) chunk.WriteUInt32(word);
        for (uint16_t ignored : {1, 2, 3, 4}) chunk.WriteUInt16(ignored);
        // After the null reference come the alignment, 7, and four colours, of which the third is
        // the disabled one. The differing values reveal a field read from the wrong place.
        for (uint32_t word : {kNullReference, 7u, 1u, 2u, 3u, 4u}) chunk.WriteUInt32(word);
        chunk.WriteInt16(100);
        chunk.WriteUInt16(0);
        for (uint32_t word : {1u, 1u, 6u}) chunk.WriteUInt32(word);
        // The chunk has to be ended before the stream's bytes are taken for reading.
        chunk.End();
    }
    const auto oldControl = std::make_unique<gcUITextControl>(&dialog->root);
    gcUITextControl* old = oldControl.get();
    cMemoryStream oldIn(v1.Bytes());
    ASSERT_TRUE(old->Read(oldIn, nullptr));
    EXPECT_EQ(oldIn.GetPosition(), oldIn.GetSize());
    EXPECT_EQ(old->text.GetCount(), 3);
    EXPECT_EQ(old->alignment, 7);
    EXPECT_EQ(old->disabledColour, 3u);
    EXPECT_EQ(old->wrapWidth, 100);
    EXPECT_EQ(old->numbers.GetCount(), 1);
    ASSERT_EQ(old->strings.GetCount(), 1);
    EXPECT_EQ(old->strings[0].GetCount(), 6);
    EXPECT_EQ(old->markupSprites.GetCount(), 0);
}

TEST_F(Controls, BadCountsAndUnknownVersionsFailTheChunkAndLeaveTheControl) {
    auto* text = Make<gcUITextControl>();
    // The two odd sizes serve as markers that Find32 can locate in the bytes. Both are within the
    // limits, 4077 against 4096 and 4660 against 65535, so the unpatched chunk is a valid one.
    ASSERT_TRUE(text->text.Resize(0x0FED));
    ASSERT_TRUE(text->numbers.Resize(0x1234));
    // One string with a capacity fixes the layout behind the number count: the string count is at
    // +4, that string's capacity at +8 and the sprite count at +12. Another number of strings
    // would move the last offset.
    ASSERT_TRUE(text->strings.Resize(1));
    ASSERT_TRUE(text->strings[0].Resize(3));
    const std::vector<uint8_t> good = Written(*text);
    const long capacityAt = Find32(good, 0x0FED);
    const long numbersAt = Find32(good, 0x1234);
    ASSERT_GT(capacityAt, 0);
    ASSERT_GT(numbersAt, capacityAt);
    struct Case {
        const char* what;
        long at;
        // Two cases lie just past a limit, 4097 and 65536. The counts "beyond the bytes" test
        // another rule: 60000 strings at four bytes of capacity each would need 240000 bytes, more
        // than the chunk holds.
        int32_t value;
    } cases[] = {{"negative capacity", capacityAt, -1},
                 {"capacity above 4096", capacityAt, 4097},
                 {"number count above 65535", numbersAt, 65536},
                 {"negative string count", numbersAt + 4, -1},
                 {"string count beyond the bytes", numbersAt + 4, 60000},
                 {"string capacity above 4096", numbersAt + 8, 5000},
                 {"sprite count beyond the bytes", numbersAt + 12, 1000}};
    for (const Case& c : cases) {
        // Starts again from the good bytes, so one bad value is tested at a time.
        std::vector<uint8_t> bytes = good;
        Put32(bytes, c.at, c.value);
        auto* target = Make<gcUITextControl>();
        // Neither the capacity of 2 nor the alignment of 9 occurs in the chunk, so a read that
        // stored some fields before failing would be noticed.
        ASSERT_TRUE(target->text.Resize(2));
        target->alignment = 9;
        cMemoryStream in(bytes);
        EXPECT_FALSE(target->Read(in, nullptr)) << c.what;
        EXPECT_EQ(target->text.GetCount(), 2) << c.what;
        EXPECT_EQ(target->alignment, 9) << c.what;
    }
    // An unknown version of each class is skipped.
    for (uint32_t version : {3u, 0u}) {
        kit::Bytes bytes;
        bytes.Open(version).U32(0).Close();
        auto* target = Make<gcUITextControl>();
        cMemoryStream in(bytes.Get());
        EXPECT_FALSE(target->Read(in, nullptr));
        EXPECT_EQ(target->alignment, 4);
    }
}

TEST_F(Controls, SpriteCountsOtherThanTheSlotsFillTheFirstAndDropTheRest) {
    // Null references: a count of 2 fills two slots (the third has none
    // stored), 5 reads all five and keeps three; -1 and 2000 fail and leave
    // the control as it was.
    struct Case {
        int32_t count;
        bool ok;
        bool thirdKept;
    } cases[] = {{2, true, false}, {5, true, false}, {-1, false, true}, {2000, false, true}};
    for (const Case& c : cases) {
        cMemoryStream stream;
        {
            cChunkWriter chunk;
            chunk.Begin(stream, gcUIControl::kVersion);
            // A throwaway control supplies the widget part; the rest of the chunk is written by
            // hand so that the sprite count can be chosen freely.
            Make<gcUIControl>()->gcUIWidget::Write(stream);
            chunk.WriteUInt32(0);
            chunk.WriteUInt8(255);
            chunk.WriteFloat(10.0f);
            chunk.WriteFloat(20.0f);
            chunk.WriteInt32(c.count);
            // At most five references follow whatever the count says. A count of -1 writes none,
            // and 2000 promises far more than the chunk contains.
            for (int32_t i = 0; i < std::min(c.count, 5); ++i) chunk.WriteUInt32(kNullReference);
            chunk.End();
        }
        auto* target = Make<gcUIControl>();
        // Filling the slots beforehand shows what a read does to them: a failed one leaves these
        // handles, a successful one replaces or clears them, the third slot included when only two
        // are stored.
        Resolving(*target, true, true, true);
        cMemoryStream in(stream.Bytes());
        EXPECT_EQ(target->Read(in, nullptr), c.ok) << c.count << (log.lines.empty() ? "" : log.lines.back());
        EXPECT_EQ(target->sprites[0] == normal.sprite->GetHandle(), !c.ok) << c.count;
        EXPECT_EQ(target->sprites[2] == highlighted.sprite->GetHandle(), c.thirdKept) << c.count;
        if (c.ok) {
            EXPECT_EQ(target->defaultSize[1], 20.0f);
        }
    }
}

TEST_F(Controls, AControlStringsChunkRoundTripsAndOtherVersionsFail) {
    gcUIControlString value;
    value.target.widgetKind = gcDesiredUIWidget::kFocusedControl;
    value.target.widgetKey = 0x00070003u;
    value.textKind = gcUIControlString::kParameterText;
    value.index = 5;
    const std::vector<uint8_t> bytes = Written(value);
    gcUIControlString copy;
    cMemoryStream in(bytes);
    ASSERT_TRUE(copy.Read(in, nullptr));
    EXPECT_EQ(in.GetPosition(), bytes.size());
    EXPECT_EQ(copy.target.widgetKind, uint32_t(gcDesiredUIWidget::kFocusedControl));
    EXPECT_EQ(copy.target.widgetKey, 0x00070003u);
    EXPECT_EQ(copy.index, 5);
    EXPECT_EQ(Written(copy), bytes);
    kit::Bytes other;
    other.Open(1).U32(0).Close();
    cMemoryStream wrong(other.Get());
    EXPECT_FALSE(copy.Read(wrong, nullptr));
    // The index comes from the good read above into the same object, so it shows that a refused
    // version leaves the value alone.
    EXPECT_EQ(copy.index, 5);
}

// ---- Buttons and check boxes ----

TEST_F(Controls, AButtonIsPressedByTheFirstButtonOverItAndTheLastActiveCursorDecides) {
    eInputRecords& records = GetInputRecords();
    GetInputGlobals().enabled = 1;
    auto* button = Make<gcUIButton>(gcUIWidget::kCanFocus | gcUIWidget::kPointerOver);
    // The disabled sprite's fixture is borrowed as the pressed look. The disabled slot itself
    // stays empty, so seeing this sprite can only mean pressed.
    button->pressedSprite = disabled.sprite->GetHandle();
    Resolving(*button, true, false, false);
    // Without an active cursor the mouse decides, and it needs all three: button down, press begun
    // on this control, focus allowed. With active cursors the last one overrides the mouse: in the
    // fifth row the mouse and cursor 0 are down, but cursor 1 is up, so the button is not pressed.
    struct Case {
        bool mouseDown, mousePressedHere, canFocus;
        int cursors;      // active cursors (slots 0..cursors-1)
        bool lastDown;    // the last active cursor's accept control
        bool expected;
    } cases[] = {{true, true, true, 0, false, true},    {true, false, true, 0, false, false},
                 {false, true, true, 0, false, false},  {true, true, false, 0, false, false},
                 {true, true, true, 2, false, false},   {false, false, true, 2, true, true}};
    for (const Case& c : cases) {
        records.mouse.controls[1].raw = c.mouseDown ? 255 : 0;
        dialog->pointers[0].pressed = c.mousePressedHere ? button : nullptr;
        button->flags = c.canFocus ? button->flags | gcUIWidget::kCanFocus : button->flags & ~gcUIWidget::kCanFocus;
        for (int32_t slot = 0; slot < 4; ++slot) {
            records.gamepads[slot].cursorShown = slot < c.cursors ? 1 : 0;
            const bool last = slot == c.cursors - 1;
            // Slot 0 is held down throughout. It must not count while its cursor is hidden, nor
            // when a later cursor is active.
            records.gamepads[slot].controls[30].raw = last && c.lastDown ? 255 : (slot == 0 ? 255 : 0);
            // Pointer 0 belongs to the mouse, so gamepad slot n uses pointer n + 1.
            dialog->pointers[slot + 1].pressed = button;
        }
        // The pressed state is worked out in the tick; it must run after the inputs are set and
        // before IsPressed is asked.
        button->Tick(20, gcEventParams{});
        EXPECT_EQ(button->IsPressed(), c.expected) << c.mouseDown << c.mousePressedHere << c.canFocus << c.cursors;
        EXPECT_EQ(button->GetStateSprite(0), c.expected ? disabled.sprite.get() : normal.sprite.get());
    }
    // Missing pressed sprites look like the plain control.
    button->pressedSprite = {};
    EXPECT_EQ(button->GetStateSprite(0), normal.sprite.get());
    // Only a button that cannot take focus and has no tick handler is idle.
    EXPECT_FALSE(button->IsIdle(true, true));
    button->flags &= ~gcUIWidget::kCanFocus;
    EXPECT_TRUE(button->IsIdle(true, true));
    // The input records and the enabled switch are global, so they are put back for the tests that
    // follow.
    for (eGamepadState& pad : records.gamepads) {
        pad.cursorShown = 0;
        pad.controls[30].raw = 0;
    }
    records.mouse.controls[1].raw = 0;
    GetInputGlobals().enabled = 0;
}

TEST_F(Controls, ACheckBoxAnnouncesEachChangeAndShowsItsCheckedSprites) {
    kit::SpriteFixture checked;
    auto* box = Make<gcUICheckBox>();
    Resolving(*box, true, false, false);
    box->checkedSprites[1] = checked.sprite->GetHandle();  // only the disabled one
    box->SetChecked(false);
    EXPECT_EQ(CountOf(gcUIMessage::kChecked), 0) << "the same state sends nothing";
    box->SetChecked(true);
    // An ASSERT, because the next line takes the last message and that needs a list that is not
    // empty.
    ASSERT_EQ(CountOf(gcUIMessage::kChecked), 1);
    EXPECT_EQ(Messages().back().initiator, box);
    EXPECT_EQ(Messages().back().param1, 1.0f);
    EXPECT_EQ(box->GetStateSprite(0), checked.sprite.get()) << "the first checked sprite that resolves";
    box->SetChecked(false);
    EXPECT_EQ(Messages().back().param1, 0.0f);
    EXPECT_EQ(box->GetStateSprite(0), normal.sprite.get());
    // The check state is not stored.
    box->SetChecked(true);
    // The source is checked when written, so an unchecked copy shows that the state was left out
    // and not merely false.
    auto* copy = Make<gcUICheckBox>();
    const std::vector<uint8_t> bytes = Written(*box);
    cMemoryStream in(bytes);
    ASSERT_TRUE(copy->Read(in, nullptr));
    EXPECT_EQ(in.GetPosition(), bytes.size());
    EXPECT_FALSE(copy->IsChecked());
}

}  // namespace
