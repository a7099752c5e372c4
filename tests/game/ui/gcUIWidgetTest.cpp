// The widget base's setters and effects, the dialog's widget table and the
// focus model, on widgets registered in a dialog's root group.
#include "cCore/cFloatConvert.h"
#include "cCore/cGUID.h"
#include "engine/video/eCamera.h"
#include "game/ui/gcUIWidget.h"
#include "tests/game/ui/UITestKit.h"
#include "tests/kit/kitUI.h"

#include <algorithm>
#include <cmath>
#include <limits>

using uikit::UITest;

namespace {

// A dialog whose root is shown, with leaf widgets registered in its table.
struct Tree {
    // Tree has no destructor and never frees this pointer, so the dialog has to outlive it.
    gcUIDialog* dialog;

    explicit Tree(gcUIDialog* d) : dialog(d) {
        // The root is made visible and its effective bits are refreshed here, before any leaf
        // exists, so that leaves are added under a parent whose state is already settled.
        dialog->root.SetVisible(true);
        static_cast<void>(dialog->root.UpdateEffectiveEnabled(false));
        static_cast<void>(dialog->root.UpdateEffectiveVisible(false));
    }

    // A focusable leaf in the root, effective bits set.
    gcUIWidget* Leaf(uint32_t extraFlags = gcUIWidget::kCanFocus) {
        auto* widget = new kit::SpriteWidget(&dialog->root);
        widget->flags |= extraFlags;
        // The flags are written directly, so the effective bits must be recomputed by hand.
        // Without them the focus tests would start from a leaf that cannot be focused.
        static_cast<void>(widget->UpdateEffectiveEnabled(false));
        static_cast<void>(widget->UpdateEffectiveVisible(false));
        // Key 0 is the failure result of registration, and it also stands for "no widget" in
        // neighbour and focus fields.
        EXPECT_NE(dialog->RegisterWidget(widget), 0u);
        return widget;
    }

    static void Link(gcUIWidget* from, int32_t direction, const gcUIWidget* to) {
        // The link runs one way and is stored as a key, not a pointer. A ring therefore needs a
        // Link call for each of its edges.
        from->neighbours[direction].key = to->key;
    }
};

// Clearing the flag alone would leave the effective bit stale, so the update call has to follow
// it. On a focused widget this also drops the focus, which
// DefaultFocusAndRegainedFocusabilityFocusAWidget relies on.
void Disable(gcUIWidget* widget) {
    widget->flags &= ~gcUIWidget::kEnabled;
    static_cast<void>(widget->UpdateEffectiveEnabled(true));
}

}  // namespace

// The fraction is dropped, not rounded: 254.9 gives 254. The huge inputs matter because converting
// a double that does not fit into an int is undefined in C++, so the clamp has to come before the
// cast.
TEST(FloatToClampedInt, ClampsToTheFieldAndTakesNaNAsZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(FloatToClampedInt(nan, 0, 255), 0);
    EXPECT_EQ(FloatToClampedInt(-1.0, 0, 255), 0);
    EXPECT_EQ(FloatToClampedInt(1e9, 0, 255), 255);
    EXPECT_EQ(FloatToClampedInt(254.9, 0, 255), 254);
    EXPECT_EQ(FloatToClampedInt(-1e300, -5, 5), -5);
}

// Opacity is stored in 255ths and scale in 2048ths. For 0.999 the opacity is 254.745, cut to 254,
// while the scale is 2045.95, rounded to 2046. At 1e9 both stop at the top of their fields, 255
// and 65535.
TEST(WidgetSetters, OpacityTruncatesScaleRoundsAndBadFloatsStayInTheField) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float value;
        int opacity;
        int scale;
    } cases[] = {
        {0.999f, 254, 2046}, {1.0f, 255, 2048}, {nan, 0, 0}, {-1.0f, 0, 0}, {1e9f, 255, 65535},
        {0.00048828125f * 1.5f, 0, 2},  // 1.5 / 2048 rounds half away from zero
    };
    for (const Case& c : cases) {
        kit::SpriteWidget widget;
        // Cleared first, so that the flag found set at the end of the pass can only come from the
        // setters.
        widget.flags &= ~gcUIWidget::kLayoutDirty;
        widget.SetOpacity(c.value);
        widget.SetEffectOpacity(c.value);
        widget.SetScale(c.value);
        EXPECT_EQ(widget.opacity, c.opacity) << c.value;
        EXPECT_EQ(widget.effectOpacity, c.opacity) << c.value;
        EXPECT_EQ(widget.scale, c.scale) << c.value;
        EXPECT_NE(widget.flags & gcUIWidget::kLayoutDirty, 0u) << "a scale change relayouts";
    }
    kit::SpriteWidget widget;
    // 51 / 255 is 0.2, so the expected value is the plain product of the two stored opacities,
    // each taken as a fraction of 255.
    widget.opacity = 51;
    widget.effectOpacity = 127;
    EXPECT_FLOAT_EQ(widget.GetEffectiveOpacity(), 0.2f * (127.0f / 255.0f));
}

