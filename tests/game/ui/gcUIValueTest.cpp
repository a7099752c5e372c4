// The interface values: stored forms, texts, reading and assigning each
// component, and the list source of plain numbers.
#include "cCore/cMemoryStream.h"
#include "game/script/gcValNumber.h"
#include "game/ui/gcDoUIEditBoxOp.h"
#include "game/ui/gcGenericSubscriber.h"
#include "game/ui/gcUIButton.h"
#include "game/ui/gcUIControl.h"
#include "game/ui/gcUIWidgetList.h"
#include "game/ui/gcValUIVar.h"
#include "game/ui/gcValUIWidget.h"
#include "tests/game/ui/UINodeKit.h"
#include "tests/kit/kitSprites.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using uikit::UINodeTest;
using Node = std::unique_ptr<gcLValue>;

// Make builds a value node aimed at the given widget and owns it. Passing null gives a node whose
// widget cannot be resolved, which is enough for stored forms and for the tests of missing
// targets.
class Values : public UINodeTest {
protected:
    template <class T>
    std::unique_ptr<T> Make(const gcUIWidget* widget) {
        return std::unique_ptr<T>(kit::UINode<T>(script, widget));
    }
};

TEST_F(Values, StoredFormsRoundTripAndCopy) {
    auto position = Make<gcValUIPosition>(nullptr);
    // Components, flags and indexes are set explicitly so that a field lost in writing, reading or
    // copying has something to show.
    position->component = 4;
    position->blend = {1, 0.5f};
    auto size = Make<gcValUISize>(nullptr);
    size->component = 6;
    auto tex = Make<gcValUITexCoord>(nullptr);
    tex->state = 2;
    tex->coordinate = 3;
    tex->blend.flag = 1;
    auto param = Make<gcValUITextParam>(nullptr);
    param->index.SetChild(script.Number(2.0f));
    auto var = Make<gcValUIVar>(nullptr);
    var->variable = 15;
    auto info = Make<gcValUIListInfo>(nullptr);
    info->component = 4;
    info->index.SetChild(script.Number(1.0f));
    auto checked = Make<gcValUIChecked>(nullptr);
    auto enabled = Make<gcValUIEnabled>(nullptr);
    auto visible = Make<gcValUIVisible>(nullptr);
    auto opacity = Make<gcValUIOpacity>(nullptr);
    gcValue* nodes[] = {position.get(), size.get(), tex.get(), param.get(), var.get(), info.get(),
                        checked.get(), enabled.get(), visible.get(), opacity.get()};
    for (gcValue* node : nodes) {
        EXPECT_TRUE(kit::ReadsAndCopiesEqual(*node)) << node->GetType()->name;
        std::vector<uint8_t> bytes = kit::Written(*node);
        // Byte 8 is the low byte of the chunk's version. Version 1 is refused by the text
        // parameter as well, since it goes back no further than 2.
        bytes[8] = 1;  // no older version is read but the text parameter's 2
        cMemoryStream stream(bytes);
        EXPECT_FALSE(node->Read(stream, &script.pool)) << node->GetType()->name;
    }
}

