// The widget statements: stored forms, texts, and what each does to the
// widgets, lists and dialogs it names.
#include "cCore/cMemoryStream.h"
#include "game/data/gcDesiredEventParams.h"
#include "game/data/gcEnumeration.h"
#include "game/data/gcGameGlobals.h"
#include "game/data/gcStringTable.h"
#include "game/ui/gcDoUIEditBoxOp.h"
#include "game/ui/gcDoUIEffect.h"
#include "game/ui/gcDoUISendMessage.h"
#include "game/ui/gcDoUISetState.h"
#include "game/ui/gcDoUISetText.h"
#include "game/ui/gcGenericSubscriber.h"
#include "game/ui/gcUIControl.h"
#include "game/ui/gcUIEditBox.h"
#include "game/ui/gcUITextControl.h"
#include "game/ui/gcUIWidgetList.h"
#include "tests/game/ui/UINodeKit.h"
#include "tests/kit/kitSprites.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using uikit::UINodeTest;
using Node = std::unique_ptr<gcExpression>;

class WidgetStatements : public UINodeTest {
protected:
    template <class T>
    T* Make(const gcUIWidget* widget) {
        return kit::UINode<T>(script, widget);
    }
    static float Run(gcExpression& node) { return node.Evaluate(); }
};

TEST_F(WidgetStatements, StoredFormsRoundTripAndCopy) {
    auto* setText = Make<gcDoUISetText>(nullptr);
    setText->source = gcDoUISetText::kTablePosition;
    setText->target = 1;
    setText->entry.key = 0x30002u;
    setText->stringValue.Set(new kit::TestStringValue());
    setText->number.Set(script.Number(2.0f));
    setText->stringTable.Set(new gcDesiredStringTable());
    setText->parameterIndex = 3;
    auto* colour = Make<gcDoUISetTextColor>(nullptr);
    colour->slot = 2;
    colour->colour = 0x80FF0000u;
    auto* textSprite = Make<gcDoUISetTextSprite>(nullptr);
    textSprite->index.Set(script.Number(1.0f));
    textSprite->sprite.selector.kind = 3;
    auto* sprite = Make<gcDoUISetSprite>(nullptr);
    sprite->slot = 1;
    auto* origin = Make<gcDoUISetOrigin>(nullptr);
    origin->origin = 7;
    origin->dialogFlag = 1;
    auto* state = Make<gcDoUISetState>(nullptr);
    state->mask = 0x55;
    state->values[0].Set(script.Number(3.0f));
    state->values[6].Set(script.Number(1.0f));
    state->spriteSlot = 2;
    auto* focus = Make<gcDoUISetFocus>(nullptr);
    focus->raise = 1;
    auto* edit = Make<gcDoUIEditBoxOp>(nullptr);
    edit->operation = gcDoUIEditBoxOp::kInsert;
    edit->text.Set(new kit::TestStringValue());
    edit->number.Set(script.Number(4.0f));
    auto* list = Make<gcDoUIListOp>(nullptr);
    list->operation = gcDoUIListOp::kSetCount;
    list->value.Set(script.Number(3.0f));
    auto* send = Make<gcDoUISendMessage>(nullptr);
    send->SetChild(0, script.Number(1.0f));
    send->SetChild(2, script.Number(5.0f));
    send->eventParams.Set(new gcDesiredEventParams());
    send->dialogFlag = 1;
    auto* each = Make<gcDoUIWidgetForEach>(nullptr);
    kit::ScriptKit::Append(each->body, {script.Set(script.Temp(1), script.Number(2.0f))});
    Node nodes[] = {Node(setText), Node(Make<gcDoUISetFont>(nullptr)), Node(colour), Node(textSprite), Node(sprite),
                    Node(origin),  Node(state), Node(focus), Node(edit), Node(list), Node(send), Node(each)};
    for (Node& node : nodes) {
        auto* action = static_cast<gcUIWidgetAction*>(node.get());
        action->widget.widgetKind = gcDesiredUIWidget::kTempObject2;
        action->widget.widgetKey = 0x50004u;
        EXPECT_TRUE(kit::ReadsAndCopiesEqual(*node)) << node->GetType()->name;
        // Only the written version is read: the chunk is skipped.
        std::vector<uint8_t> bytes = kit::Written(*node);
        bytes[8] = uint8_t(bytes[8] + 1);
        cMemoryStream stream(bytes);
        EXPECT_FALSE(node->Read(stream, &script.pool)) << node->GetType()->name;
        EXPECT_EQ(stream.GetPosition(), bytes.size());
    }
    EXPECT_EQ(send->params.GetCount(), 4u);
}