TEST(WidgetEffects, EachModeStepsInSinglePrecisionThroughTheSetters) {
    {  // 2047/2048 filters back to 2047: mode 0 never ends, bit 27 stays.
        kit::SpriteWidget widget;
        widget.scale = 2047;
        widget.flags |= gcUIWidget::kEffectRunning;
        // The filter keeps 0.8 of the old value and adds 0.2: 0.8 * 2047 + 0.2 * 2048 = 2047.2,
        // which rounds back to 2047. The stored integer can never climb the last unit, so the
        // effect keeps running.
        widget.StepEffect(1);
        EXPECT_EQ(widget.scale, 2047);
        EXPECT_NE(widget.flags & gcUIWidget::kEffectRunning, 0u);
    }
    {  // Mode 0 settles the effect opacity first; truncation holds it at 251.
        kit::SpriteWidget widget;
        widget.flags |= gcUIWidget::kEffectRunning;
        widget.effectOpacity = 250;
        widget.scale = 2060;
        // 0.8 * 250 + 0.2 * 255 is exactly 251. The next step gives 251.8, which the truncating
        // opacity setter cuts to 251 again, so the opacity stalls short of 255 and the scale never
        // gets its turn.
        widget.StepEffect(1);
        EXPECT_EQ(widget.effectOpacity, 251);  // 0.8 * 250/255 + 0.2 = 0.98431 -> 251.0
        widget.StepEffect(1);
        EXPECT_EQ(widget.effectOpacity, 251);  // 251.8 truncates back
        EXPECT_EQ(widget.scale, 2060) << "the scale waits for the opacity";
        EXPECT_NE(widget.flags & gcUIWidget::kEffectRunning, 0u);
    }
    {  // Both back at exactly 1.0: mode 0 ends.
        kit::SpriteWidget widget;
        widget.flags |= gcUIWidget::kEffectRunning;
        widget.scale = 2060;
        widget.StepEffect(1);
        EXPECT_EQ(widget.scale, 2058);  // (0.8 * 2060/2048 + 0.2) * 2048 = 2057.6
        // Set by hand because stepping would not arrive here: from 2058 the filter sinks to 2050,
        // where 0.8 * 2050 + 409.6 = 2049.6 rounds back to 2050. Ending needs the exact stored
        // value 2048.
        widget.scale = 2048;
        widget.StepEffect(1);
        EXPECT_EQ(widget.flags & gcUIWidget::kEffectRunning, 0u);
    }
    {  // Mode 3 jumps to 1.0, grows, then snaps to scale 1.0 and opacity 0.
        kit::SpriteWidget widget;
        // A value other than 255, so the check after StartEffect proves that the start itself
        // resets the opacity.
        widget.opacity = 10;
        widget.StartEffect(gcUIWidget::kPopAway);
        EXPECT_EQ(widget.scale, 2048);
        EXPECT_EQ(widget.opacity, 255);
        widget.StepEffect(1);
        EXPECT_EQ(widget.scale, 2458);  // (0.8 + 0.4) * 2048 = 2457.6
        // The opacity is multiplied by 0.8 in each step: 255 * 0.8 = 204. The scale meanwhile
        // follows s = 0.8 * s + 0.4, which pulls it towards 2.0.
        EXPECT_EQ(widget.opacity, 204);
        // Starts at 1 to count the step already taken above. The limit of 100 turns an effect that
        // never ends into a failed check instead of a hang.
        int steps = 1;
        while (widget.effectMode == gcUIWidget::kPopAway && steps < 100) {
            widget.StepEffect(1);
            ++steps;
        }
        EXPECT_EQ(widget.effectMode, gcUIWidget::kSettle);
        EXPECT_EQ(widget.scale, 2048);
        EXPECT_EQ(widget.opacity, 0);
        EXPECT_LT(steps, 40);
    }
    {  // Mode 4 fades out and returns to mode 0.
        kit::SpriteWidget widget;
        widget.StartEffect(gcUIWidget::kFadeAway);
        // The loop stops on the mode change, since the end of the fade is seen as the return to
        // kSettle. The bound of 100 only guards against a hang.
        for (int i = 0; i < 100 && widget.effectMode == gcUIWidget::kFadeAway; ++i) widget.StepEffect(1);
        EXPECT_EQ(widget.effectMode, gcUIWidget::kSettle);
        EXPECT_EQ(widget.opacity, 0);
    }
    {  // Mode 1 pulses with the clock mod 600: a quarter turn is sin 1.
        kit::SpriteWidget widget;
        widget.StartEffect(gcUIWidget::kPulse);
        // The clock keeps 750 mod 600 = 150, a quarter of the 600 period, where the sine peaks and
        // the pulse target is 1.15.
        widget.StepEffect(750);
        EXPECT_EQ(widget.effectClock, 150);
        // Starting from scale 1.0, one step gives 0.8 + 0.2 * 1.15 = 1.03, and 1.03 * 2048 =
        // 2109.44 is stored as 2109.
        EXPECT_EQ(widget.scale, static_cast<int>(std::round((0.8f + 0.2f * 1.15f) * 2048.0f)));
    }
    {  // Mode 2 re-stores the scale only while highlighted in the top input dialog.
        kit::SpriteWidget widget;
        widget.StartEffect(gcUIWidget::kHold);
        // This widget belongs to no dialog, so the highlight condition cannot hold. An odd value
        // such as 3000 would visibly change if the step filtered or reset the scale.
        widget.scale = 3000;
        widget.StepEffect(1);
        EXPECT_EQ(widget.scale, 3000);
    }
}