TEST_F(Values, TextParameterVersionTwoHoldsAnInteger) {
    auto param = Make<gcValUITextParam>(nullptr);
    // Version 3 ends with the empty index's chunk: type -1 in a chunk of version 1.
    const std::vector<uint8_t> v3 = kit::Written(*param);
    for (int32_t stored : {0, 3}) {
        const std::vector<uint8_t> word{uint8_t(stored), 0, 0, 0};
        // The 20 bytes of the empty index's chunk give way to one four-byte integer, low byte
        // first, and the version becomes 2.
        const std::vector<uint8_t> bytes = uikit::Reversioned(v3, 20, word, 2);
        gcValUITextParam read;
        // An index is already present, so the read has to replace it: a stored 0 removes the
        // child, and a stored 3 builds a number node holding 3.
        read.index.SetChild(script.Number(9.0f));
        cMemoryStream stream(bytes);
        ASSERT_TRUE(read.Read(stream, &script.pool)) << stored;
        // Stopping exactly at the end shows that the old layout was read with its own length.
        EXPECT_EQ(stream.GetPosition(), bytes.size());
        const auto* number = gcValNumber::Cast(read.index.Get());
        if (stored == 0) {
            EXPECT_EQ(read.index.Get(), nullptr);
            // A missing index is printed as 0, which is also how it evaluates.
            EXPECT_EQ(kit::Text(read), Target(gcDesiredUIWidget::kNone) + ".TextParam[0]");
        } else {
            ASSERT_NE(number, nullptr);
            EXPECT_EQ(number->value, 3.0f);
        }
    }
}

TEST_F(Values, Texts) {
    const std::string w = Target(gcDesiredUIWidget::kInitiator);
    gcValUITexCoord focused;
    focused.state = 2;
    focused.coordinate = 3;
    gcValUITexCoord unknown;
    unknown.state = -1;
    unknown.coordinate = 4;
    gcValUIListInfo item;
    // This component takes an index, so the text gains brackets, with 0 for the missing child. The
    // count below has none.
    item.component = gcValUIListInfo::kItemAt;
    gcValUIListInfo count;
    count.component = gcValUIListInfo::kCount;
    gcValUIChecked checked;
    gcValUIEnabled enabled;
    gcValUIVisible visible;
    gcValUIOpacity opacity;
    gcValUIPosition position;
    gcValUISize size;
    gcValUIVar var;
    const struct {
        const gcExpression* node;
        std::string text;
    } cases[] = {
        {&checked, w + ".Checked"},   {&enabled, w + ".Enabled"},
        {&visible, w + ".Visible"},   {&opacity, w + ".Opacity"},
        {&position, w + ".???"},      {&size, w + ".???"},
        {&var, w + ".???"},           {&focused, w + ".Focused.TexCoord2.V"},
        {&unknown, w + ".???.???"},   {&item, w + ".???[0]"},
        {&count, w + ".???"},
    };
    for (const auto& c : cases) EXPECT_EQ(kit::Text(*c.node), c.text);
}

TEST_F(Values, UnresolvedWidgetsReadZeroAndTakeNothing) {
    Node nodes[] = {Make<gcValUIChecked>(nullptr), Make<gcValUIEnabled>(nullptr), Make<gcValUIVisible>(nullptr),
                    Make<gcValUIOpacity>(nullptr), Make<gcValUIPosition>(nullptr), Make<gcValUISize>(nullptr),
                    Make<gcValUITexCoord>(nullptr), Make<gcValUITextParam>(nullptr), Make<gcValUIVar>(nullptr)};
    for (Node& node : nodes) {
        // Assigning first makes the check stronger: if the 1 were kept anywhere, the evaluation
        // would return it instead of 0.
        node->Assign(1.0f);
        EXPECT_EQ(node->Evaluate(), 0.0f) << node->GetType()->name;
    }
    // Kept out of the array because it is only read here. Without a widget it gives 0, unlike the
    // -1 it gives for a list without a selection.
    EXPECT_EQ(Make<gcValUIListInfo>(nullptr)->Evaluate(), 0.0f);
}

