#pragma once
// What the game flow's tests share: events that leave a trace of their runs
// (their order as digits, their first two arguments and initiator), and the
// input records a test presses controls in, and the fixture most tests share.
#include "cCore/cBase.h"
#include "engine/audio_input/eInputState.h"
#include "game/flow/gcGame.h"
#include "game/script/gcEvent.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitFlow.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <string>

class EventTrace {
public:
    kit::ScriptKit script;
    gcVariable* order = script.Variable("order");
    gcVariable* first = script.Variable("first");
    gcVariable* second = script.Variable("second");

    // Each run of the event appends the digit code to the order and keeps its first two arguments.
    void Mark(gcEvent& event, int code) {
        kit::ScriptKit::Append(event.list, {
            script.Set(script.Var(order), script.Number(10.0f), gcDoSetValue::kMultiply),
            script.Set(script.Var(order), script.Number(float(code)), gcDoSetValue::kAdd),
            script.Set(script.Var(first), script.Param(1)),
            script.Set(script.Var(second), script.Param(2)),
        });
    }
    // The codes of the runs so far, in order; empty when none ran.
    std::string Order() const {
        const long value = static_cast<long>(order->value);
        return value == 0 ? std::string() : std::to_string(value);
    }
    void Clear() { order->value = first->value = second->value = 0.0f; }
};

// Input enabled, every record at rest.
inline eInputRecords& FreshInput() {
    GetInputGlobals().enabled = 1;
    eInputRecords& records = GetInputRecords();
    records = eInputRecords{};
    return records;
}

// A test with the recording services and engine calls, a game configuration
// and a fresh current game. The game left current is deleted at the end,
// before the events' traced statements go.
class FlowTest : public testing::Test {
protected:
    void SetUp() override {
        kit::RegisterKitClasses();
        kit::InstallRecordingFlow();
        game = CreateGame();
        ASSERT_NE(game, nullptr);
    }
    void TearDown() override {
        delete GetCurrentGame();
        kit::RemoveRecordingFlow();
    }
    kit::FlowRecorder& Recorder() { return kit::Recorder(); }

    kit::FlowWorld world;
    EventTrace trace;
    gcGame* game = nullptr;
};