TEST_F(UITest, AnEffectMarksEveryGroupAboveAndTicksStepIt) {
    Tree tree(Dialog());
    gcUIWidget* leaf = tree.Leaf();
    // The bit is cleared first, so finding it set afterwards shows that StartEffect on the leaf
    // reached up to the group.
    tree.dialog->root.groupFlags &= ~gcUIWidget::kChildEffect;
    leaf->StartEffect(gcUIWidget::kFadeAway);
    EXPECT_NE(tree.dialog->root.groupFlags & gcUIWidget::kChildEffect, 0u);
    // A tick steps the running effect once: the fade takes the opacity from 255 to 255 * 0.8 =
    // 204.
    leaf->Tick(1, gcEventParams{});
    EXPECT_EQ(leaf->opacity, 204);
}

TEST_F(UITest, AcceptWithBitSixGivesOneWithoutAHandlerAndBackAsks) {
    Tree tree(Dialog());
    gcUIWidget* leaf = tree.Leaf(gcUIWidget::kAcceptsAtOnce);
    // Sets the reply the test kit gives to the back message. An unusual value like 3.0 shows that
    // Back hands the handler's result on unchanged.
    Results()[gcUIMessage::kBack] = 3.0f;
    // With the flag set, Accept answers 1.0 by itself and sends no message, which the zero count
    // confirms. With the flag cleared below, the message goes out and its result, 0.0, is
    // returned.
    EXPECT_EQ(leaf->Accept(gcEventParams{}), 1.0f);
    EXPECT_EQ(CountOf(gcUIMessage::kAccept), 0);
    EXPECT_EQ(leaf->Back(gcEventParams{}), 3.0f);
    leaf->flags &= ~gcUIWidget::kAcceptsAtOnce;
    EXPECT_EQ(leaf->Accept(gcEventParams{}), 0.0f);
    EXPECT_EQ(CountOf(gcUIMessage::kAccept), 1);
}