TEST_F(Values, CheckedSendsItsMessageOnlyOnAChange) {
    auto* box = kit::AddWidget<gcUICheckBox>(dialog->root, 0, 0);
    auto checked = Make<gcValUIChecked>(box);
    // A sprite widget is no check box, so the assignment below has no effect, sends no message and
    // reads back 0.
    auto plain = Make<gcValUIChecked>(kit::AddSpriteWidget(dialog->root, 0, 1, 1.0f, 1.0f));
    // Drops what was sent while the widgets were built, so the counts cover the assignments alone.
    Messages().clear();
    checked->Assign(1.0f);
    // Repeats the current state on purpose: three assignments so far, but only the first one
    // changed a box, so message 30 is counted once.
    checked->Assign(1.0f);
    plain->Assign(1.0f);
    EXPECT_EQ(CountOf(30), 1);
    EXPECT_EQ(checked->Evaluate(), 1.0f);
    EXPECT_EQ(plain->Evaluate(), 0.0f);
    checked->Assign(0.0f);
    EXPECT_EQ(CountOf(30), 2);
    EXPECT_EQ(checked->Evaluate(), 0.0f);
}

TEST_F(Values, EnabledAndVisibleReadTheEffectiveBits) {
    gcUIWidgetGroup* group = kit::AddGroup(dialog->root, 0, 0, 1, 1);
    kit::SpriteWidget* widget = kit::AddSpriteWidget(*group, 0, 0, 1.0f, 1.0f);
    auto enabled = Make<gcValUIEnabled>(widget);
    auto visible = Make<gcValUIVisible>(widget);
    EXPECT_EQ(enabled->Evaluate(), 1.0f);
    EXPECT_EQ(visible->Evaluate(), 1.0f);
    group->SetEnabled(false);
    group->SetVisible(false);
    EXPECT_EQ(enabled->Evaluate(), 0.0f) << "its group is disabled";
    EXPECT_EQ(visible->Evaluate(), 0.0f);
    // Reading takes the group into account, but the widget's own bit is still set. Turning the
    // group off does not rewrite its children.
    EXPECT_NE(widget->flags & gcUIWidget::kEnabled, 0u);
    // Assigning goes to the widget's own bits, not to those of the group.
    enabled->Assign(0.0f);
    visible->Assign(0.0f);
    EXPECT_EQ(widget->flags & (gcUIWidget::kEnabled | gcUIWidget::kVisible), 0u);
}

TEST_F(Values, OpacityOfTheWidgetOrElseTheDialog) {
    kit::SpriteWidget* widget = kit::AddSpriteWidget(dialog->root, 0, 0, 1.0f, 1.0f);
    // Opacities are bytes out of 255, and the two multiply: 51 / 255 = 0.2, times 127 / 255, gives
    // about 0.0996.
    widget->opacity = 51;
    widget->effectOpacity = 127;
    auto opacity = Make<gcValUIOpacity>(widget);
    EXPECT_FLOAT_EQ(opacity->Evaluate(), 0.2f * (127.0f / 255.0f));
    // 2.0 is cut to full opacity and stored as 255; without the limit it would not fit the byte.
    opacity->Assign(2.0f);
    EXPECT_EQ(widget->opacity, 255);
    // A reference to the dialog alone: an explicit dialog without a key.
    opacity->widget.widgetKey = 0;
    dialog->opacity = 0.25f;
    EXPECT_EQ(opacity->Evaluate(), 0.25f);
    // The dialog keeps its opacity as a float limited to 0..1. NaN needs a case of its own, since
    // it compares false with both limits; it becomes 0.
    for (const auto& [assigned, stored] : {std::pair{-1.0f, 0.0f}, {0.5f, 0.5f}, {3.0f, 1.0f}, {std::nanf(""), 0.0f}}) {
        opacity->Assign(assigned);
        EXPECT_EQ(dialog->opacity, stored) << assigned;
    }
}

