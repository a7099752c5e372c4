// The input, mouse, keyboard and controller-state nodes on the fake input
// back end with four pads: stored forms and their older versions, text,
// each operation by device source, and every component and query.
#include "game/entity/gcDoInputOp.h"
#include "game/entity/gcDoMouseOp.h"
#include "game/entity/gcValControllerState.h"
#include "game/entity/gcValInputState.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cRegistryKey.h"
#include "engine/audio_input/eInputDeviceValues.h"
#include "engine/geometry/eSprite.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcPlayer.h"
#include "game/flow/gcServices.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcValNumber.h"
#include "tests/engine/audio_input/InputTestKit.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitScript.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Puts a constant into an operand. SetChild hands the previous expression back to the caller, so
// it is remembered first and deleted after the exchange; on an empty operand that is a delete of
// null, which does nothing.
void Set(gcOperand& operand, float value) {
    auto* number = new gcValNumber;
    number->value = value;
    gcExpression* old = operand.Get();  // given back by SetChild
    operand.SetChild(number);
    delete old;
}

// Entity references keep their selection in objectSelector and the others in selector, so the
// reference's real class decides which one is written. A null object still gives the explicit
// kind, with an empty handle: a reference that was set but names nothing.
void Select(gcDesiredObject& reference, const cObject* object) {
    if (auto* entity = dynamic_cast<gcDesiredEntity*>(&reference)) {
        entity->objectSelector.kind = gcObjectSelector::kExplicit;
        entity->objectSelector.object = object != nullptr ? object->GetHandle() : cObjectHandle{};
    } else {
        reference.selector.kind = gcDesiredObjectHelper::kExplicit;
        reference.selector.object = object != nullptr ? object->GetHandle() : cObjectHandle{};
    }
}

// The input layer on four pads of different models, player records and a
// running script frame.
class InputNodes : public inputkit::InputTest {
protected:
    void SetUp() override {
        inputkit::InputTest::SetUp();
        // The product number differs from pad to pad, 0x5670 to 0x5673, so each pad gets its own
        // GUID name and with it its own stored map.
        for (uint16_t pad = 0; pad < 4; ++pad) backend.AddPad(0x1234, uint16_t(0x5670 + pad));
        Start();
        Frame();
        ResetPlayers();
        // Not zero, so that falling back to the default controller cannot be mistaken for an index
        // that was left at 0.
        PrimaryController = 2;
        entityTemplate = world.MakeTemplate("t");
        eSprite::GetStaticType();  // the cursor references' target class
        // The nodes are evaluated against the running script frame, which supplies the context and
        // parameters. TearDown pops it before anything else is undone.
        gcScriptFrame::Push(frame, &context, &params, nullptr);
    }
    void TearDown() override {
        gcScriptFrame::Pop(frame);
        ResetPlayers();
        PrimaryController = 0;
        inputkit::InputTest::TearDown();
    }

    // The raw state that the back end reports for a slot. Pad() gives the processed record
    // instead, and a change made here shows up there after a Frame().
    platform::PadRecord& Hardware(uint32_t slot) { return backend.SlotState(slot); }
    // Builds the registry value name under which a pad's map is saved, from the same product
    // numbers that SetUp used.
    static std::string GuidName(int32_t pad) {
        char name[kGuidNameSize];
        FormatGuidName(MakeProductGuid(0x1234, uint16_t(0x5670 + pad)), name);
        return name;
    }
    // Reads the saved map from the registry rather than from memory. A value that is absent or has
    // the wrong size gives false and leaves out untouched.
    static bool StoredMap(int32_t pad, eGamepadMap& out) {
        uint8_t bytes[kGamepadMapBytes];
        cRegistryKey key("Gamepads");
        if (!key.ReadBinary(GuidName(pad).c_str(), bytes, kGamepadMapBytes)) return false;
        ReadGamepadMapBytes(bytes, out);
        return true;
    }
    // An entity under a parent that belongs to player 1 (controller 3), and
    // one that belongs to nobody.
    void MakeEntities() {
        // The player number and the controller number differ on purpose in the checks: 1 leads to
        // 3, so returning the player instead of its controller shows up.
        GetPlayer(1).controller = 3;
        gcEntity* parent = world.Place(entityTemplate, "parent");
        parent->player = 1;
        owned = world.Place(entityTemplate, "owned");
        // The player is set on the parent alone, so owned has to be resolved by climbing the
        // chain: owned, parent, player 1, controller 3.
        owned->AttachTo(parent, -1, true);
        orphan = world.Place(entityTemplate, "orphan");
    }
    // The pads whose cursor a show-cursor operation turned on, as "0123" digits.
    std::string ShownCursors() {
        std::string shown;
        for (int32_t pad = 0; pad < 4; ++pad) {
            if (Pad(pad).cursorShown != 0) shown += char('0' + pad);
        }
        return shown;
    }

    kit::EntityWorld world{true};
    gcEntityTemplate* entityTemplate = nullptr;
    gcEntity* owned = nullptr;
    gcEntity* orphan = nullptr;
    gcEventContext context;
    gcEventParams params;
    gcScriptFrame frame;
};

// ---- Stored forms ----