TEST_F(UITest, WidgetKeysTakeTheFirstFreeSlotWithAnOddTagAndResolveOnlyInTheTable) {
    SeedUniqueWord(12345);
    Tree tree(Dialog());
    gcUIWidget* a = tree.Leaf();
    gcUIWidget* b = tree.Leaf();
    gcUIWidget* c = tree.Leaf();
    EXPECT_EQ(tree.dialog->widgetCount, 3) << "each registration without a free slot grows the table by one";
    for (const gcUIWidget* w : {a, b, c}) {
        // A key holds the slot in its low 16 bits and a tag in its high 16. Because the tag is odd
        // it is never 0, so even the widget in slot 0 has a non-zero key and 0 stays free to mean
        // "none".
        EXPECT_EQ((w->key >> 16) & 1u, 1u);
        EXPECT_NE(w->key >> 16, 0u);
        EXPECT_EQ(tree.dialog->FindWidget(w->key), w);
    }
    EXPECT_EQ(a->key & 0xFFFFu, 0u);
    EXPECT_EQ(c->key & 0xFFFFu, 2u);
    // Offsets reach neighbouring slots, but never outside the table.
    EXPECT_EQ(tree.dialog->FindWidget(a->key, 2), c);
    EXPECT_EQ(tree.dialog->FindWidget(a->key, -1), nullptr);
    EXPECT_EQ(tree.dialog->FindWidget(c->key, 1), nullptr);
    // 2 - 70000 lies far below slot 0, and the offset does not fit the 16-bit slot part of the
    // key. It has to be refused by range, not folded into the tag bits.
    EXPECT_EQ(tree.dialog->FindWidget(c->key, -70000), nullptr);
    // Flipping this bit leaves the slot at 1 and the tag odd, so the lookup can fail only by
    // comparing the tag with the one in use. This is what stops an old key from finding a newer
    // widget in the same slot.
    EXPECT_EQ(tree.dialog->FindWidget(b->key ^ 0x00020000u), nullptr) << "another tag";
    EXPECT_EQ(tree.dialog->FindWidget(0), nullptr);
    // A freed slot is taken again.
    tree.dialog->widgets[1] = nullptr;
    gcUIWidget* d = tree.Leaf();
    EXPECT_EQ(d->key & 0xFFFFu, 1u);
    EXPECT_EQ(tree.dialog->widgetCount, 3);
    // b is no longer in the table, so the test frees it itself.
    delete b;
}

TEST_F(UITest, AFullWidgetTableGivesKeyZero) {
    gcUIDialog* dialog = Dialog();
    // Growing the table to its limit at once saves registering that many widgets. One stack widget
    // then fills all slots, since only non-null entries are needed to make the table full.
    ASSERT_TRUE(dialog->ResizeWidgetArray(gcUIDialog::kMaxWidgets));
    kit::SpriteWidget held(&dialog->root);
    for (int32_t i = 0; i < dialog->widgetCount; ++i) dialog->widgets[i] = &held;
    kit::SpriteWidget extra(&dialog->root);
    EXPECT_EQ(dialog->RegisterWidget(&extra), 0u);
    EXPECT_EQ(extra.key, 0u);
    EXPECT_EQ(dialog->widgetCount, gcUIDialog::kMaxWidgets);
    // The slots point at a stack widget that dies with this test, so they are emptied before the
    // dialog could meet dangling pointers.
    for (int32_t i = 0; i < dialog->widgetCount; ++i) dialog->widgets[i] = nullptr;
}