TEST_F(Values, PositionComponents) {
    gcUIWidgetGroup* group = kit::AddGroup(dialog->root, 0, 0, 2, 3);
    kit::SpriteWidget* widget = kit::AddSpriteWidget(*group, 0, 1, 1.0f, 1.0f);
    // The widget sits in column 1 of row 0. Its cell x is the width of the column before it, 10,
    // and its cell y counts the rows after it, which gives 7.
    group->columnWidths[0] = 10.0f;
    group->columnWidths[1] = 20.0f;
    group->rowHeights[0] = 5.0f;
    group->rowHeights[1] = 7.0f;
    widget->screenPosition[0] = 11.0f;
    widget->screenPosition[1] = 12.0f;
    auto value = Make<gcValUIPosition>(widget);
    const float kNaN = std::nanf("");
    const struct {
        int32_t component;
        bool onGroup;
        // With 1 the assignment moves only part of the way to the target. At smoothing 0.85 a step
        // from 0 towards 10 covers 0.15 of the distance and reads 1.5.
        uint8_t blend;
        float before;
        float assigned;
        // Values come back in stored precision. Angles wrap once: 190 - 360 = -170 and 540 - 360 =
        // 180. Offsets are 16-bit counts of 1/32, so 1e9 stops at 32767 / 32. Layout values are
        // quarters: 1.375 is 5.5 quarters, rounded to 6, which reads 1.5, and -1.1 is -4.4
        // quarters, rounded to -4, which reads -1.
        float read;
    } cases[] = {
        {gcValUIPosition::kAngle, false, 0, 0.0f, 190.0f, -170.0f},
        {gcValUIPosition::kAngle, false, 0, 0.0f, 540.0f, 180.0f},
        {gcValUIPosition::kAngle, false, 0, 0.0f, -400.0f, -40.0f},  // 360 added once
        {gcValUIPosition::kX, false, 1, 0.0f, 10.0f, 1.5f},        // smoothing 0.85
        {gcValUIPosition::kY, false, 0, 0.0f, -2.5f, -2.5f},
        {gcValUIPosition::kX, false, 0, 0.0f, kNaN, 0.0f},
        {gcValUIPosition::kX, false, 0, 0.0f, 1.0e9f, 32767.0f / 32.0f},
        {gcValUIPosition::kLayout1, true, 0, 0.0f, 1.375f, 1.5f},  // quarters, halves away from zero
        {gcValUIPosition::kLayout2, true, 0, 0.0f, -1.1f, -1.0f},
        {gcValUIPosition::kLayout1, false, 0, 0.0f, 3.0f, 0.0f},   // not a group
        {gcValUIPosition::kCellX, false, 0, 0.0f, 99.0f, 10.0f},   // read only
        {gcValUIPosition::kCellY, false, 0, 0.0f, 99.0f, 7.0f},    // the rows after its own
        {gcValUIPosition::kScreenY, false, 0, 0.0f, 99.0f, 12.0f},
        {9, false, 0, 0.0f, 99.0f, 0.0f},
    };
    for (const auto& c : cases) {
        // One node serves every case and is pointed at the group or the widget as the case asks. A
        // layout component aimed at a plain widget reads 0.
        kit::Aim(value->widget, c.onGroup ? static_cast<gcUIWidget*>(group) : widget);
        value->component = c.component;
        value->blend.flag = c.blend;
        // Gives each case a known start, which matters most where the assignment is smoothed from
        // the present value.
        value->Assign(c.before);
        value->Assign(c.assigned);
        EXPECT_FLOAT_EQ(value->Evaluate(), c.read) << c.component << " " << c.assigned;
    }
    // Each smoothed assignment moves a tenth of the way at factor 0.9.
    value->component = gcValUIPosition::kX;
    value->blend = {1, 0.9f};
    kit::Aim(value->widget, widget);
    // The 1e9 case left the offset at its upper limit. The two smoothed steps are worked out from
    // 0, so the stored field is cleared directly.
    widget->offset[0] = 0;
    value->Assign(32.0f);
    value->Assign(32.0f);
    EXPECT_FLOAT_EQ(value->Evaluate(), 6.0625f) << "3.2 stored as 3.1875, then 6.06875 rounded to 1/32";
}