TEST_F(InputNodes, EveryClassReadsAndCopiesToTheSameBytes) {
    // References by event role: handles need a loading pool to read back.
    gcDoInputOp input;
    input.target.objectSelector.kind = gcObjectSelector::kTempObject2;
    input.source = gcDoInputOp::kPlayer;
    input.op = gcDoInputOp::kLearnAxis;
    input.a = 1;
    input.b = 1;
    input.c = 2;
    input.control = 21;
    Set(input.number, 1);
    Set(input.first, 2);
    Set(input.second, 3);
    input.cursorSprite.selector.kind = gcDesiredObjectHelper::kIterator;
    gcDoMouseOp mouse;
    mouse.op = gcDoMouseOp::kSetCursorSprite;
    mouse.drawValue = 0x80FF0000u;
    mouse.cursorSprite.selector.kind = gcDesiredObjectHelper::kTempObject2;
    gcValKeyboardState keyboard;
    keyboard.component = 5;
    keyboard.control = 60;
    gcValMouseState mouseValue;
    mouseValue.component = 3;
    mouseValue.control = 4;
    gcValControllerState controller;
    controller.source = gcValControllerState::kPlayer;
    controller.query = 6;
    controller.control = 30;
    controller.target.objectSelector.kind = gcObjectSelector::kInitiator;
    Set(controller.number, 5);
    // Each node is written, read back and copied, and the forms are compared. The fields set above
    // differ from their defaults where they can, so a field that is forgotten does not match by
    // chance.
    for (const cBase* node : std::initializer_list<const cBase*>{&input, &mouse, &keyboard, &mouseValue, &controller}) {
        EXPECT_TRUE(kit::ReadsAndCopiesEqual(*node)) << node->GetType()->name;
    }
    // The keyboard and mouse values share a form but never copy across.
    gcValMouseState other;
    other.CopyFrom(&keyboard);
    // The keyboard node held 60. The mouse node still has its own default, so the copy between the
    // two classes was refused.
    EXPECT_EQ(other.control, gcValMouseState::kFirstButton);
}

// The older forms of the input statement, written field by field.
std::vector<uint8_t> OldInputOp(uint32_t version, const gcDoInputOp& node) {
    cMemoryStream stream;
    cChunkWriter chunk;
    // The version decides which fields follow: 3 adds first and second, 4 the cursor sprite, 5 the
    // source and the number. A version 2 chunk therefore ends after the control.
    chunk.Begin(stream, version);
    // The qualified call writes the base class's part alone; an unqualified one would put the
    // whole current form into the chunk.
    node.gcAction::Write(stream);
    node.target.Write(stream);
    if (version >= 5) chunk.WriteInt32(node.source);
    for (int32_t field : {node.op, node.a, node.b, node.c, node.control}) chunk.WriteInt32(field);
    if (version >= 5) node.number.WriteInChunk(chunk);
    if (version >= 3) {
        node.first.WriteInChunk(chunk);
        node.second.WriteInChunk(chunk);
    }
    if (version >= 4) node.cursorSprite.Write(stream);
    chunk.End();
    return stream.Bytes();
}

// NaN stands for an empty operand. It compares unequal even to itself, so callers have to test for
// it with isnan.
float ValueOf(const gcOperand& operand) {
    return operand.IsSet() ? operand.Evaluate() : NAN;
}

TEST_F(InputNodes, OlderInputChunksConvertTheCursorOperations) {
    // What is written is always number 7, first 2, second 1. Before version 5 a cursor operation
    // kept its device in first: an old show-cursor at version 4 reads as source 2 with number 2,
    // and its second moves into first as 1. An old set-cursor-sprite moves first to number as
    // well, but leaves second where it was. Other operations keep their operands and an empty
    // number.
    struct Case {
        uint32_t version;
        int32_t op;
        bool ok;
        int32_t readOp, source;
        float number, first, second;  // NaN: empty
        bool sprite;
    } cases[] = {
        {2, gcDoInputOp::kLearnButton, true, gcDoInputOp::kLearnButton, 1, NAN, NAN, NAN, false},
        {3, 5, true, 5, 1, NAN, 2, 1, false},
        {3, gcDoInputOp::kOldShowCursor, true, gcDoInputOp::kShowCursor, 2, 2, 1, NAN, false},
        {4, gcDoInputOp::kOldShowCursor, true, gcDoInputOp::kShowCursor, 2, 2, 1, NAN, true},
        {4, gcDoInputOp::kOldSetCursorSprite, true, gcDoInputOp::kSetCursorSprite, 2, 2, NAN, 1, true},
        // The current version stores the operations as they stand.
        {5, gcDoInputOp::kOldShowCursor, true, gcDoInputOp::kOldShowCursor, 0, 7, 2, 1, true},
        {1, gcDoInputOp::kLearnButton, false, gcDoInputOp::kCalibrate, 1, NAN, NAN, NAN, false},
        {6, gcDoInputOp::kLearnButton, false, gcDoInputOp::kCalibrate, 1, NAN, NAN, NAN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " op " + std::to_string(c.op));
        gcDoInputOp written;
        // The node's own default source is 1, so a 0 after reading proves that the source came
        // from the chunk, as it does for version 5 alone.
        written.source = gcDoInputOp::kDefault;
        written.op = c.op;
        Set(written.number, 7);
        Set(written.first, 2);
        Set(written.second, 1);
        written.cursorSprite.selector.kind = gcDesiredObjectHelper::kParticipant2;
        const std::vector<uint8_t> bytes = OldInputOp(c.version, written);
        gcDoInputOp read;
        cMemoryStream stream(bytes);
        EXPECT_EQ(read.Read(stream, nullptr), c.ok);
        // Holds for refused versions as well: the chunk is skipped to its end.
        EXPECT_EQ(stream.GetPosition(), bytes.size());
        EXPECT_EQ(read.op, c.readOp);
        EXPECT_EQ(read.source, c.source);
        for (auto [operand, expected] : {std::pair{&read.number, c.number}, std::pair{&read.first, c.first},
                                         std::pair{&read.second, c.second}}) {
            if (std::isnan(expected)) {
                EXPECT_FALSE(operand->IsSet());
            } else {
                EXPECT_EQ(ValueOf(*operand), expected);
            }
        }
        // The selector written is not the default kind, so it is found in the read node just when
        // the chunk held a sprite, from version 4 on.
        EXPECT_EQ(read.cursorSprite.selector.kind == gcDesiredObjectHelper::kParticipant2, c.sprite);
    }
}

