/*
 * Checks how a message handler answers a message, how its owner finds it, and how it is stored and
 * displayed. Handler() builds one of a given kind, and Run() invokes it in a new context, giving
 * back whether it took the message, its result and the EventHandled byte. A handler may run a
 * script, run a function or simply mark the message handled. The last test covers the shortened
 * text made for an event's statement list.
 */
#include "game/data/gcMessageHandler.h"

#include "cCore/cMemoryStream.h"
#include "game/script/gcEvent.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/game/data/StateMachineKit.h"
#include "tests/kit/kit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct MessageHandlers : testing::Test {
    kit::MachineKit kit;

    gcMessageHandler* Handler(int32_t message, int32_t kind, kit::Statements script = {}) {
        auto* handler = kit.data.Make<gcMessageHandler>();
        handler->message = kit.Message(message);
        handler->kind = kind;
        // A handler built without statements gets no event at all. This differs from one holding
        // an event with an empty list, which the stored form test sets up itself.
        if (script.size() != 0) {
            auto* event = static_cast<gcEvent*>(CreateInPool<gcEvent>(&kit.data.pool, handler));
            kit::ScriptKit::Append(event->list, script);
            handler->script.Set(event);
        }
        return handler;
    }
    static bool Run(gcMessageHandler& handler, float* result, uint8_t* handled) {
        gcEventContext context;
        context.eventHandled = 5;  // the caller's byte, to see who writes it
        gcEventParams params;
        const bool took = handler.Invoke(context, params, result);
        *handled = context.eventHandled;
        return took;
    }
};

TEST_F(MessageHandlers, KindsEmptinessAndInvocation) {
    kit::ScriptKit& s = kit.script;
    gcFunction* function = s.Function("F", {s.Return(s.Number(4.0f))});
    gcFunction* gone = s.Function("Gone", {s.Return(s.Number(9.0f))});
    // Expected answers by case. Being empty and taking the message are separate questions: a
    // handler without a script is empty yet takes the message, because the caller's nonzero flag
    // stands, and one whose message does not exist is empty yet still marks it handled.
    const struct {
        const char* name;
        gcMessageHandler* handler;
        bool empty, took;
        float result;  // -1: left alone
    } cases[] = {
        {"script", Handler(1, gcMessageHandler::kRunScript, {s.Return(s.Number(2.0f))}), false, true, 2.0f},
        {"script that declines", Handler(1, gcMessageHandler::kRunScript, {s.Set(s.Handled(), s.Number(0))}), false,
         false, 0.0f},
        {"no script: the caller's flag", Handler(1, gcMessageHandler::kRunScript), true, true, -1.0f},
        {"function", Handler(1, gcMessageHandler::kRunFunction), false, true, 4.0f},
        {"deleted function", Handler(1, gcMessageHandler::kRunFunction), true, false, 0.0f},
        {"mark handled", Handler(1, gcMessageHandler::kMarkHandled), false, true, -1.0f},
        {"other kind", Handler(1, 7), true, false, 0.0f},
        {"no message", Handler(1, gcMessageHandler::kMarkHandled), true, true, -1.0f},
    };
    // The functions are filled in here by position in the table, so inserting or moving a row
    // means adjusting these indices.
    cases[3].handler->function = function->GetHandle();
    cases[4].handler->function = gone->GetHandle();
    cases[7].handler->message = gcEnumerationEntryRef{kit.messages->GetHandle(), 0x7777u};
    // The handle was taken while the function existed and now resolves to nothing. That makes the
    // handler empty, and invoking it answers false with a result of 0.0.
    delete gone;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.handler->IsEmpty(), c.empty);
        // The value -1.0 is returned by none of the scripts or functions above, so finding it
        // afterwards means that Invoke did not write a result.
        float result = -1.0f;
        uint8_t handled = 0;
        EXPECT_EQ(Run(*c.handler, &result, &handled), c.took);
        EXPECT_EQ(result, c.result);
    }
    // Disabled scripts: false, nothing touched.
    ScriptEnableCount = 0;
    float result = -1.0f;
    uint8_t handled = 0;
    // Uses the mark handled case, which took its message in the loop above, so the refusal here is
    // due to the disabled scripts alone.
    EXPECT_FALSE(Run(*cases[5].handler, &result, &handled));
    EXPECT_EQ(result, -1.0f);
    EXPECT_EQ(handled, 5);
    // The count is global, so it has to be put back for the tests that follow. The checks above
    // use EXPECT, which lets a failing test still reach this line.
    ScriptEnableCount = 1;
    for (const auto& c : cases) delete c.handler;
}