TEST_F(Values, SizeComponents) {
    kit::SpriteFixture art;
    art.sprite->size = {12.0f, 14.0f};
    auto* control = kit::AddWidget<gcUIControl>(dialog->root, 0, 0);
    gcUIWidgetGroup* group = kit::AddGroup(dialog->root, 0, 1, 1, 1);
    kit::SpriteWidget* plain = kit::AddSpriteWidget(dialog->root, 0, 2, 6.0f, 8.0f);
    auto value = Make<gcValUISize>(control);
    value->component = gcValUISize::kWidth;
    // The width falls back on the control's default size while no sprite is set.
    EXPECT_EQ(value->Evaluate(), 32.0f) << "its own size without a sprite";
    control->sprites[0] = art.sprite->GetHandle();
    EXPECT_EQ(value->Evaluate(), 12.0f) << "the enabled sprite's";
    // Cleared beforehand so that finding the bit set again can be put down to the assignment.
    control->flags &= ~gcUIWidget::kLayoutDirty;
    // The assignment writes the default size even though the sprite decides the width at this
    // point. The 50 is only read back once kSpriteSized is cleared.
    value->Assign(50.0f);
    EXPECT_EQ(control->defaultSize[0], 50.0f);
    EXPECT_NE(control->flags & gcUIWidget::kLayoutDirty, 0u);
    control->controlFlags &= ~gcUIControl::kSpriteSized;
    EXPECT_EQ(value->Evaluate(), 50.0f);

    value->component = gcValUISize::kScale;
    value->Assign(1.0f);
    // The scale is a 16-bit fixed-point number with 2048 for 1.0. The largest stored value,
    // 0xFFFF, is just under 32, so 1e9 stops there instead of wrapping.
    EXPECT_EQ(control->scale, 2048);
    EXPECT_EQ(value->Evaluate(), 1.0f);
    value->Assign(1.0e9f);
    EXPECT_EQ(control->scale, 0xFFFF);

    kit::Aim(value->widget, group);
    value->component = gcValUISize::kGroupHeight;
    value->Assign(40.0f);
    EXPECT_EQ(group->groupSize[1], 40.0f);
    EXPECT_EQ(value->Evaluate(), 40.0f);
    value->component = gcValUISize::kWidth;
    // Width and height of this kind belong to controls; on another widget they read 0 rather than
    // the group's size.
    EXPECT_EQ(value->Evaluate(), 0.0f) << "a group is no control";

    kit::Aim(value->widget, plain);
    value->component = gcValUISize::kLaidOutHeight;
    // The laid-out size is a result of layout and read only: 99 is dropped and the widget's height
    // of 8 remains.
    value->Assign(99.0f);
    EXPECT_EQ(value->Evaluate(), 8.0f);
    value->component = gcValUISize::kGroupWidth;
    // The reverse of the check on the group: a group component on a widget that is no group reads
    // 0.
    EXPECT_EQ(value->Evaluate(), 0.0f);
}

TEST_F(Values, TextureCoordinatesChangeTheSpriteItself) {
    // Coordinates are read in pixels of this 64 x 32 texture: the origin is 0.25 * 64 = 16 and 0.5
    // * 32 = 16, the size 0.5 * 64 = 32 and 0.5 * 32 = 16.
    kit::SpriteFixture art(64, 32);
    art.sprite->texRectMin = {0.25f, 0.5f};
    art.sprite->texRectMax = {0.75f, 1.0f};
    auto* control = kit::AddWidget<gcUIControl>(dialog->root, 0, 0);
    control->sprites[gcUIControl::kDisabled] = art.sprite->GetHandle();
    auto value = Make<gcValUITexCoord>(control);
    value->state = gcUIControl::kDisabled;
    const float expected[] = {16.0f, 16.0f, 32.0f, 16.0f};
    for (int32_t c = 0; c < 4; ++c) {
        value->coordinate = c;
        EXPECT_EQ(value->Evaluate(), expected[c]) << c;
    }
    value->coordinate = 2;
    // Changes the width alone; the height and the origin must keep their pixels. The change lands
    // in the sprite, not in the control, so it shows in whatever else uses that sprite.
    value->Assign(8.0f);
    EXPECT_EQ(art.sprite->GetTextureRectSizePixels().x, 8.0f);
    EXPECT_EQ(art.sprite->GetTextureRectSizePixels().y, 16.0f);
    EXPECT_EQ(art.sprite->GetTextureRectOriginPixels().x, 16.0f);
    // States and coordinates outside their tables, negative ones among them.
    for (const auto& [state, coordinate] : {std::pair{3, 0}, {-1, 0}, {1, 4}, {1, -1}}) {
        value->state = state;
        value->coordinate = coordinate;
        value->Assign(1.0f);
        EXPECT_EQ(value->Evaluate(), 0.0f) << state << " " << coordinate;
    }
    // None of the refused assignments reached the sprite, which still has the width set before
    // them.
    EXPECT_EQ(art.sprite->GetTextureRectSizePixels().x, 8.0f);
}