TEST_F(WidgetStatements, FocusVersionTwoHasNoRaiseFlag) {
    auto* focus = Make<gcDoUISetFocus>(nullptr);
    const Node owned(focus);
    focus->raise = 1;
    focus->widget.widgetKey = 0x70001u;
    // The flag byte and its padding form the payload's last word.
    const std::vector<uint8_t> bytes = uikit::Reversioned(kit::Written(*focus), 4, {}, 2);
    gcDoUISetFocus read;
    read.raise = 1;
    cMemoryStream stream(bytes);
    ASSERT_TRUE(read.Read(stream, &script.pool));
    EXPECT_EQ(stream.GetPosition(), bytes.size());
    EXPECT_EQ(read.raise, 0);
    EXPECT_EQ(read.widget.widgetKey, 0x70001u);
}

TEST_F(WidgetStatements, Texts) {
    const std::string w = Target(gcDesiredUIWidget::kInitiator);
    gcDoUISetText text;
    text.source = gcDoUISetText::kStringValue;
    gcDoUISetText parameter;
    parameter.source = gcDoUISetText::kTablePosition;
    parameter.target = 1;
    parameter.parameterIndex = 3;
    gcDoUISetTextColor colour;
    colour.colour = 0xFFu;
    gcDoUISetState state;
    state.mask = 0x41;
    gcDoUIEditBoxOp append;
    append.operation = gcDoUIEditBoxOp::kAppend;
    gcDoUIEditBoxOp caret;
    caret.operation = gcDoUIEditBoxOp::kMoveCaret;
    caret.number.Set(script.Number(7.0f));
    gcDoUIEditBoxOp backspace;
    gcDoUISendMessage send;
    send.SetChild(0, script.Number(1.0f));
    gcDoUISendMessage bare;
    const struct {
        const gcExpression* node;
        std::string text;
    } cases[] = {
        {&text, w + ".SetText( [???] )"},
        {&parameter, w + "[3].SetText( [???] )"},
        {&colour, w + ".SetTextColor( ???, 0x      FF )"},
        {&state, "UISetStates( " + w + ", ???, ??? )"},
        {&append, w + ".???( <none> )"},
        {&caret, w + ".???( 7.000 )"},
        {&backspace, w + ".???(  )"},
        {&send, w + ".SendMessage( <none>, 1.000 )"},
        {&bare, w + ".SendMessage( <none> )"},
    };
    for (const auto& c : cases) EXPECT_EQ(kit::Text(*c.node), c.text);
    gcDoUISetFocus focus;
    EXPECT_EQ(kit::Text(focus), w + ".SetFocus( )");
    gcDoUIWidgetForEach each;
    EXPECT_EQ(kit::Text(each), "ForEachWidgetIn( " + w + " )");
}