TEST_F(MessageHandlers, TheOwnersTestSkipsOtherMessagesAndEmptyHandlers) {
    cObjectArray handlers{nullptr};
    ASSERT_TRUE(handlers.Resize(3));
    handlers.SetElement(0, Handler(2, gcMessageHandler::kMarkHandled));
    handlers.SetElement(1, Handler(1, gcMessageHandler::kRunScript));  // empty
    gcMessageHandler* answers = Handler(1, gcMessageHandler::kMarkHandled);
    handlers.SetElement(2, answers);
    // The search has to pass a handler for message 2 and then an empty one for message 1 before it
    // reaches the one that answers.
    EXPECT_EQ(FindMessageHandler(handlers, kit.Message(1)), answers);
    EXPECT_EQ(FindMessageHandler(handlers, kit.Message(3)), nullptr);
}

TEST_F(MessageHandlers, StoredFormRoundTripsAndAnEmptyScriptIsNone) {
    kit::ScriptKit& s = kit.script;
    gcMessageHandler* full = Handler(3, gcMessageHandler::kRunScript, {s.Return(s.Number(1.0f))});
    gcMessageHandler* empty = Handler(3, gcMessageHandler::kRunScript);
    empty->script.Set(CreateInPool<gcEvent>(&kit.data.pool, empty));  // a script without statements
    for (gcMessageHandler* handler : {full, empty}) {
        const std::vector<uint8_t> written = kit::Written(*handler);
        auto* read = kit.data.Make<gcMessageHandler>();
        cMemoryStream in(written);
        ASSERT_TRUE(read->Read(in, &kit.data.pool));
        EXPECT_TRUE(kit::SameBytes(written, kit::Written(*read)));
        EXPECT_EQ(read->kind, gcMessageHandler::kRunScript);
        // An event without statements is not restored as an object: the handler reads back with no
        // script, and yet writes the same bytes.
        EXPECT_EQ(read->GetScript() == nullptr, handler == empty);
        std::vector<uint8_t> other = written;
        // Overwrites the version byte. A chunk of version 1 must be refused even though the rest
        // of its content is valid.
        other[8] = 1;
        cMemoryStream old(other);
        EXPECT_FALSE(read->Read(old, &kit.data.pool));
        delete read;
    }
    char name[32] = {};
    full->GetDisplayName(name);
    EXPECT_STREQ(name, "M3");
    delete full;
    delete empty;
}

TEST_F(MessageHandlers, EventDisplayNamesAreCutAt79) {
    kit::ScriptKit& s = kit.script;
    gcEvent event;
    std::string text;
    AppendEventDisplayName(event.list, text);
    EXPECT_EQ(text, "<empty>");
    gcExpression* sum = s.Number(1.0f);
    // Nests twenty additions inside one another to make the statement's text long enough to be
    // cut.
    for (int i = 0; i < 20; ++i) sum = s.Binary(0, sum, s.Number(float(i)));
    kit::ScriptKit::Append(event.list, {s.Return(sum)});
    std::string full;
    event.list.head->AppendText(full);
    // Without this guard the test would pass on a short text even if nothing were ever cut.
    ASSERT_GT(full.size(), 79u);
    // The function appends, so the earlier <empty> has to be removed first.
    text.clear();
    AppendEventDisplayName(event.list, text);
    EXPECT_EQ(text, full.substr(0, 79));
}

}  // namespace