TEST_F(Values, TextParametersInsideTheNumbers) {
    auto* control = kit::AddWidget<gcUITextControl>(dialog->root, 0, 0);
    ASSERT_TRUE(control->numbers.Resize(2));
    control->numbers[0] = 1.5f;
    control->numbers[1] = 2.5f;
    auto value = Make<gcValUITextParam>(control);
    EXPECT_EQ(value->Evaluate(), 1.5f) << "no index: 0";
    // 2 is the first index past the two numbers and -1 lies before them. Both are refused for
    // writing as well as for reading.
    for (float index : {2.0f, -1.0f}) {
        value->index.SetChild(script.Number(index));
        value->Assign(7.0f);
        EXPECT_EQ(value->Evaluate(), 0.0f) << index;
    }
    value->index.SetChild(script.Number(1.0f));
    // A changed number changes the text, so the assignment has to ask for a new layout. The bit is
    // cleared first to make that visible.
    control->flags &= ~gcUIWidget::kLayoutDirty;
    value->Assign(7.0f);
    EXPECT_EQ(control->numbers[1], 7.0f);
    EXPECT_NE(control->flags & gcUIWidget::kLayoutDirty, 0u);
    // The neighbour keeps its value, so neither the refused indexes nor the valid one wrote to the
    // wrong place.
    EXPECT_EQ(control->numbers[0], 1.5f);
}