TEST_F(UITest, FocusMovesOnlyToFocusableWidgetsAndAnnouncesTheChange) {
    Tree tree(Dialog());
    gcUIWidget* a = tree.Leaf();
    gcUIWidget* b = tree.Leaf();
    gcUIWidget* hidden = tree.Leaf();
    gcUIWidget* disabled = tree.Leaf();
    hidden->SetVisible(false);
    Disable(disabled);
    // Focus is given to a first and the log cleared, so the messages checked below belong to the
    // move from a to b alone.
    ASSERT_TRUE(tree.dialog->SetFocusedWidget(a->key));
    Messages().clear();

    ASSERT_TRUE(tree.dialog->SetFocusedWidget(b->key));
    EXPECT_EQ(tree.dialog->focused, b->key);
    EXPECT_EQ(a->flags & gcUIWidget::kFocused, 0u);
    EXPECT_NE(b->flags & gcUIWidget::kFocused, 0u);
    // The order is fixed: the old widget loses the focus, the new one gains it, and then the
    // dialog reports the change with the new widget as second participant and the old one as
    // third.
    ASSERT_EQ(Messages().size(), 3u);
    EXPECT_EQ(Messages()[0].message, gcUIMessage::kFocusLost);
    EXPECT_EQ(Messages()[0].initiator, a);
    EXPECT_EQ(Messages()[1].message, gcUIMessage::kFocusGained);
    EXPECT_EQ(Messages()[1].initiator, b);
    EXPECT_EQ(Messages()[2].message, gcUIMessage::kFocusChanged);
    EXPECT_EQ(Messages()[2].initiator, tree.dialog);
    EXPECT_EQ(Messages()[2].participant2, b);
    EXPECT_EQ(Messages()[2].participant3, a);
    // Gaining the focus starts the kHold effect, and losing it puts the widget back to kSettle.
    EXPECT_EQ(b->effectMode, gcUIWidget::kHold);
    EXPECT_NE(b->flags & gcUIWidget::kEffectRunning, 0u);
    EXPECT_EQ(a->effectMode, gcUIWidget::kSettle);

    for (const gcUIWidget* refused : {hidden, disabled}) {
        // A refused key changes nothing: the call returns false and b stays focused. Compare key 0
        // below, which also returns false but does clear the focus.
        EXPECT_FALSE(tree.dialog->SetFocusedWidget(refused->key));
        EXPECT_EQ(tree.dialog->focused, b->key) << "the old focus is kept";
        EXPECT_EQ(refused->flags & gcUIWidget::kFocused, 0u);
    }
    EXPECT_TRUE(tree.dialog->SetFocusedWidget(b->key)) << "the focused key again";
    // False here means that nothing is focused afterwards, not that the call had no effect: the
    // focused key becomes 0 and b loses its bit.
    EXPECT_FALSE(tree.dialog->SetFocusedWidget(0));
    EXPECT_EQ(tree.dialog->focused, 0u);
    EXPECT_EQ(b->flags & gcUIWidget::kFocused, 0u);
}

TEST_F(UITest, HidingTheFocusedWidgetMovesTheFocusDownUpRightThenLeft) {
    // Each row leaves out the directions before it, so the next one is taken.
    for (int32_t expected : {gcUIDialog::kDown, gcUIDialog::kUp, gcUIDialog::kRight, gcUIDialog::kLeft}) {
        Tree tree(Dialog());
        gcUIWidget* centre = tree.Leaf();
        gcUIWidget* around[4];
        for (int32_t direction = 0; direction < 4; ++direction) {
            around[direction] = tree.Leaf();
            // All four neighbours are linked first, so each pass differs only in the links removed
            // below.
            Tree::Link(centre, direction, around[direction]);
        }
        // Cuts the links that would be preferred over the expected one. For kRight, the down and
        // up keys become 0, leaving right and left, and right has to win.
        for (int32_t earlier : {gcUIDialog::kDown, gcUIDialog::kUp, gcUIDialog::kRight, gcUIDialog::kLeft}) {
            if (earlier == expected) break;
            centre->neighbours[earlier].key = 0;
        }
        ASSERT_TRUE(tree.dialog->SetFocusedWidget(centre->key));
        // Hiding is the trigger: the focus moves on within this call, with no further request to
        // the dialog.
        centre->SetVisible(false);
        EXPECT_EQ(tree.dialog->focused, around[expected]->key) << "direction " << expected;
        EXPECT_EQ(centre->flags & gcUIWidget::kFocused, 0u);
    }
}

