// The effect statement: its stored form and version 2, its text, effects
// and moves along the widget's ring.
#include "cCore/cMemoryStream.h"
#include "game/ui/gcDoUIEffect.h"
#include "tests/game/ui/UITestKit.h"
#include "tests/kit/kitUI.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using uikit::UITest;
using Order = std::vector<gcUIWidget*>;

Order Ring(gcUIWidget* head) {
    Order ring;
    gcUIWidgetGroup::ForEachInRing(head, [&](gcUIWidget* widget) { ring.push_back(widget); });
    return ring;
}

class Effect : public UITest {
protected:
    gcEvent event;
    gcScriptFrame frame;
    gcEventContext context;
    gcEventParams params;
    gcDoUIEffect statement;

    void SetUp() override {
        UITest::SetUp();
        gcScriptFrame::Push(frame, &context, &params, &event);
    }
    void TearDown() override {
        gcScriptFrame::Pop(frame);
        UITest::TearDown();
    }
    // The statement names widget as the running event's initiator.
    float Run(gcUIWidget* widget, int32_t mode, int32_t effect = 0) {
        context.initiator = widget;
        statement.widget.widgetKind = gcDesiredUIWidget::kInitiator;
        statement.mode = mode;
        statement.effect = effect;
        return statement.Evaluate();
    }
};

TEST_F(Effect, StoredFormAndVersionTwo) {
    statement.widget.widgetKind = gcDesiredUIWidget::kTempObject2;
    statement.widget.widgetKey = 0x30002u;
    statement.effect = 5;
    statement.mode = gcDoUIEffect::kToHead;
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(statement));
    // Version 2 ends before the mode: drop its word and the chunk's size.
    std::vector<uint8_t> bytes = kit::Written(statement);
    const size_t mode = bytes.size() - 8;
    bytes.erase(bytes.begin() + long(mode), bytes.begin() + long(mode + 4));
    const uint32_t size = uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8;
    bytes[4] = uint8_t(size - 4);
    bytes[5] = uint8_t((size - 4) >> 8);
    bytes[8] = 2;
    cMemoryStream stream(bytes);
    gcDoUIEffect read;
    read.mode = gcDoUIEffect::kToEnd;
    ASSERT_TRUE(read.Read(stream, nullptr));
    EXPECT_EQ(stream.GetPosition(), bytes.size());
    EXPECT_EQ(read.mode, gcDoUIEffect::kStartEffect);
    EXPECT_EQ(read.effect, 5);
    EXPECT_EQ(read.widget.widgetKey, 0x30002u);
    bytes[8] = 1;
    cMemoryStream old(bytes);
    EXPECT_FALSE(read.Read(old, nullptr));
}

TEST_F(Effect, Texts) {
    statement.widget.widgetKind = gcDesiredUIWidget::kInitiator;
    std::string widget;
    statement.widget.AppendTargetText(widget);
    EXPECT_EQ(kit::Text(statement), widget + ".Effect( ??? )");
    statement.mode = gcDoUIEffect::kToEnd;
    EXPECT_EQ(kit::Text(statement), widget + ".???( )");
}

TEST_F(Effect, StartsEffectsAndMovesAlongTheRing) {
    gcUIDialog* dialog = Dialog();
    kit::ShowRoot(*dialog, 1, 1);
    kit::SpriteWidget* a = kit::AddSpriteWidget(dialog->root, 0, 0, 1.0f, 1.0f);
    kit::SpriteWidget* b = kit::AddSpriteWidget(dialog->root, 0, 0, 1.0f, 1.0f);
    kit::SpriteWidget* c = kit::AddSpriteWidget(dialog->root, 0, 0, 1.0f, 1.0f);
    EXPECT_EQ(Run(nullptr, gcDoUIEffect::kStartEffect, 3), 0.0f);
    EXPECT_EQ(Run(b, gcDoUIEffect::kStartEffect, 3), 1.0f);
    EXPECT_EQ(b->effectMode, 3);
    struct Case {
        gcUIWidget* widget;
        int32_t mode;
        Order after;
    };
    const Case cases[] = {
        {a, gcDoUIEffect::kAwayFromHead, {b, a, c}},
        {a, gcDoUIEffect::kToEnd, {b, c, a}},
        {a, gcDoUIEffect::kToEnd, {b, c, a}},  // already last: nothing changes
        {a, gcDoUIEffect::kTowardsHead, {b, a, c}},
        {c, gcDoUIEffect::kToHead, {c, b, a}},
        {b, 7, {c, b, a}},  // an unknown mode
    };
    for (const Case& each : cases) {
        EXPECT_EQ(Run(each.widget, each.mode), 1.0f) << each.mode;
        EXPECT_EQ(Ring(dialog->root.cells[0]), each.after) << each.mode;
    }
}

}  // namespace