TEST_F(Values, DialogAndWidgetVariables) {
    auto* control = kit::AddWidget<gcUITextControl>(dialog->root, 0, 0);
    // The text gets its room before SetText fills it.
    ASSERT_TRUE(control->text.Resize(16));
    control->SetText(u"four", -1);
    control->flags |= gcUIWidget::kCanFocus;
    auto value = Make<gcValUIVar>(control);
    // The stored floats: assigned, then read back from their fields.
    float* const fields[] = {&dialog->arguments[0], &dialog->returnValue, &dialog->variables[0],
                             &dialog->arguments[1], &dialog->variables[1], &dialog->arguments[2],
                             &dialog->variables[2]};
    const int32_t variables[] = {0, 1, 5, 9, 10, 11, 12};
    for (int32_t i = 0; i < 7; ++i) {
        value->variable = variables[i];
        value->Assign(float(i) + 0.5f);
        EXPECT_EQ(*fields[i], float(i) + 0.5f) << variables[i];
        EXPECT_EQ(value->Evaluate(), float(i) + 0.5f);
    }
    dialog->time = 1200;
    const struct {
        int32_t variable;
        float read;
    } reads[] = {{2, 2.0f}, {3, 4.0f}, {4, 1.0f}, {7, 0.0f}, {8, 0.0f},
                 {13, 1.0f}, {14, 0.0f}, {15, 320.0f}, {16, 0.0f}, {17, 0.0f}, {-1, 0.0f}};
    for (const auto& r : reads) {
        value->variable = r.variable;
        value->Assign(55.0f);  // read only, or outside the table
        // Variables 15 and 16 can be written, so the 55 would stick. They are assigned again with
        // the value the table expects.
        if (r.variable == 15) value->Assign(320.0f);
        if (r.variable == 16) value->Assign(0.0f);
        EXPECT_EQ(value->Evaluate(), r.read) << r.variable;
    }
    // The loop also assigned 55 to the read-only variables, and none of those writes may have
    // moved the dialog's time.
    EXPECT_EQ(dialog->time, 1200);

    value->variable = gcValUIVar::kBackground;
    // A value other than 0 sets the flag and 0 clears it; the number itself is not kept.
    value->Assign(2.0f);
    EXPECT_NE(dialog->flags & gcUIDialog::kBackground, 0u);
    value->Assign(0.0f);
    EXPECT_EQ(dialog->flags & gcUIDialog::kBackground, 0u);

    // The 16-bit wrap width clamps script floats; NaN stores 0.
    value->variable = gcValUIVar::kWrapWidth;
    // Limited first and cut towards zero: 70000 becomes 32767, -1e9 becomes -32768 and 12.9
    // becomes 12. Converting such floats, or NaN, without the limits would be undefined in C++.
    for (const auto& [assigned, stored] : {std::pair{70000.0f, 32767}, {-1.0e9f, -32768}, {12.9f, 12}, {std::nanf(""), 0}}) {
        value->Assign(assigned);
        EXPECT_EQ(control->wrapWidth, stored) << assigned;
    }
    value->variable = gcValUIVar::kMasked;
    value->Assign(1.0f);
    EXPECT_NE(control->textFlags & gcUITextControl::kMasked, 0);
    EXPECT_EQ(value->Evaluate(), 1.0f);

    // Shown on an interface: open, the top input dialog, waiting for its opened message.
    ASSERT_NE(Show(FullScreenUI(), dialog), nullptr);
    const struct {
        int32_t variable;
        float read;
    } shown[] = {{7, 1.0f}, {8, 1.0f}, {4, 0.0f}};
    // The same variables were read before the dialog was shown, when 7 and 8 gave 0 and 4 gave 1,
    // so each of them must follow the dialog's state.
    for (const auto& s : shown) {
        value->variable = s.variable;
        EXPECT_EQ(value->Evaluate(), s.read) << s.variable;
    }
    // The field held 1.5 from the first loop, so the 0 comes from the push.
    EXPECT_EQ(dialog->returnValue, 0.0f) << "a push clears the results";
}

TEST_F(Values, ListInformation) {
    auto* list = kit::AddWidget<gcUIWidgetList>(dialog->root, 0, 0);
    auto* source = new gcGenericSubscriber(list);
    list->source.Set(source);
    auto info = Make<gcValUIListInfo>(list);
    EXPECT_EQ(info->Evaluate(), -1.0f) << "no selection in an empty list";
    // Room for four values but only three are added, which keeps the capacity and the count apart
    // in the checks below.
    ASSERT_TRUE(source->values.Resize(4));
    for (float v : {5.0f, 6.5f, 7.0f}) source->OnItemAdded(FloatToItem(v));
    source->visibleRows = 2;
    const struct {
        int32_t component;
        // Component 4 takes it as a position, component 5 as the item to look for. Position 1
        // holds 6.5; item 7 is found at position 2 and item 8 nowhere, hence -1. Position 3 lies
        // within the array but past the three added items, so it reads 0.
        float index;
        float read;
    } cases[] = {{0, 0, 3.0f}, {1, 0, 0.0f}, {2, 0, 0.0f}, {3, 0, 2.0f}, {4, 1, 6.5f},
                 {4, 3, 0.0f}, {4, -1, 0.0f}, {5, 7.0f, 2.0f}, {5, 8.0f, -1.0f}, {6, 0, 0.0f}};
    for (const auto& c : cases) {
        info->component = c.component;
        info->index.SetChild(script.Number(c.index));
        EXPECT_EQ(info->Evaluate(), c.read) << c.component << " " << c.index;
    }
}