TEST_F(UITest, MoveFocusSkipsUnfocusableWidgetsAndEndsOnRings) {
    Tree tree(Dialog());
    gcUIWidget* start = tree.Leaf();
    gcUIWidget* a = tree.Leaf();
    gcUIWidget* b = tree.Leaf();
    gcUIWidget* c = tree.Leaf();
    gcUIWidget* target = tree.Leaf();
    Disable(a);
    Disable(b);
    ASSERT_TRUE(tree.dialog->SetFocusedWidget(start->key));
    // start -> a -> b -> target: both disabled ones are skipped.
    Tree::Link(start, gcUIDialog::kLeft, a);
    Tree::Link(a, gcUIDialog::kLeft, b);
    Tree::Link(b, gcUIDialog::kLeft, target);
    EXPECT_TRUE(tree.dialog->MoveFocus(gcUIDialog::kLeft, nullptr));
    EXPECT_EQ(tree.dialog->focused, target->key);

    // A ring of disabled widgets back to the first neighbour.
    ASSERT_TRUE(tree.dialog->SetFocusedWidget(start->key));
    // Now the chain is start, a, b, a. Coming back to a, the first neighbour, ends the search, and
    // a failed move leaves the focus where it was.
    Tree::Link(b, gcUIDialog::kLeft, a);
    EXPECT_FALSE(tree.dialog->MoveFocus(gcUIDialog::kLeft, nullptr));
    EXPECT_EQ(tree.dialog->focused, start->key);

    // start -> a -> b -> c -> b: a ring that holds neither the start nor the
    // first neighbour ends after the table's size of steps.
    Disable(c);
    Tree::Link(b, gcUIDialog::kLeft, c);
    Tree::Link(c, gcUIDialog::kLeft, b);
    EXPECT_FALSE(tree.dialog->MoveFocus(gcUIDialog::kLeft, nullptr));
    EXPECT_EQ(tree.dialog->focused, start->key);
    EXPECT_FALSE(tree.dialog->MoveFocus(gcUIDialog::kRight, nullptr)) << "no neighbour";
}

TEST_F(UITest, DefaultFocusAndRegainedFocusabilityFocusAWidget) {
    Tree tree(Dialog());
    gcUIWidget* first = tree.Leaf();
    gcUIWidget* second = tree.Leaf();
    Disable(first);
    tree.dialog->defaultFocus = first->key;
    // The default is disabled, so this link is the only way from it to a widget that can take the
    // focus.
    Tree::Link(first, gcUIDialog::kDown, second);
    // The default cannot take the focus: its nearest does.
    EXPECT_TRUE(tree.dialog->FocusDefault(true));
    EXPECT_EQ(tree.dialog->focused, second->key);
    // With nothing focused, a widget that becomes focusable takes it.
    Disable(second);
    // Nothing inherits the focus here, because second has no neighbours and first is still
    // disabled.
    EXPECT_EQ(tree.dialog->focused, 0u);
    first->flags |= gcUIWidget::kEnabled;
    // Setting the flag is not enough; the update call is what notices the change and, with no
    // widget focused, gives the focus to first.
    static_cast<void>(first->UpdateEffectiveEnabled(true));
    EXPECT_EQ(tree.dialog->focused, first->key);
    // Input focus gives the focused widget its focus back.
    first->flags &= ~gcUIWidget::kFocused;
    tree.dialog->SetInputFocus(true);
    EXPECT_NE(first->flags & gcUIWidget::kFocused, 0u);
}

TEST_F(UITest, TheDialogsAcceptAndBackGoThroughTheFocusedWidgetAndAForwardingGroup) {
    Tree tree(Dialog());
    gcUIWidget* leaf = tree.Leaf();
    ASSERT_TRUE(tree.dialog->SetFocusedWidget(leaf->key));
    const struct {
        bool accept;
        uint32_t groupFlags;
        uint32_t leafFlags;
        // The expected senders in order. An accept or back climbs from the leaf to the dialog as
        // long as the answers are 0.0, and the root is asked in between only if it forwards that
        // same action. An accept with just kForwardsBack set therefore skips the root.
        std::vector<cBase*> initiators;
    } cases[] = {
        {true, 0, 0, {leaf, tree.dialog}},
        {true, gcUIWidgetGroup::kForwardsAccept, 0, {leaf, &tree.dialog->root, tree.dialog}},
        {true, gcUIWidgetGroup::kForwardsBack, 0, {leaf, tree.dialog}},
        {false, gcUIWidgetGroup::kForwardsBack, 0, {leaf, &tree.dialog->root, tree.dialog}},
        {true, gcUIWidgetGroup::kForwardsAccept, gcUIWidget::kAcceptsAtOnce, {}},  // 1.0 ends it
    };
    for (const auto& c : cases) {
        tree.dialog->root.groupFlags = c.groupFlags;
        // The old bit is masked out before the row's flags go in, so no row inherits
        // kAcceptsAtOnce from an earlier one.
        leaf->flags = (leaf->flags & ~gcUIWidget::kAcceptsAtOnce) | c.leafFlags;
        Messages().clear();
        if (c.accept) {
            tree.dialog->Accept(gcEventParams{});
        } else {
            tree.dialog->Back(gcEventParams{});
        }
        std::vector<cBase*> got;
        for (const uikit::Sent& each : Messages()) {
            EXPECT_EQ(each.message, c.accept ? gcUIMessage::kAccept : gcUIMessage::kBack);
            got.push_back(each.initiator);
        }
        // Comparing whole lists checks the order and also that nothing else was sent. In the last
        // row the leaf answers 1.0 without a message, so the list is empty.
        EXPECT_EQ(got, c.initiators) << "group flags " << c.groupFlags;
    }
}

