/*
 * Swaps the interface's message delivery for a recorder and owns the dialogs a test makes. Record
 * and Usable work on two file-level tables, which tests reach through Messages and Results and
 * which SetUp clears because they outlive a test. The script kit's pool serves as the game pool
 * from SetUp until TearDown puts the previous one back.
 */
#include "tests/game/ui/UITestKit.h"

#include "game/script/gcScriptFrame.h"
#include "game/ui/gcUIMessages.h"

namespace uikit {

namespace {

std::vector<Sent> sent;
float results[64] = {};

float Record(const cObjectArray& handlers, uint32_t message, gcEventContext& context, const gcEventParams& params,
             bool* handled) {
    // The objects and the handler list are kept as bare addresses, good for comparing but not for
    // reading once their owners are gone.
    sent.push_back({message, context.initiator, context.participant1, context.participant2, context.participant3, params.param[0], &handlers});
    // A result of 2.0 at index 5 makes message 5 handled with 2.0. Message 70 lies past the table,
    // so it is recorded but unhandled with 0.0.
    const float result = message < 64 ? results[message] : 0.0f;
    *handled = result != 0.0f;
    return result;
}

// Uses the same test as Record, so a message counts as usable exactly when its delivery would be
// handled.
bool Usable(const cObjectArray&, uint32_t message) {
    return message < 64 && results[message] != 0.0f;
}

}  // namespace

std::vector<Sent>& UITest::Messages() {
    return sent;
}

float (&UITest::Results())[64] {
    return results;
}

void UITest::SetUp() {
    RegisterInterfaceClasses();
    ScriptEnableCount = 1;
    sent.clear();
    for (float& result : results) result = 0.0f;
    gcUIMessageServices services;
    services.dispatch = Record;
    services.hasUsableHandler = Usable;
    InstallUIMessageServices(services);
    previousPool = GetGamePool();
    SetGamePool(&script.pool);
}

void UITest::TearDown() {
    FullScreenUI().HideAllDialogs();
    FullScreenUI().DeleteClosedDialogs();
    // The fixture deletes each dialog it made, so a test must not delete one itself. The recorder
    // and the script pool stay installed until they are gone.
    for (auto it = made.rbegin(); it != made.rend(); ++it) delete *it;
    InstallUIMessageServices({});
    SetGamePool(previousPool);
    // A test that leaves scripts disabled or an interface current fails here.
    EXPECT_EQ(ScriptEnableCount, 1);
    EXPECT_EQ(CurrentUI, nullptr);
    EXPECT_EQ(CurrentDialog, nullptr);
}

gcUIDialog* UITest::Dialog(uint32_t flags) {
    gcUIDialog* dialog = script.Make<gcUIDialog>();
    dialog->flags = flags;
    dialog->id.Generate();
    // The base's flags need the qualified name because the dialog has a flags field of its own.
    dialog->cObject::flags |= cObject::kLoaded;  // found by network id
    EXPECT_TRUE(dialog->RegisterHandle());
    made.push_back(dialog);
    return dialog;
}

gcUIDialog* UITest::Template(int32_t maxInstances, uint32_t flags) {
    gcUIDialog* dialog = Dialog(flags | gcUIDialog::kTemplate);
    dialog->maxInstances = maxInstances;
    return dialog;
}

gcDoUIShowDialog* UITest::Statement(uint32_t flags) {
    // The fixture keeps no pointer to the statement and does not delete it, so the caller must
    // hand it to an owner.
    auto* statement = new gcDoUIShowDialog();
    statement->flags = flags;
    return statement;
}

void UITest::CountingList(gcStatementList& list, gcVariable*& variable, float result) {
    variable = script.Variable("runs");
    // Each run adds 1.0 before any return is reached. A result of 0.0 appends no return statement.
    kit::ScriptKit::Append(list, {script.Set(script.Var(variable), script.Number(1.0f), gcDoSetValue::kAdd)});
    if (result != 0.0f) kit::ScriptKit::Append(list, {script.Return(script.Number(result))});
}

gcUIDialog* UITest::Show(gcUI& ui, gcUIDialog* dialog) {
    return ui.ShowDialog(dialog, nullptr, {}, {}, nullptr);
}

int32_t UITest::CountOf(uint32_t message) const {
    int32_t count = 0;
    for (const Sent& each : sent) count += each.message == message ? 1 : 0;
    return count;
}

void UITest::Frame(gcUI& ui, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) static_cast<void>(ui.Update(gcUI::kFrameTicks));
}

}  // namespace uikit
