#pragma once
// Dialogs and interfaces for the interface tests: a script kit whose pool is
// the game pool (instances are made there), a recording message delivery,
// dialogs made by the class's factory, and statement lists that count their
// runs and give a result.
#include "cCore/cObjectArray.h"
#include "game/flow/gcGame.h"
#include "game/script/gcScriptGlobals.h"
#include "game/ui/gcDoUIShowDialog.h"
#include "game/ui/gcUI.h"
#include "game/ui/gcUIDialog.h"
#include "game/ui/gcUIMessages.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace uikit {

// One delivered message.
struct Sent {
    uint32_t message;
    cBase* initiator;
    cBase* participant1;
    cBase* participant2;
    cBase* participant3;
    float param1;
    const cObjectArray* handlers;
};

class UITest : public testing::Test {
protected:
    kit::ScriptKit script;
    kit::CoreLogLines log;
    cMemPool* previousPool = nullptr;
    std::vector<gcUIDialog*> made;

    static std::vector<Sent>& Messages();
    // The result the delivery gives for each message (0.0 by default).
    static float (&Results())[64];

    void SetUp() override;
    void TearDown() override;

    // A registered dialog of the flags, destroyed by the fixture.
    gcUIDialog* Dialog(uint32_t flags = gcUIDialog::kDefaultFlags & ~gcUIDialog::kModal);
    gcUIDialog* Template(int32_t maxInstances, uint32_t flags = 0);
    gcDoUIShowDialog* Statement(uint32_t flags = gcDoUIShowDialog::kDefaultFlags);
    // Counts its runs in variable and gives result.
    void CountingList(gcStatementList& list, gcVariable*& variable, float result = 0.0f);
    // Shows on ui with no statement, participants or arguments.
    static gcUIDialog* Show(gcUI& ui, gcUIDialog* dialog);
    int32_t CountOf(uint32_t message) const;
    // A frame as the game runs it: the interface's update of 20 ticks.
    static void Frame(gcUI& ui, int32_t frames = 1);
};

}  // namespace uikit
