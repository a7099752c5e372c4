// The fade statement: its stored form and version 3, its text, and the fade
// it starts on the chosen layer.
#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "game/ui/gcDoUIFade.h"
#include "tests/game/ui/UITestKit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using uikit::UITest;

class Fade : public UITest {
protected:
    gcEvent event;
    gcScriptFrame frame;
    gcEventContext context;
    gcEventParams params;
    gcDoUIFade statement;

    void SetUp() override {
        UITest::SetUp();
        gcScriptFrame::Push(frame, &context, &params, &event);
    }
    void TearDown() override {
        FullScreenUI().ResetFades();
        gcScriptFrame::Pop(frame);
        UITest::TearDown();
    }
};

TEST_F(Fade, StoredFormAndVersionThree) {
    statement.layer = gcDoUIFade::kScriptLayer;
    statement.flags = gcDoUIFade::kFadeIn | gcDoUIFade::kPauseGame;
    statement.camera.mode = gcDesiredCamera::kViewport2;
    statement.time.Set(script.Number(2.0f));
    statement.barHeight.Set(script.Number(0.25f));
    statement.initiator.Set(script.Make<gcDesiredUIDialog>());
    statement.argument.SetChild(script.Number(7.0f));
    kit::ScriptKit::Append(statement.onCompleted.list, {script.Return(script.Number(1.0f))});
    EXPECT_TRUE(kit::RoundTrip(statement));
    gcDoUIFade copy;
    copy.CopyFrom(&statement);
    EXPECT_EQ(kit::Text(copy), kit::Text(statement));

    // Version 3, written field by field: no bar height.
    gcDoUIFade older;
    older.layer = 1;
    older.time.Set(script.Number(2.0f));
    older.argument.SetChild(script.Number(3.0f));
    cMemoryStream out;
    cChunkWriter chunk;
    chunk.Begin(out, 3);
    older.gcAction::Write(out);
    chunk.WriteInt32(older.layer);
    chunk.WriteUInt32(older.flags);
    older.camera.Write(out);
    older.texture.Write(chunk);
    older.time.WriteInChunk(chunk);
    older.onCompleted.Write(out);
    older.initiator.Write(chunk);
    chunk.WriteInt32(1);
    older.argument.Write(chunk);
    chunk.End();
    const std::vector<uint8_t> bytes = out.Bytes();
    cMemoryStream stream(bytes);
    gcDoUIFade read;
    read.barHeight.Set(script.Number(1.0f));
    ASSERT_TRUE(read.Read(stream, nullptr)) << (log.lines.empty() ? "" : log.lines.back());
    EXPECT_EQ(stream.GetPosition(), bytes.size());
    EXPECT_EQ(read.barHeight.Get(), nullptr);
    EXPECT_EQ(read.layer, 1);
    EXPECT_EQ(kit::Text(read), kit::Text(older));
}

TEST_F(Fade, Texts) {
    const gcUIDialog* named = Dialog();
    struct Case {
        uint32_t flags;
        bool texture, time, child, completed;
        std::string text;
    };
    const std::string name = cObjectHandle::FromObject(named).GetName();
    const Case cases[] = {
        {gcDoUIFade::kFadeIn, false, false, false, false, "FadeIn???( <none> )"},
        {gcDoUIFade::kPauseGame | gcDoUIFade::kResetLevel, true, true, true, true,
         "FadeOut???( " + name + ", over 1.500 seconds, ResetOpacity, PauseGame, onCompleted, 2.000 )"},
    };
    for (const Case& c : cases) {
        gcDoUIFade fade;
        fade.flags = c.flags;
        if (c.texture) fade.texture = named->GetHandle();
        if (c.time) fade.time.Set(script.Number(1.5f));
        if (c.child) fade.argument.SetChild(script.Number(2.0f));
        if (c.completed) kit::ScriptKit::Append(fade.onCompleted.list, {script.Return(script.Number(1.0f))});
        EXPECT_EQ(kit::Text(fade), c.text);
    }
}

TEST_F(Fade, StartsTheLayersFade) {
    gcUI& ui = FullScreenUI();
    EXPECT_EQ(statement.Evaluate(), 0.0f) << "no texture";
    statement.texture = Dialog()->GetHandle();
    statement.layer = 2;
    EXPECT_EQ(statement.Evaluate(), 0.0f);
    EXPECT_EQ(ui.transitionFade.active, 0);
    EXPECT_EQ(ui.scriptFade.active, 0);

    statement.layer = gcDoUIFade::kTransitionLayer;
    EXPECT_EQ(statement.Evaluate(), 1.0f) << "flags 3: a rising full-screen fade";
    EXPECT_EQ(ui.transitionFade.active, 1);
    EXPECT_EQ(ui.transitionFade.rising, 1);
    EXPECT_EQ(ui.transitionFade.remaining, 0);
    EXPECT_EQ(ui.scriptFade.active, 0);

    statement.layer = gcDoUIFade::kScriptLayer;
    statement.flags = gcDoUIFade::kFullScreen | gcDoUIFade::kResetLevel | gcDoUIFade::kPauseGame;
    statement.time.Set(script.Number(1.0f));
    statement.barHeight.Set(script.Number(0.1f));
    statement.argument.SetChild(script.Number(4.0f));
    kit::ScriptKit::Append(statement.onCompleted.list, {script.Return(script.Number(1.0f))});
    EXPECT_EQ(statement.Evaluate(), 1.0f);
    EXPECT_EQ(ui.scriptFade.rising, 0);
    EXPECT_EQ(ui.scriptFade.level, 1.0f) << "a falling fade reset starts covered";
    EXPECT_EQ(ui.scriptFade.remaining, 600);
    EXPECT_EQ(ui.scriptFade.pause, 1);
    EXPECT_EQ(ui.scriptFade.barHeight, 0.1f);
    EXPECT_EQ(ui.scriptFade.completion, &statement.onCompleted.list);
    EXPECT_EQ(ui.scriptFade.completionArgument, 4.0f);

    statement.flags = 0;  // a viewport's interface: none without viewports
    EXPECT_EQ(statement.Evaluate(), 0.0f);
}

}  // namespace