TEST_F(WidgetStatements, UnresolvedTargetsGiveZeroAndTheOriginOne) {
    kit::SpriteWidget* plain = kit::AddSpriteWidget(dialog->root, 0, 0, 8.0f, 8.0f);
    const struct {
        Node node;
        float result;
    } cases[] = {
        {Node(Make<gcDoUISetText>(plain)), 0.0f},  // not a text control
        {Node(Make<gcDoUISetFont>(nullptr)), 0.0f},
        {Node(Make<gcDoUISetTextColor>(plain)), 0.0f},
        {Node(Make<gcDoUISetTextSprite>(nullptr)), 0.0f},
        {Node(Make<gcDoUISetSprite>(plain)), 0.0f},
        {Node(Make<gcDoUISetOrigin>(nullptr)), 1.0f},
        {Node(Make<gcDoUISetState>(nullptr)), 0.0f},
        {Node(Make<gcDoUISetFocus>(nullptr)), 0.0f},
        {Node(Make<gcDoUIEditBoxOp>(plain)), 0.0f},
        {Node(Make<gcDoUIListOp>(plain)), 0.0f},
        {Node(Make<gcDoUISendMessage>(nullptr)), 0.0f},
        {Node(Make<gcDoUIWidgetForEach>(plain)), 0.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(Run(*c.node), c.result) << c.node->GetType()->name;
    EXPECT_EQ(plain->anchor, 5);
}

TEST_F(WidgetStatements, TextComesFromEntriesValuesAndTablePositions) {
    auto* table = script.Make<gcStringTable>();
    const std::unique_ptr<gcStringTable> owned(table);
    table->id.Generate();
    ASSERT_TRUE(table->RegisterHandle());
    const uint32_t zero = table->SetStringText(0, u"Zero");
    static_cast<void>(table->SetStringText(1, u"One"));
    auto* control = kit::AddWidget<gcUITextControl>(dialog->root, 0, 0);
    ASSERT_TRUE(control->text.Resize(16));
    ASSERT_TRUE(control->strings.Resize(2));
    ASSERT_TRUE(control->strings[1].Resize(8));
    ASSERT_TRUE(control->stringTexts.Resize(2));
    control->stringTexts[1] = control->strings[1].data;
    gcDoUISetText& node = *Make<gcDoUISetText>(control);
    const Node holder(&node);
    auto* typed = new kit::TestStringValue();
    typed->SetText(u"Typed");
    node.stringValue.Set(typed);
    auto* reference = new gcDesiredStringTable();
    reference->selector.kind = gcDesiredObjectHelper::kExplicit;
    reference->selector.object = table->GetHandle();
    node.stringTable.Set(reference);
    const struct {
        int32_t source;
        int32_t target;
        float number;
        float result;
        const char16_t* text;       // the main text afterwards
        const char16_t* parameter;  // parameter 1 afterwards
    } cases[] = {
        {gcDoUISetText::kEntry, 0, 1.0f, 1.0f, u"One", u""},  // the entry one place on
        {gcDoUISetText::kStringValue, 0, 0.0f, 1.0f, u"Typed", u""},
        {gcDoUISetText::kTablePosition, 0, 0.0f, 1.0f, u"Zero", u""},
        {gcDoUISetText::kTablePosition, 0, -1.0f, 0.0f, u"Zero", u""},
        {gcDoUISetText::kTablePosition, 0, 2.0f, 0.0f, u"Zero", u""},  // the entry count
        {gcDoUISetText::kStringValue, 1, 0.0f, 1.0f, u"Zero", u"Typed"},
        {7, 0, 0.0f, 1.0f, u"Zero", u"Typed"},  // an unknown source
    };
    node.entry = cEntryRef{table->GetHandle(), zero};
    node.parameterIndex = 1;
    for (const auto& c : cases) {
        node.source = c.source;
        node.target = c.target;
        node.number.Set(script.Number(c.number));
        EXPECT_EQ(Run(node), c.result) << c.source << " " << c.number;
        EXPECT_EQ(std::u16string(control->GetText()), c.text) << c.source << " " << c.number;
        EXPECT_EQ(std::u16string(control->strings[1].data), c.parameter) << c.source;
    }
}

TEST_F(WidgetStatements, FontColoursAndSpritesTakeOnlyTheirSlots) {
    kit::SpriteFixture art;
    const cObjectHandle handle = art.sprite->GetHandle();
    auto* control = kit::AddWidget<gcUITextControl>(dialog->root, 0, 0);
    ASSERT_TRUE(control->markupSprites.Resize(2));

    gcDoUISetTextColor& colour = *Make<gcDoUISetTextColor>(control);
    const Node colourHolder(&colour);
    colour.colour = 0x12345678u;
    for (int32_t slot : {-1, 4}) {
        colour.slot = slot;
        EXPECT_EQ(Run(colour), 1.0f);
    }
    EXPECT_EQ(control->normalColour, 0xFFFFFFFFu);
    EXPECT_EQ(control->shadowColour, 0xFF000000u);
    colour.slot = 3;
    EXPECT_EQ(Run(colour), 1.0f);
    EXPECT_EQ(control->shadowColour, 0x12345678u);

    gcDoUISetTextSprite& textSprite = *Make<gcDoUISetTextSprite>(control);
    const Node textSpriteHolder(&textSprite);
    textSprite.sprite.selector.object = handle;
    for (float index : {2.0f, -1.0f}) {
        textSprite.index.Set(script.Number(index));
        EXPECT_EQ(Run(textSprite), 1.0f);
    }
    EXPECT_EQ(control->markupSprites[0], cObjectHandle{});
    EXPECT_EQ(control->markupSprites[1], cObjectHandle{});
    textSprite.index.Set(script.Number(1.0f));
    control->flags &= ~gcUIWidget::kLayoutDirty;
    EXPECT_EQ(Run(textSprite), 1.0f);
    EXPECT_EQ(control->markupSprites[1], handle);
    EXPECT_NE(control->flags & gcUIWidget::kLayoutDirty, 0u);

    // State sprites: slots outside 0..2, negative ones among them, are ignored.
    gcDoUISetSprite& sprite = *Make<gcDoUISetSprite>(control);
    const Node spriteHolder(&sprite);
    sprite.sprite.selector.object = handle;
    for (int32_t slot : {-1, 3, int32_t(0x80000000u)}) {
        sprite.slot = slot;
        EXPECT_EQ(Run(sprite), 1.0f);
    }
    for (const cObjectHandle& each : control->sprites) EXPECT_EQ(each, cObjectHandle{});
    sprite.slot = gcUIControl::kHighlighted;
    EXPECT_EQ(Run(sprite), 1.0f);
    EXPECT_EQ(control->sprites[gcUIControl::kHighlighted], handle);

    gcDoUISetFont& font = *Make<gcDoUISetFont>(control);
    const Node fontHolder(&font);
    font.font = handle;  // any object: the control only keeps the handle
    control->flags &= ~gcUIWidget::kLayoutDirty;
    EXPECT_EQ(Run(font), 1.0f);
    EXPECT_EQ(control->font, handle);
    EXPECT_NE(control->flags & gcUIWidget::kLayoutDirty, 0u);
}

TEST_F(WidgetStatements, SetStateChecksTheControlFirstThenActsBitByBit) {
    kit::SpriteFixture art;
    kit::SpriteWidget* plain = kit::AddSpriteWidget(dialog->root, 0, 0, 8.0f, 8.0f);
    auto* control = kit::AddWidget<gcUIControl>(dialog->root, 0, 1);
    gcDoUISetState& state = *Make<gcDoUISetState>(plain);
    const Node holder(&state);
    const float kNaN = std::nanf("");
    const float values[gcDoUISetState::kValueCount] = {1.515625f, -2.0f, 50.0f, 60.0f, 2.0f, 0.0f, 0.5f};
    for (int32_t i = 0; i < gcDoUISetState::kValueCount; ++i) state.values[i].Set(script.Number(values[i]));
    state.sprite.selector.object = art.sprite->GetHandle();
    state.spriteSlot = 1;

    // A control bit on a plain widget: nothing at all, not even the position.
    state.mask = gcDoUISetState::kX | gcDoUISetState::kWidth;
    EXPECT_EQ(Run(state), 0.0f);
    EXPECT_EQ(plain->offset[0], 0);

    plain->SetEnabled(false);
    state.mask = gcDoUISetState::kX | gcDoUISetState::kY | gcDoUISetState::kOpacity | gcDoUISetState::kVisible |
                 gcDoUISetState::kEnabled;
    EXPECT_EQ(Run(state), 1.0f);
    EXPECT_EQ(plain->offset[0], 49) << "1/32 units, halves away from zero";
    EXPECT_EQ(plain->offset[1], -64);
    EXPECT_EQ(plain->opacity, 255) << "clamped to 1";
    EXPECT_EQ(plain->flags & gcUIWidget::kVisible, 0u);
    EXPECT_NE(plain->flags & gcUIWidget::kEnabled, 0u) << "0.5 enables";

    // Script floats beyond the i16 range clamp; NaN stores 0.
    const struct {
        float x;
        int16_t stored;
    } positions[] = {{1.0e6f, 32767}, {-1.0e6f, -32768}, {kNaN, 0}, {-0.015625f, -1}};
    state.mask = gcDoUISetState::kX;
    for (const auto& p : positions) {
        state.values[0].Set(script.Number(p.x));
        EXPECT_EQ(Run(state), 1.0f);
        EXPECT_EQ(plain->offset[0], p.stored) << p.x;
    }

    kit::Aim(state.widget, control);
    state.mask = gcDoUISetState::kWidth | gcDoUISetState::kHeight | gcDoUISetState::kSprite;
    EXPECT_EQ(Run(state), 1.0f);
    EXPECT_EQ(control->defaultSize[0], 50.0f);
    EXPECT_EQ(control->defaultSize[1], 60.0f);
    EXPECT_EQ(control->sprites[1], art.sprite->GetHandle());
}

TEST_F(WidgetStatements, OriginGoesToTheWidgetOrItsDialog) {
    kit::SpriteWidget* plain = kit::AddSpriteWidget(dialog->root, 0, 0, 8.0f, 8.0f);
    gcDoUISetOrigin& origin = *Make<gcDoUISetOrigin>(plain);
    const Node holder(&origin);
    origin.origin = 9;
    EXPECT_EQ(Run(origin), 1.0f);
    EXPECT_EQ(plain->anchor, 9);
    EXPECT_EQ(dialog->alignment, 5u);
    origin.origin = 1;
    origin.dialogFlag = 1;
    EXPECT_EQ(Run(origin), 1.0f);
    EXPECT_EQ(dialog->alignment, 1u);
    EXPECT_EQ(plain->anchor, 9);
}

TEST_F(WidgetStatements, FocusRaisesTheDialogWhenAsked) {
    gcUIDialog* lower = dialog;
    gcUIDialog* upper = Dialog();
    kit::ShowRoot(*upper, 1, 1);
    kit::SpriteWidget* target = kit::AddSpriteWidget(lower->root, 0, 0, 8.0f, 8.0f);
    target->flags |= gcUIWidget::kCanFocus;
    gcUI& ui = FullScreenUI();
    ASSERT_NE(Show(ui, lower), nullptr);
    ASSERT_NE(Show(ui, upper), nullptr);
    gcDoUISetFocus& focus = *Make<gcDoUISetFocus>(target);
    const Node holder(&focus);
    EXPECT_EQ(Run(focus), 1.0f);
    EXPECT_EQ(lower->focused, target->key);
    EXPECT_EQ(ui.dialogStack[ui.topIndex], upper) << "not raised without the flag";
    focus.raise = 1;
    EXPECT_EQ(Run(focus), 1.0f);
    EXPECT_EQ(ui.dialogStack[ui.topIndex], lower);
    EXPECT_EQ(ui.GetTopInputDialog(), lower);
}

TEST_F(WidgetStatements, EditBoxOperations) {
    auto* box = kit::AddWidget<gcUIEditBox>(dialog->root, 0, 0);
    ASSERT_TRUE(box->text.Resize(9));
    gcDoUIEditBoxOp& edit = *Make<gcDoUIEditBoxOp>(box);
    const Node holder(&edit);
    auto* inserted = new kit::TestStringValue();
    inserted->SetText(u"xy");
    const struct {
        int32_t operation;
        int32_t caretBefore;
        float number;
        bool withText;
        float result;
        const char16_t* text;
        int32_t caret;
    } cases[] = {
        {gcDoUIEditBoxOp::kSetCaret, 0, 1000.0f, false, 1.0f, u"abcde", 5},
        {gcDoUIEditBoxOp::kMoveCaret, 3, -100.0f, false, 1.0f, u"abcde", 0},
        {gcDoUIEditBoxOp::kMoveCaret, 3, 1.0f, false, 1.0f, u"abcde", 4},
        {gcDoUIEditBoxOp::kSetCaret, 3, std::nanf(""), false, 1.0f, u"abcde", 0},
        {gcDoUIEditBoxOp::kDeleteBackward, 0, 0.0f, false, 1.0f, u"abcde", 0},
        {gcDoUIEditBoxOp::kDeleteBackward, 2, 0.0f, false, 1.0f, u"acde", 1},
        {gcDoUIEditBoxOp::kDeleteForward, 1, 0.0f, false, 1.0f, u"acde", 1},
        {gcDoUIEditBoxOp::kInsert, 2, 0.0f, true, 1.0f, u"abxycde", 4},
        {gcDoUIEditBoxOp::kAppend, 1, 0.0f, true, 1.0f, u"abcdexy", 1},
        {gcDoUIEditBoxOp::kAppend, 1, 0.0f, false, 0.0f, u"abcde", 1},
        {9, 1, 0.0f, true, 1.0f, u"abcde", 1},
    };
    for (const auto& c : cases) {
        box->SetText(u"abcde", -1);
        box->caret = c.caretBefore;
        edit.operation = c.operation;
        edit.number.Set(script.Number(c.number));
        if (c.withText) {
            edit.text.Set(new kit::TestStringValue());
            static_cast<kit::TestStringValue*>(edit.text.Get())->SetText(u"xy");
        } else {
            edit.text.Clear();
        }
        EXPECT_EQ(Run(edit), c.result) << c.operation;
        EXPECT_EQ(std::u16string(box->text.data), c.text) << c.operation << " " << c.number;
        EXPECT_EQ(box->caret, c.caret) << c.operation << " " << c.number;
    }
    // A text that would no longer fit is refused whole.
    box->SetText(u"abcdefg", -1);
    edit.operation = gcDoUIEditBoxOp::kAppend;
    edit.text.Set(inserted);
    EXPECT_EQ(Run(edit), 1.0f);
    EXPECT_EQ(std::u16string(box->text.data), u"abcdefg");
}

class ListOperations : public WidgetStatements {
protected:
    gcUIWidgetList* list = nullptr;
    gcGenericSubscriber* source = nullptr;
    gcDoUIListOp* op = nullptr;
    Node holder;

    void SetUp() override {
        WidgetStatements::SetUp();
        list = kit::AddWidget<gcUIWidgetList>(dialog->root, 0, 0);
        source = new gcGenericSubscriber(list);
        list->source.Set(source);
        op = Make<gcDoUIListOp>(list);
        holder.reset(op);
    }
    float Apply(int32_t operation, float value) {
        op->operation = operation;
        op->value.Set(script.Number(value));
        return Run(*op);
    }
    std::vector<float> Values() const {
        std::vector<float> out;
        for (int32_t i = 0; i < source->count; ++i) out.push_back(source->values[i]);
        return out;
    }
};

TEST_F(ListOperations, EditTheValuesAndAlwaysGiveZero) {
    ASSERT_TRUE(source->values.Resize(8));
    const struct {
        int32_t operation;
        float value;
        std::vector<float> after;
    } cases[] = {
        {gcDoUIListOp::kSetCount, 5.0f, {0, 1, 2, 3, 4}},
        {gcDoUIListOp::kSetCount, 3.0f, {0, 1, 2}},
        {gcDoUIListOp::kAddItem, 7.5f, {0, 1, 2, 7.5f}},
        {gcDoUIListOp::kRemoveValue, 1.0f, {0, 2, 7.5f}},
        {gcDoUIListOp::kRemoveValue, 9.0f, {0, 2}},  // not there: the count still falls
        {gcDoUIListOp::kRemoveAt, 0.0f, {2}},
        {gcDoUIListOp::kRemoveAt, 5.0f, {2}},  // outside the list
        {gcDoUIListOp::kClear, 0.0f, {}},
        {gcDoUIListOp::kSetCount, 100.0f, {0, 1, 2, 3, 4, 5, 6, 7}},  // stops at the array's end
        {gcDoUIListOp::kSetCount, -3.0f, {}},
        {gcDoUIListOp::kSetCount, 2.0f, {0, 1}},
        {gcDoUIListOp::kSetCount, std::nanf(""), {}},
        {gcDoUIListOp::kRemoveValue, 0.0f, {}},  // an empty list stays at 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Apply(c.operation, c.value), 0.0f);
        EXPECT_EQ(Values(), c.after) << c.operation << " " << c.value;
        EXPECT_EQ(source->count, int32_t(c.after.size()));
    }
    // The count already n: nothing changes, not even the selection.
    static_cast<void>(Apply(gcDoUIListOp::kSetCount, 3.0f));
    source->selection = 2;
    static_cast<void>(Apply(gcDoUIListOp::kSetCount, 3.0f));
    EXPECT_EQ(source->selection, 2);
    EXPECT_EQ(Apply(gcDoUIListOp::kSelect, 1.0f), 0.0f);
    EXPECT_EQ(source->selection, 1);
}

TEST_F(ListOperations, CountsAreBoundedWithoutValues) {
    EXPECT_EQ(Apply(gcDoUIListOp::kSetCount, 1.0e9f), 0.0f);
    EXPECT_EQ(source->count, gcDoUIListOp::kMaxCount);
    EXPECT_EQ(Apply(gcDoUIListOp::kSetCount, -1.0e9f), 0.0f);
    EXPECT_EQ(source->count, 0);
}

TEST_F(ListOperations, ASourceScriptsMayNotFillOnlySelects) {
    auto* fixed = new kit::ItemListSource(list);
    list->source.Set(fixed);
    fixed->Fill(5);
    EXPECT_EQ(Apply(gcDoUIListOp::kClear, 0.0f), 0.0f);
    EXPECT_EQ(fixed->count, 5);
    EXPECT_EQ(Apply(gcDoUIListOp::kSelect, 3.0f), 0.0f);
    EXPECT_EQ(fixed->selection, 3);
    list->source.Clear();
    EXPECT_EQ(Apply(gcDoUIListOp::kSelect, 1.0f), 0.0f);
}

TEST_F(WidgetStatements, MessagesGoToTheWidgetOrItsDialogOnAnInterface) {
    if (GetGameGlobals() == nullptr) {
        ASSERT_NE(CreateGameGlobals(), nullptr);
    }
    const gcEnumeration* events = gcEnumeration::Cast(GetGameGlobals()->eventsEnumeration.Get());
    ASSERT_NE(events, nullptr);
    constexpr uint32_t kMessage = 44;
    kit::SpriteWidget* target = kit::AddSpriteWidget(dialog->root, 0, 0, 8.0f, 8.0f);
    gcDoUISendMessage& send = *Make<gcDoUISendMessage>(target);
    const Node holder(&send);
    send.message.entry.entry = events->GetEntryRef(int32_t(kMessage));
    send.SetChild(0, script.Number(2.5f));
    Results()[kMessage] = 3.0f;
    Messages().clear();
    EXPECT_EQ(Run(send), 0.0f) << "the dialog is on no interface";
    EXPECT_TRUE(Messages().empty());
    ASSERT_NE(Show(FullScreenUI(), dialog), nullptr);
    Messages().clear();
    EXPECT_EQ(Run(send), 3.0f);
    send.dialogFlag = 1;
    EXPECT_EQ(Run(send), 3.0f);
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[0].message, kMessage);
    EXPECT_EQ(Messages()[0].initiator, target);
    EXPECT_EQ(Messages()[0].param1, 2.5f);
    EXPECT_EQ(Messages()[0].handlers, &target->handlers);
    EXPECT_EQ(Messages()[1].initiator, dialog);
    EXPECT_EQ(Messages()[1].handlers, dialog->activeHandlers);
    // An entry of another enumeration names no interface message.
    send.message.entry.entry = gcEnumerationEntryRef{};
    EXPECT_EQ(Run(send), 0.0f);
    EXPECT_EQ(Messages().size(), 2u);
}

class WidgetLoop : public WidgetStatements {
protected:
    std::vector<cBase*> seen;
    gcDoUIWidgetForEach* each = nullptr;
    Node holder;
    kit::SpriteWidget* widgets[4] = {};

    void SetUp() override {
        WidgetStatements::SetUp();
        // Three in the first cell's ring, one in the last cell.
        gcUIWidgetGroup* group = kit::AddGroup(dialog->root, 0, 0, 1, 4);
        for (int32_t i = 0; i < 3; ++i) widgets[i] = kit::AddSpriteWidget(*group, 0, 0, 1.0f, 1.0f);
        widgets[3] = kit::AddSpriteWidget(*group, 0, 3, 1.0f, 1.0f);
        each = Make<gcDoUIWidgetForEach>(group);
        holder.reset(each);
    }
    uikit::RecordIterator* Recorder(size_t stopAfter = 0) {
        auto* record = new uikit::RecordIterator();
        record->seen = &seen;
        record->stopAfter = stopAfter;
        return record;
    }
};

TEST_F(WidgetLoop, VisitsEachWidgetOnceAsItsIterator) {
    // The body moves each widget to its ring's end: a walk along the ring
    // itself would meet the moved widgets again.
    auto* move = new gcDoUIEffect();
    move->widget.widgetKind = gcDesiredUIWidget::kIterator;
    move->mode = gcDoUIEffect::kToEnd;
    kit::ScriptKit::Append(each->body, {Recorder(), move});
    cBase* outer = &event;
    params.iterator = outer;
    EXPECT_EQ(Run(*each), 4.0f) << "the last body's value";
    const std::vector<cBase*> order{widgets[0], widgets[1], widgets[2], widgets[3]};
    EXPECT_EQ(seen, order);
    EXPECT_EQ(params.iterator, outer);
}

TEST_F(WidgetLoop, ABreakEndsTheWholeLoopAndIsCleared) {
    kit::ScriptKit::Append(each->body, {Recorder(2)});
    EXPECT_EQ(Run(*each), 2.0f);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(params.flags & gcEventParams::kBreakFlag, 0u);
}

TEST_F(WidgetLoop, ARemovedWidgetIsSkipped) {
    // The first body removes the third widget from the dialog.
    struct Remove final : public gcAction {
        gcUIDialog* dialog;
        uint32_t key;
        float Evaluate() override {
            dialog->RemoveWidget(key);
            key = 0;
            return 0.0f;
        }
        void CopyFrom(const cBase*) override {}
    };
    auto* remove = new Remove();
    remove->dialog = dialog;
    remove->key = widgets[2]->key;
    kit::ScriptKit::Append(each->body, {Recorder(), remove});
    static_cast<void>(Run(*each));
    const std::vector<cBase*> order{widgets[0], widgets[1], widgets[3]};
    EXPECT_EQ(seen, order);
}

TEST_F(WidgetStatements, ALoopOverTheIteratorNestsInAnotherLoop) {
    // Two groups of two widgets in an outer group: the outer loop's body
    // walks each group through the Iterator its own loop sets.
    gcUIWidgetGroup* outer = kit::AddGroup(dialog->root, 0, 0, 1, 2);
    std::vector<cBase*> expected;
    for (int32_t column = 0; column < 2; ++column) {
        gcUIWidgetGroup* inner = kit::AddGroup(*outer, 0, column, 1, 2);
        for (int32_t i = 0; i < 2; ++i) expected.push_back(kit::AddSpriteWidget(*inner, 0, i, 1.0f, 1.0f));
    }
    std::vector<cBase*> seen;
    auto* record = new uikit::RecordIterator();
    record->seen = &seen;
    auto* innerLoop = new gcDoUIWidgetForEach();
    innerLoop->widget.widgetKind = gcDesiredUIWidget::kIterator;
    kit::ScriptKit::Append(innerLoop->body, {record});
    gcDoUIWidgetForEach& outerLoop = *Make<gcDoUIWidgetForEach>(outer);
    const Node holder(&outerLoop);
    kit::ScriptKit::Append(outerLoop.body, {innerLoop});
    EXPECT_EQ(Run(outerLoop), 4.0f);
    EXPECT_EQ(seen, expected);
}

}  // namespace