TEST_F(UITest, EnablingPropagatesLayoutSpaceAndFocusScopesClimbTheGroups) {
    Tree tree(Dialog());
    gcUIWidgetGroup& root = tree.dialog->root;
    gcUIWidget* leaf = tree.Leaf();
    ASSERT_TRUE(tree.dialog->SetFocusedWidget(leaf->key));
    // Both dirty bits are cleared, so the root's bit below can only come from SetEnabled on the
    // leaf.
    leaf->flags &= ~gcUIWidget::kLayoutDirty;
    root.flags &= ~gcUIWidget::kLayoutDirty;
    leaf->SetEnabled(false);
    EXPECT_EQ(leaf->flags & gcUIWidget::kEffectivelyEnabled, 0u);
    EXPECT_NE(root.flags & gcUIWidget::kLayoutDirty, 0u);
    EXPECT_EQ(tree.dialog->focused, 0u) << "a disabled widget loses the focus";

    EXPECT_FALSE(leaf->KeepsLayoutSpace());
    root.flags |= gcUIWidget::kKeepsLayoutSpace;
    EXPECT_TRUE(leaf->KeepsLayoutSpace()) << "bit 5 of a group holds for its subtree";

    // The leaf is still disabled at this point, so the search goes by kCanFocus and not by whether
    // the widget could take the focus now.
    EXPECT_EQ(leaf->FindFocusScope(nullptr), leaf) << "the parent takes no focus";
    root.flags |= gcUIWidget::kCanFocus;
    // Both can take focus now, and the group wins over the leaf that started the search.
    EXPECT_EQ(leaf->FindFocusScope(nullptr), &root);
    leaf->flags &= ~gcUIWidget::kCanFocus;
    root.flags &= ~gcUIWidget::kCanFocus;
    EXPECT_EQ(leaf->FindFocusScope(nullptr), nullptr);
}

TEST(WidgetRotateBounds, ExtentsBecomeTheBoxAroundTheTurnedRectangle) {
    const struct {
        float angle;
        float size[2];
        float want[2];
    } cases[] = {
        {0.0f, {4.0f, 2.0f}, {4.0f, 2.0f}},
        {90.0f, {4.0f, 2.0f}, {2.0f, 4.0f}},
        {45.0f, {2.0f, 2.0f}, {2.0f * std::sqrt(2.0f), 2.0f * std::sqrt(2.0f)}},
        {-30.0f, {4.0f, 0.0f}, {4.0f * std::sqrt(3.0f) / 2.0f, 2.0f}},
    };
    for (const auto& c : cases) {
        float size[2] = {c.size[0], c.size[1]};
        // The content gets the same extents swapped, so its expected result is the wanted pair
        // swapped too.
        float content[2] = {c.size[1], c.size[0]};
        // The new width is |w cos| + |h sin| and the new height |w sin| + |h cos|. For 4 x 0 at
        // -30 degrees that is 4 * 0.866 = 3.464 by 4 * 0.5 = 2; the absolute values keep a
        // negative angle from giving negative extents.
        gcUIWidget::RotateBounds(size, content, c.angle);
        EXPECT_NEAR(size[0], c.want[0], 1e-4f) << c.angle;
        EXPECT_NEAR(size[1], c.want[1], 1e-4f) << c.angle;
        EXPECT_NEAR(content[0], c.want[1], 1e-4f) << "the content turns alike, " << c.angle;
        EXPECT_NEAR(content[1], c.want[0], 1e-4f) << c.angle;
    }
}