// ---- The list source of numbers ----

TEST(GenericSubscriber, ItemsWithoutValuesArePositions) {
    gcGenericSubscriber source;
    EXPECT_TRUE(source.ReservedSlot13());
    // Without an array the items count from 1 and the positions from 0, so item 5 is at position 4
    // and position 4 gives 5 back. NaN and negative numbers have no position and give -1.
    EXPECT_EQ(source.GetItemPosition(FloatToItem(5.0f)), 4);
    EXPECT_EQ(ItemToFloat(source.GetItemAt(4)), 5.0f);
    EXPECT_EQ(source.GetItemPosition(FloatToItem(std::nanf(""))), -1);
    EXPECT_EQ(source.GetItemPosition(FloatToItem(-3.0f)), -1);
}

TEST(GenericSubscriber, AFullArrayIgnoresAnAddAndRemovalsNeverGoBelowZero) {
    gcGenericSubscriber source;
    ASSERT_TRUE(source.values.Resize(2));
    source.OnItemAdded(FloatToItem(1.0f));
    source.OnItemAdded(FloatToItem(2.0f));
    // Both places are taken, so the third value is dropped. The array does not grow and its last
    // value is not overwritten.
    source.OnItemAdded(FloatToItem(3.0f));
    EXPECT_EQ(source.count, 2);
    EXPECT_EQ(source.values[1], 2.0f);
    source.OnItemRemoved(FloatToItem(9.0f));  // missing: values kept, the count falls
    EXPECT_EQ(source.count, 1);
    EXPECT_EQ(source.values[0], 1.0f);
    EXPECT_EQ(source.values[1], 2.0f);
    source.OnItemRemoved(FloatToItem(1.0f));
    // The count is already 0 here, and a further removal must leave it there instead of making it
    // negative.
    source.OnItemRemoved(FloatToItem(1.0f));
    EXPECT_EQ(source.count, 0);
}

TEST(GenericSubscriber, ChunkHoldsTheValueCount) {
    kit::ScriptKit kit;
    kit::CoreLogLines log;
    gcGenericSubscriber source;
    ASSERT_TRUE(source.values.Resize(3));
    // A value other than 0, to show that the stored form carries the size of the array and not its
    // contents: after reading, this element is 0.
    source.values[1] = 4.0f;
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(source));
    gcGenericSubscriber read;
    {
        cMemoryStream stream(kit::Written(source));
        ASSERT_TRUE(read.Read(stream, &kit.pool));
    }
    EXPECT_EQ(read.values.GetCount(), 3);
    EXPECT_EQ(read.values[1], 0.0f) << "values are not stored";
    // The count is the chunk's last word: negative or above 65535 fails it.
    for (int32_t bad : {-1, 65536}) {
        std::vector<uint8_t> bytes = kit::Written(source);
        // The count starts eight bytes before the end: its own four, then four more that follow
        // it.
        const size_t at = bytes.size() - 8;
        // Writes the number low byte first. The unsigned cast keeps the shifts well defined for
        // -1, which becomes four bytes of 0xFF, while 65536 becomes 0, 0, 1, 0.
        for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(uint32_t(bad) >> (8 * i));
        cMemoryStream stream(bytes);
        gcGenericSubscriber damaged;
        EXPECT_FALSE(damaged.Read(stream, &kit.pool)) << bad;
        // The count is refused before it is used, so the array is never sized from a damaged
        // number.
        EXPECT_EQ(damaged.values.GetCount(), 0);
    }
    // The log covers the whole test: the valid round trip adds nothing, and the two refused counts
    // account for one line each.
    EXPECT_EQ(log.lines.size(), 2u);
}

}  // namespace