TEST_F(InputNodes, OlderMouseAndControllerChunksKeepTheirDefaults) {
    {
        gcDoMouseOp written;
        written.op = gcDoMouseOp::kEndSelection;
        written.drawValue = 7;
        written.cursorSprite.selector.kind = gcDesiredObjectHelper::kParticipant2;
        cMemoryStream stream;
        cChunkWriter chunk;
        // The version 1 form ends with the material. The sprite selected above is not written, and
        // the read node must show its default kind instead.
        chunk.Begin(stream, 1);
        written.gcAction::Write(stream);
        chunk.WriteInt32(written.op);
        chunk.WriteUInt32(written.drawValue);
        written.material.Write(chunk);
        chunk.End();
        gcDoMouseOp read;
        cMemoryStream in(stream.Bytes());
        ASSERT_TRUE(read.Read(in, nullptr));
        EXPECT_EQ(in.GetPosition(), stream.Bytes().size());
        EXPECT_EQ(read.op, gcDoMouseOp::kEndSelection);
        EXPECT_EQ(read.drawValue, 7u);
        EXPECT_EQ(read.cursorSprite.selector.kind, uint32_t(gcDesiredObjectHelper::kExplicit));
    }
    // Version 2 is an older form that is still accepted; 1 and 4 lie outside what the node reads.
    for (uint32_t version : {1u, 2u, 4u}) {
        gcValControllerState written;
        written.query = 6;
        written.control = 40;
        cMemoryStream stream;
        cChunkWriter chunk;
        chunk.Begin(stream, version);
        written.gcValue::Write(stream);
        chunk.WriteInt32(written.query);
        chunk.WriteInt32(written.control);
        written.target.Write(stream);
        chunk.End();
        gcValControllerState read;
        // Both fields are missing from version 2. They are filled beforehand to tell the two
        // outcomes apart: an accepted old chunk resets them to the target source and an empty
        // number, a refused one leaves them as they are.
        read.source = gcValControllerState::kDialog;
        Set(read.number, 3);
        cMemoryStream in(stream.Bytes());
        EXPECT_EQ(read.Read(in, nullptr), version == 2) << version;
        EXPECT_EQ(in.GetPosition(), stream.Bytes().size());
        if (version == 2) {
            EXPECT_EQ(read.source, gcValControllerState::kTarget);
            EXPECT_EQ(read.query, 6);
            EXPECT_EQ(read.control, 40);
            EXPECT_FALSE(read.number.IsSet());
        } else {
            // Skipped: what the node held stays.
            EXPECT_EQ(read.source, gcValControllerState::kDialog);
            // The chunk held 6, so the 0 shows that no field was taken from the refused version.
            EXPECT_EQ(read.query, 0);
            EXPECT_EQ(ValueOf(read.number), 3.0f);
        }
    }
}

// ---- Text ----

TEST_F(InputNodes, ScriptTextByReceiverAndOperation) {
    MakeEntities();
    auto* cursor = world.MakeObject<eSprite>("arrow");
    gcDoInputOp input;
    input.target.objectSelector.kind = gcObjectSelector::kNone;
    // The expected text is split into two literals because a question mark pair followed by an
    // opening parenthesis is a trigraph, which older language modes turn into a square bracket.
    EXPECT_EQ(kit::Text(input), "<Default>.Input.???" "(  )");
    input.target.objectSelector.kind = gcObjectSelector::kInitiator;
    input.op = gcDoInputOp::kLearnAxis;
    // The number of arguments depends on the operation: three for learning an axis, one for
    // clearing a button, none for the default operation.
    EXPECT_EQ(kit::Text(input), "<Initiator>.Input.???" "( ???, ???, ??? )");
    input.source = gcDoInputOp::kNumber;
    input.op = gcDoInputOp::kClearButton;
    // An empty number prints as a plain 0, while a number that is set prints with three decimals,
    // as in Player[3.000] below.
    EXPECT_EQ(kit::Text(input), "Controller[0].Input.???" "( ??? )");
    Set(input.number, 3);
    input.source = gcDoInputOp::kPlayer;
    input.op = gcDoInputOp::kShowCursor;
    EXPECT_EQ(kit::Text(input), "Player[3.000].Input.???" "( 0 )");
    Set(input.first, 1);
    Set(input.second, 2);
    input.source = gcDoInputOp::kDefault;
    input.op = 6;
    EXPECT_EQ(kit::Text(input), "<Default>.Input.???" "( 1.000, 2.000 )");
    input.op = gcDoInputOp::kEnableInput;
    // This operation acts on all input at once, so no receiver is printed, although the source is
    // still set.
    EXPECT_EQ(kit::Text(input), "Input.???" "( 1.000 )");
    Select(input.cursorSprite, cursor);
    input.op = gcDoInputOp::kSetCursorSprite;
    EXPECT_EQ(kit::Text(input), "<Default>.Input.???" "( arrow )");

    gcDoMouseOp mouse;
    EXPECT_EQ(kit::Text(mouse), "Mouse.???" "( )");
    mouse.op = gcDoMouseOp::kSetCursorSprite;
    Select(mouse.cursorSprite, cursor);
    EXPECT_EQ(kit::Text(mouse), "Mouse.???" "( arrow )");

    struct ValueCase {
        int32_t component;
        const char* keyboard;
        const char* mouse;
    } values[] = {
        {0, "Keyboard.???.???", "Mouse.???.???"},    {4, "Keyboard.???", "Mouse.???"},
        {5, "Keyboard.???.???", "Mouse.???.???"},    {6, "Keyboard.???", "Mouse.???"},
        {8, "Keyboard.???", "Mouse.???"},            {9, "Keyboard.???.???", "Mouse.???"},
        {16, "Keyboard.???.???", "Mouse.???"},       {17, "Keyboard.???.???", "Mouse.???.???"},
    };
    // The same component number goes to both nodes, because their texts part in places. Component
    // 9 has a second field in the keyboard text and none in the mouse text, while 17 has one in
    // both.
    for (const ValueCase& c : values) {
        gcValKeyboardState keyboard;
        keyboard.component = c.component;
        gcValMouseState mouseValue;
        mouseValue.component = c.component;
        EXPECT_EQ(kit::Text(keyboard), c.keyboard) << c.component;
        EXPECT_EQ(kit::Text(mouseValue), c.mouse) << c.component;
    }

    struct ControllerCase {
        int32_t source, query;
        const char* text;
    } controllers[] = {
        {0, 0, "<Default>.???.???"},        {2, 7, "Controller[0].Controller.???"},
        {4, 15, "Player[0].Controller.???"}, {5, 5, "<CurrentDialog>.???"},
        {3, 10, "<All>.???"},                {-1, 9, "<All>.Controller.???"},
        {1, 12, "<Default>.???.???"},
    };
    for (const ControllerCase& c : controllers) {
        gcValControllerState value;
        value.source = c.source;
        value.query = c.query;
        // With no target selected, source 1 prints as the default receiver. Sources that the node
        // does not know, such as -1, print as all controllers.
        value.target.objectSelector.kind = gcObjectSelector::kNone;
        EXPECT_EQ(kit::Text(value), c.text) << c.source << " " << c.query;
    }
    gcValControllerState targeted;
    Select(targeted.target, owned);
    // With a target that resolves, the receiver is the entity's name.
    EXPECT_EQ(kit::Text(targeted), "owned.???.???");
}