TEST(WidgetLayout, TheBoxSitsAtItsKeypadAnchorMovedByTheOffsetInsideItsMargins) {
    // Margins left 2, top 3, right 4, bottom 5 make a 6 x 8 box in a
    // 100 x 50 parent at (10, 20); keypad order with y up: 1 upper left, 9 lower right.
    const eScreenRectF parent{10.0f, 20.0f, 100.0f, 50.0f};
    const struct {
        int32_t anchor;
        int16_t offsetX;
        // With y up, anchor 1 puts the box under the top edge: y = 20 + 50 - 8 = 62. Anchor 3
        // gives x = 10 + 100 - 6 = 104, and anchor 5 centres it at 10 + 94 / 2 = 57 and 20 + 42 /
        // 2 = 41.
        float corner[2];  // the box's lower left corner before the margins
    } cases[] = {
        {1, 0, {10.0f, 62.0f}},  {3, 0, {104.0f, 62.0f}}, {5, 0, {57.0f, 41.0f}},
        {7, 0, {10.0f, 20.0f}},  {9, 0, {104.0f, 20.0f}}, {5, 96, {60.0f, 41.0f}},  // 96/32 = 3 right
    };
    for (const auto& c : cases) {
        kit::SpriteWidget widget;
        // Without this bit the widget would count as hidden and measure 0, as the next test shows.
        widget.flags |= gcUIWidget::kEffectivelyVisible;
        const int16_t margins[4] = {2, 3, 4, 5};
        std::copy(std::begin(margins), std::end(margins), widget.margins);
        widget.anchor = c.anchor;
        widget.offset[0] = c.offsetX;
        float position[2], size[2], contentPosition[2], contentSize[2];
        widget.Layout(nullptr, &parent, 0, position, size, contentPosition, contentSize);
        EXPECT_EQ(size[0], 6.0f);
        EXPECT_EQ(size[1], 8.0f);
        // The reported position lies inside the margins, so the left margin 2 is added to x and,
        // as y points up, the bottom margin 5 to y. The reported size still includes the margins.
        EXPECT_EQ(position[0], c.corner[0] + 2.0f) << "anchor " << c.anchor;
        EXPECT_EQ(position[1], c.corner[1] + 5.0f) << "anchor " << c.anchor;
        EXPECT_EQ(contentPosition[0], position[0]);
        EXPECT_EQ(widget.flags & gcUIWidget::kLayoutDirty, 0u);
    }
}

TEST(WidgetLayout, TheMeasureIsCachedUntilDirtyAndAHiddenWidgetTakesNoRoom) {
    kit::SpriteWidget widget;
    widget.margins[0] = 4;
    float size[2], content[2];
    widget.ComputeSize(size, content, 0);
    EXPECT_EQ(size[0], 0.0f) << "hidden without bit 5";
    // Writing the flag directly does not mark the layout dirty, so the next call still returns the
    // cached 0. Only kLayoutForce makes it measure again and find the left margin of 4.
    widget.flags |= gcUIWidget::kKeepsLayoutSpace;
    widget.ComputeSize(size, content, 0);
    EXPECT_EQ(size[0], 0.0f) << "cached while bit 25 is clear";
    widget.ComputeSize(size, content, gcUIWidget::kLayoutForce);
    EXPECT_EQ(size[0], 4.0f);
    widget.margins[0] = 8;
    widget.MarkLayoutDirty();
    // The margin is 8 by now, but this flag leaves margins out, and the widget has no other
    // extent.
    widget.ComputeSize(size, content, gcUIWidget::kLayoutNoMargins);
    EXPECT_EQ(size[0], 0.0f);
    widget.angle = 90.0f;
    widget.MarkLayoutDirty();
    // Unturned, the widget measures 8 x 0 from its left margin alone; the quarter turn swaps this
    // to 0 x 8. The tolerance is there because the cosine of 90 degrees is not exactly 0 in
    // floating point.
    widget.ComputeSize(size, content, 0);
    EXPECT_NEAR(size[0], 0.0f, 1e-5f);
    EXPECT_NEAR(size[1], 8.0f, 1e-5f) << "turned a quarter";
}
