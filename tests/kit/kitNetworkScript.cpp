/*
 * Builds network script nodes by hand and puts a recording lobby in place, so that a test can
 * compare the calls that were made with plain lines of text. A node builder gets its node from
 * Node, which registers the script classes first, then sets the code fields and attaches the
 * operands with Hold, where null means no operand. LobbySeam decides which lobby is in place while
 * it lives, and TestLobby writes the commands it receives to calls in the order they arrive.
 * FixedResolver answers host name and address look-ups from its own fields.
 */
#include "tests/kit/kitNetworkScript.h"

#include "cCore/cString.h"
#include "network/script/gcRegisterNetworkScriptClasses.h"

#include <string>

namespace kit {

namespace {

// Joins the name and the numbers with single spaces, so code 3 with arguments 1 and -1 under
// "Lobby" gives "Lobby 3 1 -1". The 64-bit type takes both uint32_t and int32_t values unchanged,
// so a large code does not turn negative.
std::string Line(const char* name, std::initializer_list<int64_t> arguments) {
    std::string line = name;
    for (const int64_t argument : arguments) line += " " + std::to_string(argument);
    return line;
}

template <class T>
T* Node(ScriptKit& kit) {
    // Registration runs before every node, so the builders can be called in any order and a test
    // needs no setup call of its own. It follows that registering must stay harmless when
    // repeated.
    RegisterNetworkScriptKitClasses();
    return kit.Make<T>();
}

// Skipping null leaves the operand as the node was made with it, which lets a test build a node
// that lacks an operand. The overload below does the same for string operands.
void Hold(gcOperand& operand, gcExpression* child) {
    if (child != nullptr) operand.SetChild(child);
}

void Hold(cOwnedPtr& operand, gcStringValue* child) {
    if (child != nullptr) operand.Set(child);
}

}  // namespace

// Only recorded: the base class is not called, so the command has no further effect. The other Run
// methods and SetOption work the same way.
void TestLobby::RunLobbyCommand(uint32_t code, int32_t first, int32_t second) {
    calls.push_back(Line("Lobby", {code, first, second}));
}

bool TestLobby::QueryLobbyCommand(uint32_t code, int32_t argument) {
    calls.push_back(Line("LobbyQuery", {code, argument}));
    // Unlike the commands, a query is passed on after it is recorded, so the answer is the one the
    // base lobby gives.
    return nwLobby::QueryLobbyCommand(code, argument);
}

void TestLobby::UpdateCurrentGame(const nwLobbyGame& record) {
    // Counted apart from calls, so record updates add no lines between the commands, and the base
    // class still stores or handles the record.
    ++currentGameWrites;
    nwLobby::UpdateCurrentGame(record);
}

void TestLobby::SetOption(uint32_t option, bool on) {
    // The switch is written as a number: option 2 turned on gives "Option 2 1".
    calls.push_back(Line("Option", {option, on ? 1 : 0}));
}

void TestLobby::RunFriendCommand(uint32_t code, int32_t index, uint8_t flag) {
    calls.push_back(Line("Friend", {code, index, flag}));
}

void TestLobby::RunMailCommand(uint32_t code, const nwLobbyMail& mail, uint32_t argument) {
    // Of the mail itself only word goes into the line, so two mails that differ elsewhere record
    // the same text.
    calls.push_back(Line("Mail", {code, mail.word, argument}));
}

void TestLobby::RunUserCommand(uint32_t code, uint32_t userId, uint32_t argument) {
    calls.push_back(Line("User", {code, userId, argument}));
}

void TestLobby::RunScoreboardCommand(uint32_t code, int32_t board, int32_t first, int32_t second) {
    calls.push_back(Line("Scoreboard", {code, board, first, second}));
}

bool FixedResolver::GetHostName(char* text, size_t size) {
    // A size of 0 leaves no room even for a terminator, so it fails just as an unreadable name
    // does, and text is not touched.
    if (!nameReadable || size == 0) return false;
    StrCopyN(text, name.c_str(), size);
    return true;
}

bool FixedResolver::FirstAddress(const char*, uint8_t out[4]) {
    // Counted before the outcome is decided, so failed look-ups are included. The host name asked
    // for is ignored, and on failure out keeps what it held.
    ++lookUps;
    if (!addressFound) return false;
    for (int i = 0; i < 4; ++i) out[i] = address[i];
    return true;
}

LobbySeam::LobbySeam(Kind kind) : kind(kind) {
    Install();
}

// Starts from a reset, so it can be called again to put the same choice back after something else
// has changed the seams. A kind other than kTestLobby and kNoLobby ends up with the lobby that the
// reset leaves.
void LobbySeam::Install() {
    ResetLobbySeams();
    // The seam is given a pointer to this object's own lobby, so the LobbySeam must stay alive and
    // in place while scripts run.
    if (kind == kTestLobby) ReplaceLobby(&lobby);
    RemoveLobby(kind == kNoLobby);
}

LobbySeam::~LobbySeam() {
    // Runs before the members are destroyed, so the pointer given out in Install is withdrawn
    // while lobby still exists.
    ResetLobbySeams();
}

// The general kit classes are registered first, then the network ones on top of them.
void RegisterNetworkScriptKitClasses() {
    RegisterScriptKitClasses();
    RegisterNetworkScriptClasses();
}

// Operation codes are stored without a check, here and in the builders below, so a test can also
// pass a code the node does not know.
gcDoNetworkOp* NetworkOp(ScriptKit& kit, uint32_t operation, gcExpression* number, gcStringValue* text) {
    auto* node = Node<gcDoNetworkOp>(kit);
    node->operation = operation;
    Hold(node->number, number);
    Hold(node->text, text);
    return node;
}

// The operand may be null for a query that needs none.
gcValNetworkState* NetworkState(ScriptKit& kit, uint32_t query, gcExpression* operand) {
    auto* node = Node<gcValNetworkState>(kit);
    node->query = query;
    Hold(node->operand, operand);
    return node;
}

// The operands are independent: any of the three can be null without shifting the others.
gcDoLobbyOp* LobbyOp(ScriptKit& kit, uint32_t operation, gcExpression* first, gcExpression* second,
                     gcStringValue* text) {
    auto* node = Node<gcDoLobbyOp>(kit);
    node->operation = operation;
    Hold(node->first, first);
    Hold(node->second, second);
    Hold(node->text, text);
    return node;
}

gcDoLobbyConfigureGame* LobbyConfigureGame(ScriptKit& kit, uint32_t field, gcExpression* value) {
    auto* node = Node<gcDoLobbyConfigureGame>(kit);
    node->field = field;
    Hold(node->value, value);
    return node;
}

gcDoLobbyFriendOp* LobbyFriendOp(ScriptKit& kit, uint32_t operation, gcExpression* index, uint8_t flag) {
    auto* node = Node<gcDoLobbyFriendOp>(kit);
    node->operation = operation;
    Hold(node->index, index);
    node->flag = flag;
    return node;
}

gcDoLobbyMailOp* LobbyMailOp(ScriptKit& kit, uint32_t operation, uint32_t argument, gcExpression* index) {
    auto* node = Node<gcDoLobbyMailOp>(kit);
    node->operation = operation;
    node->argument = argument;
    Hold(node->index, index);
    return node;
}

gcDoLobbyUserOp* LobbyUserOp(ScriptKit& kit, uint32_t operation, uint32_t argument, gcExpression* index,
                             uint8_t flag) {
    auto* node = Node<gcDoLobbyUserOp>(kit);
    node->operation = operation;
    node->argument = argument;
    Hold(node->index, index);
    node->flag = flag;
    return node;
}

gcDoLobbyScoreboardOp* LobbyScoreboardOp(ScriptKit& kit, uint32_t operation, const ScoreboardOperands& operands) {
    auto* node = Node<gcDoLobbyScoreboardOp>(kit);
    node->operation = operation;
    // One name is enough to select mode 1. A board given as an expression with a secondName still
    // gives 1, and only when both names are null is it 0. All operands are attached either way,
    // whatever the mode.
    node->idMode = operands.boardName != nullptr || operands.secondName != nullptr ? 1 : 0;
    Hold(node->board, operands.board);
    Hold(node->secondId, operands.second);
    Hold(node->boardName, operands.boardName);
    Hold(node->secondName, operands.secondName);
    Hold(node->value1, operands.value1);
    Hold(node->value2, operands.value2);
    return node;
}

gcValLobbyConnectionStatus* LobbyConnectionStatus(ScriptKit& kit, uint32_t state) {
    auto* node = Node<gcValLobbyConnectionStatus>(kit);
    node->state = state;
    return node;
}

gcValLobbySessionStatus* LobbySessionStatus(ScriptKit& kit, uint32_t state) {
    auto* node = Node<gcValLobbySessionStatus>(kit);
    node->state = state;
    return node;
}

// Holds both the status to look at and the value to compare it with, where the two status builders
// above take a single state.
gcValLobbyStatus* LobbyStatus(ScriptKit& kit, uint32_t which, uint32_t expected) {
    auto* node = Node<gcValLobbyStatus>(kit);
    node->which = which;
    node->expected = expected;
    return node;
}

gcValLobbyInfo* LobbyInfo(ScriptKit& kit, uint32_t query) {
    auto* node = Node<gcValLobbyInfo>(kit);
    node->query = query;
    return node;
}

gcValLobbyOptions* LobbyOptions(ScriptKit& kit, uint32_t option) {
    auto* node = Node<gcValLobbyOptions>(kit);
    node->option = option;
    return node;
}

gcValHeadset* Headset(ScriptKit& kit, uint32_t query) {
    auto* node = Node<gcValHeadset>(kit);
    node->query = query;
    return node;
}

gcValLobbyGameInfo* LobbyGameInfo(ScriptKit& kit, uint32_t which, uint32_t field, gcExpression* index) {
    auto* node = Node<gcValLobbyGameInfo>(kit);
    node->which = which;
    node->field = field;
    Hold(node->index, index);
    return node;
}

gcValLobbyFriendInfo* LobbyFriendInfo(ScriptKit& kit, uint32_t which, uint32_t field, gcExpression* index) {
    auto* node = Node<gcValLobbyFriendInfo>(kit);
    node->which = which;
    node->field = field;
    Hold(node->index, index);
    return node;
}

gcValLobbyMailInfo* LobbyMailInfo(ScriptKit& kit, uint32_t field, gcExpression* index) {
    auto* node = Node<gcValLobbyMailInfo>(kit);
    node->field = field;
    Hold(node->index, index);
    return node;
}

gcValLobbyUserInfo* LobbyUserInfo(ScriptKit& kit, uint32_t which, uint32_t field, gcExpression* index) {
    auto* node = Node<gcValLobbyUserInfo>(kit);
    node->which = which;
    node->field = field;
    Hold(node->index, index);
    return node;
}

gcValLobbyScoreboardInfo* LobbyScoreboardInfo(ScriptKit& kit, uint32_t query, const ScoreboardQuery& operands) {
    auto* node = Node<gcValLobbyScoreboardInfo>(kit);
    node->query = query;
    // The same rule as in LobbyScoreboardOp, with the board and column names deciding. The row and
    // argument have no name form here and do not affect the mode.
    node->idMode = operands.boardName != nullptr || operands.columnName != nullptr ? 1 : 0;
    Hold(node->board, operands.board);
    Hold(node->argument, operands.argument);
    Hold(node->row, operands.row);
    Hold(node->column, operands.column);
    Hold(node->boardName, operands.boardName);
    Hold(node->columnName, operands.columnName);
    return node;
}

gcValLobbyScoreboardRowInfo* LobbyScoreboardRowInfo(ScriptKit& kit, uint32_t query, gcExpression* row,
                                                    gcExpression* column, gcStringValue* columnName) {
    auto* node = Node<gcValLobbyScoreboardRowInfo>(kit);
    node->query = query;
    // Only the column can be named in this node, so columnName alone sets the mode.
    node->idMode = columnName != nullptr ? 1 : 0;
    Hold(node->row, row);
    Hold(node->column, column);
    Hold(node->columnName, columnName);
    return node;
}

gcLobbyConfigStrings* LobbyConfigStrings(ScriptKit& kit, uint32_t field) {
    auto* node = Node<gcLobbyConfigStrings>(kit);
    node->field = field;
    return node;
}

gcLobbyGameStrings* LobbyGameStrings(ScriptKit& kit, uint32_t which, uint32_t field, gcExpression* index) {
    auto* node = Node<gcLobbyGameStrings>(kit);
    node->which = which;
    node->field = field;
    Hold(node->index, index);
    return node;
}

gcLobbyAccountStrings* LobbyAccountStrings(ScriptKit& kit, uint32_t which, uint32_t field, gcExpression* index) {
    auto* node = Node<gcLobbyAccountStrings>(kit);
    node->which = which;
    node->field = field;
    Hold(node->index, index);
    return node;
}

// Shared by the four string nodes that consist of a field code and one index. A class used here
// needs members called field and index, and a node with further operands needs a builder of its
// own.
template <class T>
T* RecordStrings(ScriptKit& kit, uint32_t field, gcExpression* index) {
    auto* node = Node<T>(kit);
    node->field = field;
    Hold(node->index, index);
    return node;
}

gcLobbyFriendStrings* LobbyFriendStrings(ScriptKit& kit, uint32_t field, gcExpression* index) {
    return RecordStrings<gcLobbyFriendStrings>(kit, field, index);
}

gcLobbyMailStrings* LobbyMailStrings(ScriptKit& kit, uint32_t field, gcExpression* index) {
    return RecordStrings<gcLobbyMailStrings>(kit, field, index);
}

gcLobbyUserStrings* LobbyUserStrings(ScriptKit& kit, uint32_t field, gcExpression* index) {
    return RecordStrings<gcLobbyUserStrings>(kit, field, index);
}

gcLobbyScoreboardRowStrings* LobbyScoreboardRowStrings(ScriptKit& kit, uint32_t field, gcExpression* row) {
    // This node keeps its row in the member called index, so the row goes in as the index.
    return RecordStrings<gcLobbyScoreboardRowStrings>(kit, field, row);
}

gcLobbyScoreboardStrings* LobbyScoreboardStrings(ScriptKit& kit, uint32_t field, gcExpression* board,
                                                 gcExpression* row, gcStringValue* boardName) {
    auto* node = Node<gcLobbyScoreboardStrings>(kit);
    node->field = field;
    // The mode follows the board name alone, and the row is an expression in both modes.
    node->idMode = boardName != nullptr ? 1 : 0;
    Hold(node->board, board);
    Hold(node->row, row);
    Hold(node->boardName, boardName);
    return node;
}

gcNetworkConfigStrings* NetworkConfigStrings(ScriptKit& kit, uint32_t field, gcExpression* index) {
    auto* node = Node<gcNetworkConfigStrings>(kit);
    node->field = field;
    Hold(node->index, index);
    return node;
}

// Made directly from the kit and not through Node, so this call does not register the network
// classes.
TestStringValue* TextValue(ScriptKit& kit, const char16_t* text) {
    auto* value = kit.Make<TestStringValue>();
    // The limit is the number of array elements. Passing plain sizeof would count bytes, twice as
    // many as there are 16-bit characters, and let a long text run past the array. text has to
    // stay an array member for this to work, as sizeof a pointer would give a wrong count.
    WStrCopyN(value->text, text, sizeof value->text / sizeof value->text[0]);
    return value;
}

}  // namespace kit