// ---- Input operations ----

TEST_F(InputNodes, ShowCursorActsOnTheControllerTheSourceNames) {
    MakeEntities();
    // While this switch is off, showing a cursor hides it, and each case would come out empty.
    GetInputGlobals().padCursorSwitch = 1;
    // Player 5 leads to controller 1, so the player cases cannot pass by using the number itself
    // as a pad.
    GetPlayer(5).controller = 1;
    // The number is truncated, so 1.7 means controller 1, and a missing one counts as 0. Players
    // run from 0 to 7 and anything outside reaches no pad. As a float, 2147483647 is rounded to
    // 2147483648, which no longer fits an int32, and it must still select nothing.
    struct Case {
        const char* name;
        int32_t source;
        const gcEntity* entity;
        bool withTarget;
        float number;  // NaN: no expression
        const char* shown;
    } cases[] = {
        {"default", 0, nullptr, false, NAN, "2"},
        {"any other source", 9, nullptr, false, NAN, "2"},
        {"entity with a player up its chain", 1, owned, true, NAN, "3"},
        {"entity of nobody", 1, orphan, true, NAN, ""},
        {"no entity", 1, nullptr, true, NAN, "2"},
        {"controller number", 2, nullptr, false, 1.7f, "1"},
        {"controller without number", 2, nullptr, false, NAN, "0"},
        {"player number", 3, nullptr, false, 5, "1"},
        {"player above 7", 3, nullptr, false, 8, ""},
        {"negative player", 3, nullptr, false, -1, ""},
        {"controller 4", 2, nullptr, false, 4, ""},
        {"controller 0x7FFFFFFF", 2, nullptr, false, 2147483647.0f, ""},
        {"controller -1", 2, nullptr, false, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with all cursors off, so the digits returned belong to this one
        // operation.
        for (int32_t pad = 0; pad < 4; ++pad) Pad(pad).cursorShown = 0;
        gcDoInputOp op;
        op.op = gcDoInputOp::kShowCursor;
        op.source = c.source;
        // An untouched target differs from one that was explicitly set to nothing. The null entity
        // takes the second form and ends at the default controller, pad 2.
        if (c.withTarget) Select(op.target, c.entity);
        if (!std::isnan(c.number)) Set(op.number, c.number);
        Set(op.first, 1);
        EXPECT_EQ(op.Evaluate(), 0.0f);
        EXPECT_EQ(ShownCursors(), c.shown);
    }
}

TEST_F(InputNodes, BindingOperationsOnOnePadOrAllFourAreSaved) {
    // The device goes in as a controller number, with -1 meaning all four pads for the binding
    // operations. Control 14 is the button being bound; a, b and c matter when an axis is learned.
    auto run = [](int32_t op, float device, int32_t control = 14) {
        gcDoInputOp node;
        node.source = gcDoInputOp::kNumber;
        node.op = op;
        node.control = control;
        node.a = 0;
        node.b = 1;
        node.c = 2;
        Set(node.number, device);
        EXPECT_EQ(node.Evaluate(), 0.0f);
    };
    for (uint32_t pad = 0; pad < 4; ++pad) {
        for (int32_t& axis : Hardware(pad).axes) axis = 30000;
        // Each pad holds a different button, 4 to 7, so a binding learned from the wrong pad would
        // be noticed.
        Hardware(pad).buttons[4 + pad] = platform::kKeyDown;
    }
    run(gcDoInputOp::kCalibrate, -1);
    for (uint32_t pad = 0; pad < 4; ++pad) {
        EXPECT_EQ(GetGamepad(int32_t(pad)).snapshot.axes[2], 30000) << pad;
        // Moved after the calibration, so axis 2 is the one that differs from the snapshot, by
        // 10000. Learning picks the axis by that difference; if the move came first, there would
        // be none to find.
        Hardware(pad).axes[2] = 20000;
    }
    run(gcDoInputOp::kLearnAxis, -1);
    run(gcDoInputOp::kLearnButton, -1);
    for (int32_t pad = 0; pad < 4; ++pad) {
        SCOPED_TRACE(pad);
        const eGamepadAxis& learned = GetGamepad(pad).map.sticks[1];  // left y, its maximum end
        // The centre is the value from the snapshot, 30000, and the end is the present value,
        // 20000. The axis with index 2 is stored as 3.
        EXPECT_EQ((std::vector<int32_t>{learned.centre, learned.maximum, learned.axis}),
                  (std::vector<int32_t>{30000, 20000, 3}));
        EXPECT_EQ(GetGamepadButtonIndex(pad, 14), 4 + pad);
        eGamepadMap stored;
        ASSERT_TRUE(StoredMap(pad, stored));
        // The learned map has to be in the registry as well as in memory.
        EXPECT_EQ(stored, GetGamepad(pad).map);
    }
    run(gcDoInputOp::kClearButton, 1);
    EXPECT_EQ(GetGamepadButtonIndex(1, 14), -1);
    // Pad 2 keeps its button 6, that is 4 + 2, so the clearing was confined to pad 1.
    EXPECT_EQ(GetGamepadButtonIndex(2, 14), 6);
    eGamepadMap stored;
    ASSERT_TRUE(StoredMap(1, stored));
    // Control 14 sits in slot 2 of the button map, and -1 marks a slot without a binding.
    EXPECT_EQ(stored.buttons[2], -1);

    // Devices outside the four pads, and negative ones other than -1, touch none.
    eGamepadMap before[4];
    for (int32_t pad = 0; pad < 4; ++pad) before[pad] = GetGamepad(pad).map;
    // The first two lie past the last pad, the other two below -1. A test for any negative number
    // would wrongly take -2 as all pads.
    for (float device : {4.0f, 2147483647.0f, -2.0f, -2147483648.0f}) {
        for (int32_t op : {gcDoInputOp::kLearnAxis, gcDoInputOp::kLearnButton, gcDoInputOp::kClearButton,
                           gcDoInputOp::kResetBindings}) {
            run(op, device);
        }
        for (int32_t pad = 0; pad < 4; ++pad) EXPECT_EQ(GetGamepad(pad).map, before[pad]) << device << " " << pad;
    }
    // Learn arguments outside the map change and save nothing.
    const uint8_t marker = 0;
    // One byte in place of a whole map makes StoredMap fail. If the refused learn operation below
    // saved anything, the value would become readable again.
    ASSERT_TRUE(cRegistryKey("Gamepads").WriteBinary(GuidName(0).c_str(), &marker, 1));
    run(gcDoInputOp::kLearnButton, 0, 200);
    EXPECT_EQ(GetGamepad(0).map, before[0]);
    EXPECT_FALSE(StoredMap(0, stored));

    run(gcDoInputOp::kResetBindings, -1);
    for (int32_t pad = 0; pad < 4; ++pad) {
        eGamepadMap layout;
        // The expected layout is worked out here from the product GUID, independently of the reset
        // operation, and compared with both the map in use and the saved one.
        FillGamepadLayout(LayoutForProduct(MakeProductGuid(0x1234, uint16_t(0x5670 + pad))), layout);
        EXPECT_EQ(GetGamepad(pad).map, layout) << pad;
        ASSERT_TRUE(StoredMap(pad, stored));
        EXPECT_EQ(stored, layout);
    }
}

TEST_F(InputNodes, CursorsAndTheTwoSwitches) {
    auto* sprite = world.MakeObject<eSprite>("pointer");
    auto* notASprite = world.MakeScriptObject("other");
    auto run = [](int32_t op, float first, float device = 0, const cObject* cursor = nullptr) {
        gcDoInputOp node;
        node.source = gcDoInputOp::kNumber;
        node.op = op;
        Set(node.number, device);
        Set(node.first, first);
        Select(node.cursorSprite, cursor);
        EXPECT_EQ(node.Evaluate(), 0.0f);
    };
    // Shown only while the pad-cursor switch is on.
    Pad(0).cursorShown = 1;
    run(gcDoInputOp::kShowCursor, 1);
    EXPECT_EQ(Pad(0).cursorShown, 0);
    run(gcDoInputOp::kEnableCursors, 5, 9);  // resolves no device
    // The operand was 5, so the switch is stored as on or off and not as the number given.
    EXPECT_EQ(GetInputGlobals().padCursorSwitch, 1);
    run(gcDoInputOp::kShowCursor, 1);
    EXPECT_EQ(Pad(0).cursorShown, 1);
    run(gcDoInputOp::kShowCursor, 0);
    EXPECT_EQ(Pad(0).cursorShown, 0);

    run(gcDoInputOp::kSetCursorSprite, 0, 3, sprite);
    EXPECT_EQ(Pad(3).cursorSprite, sprite->GetHandle());
    run(gcDoInputOp::kSetCursorSprite, 0, 3, notASprite);
    // An object of another class is treated as no sprite: it clears the one set before instead of
    // leaving it.
    EXPECT_EQ(Pad(3).cursorSprite, cObjectHandle{});
    // -1 and devices past the pads set no pad's cursor.
    for (float device : {-1.0f, 4.0f, 2147483647.0f}) {
        run(gcDoInputOp::kSetCursorSprite, 0, device, sprite);
        run(gcDoInputOp::kShowCursor, 1, device);
    }
    EXPECT_EQ(ShownCursors(), "");
    for (int32_t pad = 0; pad < 4; ++pad) EXPECT_EQ(Pad(pad).cursorSprite, cObjectHandle{}) << pad;
    // Operations above 15 and those without an effect change nothing.
    for (int32_t op : {7, 8, 11, 13, 16, -1}) run(op, 1);
    EXPECT_EQ(ShownCursors(), "");
    run(gcDoInputOp::kEnableCursors, 0);
    EXPECT_EQ(GetInputGlobals().padCursorSwitch, 0);

    // The global switch: every control reads released and no join is found.
    Pad(0).controls[30].pressed = 1;
    Pad(0).controls[30].value = 1.0f;
    for (eInputControl& key : Keyboard().controls) key.pressed = 1;
    for (eInputControl& button : Mouse().controls) button.pressed = 1;
    EXPECT_EQ(FindJoinPressedController(), 0);
    run(gcDoInputOp::kEnableInput, 0);
    EXPECT_EQ(GetInputControlState(0, 30).pressed, 0);
    EXPECT_EQ(GetInputControlState(0, 30).value, 0.0f);
    EXPECT_EQ(GetInputDeviceValue(0, 8, 0), 0.0f);
    EXPECT_EQ(FindJoinPressedController(), -1);
    run(gcDoInputOp::kEnableInput, 1);
    // The press set before is still there. The switch hides the records from readers and does not
    // clear them.
    EXPECT_EQ(GetInputControlState(0, 30).pressed, 1);
    EXPECT_EQ(FindJoinPressedController(), 0);
}

// ---- Mouse ----

TEST_F(InputNodes, SelectionRectangleEndsTheFrameAfterTheRelease) {
    auto* material = world.MakeScriptObject("outline");
    // Evaluates one component of the mouse with the default control.
    auto value = [](int32_t component) {
        gcValMouseState node;
        node.component = component;
        return node.Evaluate();
    };
    auto run = [&](int32_t op) {
        gcDoMouseOp node;
        node.op = op;
        node.drawValue = 0xFF00FFFFu;
        node.material = material->GetHandle();
        EXPECT_EQ(node.Evaluate(), 0.0f);
    };
    Mouse().dragEndMark = 1;  // left from an earlier release
    Mouse().cursorX = 10;
    Mouse().cursorY = -20;
    run(gcDoMouseOp::kBeginSelection);
    EXPECT_EQ(Mouse().dragColour, 0xFF00FFFFu);
    EXPECT_EQ(Mouse().dragSprite, material->GetHandle());
    // Beginning clears the mark of the earlier release; left standing, it would end the new
    // rectangle too early.
    EXPECT_EQ(Mouse().dragEndMark, 0);
    EXPECT_EQ(value(11), 1.0f);
    // The rectangle has no size yet, so it counts as a click. It stops doing so once the cursor
    // has moved away.
    EXPECT_EQ(value(12), 1.0f);
    Mouse().cursorX = 40;
    Mouse().cursorY = 5;
    run(gcDoMouseOp::kUpdateSelection);
    EXPECT_EQ(value(12), 0.0f);
    float x = 0, y = 0, width = 0, height = 0;
    GetMouseDragRect(&x, &y, &width, &height);
    // The corner is where the selection began. The width is 40 - 10 = 30 and the height 5 - (-20)
    // = 25.
    EXPECT_EQ((std::vector<float>{x, y, width, height}), (std::vector<float>{10, -20, 30, 25}));
    run(gcDoMouseOp::kEndSelection);
    EXPECT_EQ(value(11), 0.0f);
    EXPECT_EQ(Mouse().dragSprite, cObjectHandle{});

    // Button 1 down, then up: readable in the frame of the release, gone one frame later.
    run(gcDoMouseOp::kBeginSelection);
    backend.mouse.buttons[0] = platform::kKeyDown;
    Frame();
    backend.mouse.buttons[0] = 0;
    Frame();
    EXPECT_EQ(value(2), 1.0f);  // released this frame
    // Scripts that react to the release can still read the rectangle in the same frame.
    EXPECT_EQ(value(11), 1.0f);
    Frame();
    EXPECT_EQ(value(11), 0.0f);
}

TEST_F(InputNodes, MouseCursorSpriteSetUnresolvedAndReset) {
    auto* arrow = world.MakeObject<eSprite>("arrow");
    auto* hand = world.MakeObject<eSprite>("hand");
    // Set to a different sprite from the one used below, so that a reset can be told from a set.
    world.Game()->defaultCursor = hand->GetHandle();
    auto run = [](int32_t op, const cObject* sprite) {
        gcDoMouseOp node;
        node.op = op;
        Select(node.cursorSprite, sprite);
        EXPECT_EQ(node.Evaluate(), 0.0f);
    };
    run(gcDoMouseOp::kSetCursorSprite, arrow);
    EXPECT_EQ(Mouse().cursorSprite, arrow->GetHandle());
    run(gcDoMouseOp::kSetCursorSprite, world.MakeScriptObject("not a sprite"));
    EXPECT_EQ(Mouse().cursorSprite, cObjectHandle{});
    // The node still names arrow, which the reset ignores in favour of the game's default cursor.
    run(gcDoMouseOp::kResetCursorSprite, arrow);
    EXPECT_EQ(Mouse().cursorSprite, hand->GetHandle());
    for (int32_t op : {5, -1}) run(op, arrow);
    EXPECT_EQ(Mouse().cursorSprite, hand->GetHandle());
}

// ---- Keyboard and mouse values ----

TEST_F(InputNodes, KeyboardAndMouseComponents) {
    eInputControl& space = Keyboard().controls[72];
    // Cleared before the fields are set, so that nothing from the frames run in SetUp is left in
    // it.
    space = eInputControl{};
    space.value = 1.0f;
    space.pressed = 1;
    space.doublePress = 1;
    space.held = 300;
    Keyboard().controls[10].released = 1;
    Keyboard().idleTicks = 600;
    Keyboard().present = 1;
    Keyboard().presenceChanged = 1;
    eInputControl& wheel = Mouse().controls[4];
    wheel.value = -1.0f;
    wheel.held = 30;
    Mouse().controls[2].released = 1;
    Mouse().idleTicks = 120;
    Mouse().present = 0;
    Mouse().presenceChanged = 1;
    Mouse().cursorX = -320;
    Mouse().cursorY = 240;
    Mouse().cursorMoved = 1;
    Mouse().moveX = 7;
    Mouse().moveY = -3;
    Mouse().captureCount = 2;
    Mouse().dragShown = 0;  // its rectangle at rest reads as a click (component 12)
    // Times are divided by 600: a key held for 300 ticks reads 0.5, the wheel's 30 gives 0.05 and
    // the mouse's idle 120 gives 0.2. Controls 72 and 10 belong to the keyboard, 2 and 4 to the
    // mouse, and each node reads 0 for the other's. Unknown components and controls out of range,
    // down to INT32_MIN, read 0 too.
    struct Case {
        int32_t component, control;
        float keyboard, mouse;
    } cases[] = {
        {0, 72, 1, 0},      {1, 72, 1, 0},      {2, 10, 1, 0},   {2, 2, 0, 1},      {3, 72, 1, 0},
        {4, 4, 0, -1},      {5, 72, 0.5f, 0},   {5, 4, 0, 0.05f}, {6, 0, 1, 0.2f},   {7, 0, 1, 0},
        {8, 0, 1, 1},       {9, 0, 0, -320},    {10, 0, 0, 240}, {11, 0, 0, 0},     {12, 0, 0, 1},
        {13, 0, 0, 1},      {14, 0, 0, 7},      {15, 0, 0, -3},  {16, 0, 0, 1},     {17, 0, 0, 0},
        {-1, 72, 0, 0},     {1, -1, 0, 0},      {1, 107, 0, 0},  {1, 5, 0, 0},      {0, INT32_MIN, 0, 0},
    };
    for (const Case& c : cases) {
        gcValKeyboardState keyboard;
        keyboard.component = c.component;
        keyboard.control = c.control;
        gcValMouseState mouse;
        mouse.component = c.component;
        mouse.control = c.control;
        EXPECT_EQ(keyboard.Evaluate(), c.keyboard) << c.component << " " << c.control;
        EXPECT_EQ(mouse.Evaluate(), c.mouse) << c.component << " " << c.control;
    }
}

TEST_F(InputNodes, KeyboardValuesReadTheCompositeAndLockKeys) {
    auto down = [](int32_t key) {
        gcValKeyboardState node;
        node.component = 1;
        node.control = key;
        return node.Evaluate();
    };
    backend.SetKey(0x36, true);  // right Shift
    // Carries the back end's key state into the keyboard record; before it the nodes would still
    // read the previous frame.
    Frame();
    EXPECT_EQ(down(62), 1.0f);
    // One physical key sets two controls: 62, which stands for either Shift, and 67. Control 63
    // stays up, and control 0 reads as down too.
    EXPECT_EQ(down(67), 1.0f);
    EXPECT_EQ(down(63), 0.0f);
    EXPECT_EQ(down(0), 1.0f);
    backend.SetKey(0x36, false);
    backend.toggles.numLock = true;
    Frame();
    EXPECT_EQ(down(62), 0.0f);
    // A lock key is read from the back end's toggle state; no key was pressed for it.
    EXPECT_EQ(down(88), 1.0f);
}

// ---- Controller state ----

class ControllerState : public InputNodes {
protected:
    // Evaluates one query with no target selected. A NaN number leaves the operand empty, which
    // differs from giving 0.
    static float Read(int32_t source, int32_t query, int32_t control = 14, float number = NAN) {
        gcValControllerState node;
        node.source = source;
        node.query = query;
        node.control = control;
        node.target.objectSelector.kind = gcObjectSelector::kNone;
        if (!std::isnan(number)) Set(node.number, number);
        return node.Evaluate();
    }
};

TEST_F(ControllerState, EveryQueryOnOnePad) {
    // A value unlike the others in this test, to be returned by query 12, which reads the binding
    // of the control.
    GetGamepad(1).map.buttons[2] = 9;  // control 14's slot
    eGamepadState& pad = Pad(1);
    eInputControl& control = pad.controls[14];
    control = eInputControl{};
    control.value = 0.75f;
    control.pressed = 1;
    control.released = 1;
    control.doublePress = 1;
    control.held = 30;
    pad.lastPressed = 14;
    pad.idleTicks = 1200;
    pad.present = 1;
    pad.presenceChanged = 1;
    pad.idleTimerFlag = 1;
    pad.rumbleTicks = 0;
    // Indexed by the query number. The times are again divided by 600, so 30 ticks held give 0.05
    // for query 6 and 1200 idle ticks give 2 for query 7. Query 10 returns the number of the pad
    // itself.
    const float expected[] = {1, 0.75f, 1, 1, 1, 0.75f, 0.05f, 2, 1, 1, 1, 0, 9, 1, 0, -1, 0};
    for (int32_t query = 0; query < 17; ++query) {
        EXPECT_FLOAT_EQ(Read(2, query, 14, 1), expected[query]) << query;
    }
    // Query 11 returned 0 in the table but has a side effect: it sets the rumble time, which was 0
    // before the loop.
    EXPECT_EQ(pad.rumbleTicks, 200);
    EXPECT_EQ(Read(2, 4, 15, 1), 0.0f);
    EXPECT_EQ(Read(2, 12, 0, 1), -1.0f);  // a stick axis has no binding slot
    EXPECT_EQ(Read(2, -1, 14, 1), 0.0f);
    // The idle countdown at its start value pulses once.
    pad.idleCountdown = 300 * 600;
    EXPECT_EQ(Read(2, 14, 14, 1), 1.0f);
    EXPECT_EQ(IsBatteryLowPulse(1), true);
}

TEST_F(ControllerState, SourcesAndSums) {
    for (int32_t pad = 0; pad < 4; ++pad) {
        Pad(pad).controls[14] = eInputControl{};
        // The idle times are 600, 1200, 1800 and 2400 ticks, so their minimum, 1, cannot be
        // confused with their sum, 10.
        Pad(pad).idleTicks = 600 * (pad + 1);
        Pad(pad).rumbleTicks = 0;
    }
    Pad(0).controls[14].pressed = 1;
    Pad(2).controls[14].pressed = 1;
    Pad(3).controls[14].held = 60;  // held between repeats: not pressed
    GetPlayer(6).controller = 3;
    // Source 3 adds up the pads: 0 and 2 are pressed, and pad 3 is merely held, which gives 2.
    EXPECT_EQ(Read(3, 0), 2.0f);
    EXPECT_EQ(Read(0, 0), 1.0f);  // the primary controller, pad 2
    // A player outside 0 to 7 reads all pads, hence the sum of 2. The input operation with the
    // same number acts on no pad.
    EXPECT_EQ(Read(4, 0, 14, 8), 2.0f);
    // Player 6 leads to pad 3, where 60 held ticks divided by 600 give 0.1.
    EXPECT_EQ(Read(4, 6, 14, 6), 0.1f);
    EXPECT_EQ(Read(4, 10, 14, 6), 3.0f);
    EXPECT_EQ(Read(4, 10, 14, -3), -1.0f);
    // For all pads the node answers query 10 with -1 and does not add the numbers up.
    // SumInputDeviceValues below does add them: 0 + 1 + 2 + 3 = 6.
    EXPECT_EQ(Read(3, 10), -1.0f);
    EXPECT_EQ(Read(9, 10), -1.0f);
    // A single pad gives -1, as the next line shows, so four pads add up to -4.
    EXPECT_EQ(Read(3, 15), -4.0f);
    EXPECT_EQ(Read(2, 15, 14, 0), -1.0f);
    EXPECT_FLOAT_EQ(Read(3, 7), 1.0f);  // the least idle time, asked once
    EXPECT_EQ(SumInputDeviceValues(10, 0), 6.0f);
    EXPECT_EQ(Read(3, 11), 0.0f);
    // The query on all pads ran its side effect on each of the four.
    for (int32_t pad = 0; pad < 4; ++pad) EXPECT_EQ(Pad(pad).rumbleTicks, 200) << pad;
    EXPECT_EQ(GetControllerInputValue(0, 14, -1), 2.0f);
    EXPECT_EQ(GetControllerInputValue(0, 14, 0), 1.0f);
}

TEST_F(ControllerState, DevicesPastThePadsReadNothingAndWriteNothing) {
    // A copy of all input records. The comparison at the end also catches writes that no query
    // would return, such as a rumble time set for a device that does not exist.
    const eInputRecords before = GetInputRecords();
    for (float device : {4.0f, 1e9f}) {
        for (int32_t query = 0; query < 17; ++query) {
            // Two queries do not read 0 here: 10 gives back the device number as asked, and 12
            // gives -1 for a control without a binding.
            const float expected = query == 10 ? float(int32_t(device)) : query == 12 ? -1.0f : 0.0f;
            EXPECT_EQ(Read(2, query, 14, device), expected) << device << " " << query;
        }
    }
    EXPECT_EQ(std::memcmp(&before, &GetInputRecords(), sizeof(before)), 0);
}

TEST_F(ControllerState, TargetDuringACinematicAndTheCurrentDialog) {
    MakeEntities();
    Pad(3).controls[14] = eInputControl{};
    Pad(3).controls[14].value = 1.0f;
    Pad(2).controls[14] = eInputControl{};
    auto targeted = [&] {
        gcValControllerState node;
        node.query = 10;
        Select(node.target, owned);
        return node.Evaluate();
    };
    // The chain from owned leads through its parent to player 1 and so to controller 3.
    EXPECT_EQ(targeted(), 3.0f);
    {
        // The inner scope ends the map's life before the checks that follow, which expect no
        // cinematic.
        gcMap map;
        map.mapFlags |= gcMap::kQueuedCinematicLocal;
        EXPECT_EQ(targeted(), 2.0f);  // the default controller while a cinematic plays
    }
    gcValControllerState orphanValue;
    orphanValue.query = 10;
    Select(orphanValue.target, orphan);
    // An entity without a player gives -1 and not the default controller 2, so the cinematic no
    // longer has a say either.
    EXPECT_EQ(orphanValue.Evaluate(), -1.0f);

    EXPECT_EQ(Read(5, 10), -1.0f);  // no interface table
    // Static, so that the lambda below can read it without a capture and later changes are seen
    // through the installed table.
    static int32_t dialogController = -1;
    gcInterfaceFlowServices table;
    table.topDialogController = [] { return dialogController; };
    InstallInterfaceFlowServices(table);
    EXPECT_EQ(Read(5, 10), -1.0f);
    // A dialog without a controller makes the node read all four pads, so the -1 of each adds up
    // to -4.
    EXPECT_EQ(Read(5, 15), -4.0f);
    dialogController = 3;
    EXPECT_EQ(Read(5, 10), 3.0f);
    EXPECT_EQ(Read(5, 1), 1.0f);
    // The table is global, so an empty one is put back to keep later tests from seeing this
    // dialog.
    InstallInterfaceFlowServices(gcInterfaceFlowServices{});
}

}  // namespace
