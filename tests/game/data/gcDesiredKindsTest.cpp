// The reference kinds with selectors of their own: enumeration entries,
// strings, widgets, event parameters and cameras.
#include "cCore/cMemoryStream.h"
#include "cCore/cTypeTable.h"
#include "engine/video/eCamera.h"
#include "game/data/gcDataLog.h"
#include "game/data/gcDesiredCamera.h"
#include "game/data/gcDesiredEnumerationEntry.h"
#include "game/data/gcDesiredEventParams.h"
#include "game/data/gcDesiredObjectKinds.h"
#include "game/data/gcDesiredString.h"
#include "game/data/gcDesiredUIWidget.h"
#include "game/entity/gcEntity.h"
#include "game/script/gcScriptGlobals.h"
#include "game/script/gcValNumber.h"
#include "tests/game/data/DataStandIns.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitData.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

struct Kinds : testing::Test {
    kit::DataKit kit;
    kit::FakeDataWorld world;
    kit::ScopedFrame frame;
    std::vector<std::string> lines;
    gcEnumeration* moves = nullptr;

    void SetUp() override {
        RegisterStandIns();
        gcEntity::GetStaticType();
        SetDataLogSink([this](const std::string& line) { lines.push_back(line); });
        moves = kit.Enumeration("Moves", {"Jab", "Hook", "Kick"});
    }
    void TearDown() override {
        // The sink set in SetUp captures this fixture and appends to its lines, so it has to be
        // replaced before the fixture is destroyed.
        SetDataLogSink({});
        // The flags are global and the camera test sets them. Without the reset, a later test
        // would run as if a network session were active.
        NetworkSessionFlags = 0;
    }

    // Callers pass the result to an index's SetChild and from then on delete only the reference
    // that holds it.
    gcValNumber* Number(float value) {
        auto* number = kit.Make<gcValNumber>();
        number->value = value;
        return number;
    }
    // A template, because string and widget references both go through it. The text starts empty,
    // so the result is exactly what AppendTargetText added.
    template <class T>
    static std::string TargetText(const T& reference) {
        std::string text;
        reference.AppendTargetText(text);
        return text;
    }
};

// ---- Enumeration entries ----

TEST_F(Kinds, EveryEntrySelectorRow) {
    // Four of the nine go to the event context and five to the temporary objects. They share the
    // name "E" and have no entries, so only their handles tell them apart.
    std::vector<gcEnumeration*> objects;
    for (int i = 0; i < 9; ++i) objects.push_back(kit.Enumeration("E", {}));
    frame.context.initiator = objects[0];
    frame.context.participant1 = objects[1];
    frame.context.participant2 = objects[2];
    frame.context.participant3 = objects[3];
    for (int i = 0; i < 5; ++i) frame.params.tempObject[i] = objects[4 + i];
    // Entries 1 and 2 go in the parameters and entry 0 in the reference itself, so a mix-up
    // between these three sources shows in the key.
    frame.params.enumParam[0] = moves->GetEntryRef(1);
    frame.params.enumParam[1] = moves->GetEntryRef(2);
    auto* entry = kit.Make<gcDesiredEnumerationEntry>();
    entry->entry = moves->GetEntryRef(0);
    // Indexed by kind: 0 is none, 1 the stored entry, 2 and 3 the enumeration parameters, 4 to 7
    // the initiator and participants, 8 to 12 the temporary objects, and 13 lies past the last
    // kind. Kind 9, for example, reads tempObject[1], which is objects[5]. A kind that selects an
    // enumeration object gives its handle with key 0.
    const gcEnumerationEntryRef expected[] = {
        {}, moves->GetEntryRef(0), moves->GetEntryRef(1), moves->GetEntryRef(2),
        {objects[0]->GetHandle(), 0}, {objects[1]->GetHandle(), 0}, {objects[2]->GetHandle(), 0},
        {objects[3]->GetHandle(), 0}, {objects[4]->GetHandle(), 0}, {objects[5]->GetHandle(), 0},
        {objects[6]->GetHandle(), 0}, {objects[7]->GetHandle(), 0}, {objects[8]->GetHandle(), 0}, {},
    };
    for (uint8_t kind = 0; kind < std::size(expected); ++kind) {
        entry->kind = kind;
        const gcEnumerationEntryRef got = entry->GetEntry();
        // The cast makes a failure print a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(got.container, expected[kind].container) << int(kind);
        EXPECT_EQ(got.key, expected[kind].key) << int(kind);
    }
    frame.context.initiator = kit.Make<gcValNumber>();  // not an enumeration
    entry->kind = 4;
    EXPECT_EQ(entry->GetEntry().container.value, 0u);
    delete frame.context.initiator;
    delete entry;
}

TEST_F(Kinds, EntryChoicesAndIndicesMoveFromTheResolvedEntry) {
    // The derived enumeration is given no entries of its own, so its first and last entries are
    // those of Moves. The resolved reference keeps the derived container but carries the key from
    // the base.
    gcEnumeration* derived = kit.Derived("BossMoves", moves);
    auto* entry = kit.Make<gcDesiredEnumerationEntry>();
    entry->entry = gcEnumerationEntryRef{derived->GetHandle(), 0};
    entry->choice = gcDesiredEnumerationEntry::kLast;
    EXPECT_EQ(entry->GetEntry().key, moves->GetEntryRef(2).key);
    EXPECT_EQ(entry->GetEntry().container, derived->GetHandle());
    entry->choice = gcDesiredEnumerationEntry::kFirst;
    // The index is cut to a whole number, not rounded: 1.9 becomes 1, and one step on from the
    // first entry is entry 1.
    entry->index.SetChild(Number(1.9f));
    EXPECT_EQ(entry->GetEntry().key, moves->GetEntryRef(1).key);
    // Not a number, too large for an integer, one before the first entry, and one past the last (0
    // + 3 with three entries). Each must give key 0 rather than a clamped or wrapped entry.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), 1e12f, -1.0f, 3.0f}) {
        // Changes the number already held by the index, so the same expression is evaluated again
        // with a new value.
        static_cast<gcValNumber*>(entry->index.Get())->value = bad;
        EXPECT_EQ(entry->GetEntry().key, 0u) << bad;
    }
    // The choice and the index are still set here; kind none wins over both.
    entry->kind = gcDesiredEnumerationEntry::kNone;
    EXPECT_EQ(entry->GetEntry().container.value, 0u);
    delete entry;
}

TEST_F(Kinds, EntryTexts) {
    auto* entry = kit.Make<gcDesiredEnumerationEntry>();
    const auto text = [&](bool allowAny) {
        std::string out;
        entry->AppendTextWithIndex(out, allowAny);
        return out;
    };
    entry->entry = moves->GetEntryRef(1);
    EXPECT_EQ(text(false), "Moves.Hook");
    // Key 0 with a valid container names the enumeration but no entry. The flag decides whether
    // that reads as any entry or as none.
    entry->entry.key = 0;
    EXPECT_EQ(text(true), "Moves.<any>");
    EXPECT_EQ(text(false), "Moves.<none>");
    entry->choice = gcDesiredEnumerationEntry::kLast;
    EXPECT_EQ(text(false), "Moves.???");
    // The container now comes from the frame too, so neither half can be named.
    entry->kind = gcDesiredEnumerationEntry::kEnumParam1;
    EXPECT_EQ(text(false), "???.???");
    entry->choice = gcDesiredEnumerationEntry::kNoChoice;
    entry->index.SetChild(Number(2.0f));
    EXPECT_EQ(text(false), "??? + 2.000");
    delete entry;
}

TEST_F(Kinds, OlderEntriesHoldTheirKindAndReferenceDirectly) {
    gcEnumeration* plain = kit.Enumeration("Plain", {"A", "B"}, gcEnumeration::kPlainKeys);
    auto* source = kit.Make<gcDesiredEnumerationEntry>();
    source->kind = 3;
    // The low half, 1, is the entry's index. The container uses plain keys, so reading keeps that
    // half and replaces the upper one: 0x7FFE0001 becomes 0x00010001.
    source->entry = gcEnumerationEntryRef{plain->GetHandle(), 0x7FFE0001u};  // stored in the generated form
    // Written in the current layout and read back after the loop, to show that the key is
    // converted there as well and not just for old versions.
    const std::vector<uint8_t> current = kit::Written(*source);
    for (uint32_t version : {3u, 4u}) {
        cMemoryStream stream;
        {
            cChunkWriter chunk;
            chunk.Begin(stream, version);
            chunk.WriteUInt32(0x00000103u);  // the low byte is the kind
            source->entry.Write(chunk);
            source->index.WriteInChunk(chunk);
            chunk.End();
        }
        auto* read = kit.Make<gcDesiredEnumerationEntry>();
        // A leftover value that reading must reset to 0. It also shows that the 1 in the second
        // byte of the stored word is not taken for a choice.
        read->choice = 2;
        cMemoryStream in(stream.Bytes());
        ASSERT_TRUE(read->Read(in, &kit.pool)) << version;
        EXPECT_EQ(read->kind, 3);
        EXPECT_EQ(read->choice, 0);
        EXPECT_EQ(read->entry.container, plain->GetHandle());
        EXPECT_EQ(read->entry.key, 0x00010001u);  // marked as the plain key of its index
        delete read;
    }
    auto* read = kit.Make<gcDesiredEnumerationEntry>();
    cMemoryStream in(current);
    ASSERT_TRUE(read->Read(in, &kit.pool));
    EXPECT_EQ(read->entry.key, 0x00010001u);
    // Version 6 is refused: the earlier kind stays and one line is logged. As the count is for the
    // whole test, the successful reads before it logged nothing.
    cMemoryStream six(kit::Bytes().Open(6).Close().Get());
    EXPECT_FALSE(read->Read(six, &kit.pool));
    EXPECT_EQ(read->kind, 3);
    EXPECT_EQ(lines.size(), 1u);
    delete read;
    delete source;
}

TEST_F(Kinds, EntriesVisitThemselvesTheirEnumerationAndIndex) {
    auto* entry = kit.Make<gcDesiredEnumerationEntry>();
    entry->entry = moves->GetEntryRef(0);
    gcValNumber* index = Number(1.0f);
    entry->index.SetChild(index);
    // The bit matches the mask passed to the visit. Without it, the entries of Moves would turn up
    // in the list as well.
    moves->flags |= 0x800;  // already marked: handed over, not descended into
    std::vector<cBase*> seen;
    // The lambda captures nothing, so the list reaches it through the context pointer.
    entry->VisitReferences(0x800, nullptr, [](cBase*, cBase* object, void* context) {
        static_cast<std::vector<cBase*>*>(context)->push_back(object);
    }, &seen, nullptr);
    EXPECT_EQ(seen, (std::vector<cBase*>{entry, moves, index}));
    delete entry;
}

// ---- Strings ----

struct StringCase {
    // The choice is 0 for none, 1 for the first string and 2 for the last.
    uint8_t kind, choice;
    float index;  // NaN: no index expression
    const char16_t* text;  // null: none
};

TEST_F(Kinds, StringSelectorsChoicesAndIndices) {
    // The null in the middle is a slot without a string: index 1 is in range and still finds
    // nothing.
    gcStringTable* table = kit.Table("Menu", {u"A", nullptr, u"C"});
    gcStringTable* empty = kit.Table("Empty", {});
    auto* reference = kit.Make<gcDesiredString>();
    EXPECT_EQ(reference->stringSelector.kind, 0);
    const float none = std::numeric_limits<float>::quiet_NaN();
    // With kind 7 the index counts from the stored or chosen string: first plus 2.0 is slot 2,
    // "C", and 2.7 is cut to 2. Kind 1 finds a string in the frame and returns it as it is. Kinds
    // 2 and 5 find a table, which needs a choice to become a string, so {2, 0} gives nothing while
    // {2, 1} gives "A".
    const StringCase cases[] = {
        {7, 0, none, u"A"}, {7, 2, none, u"C"}, {7, 1, 2.0f, u"C"}, {7, 0, 1.0f, nullptr}, {7, 0, 2.7f, u"C"},
        {7, 0, -1.0f, nullptr}, {1, 0, none, u"C"}, {2, 0, none, nullptr}, {2, 1, none, u"A"}, {5, 2, none, u"C"},
        {0, 0, none, nullptr}, {12, 0, none, nullptr},
    };
    frame.context.initiator = table->GetString(2);
    frame.context.participant1 = table;
    frame.params.iterator = table;
    for (const auto& c : cases) {
        reference->stringSelector.kind = c.kind;
        reference->stringSelector.choice = c.choice;
        // Set for every case, though only kind 7 uses it. The rows for kinds 0 and 12 thereby show
        // that a valid stored reference is ignored under another kind.
        reference->stringSelector.table = table->GetHandle();
        reference->stringSelector.key = table->GetStringRef(0).key;
        if (std::isnan(c.index)) {
            reference->index.Clear();
        } else {
            reference->index.Clear();
            reference->index.SetChild(Number(c.index));
        }
        const gcString* found = reference->FindString(0);
        EXPECT_EQ(found != nullptr ? std::u16string(found->GetText()) : u"<none>",
                  c.text != nullptr ? c.text : u"<none>")
            << int(c.kind) << " " << int(c.choice) << " " << c.index;
        // The general lookup must return the very same object, not just one with equal text.
        EXPECT_EQ(reference->FindTarget(0), found);
    }
    reference->index.Clear();
    reference->stringSelector = gcStringSelector{7, 2, empty->GetHandle(), 0};
    EXPECT_EQ(reference->FindString(0), nullptr);  // the last of an empty table
    delete reference;
}

TEST_F(Kinds, AStringThroughARelationshipTakesItsOwnIndex) {
    gcStringTable* table = kit.Table("Menu", {u"A", nullptr, u"C"});
    auto* reference = kit.Make<gcDesiredString>();
    auto* relationship = kit.Make<kit::FakeRelationship>();
    relationship->target = table->GetHandle();
    reference->relationship.Set(relationship);
    // Without an index, a table reached through a relationship gives its first string.
    EXPECT_EQ(reference->FindString(0), table->GetString(0));
    // Here the index counts from the start of the table: 1 is the empty slot, 3 is one past the
    // end and -1 lies before the start.
    for (float index : {1.0f, 3.0f, -1.0f}) {
        reference->index.Clear();
        reference->index.SetChild(Number(index));
        EXPECT_EQ(reference->FindString(0), nullptr) << index;
    }
    reference->index.Clear();
    reference->index.SetChild(Number(2.0f));
    EXPECT_EQ(reference->FindString(0), table->GetString(2));
    // The relationship adds no text of its own, so only the index part is left, with its leading
    // space.
    EXPECT_EQ(TargetText(*reference), " + 2.000");
    delete reference;
}

TEST_F(Kinds, StringTexts) {
    gcStringTable* table = kit.Table("Menu", {u"Start"});
    gcStringTable* gone = kit.Table("Gone", {});
    const cObjectHandle goneHandle = gone->GetHandle();
    delete gone;
    auto* reference = kit.Make<gcDesiredString>();
    const uint32_t key = table->GetStringRef(0).key;
    const struct {
        gcStringSelector selector;
        bool index;
        const char* text;
    } cases[] = {
        {{7, 0, table->GetHandle(), key}, false, "Menu.Start"},
        {{7, 1, table->GetHandle(), key}, false, "Menu.Start.???"},
        {{7, 0, table->GetHandle(), key + 0x20000}, false, "Menu"},
        {{7, 2, table->GetHandle(), 0}, false, "Menu.???"},
        {{7, 0, goneHandle, key}, false, "[???]"},
        {{7, 0, cObjectHandle{}, 0}, false, "<none>"},
        {{3, 0, table->GetHandle(), key}, false, "???"},
        {{3, 1, table->GetHandle(), key}, true, "???.??? + 1.000"},
    };
    for (const auto& c : cases) {
        reference->stringSelector = c.selector;
        reference->index.Clear();
        if (c.index) reference->index.SetChild(Number(1.0f));
        EXPECT_EQ(TargetText(*reference), c.text);
    }
    delete reference;
}

TEST_F(Kinds, OlderStringSelectorsHoldAWordForTheKind) {
    auto* reference = kit.Make<gcDesiredString>();
    for (uint32_t version : {1u, 2u}) {
        // A leftover choice that each read must reset to 0.
        reference->stringSelector.choice = 1;
        // Inside the outer chunk come an empty relationship, the selector (kind word, table, key)
        // and an empty index. In 0x0207 the low byte gives kind 7, and the 2 above it must not be
        // read as a choice.
        cMemoryStream stream(kit::Bytes()
                                 .Open(1)
                                 .Open(1).U32(0xFFFFFFFF).Close()
                                 .Open(version).U32(0x0207).U32(0xFFFFFFFF).U32(5).Close()
                                 .Open(1).U32(0xFFFFFFFF).Close()
                                 .Close()
                                 .Get());
        ASSERT_TRUE(reference->Read(stream, &kit.pool));
        // After version 1 an explicit kind whose table is gone names nothing.
        EXPECT_EQ(reference->stringSelector.kind, version == 1 ? 0 : 7);
        EXPECT_EQ(reference->stringSelector.choice, 0);
        EXPECT_EQ(reference->stringSelector.key, 5u);
    }
    gcStringTable* table = kit.Table("Menu", {u"Start"});
    reference->stringSelector = gcStringSelector{7, 2, table->GetHandle(), table->GetStringRef(0).key};
    reference->index.SetChild(Number(3.0f));
    EXPECT_TRUE(kit::RoundTrip(*reference));
    EXPECT_EQ(reference->stringSelector.table, table->GetHandle());
    EXPECT_EQ(reference->stringSelector.choice, 2);
    delete reference;
}

// ---- Widgets ----

TEST_F(Kinds, EveryWidgetSelectorRow) {
    // Each widget sits at the number of the kind that should find it, so the check can compare
    // with w[kind]. The temporary objects are not in one run: they are kinds 6, 8, 10, 11 and 12.
    // w[0] is placed nowhere.
    std::vector<StandInWidget*> w;
    for (int i = 0; i < 13; ++i) w.push_back(kit.Make<StandInWidget>());
    StandInDialog* dialog = kit.Registered<StandInDialog>("Pause");
    // The low half of a key is the widget's slot in the dialog, here 0. The upper half tells apart
    // widgets that use the same slot.
    world.AddWidget(dialog, w[7], 0x00050000);
    frame.context.initiator = w[1];
    frame.context.participant1 = w[2];
    frame.context.participant2 = w[3];
    frame.context.participant3 = w[4];
    frame.params.iterator = w[5];
    frame.params.tempObject[0] = w[6];
    frame.params.tempObject[1] = w[8];
    world.focused = w[9];
    frame.params.tempObject[2] = w[10];
    frame.params.tempObject[3] = w[11];
    frame.params.tempObject[4] = w[12];
    StandInWidget* mouse = kit.Make<StandInWidget>();
    world.mouseOver = mouse;
    w[7]->SetName("Resume");
    auto* reference = kit.Make<gcDesiredUIWidget>();
    EXPECT_EQ(reference->widgetKind, 1u);
    reference->dialog = dialog->GetHandle();
    reference->widgetKey = 0x00050000;
    const char* const names[] = {"<none>", "<Initiator>", "<Participant1>", "<Participant2>", "<Participant3>",
                                 "<Iterator>", "<TempObject1>", "Pause.Resume", "<TempObject2>", "<FocusedControl>",
                                 "<TempObject3>", "<TempObject4>", "<TempObject5>", "<MouseOverControl>", "???"};
    for (uint32_t kind = 0; kind <= 14; ++kind) {
        reference->widgetKind = kind;
        // Kind 0 selects nothing and 14 is past the last kind. Kind 13 is the widget under the
        // mouse, which is kept outside the list.
        cBase* expected = kind == 0 || kind == 14 ? nullptr : kind == 13 ? mouse : static_cast<cBase*>(w[kind]);
        EXPECT_EQ(reference->FindTarget(0), expected) << kind;
        EXPECT_EQ(TargetText(*reference), names[kind]);
    }
    reference->widgetKind = 1;
    EXPECT_EQ(reference->FindWidget(cType::Find(TypeId::gcUIDialog), 0), nullptr);  // not of the type asked
    // An initiator that is no widget at all is rejected, as is one of the wrong widget type.
    frame.context.initiator = moves;
    EXPECT_EQ(reference->FindTarget(0), nullptr);
    for (StandInWidget* widget : w) delete widget;
    delete mouse;
    delete reference;
}

TEST_F(Kinds, StoredWidgetsAreCheckedByKeyInTheOpenDialog) {
    StandInDialog* resource = kit.Registered<StandInDialog>("Pause");
    StandInDialog* open = kit.Registered<StandInDialog>("PauseOpen");
    StandInWidget* resume = kit.Make<StandInWidget>();
    resume->SetName("Resume");
    // The widget is added only to the open instance while the reference names the resource.
    // Finding it proves that the lookup goes from the resource to its open dialog; the text keeps
    // the resource's name.
    world.AddWidget(open, resume, 0x00090001);
    world.openInstance[resource] = open;
    auto* reference = kit.Make<gcDesiredUIWidget>();
    reference->widgetKind = gcDesiredUIWidget::kExplicit;
    reference->dialog = resource->GetHandle();
    reference->widgetKey = 0x00090001;
    EXPECT_EQ(reference->FindTarget(0), resume);
    EXPECT_EQ(reference->FindDialog(0), open);
    EXPECT_EQ(TargetText(*reference), "Pause.Resume");
    reference->widgetKey = 0x00070001;  // the slot holds a widget with another key
    EXPECT_EQ(reference->FindTarget(0), nullptr);
    EXPECT_EQ(TargetText(*reference), "Pause.???");
    reference->widgetKey = 0x00090005;  // past the widgets
    EXPECT_EQ(reference->FindTarget(0), nullptr);
    reference->widgetKey = 0;
    EXPECT_EQ(TargetText(*reference), "Pause");

    // Other kinds: the selected dialog, or the dialog of the selected widget.
    reference->widgetKind = 1;
    frame.context.initiator = resume;
    EXPECT_EQ(reference->FindDialog(0), open);
    // A selected dialog is also exchanged for its open instance.
    frame.context.initiator = resource;
    EXPECT_EQ(reference->FindDialog(0), open);
    frame.context.initiator = moves;
    EXPECT_EQ(reference->FindDialog(0), nullptr);
    reference->widgetKind = 0;
    EXPECT_EQ(reference->FindDialog(0), nullptr);

    reference->widgetKind = 7;
    reference->widgetKey = 0x00090001;
    // Byte 8 of a written record holds its version.
    EXPECT_EQ(kit::Written(*reference)[8], 1);
    delete reference;
    delete resume;
}

TEST_F(Kinds, WidgetReferencesRoundTrip) {
    auto* reference = kit.Make<gcDesiredUIWidget>();
    reference->widgetKind = 7;
    // An enumeration stands in for the dialog: loading keeps a handle that resolves without
    // checking the object's class.
    reference->dialog = moves->GetHandle();  // stored references resolve in the factory
    reference->widgetKey = 0x00090001;
    EXPECT_TRUE(kit::RoundTrip(*reference));
    EXPECT_EQ(reference->dialog, moves->GetHandle());
    EXPECT_EQ(reference->widgetKey, 0x00090001u);
    delete reference;
}

// ---- Event parameters ----

TEST_F(Kinds, EventParametersFillTheCalledEventsContext) {
    gcEntity* named = kit.Registered<gcEntity>("Named");
    auto* parameters = kit.Make<gcDesiredEventParams>();
    // The slots exist from the start, empty. Slot 0 of the objects fills the initiator and slot 1
    // the first participant.
    EXPECT_EQ(parameters->objects.GetCount(), 4u);
    EXPECT_EQ(parameters->entries.GetCount(), 2u);
    auto* participant = kit.Make<gcDesiredEntity>();
    // For an entity reference, kind 9 is the stored object; the enumeration reference uses 1 and
    // the widget reference 7.
    participant->objectSelector.kind = 9;
    participant->objectSelector.object = named->GetHandle();
    parameters->objects.SetElement(1, participant);
    auto* first = kit.Make<gcDesiredEnumerationEntry>();
    first->entry = moves->GetEntryRef(1);
    parameters->entries.SetElement(0, first);
    auto* second = kit.Make<gcDesiredEnumerationEntry>();
    second->kind = gcDesiredEnumerationEntry::kEnumParam1;
    parameters->entries.SetElement(1, second);
    auto* string = kit.Make<kit::TestStringValue>();
    string->SetText(u"Hello");
    parameters->string.Set(string);

    // The second entry reads this value from the caller's frame. It must resolve to entry 2 even
    // though the new parameters get entry 1 in the same slot, so the block being filled is not the
    // source.
    frame.params.enumParam[0] = moves->GetEntryRef(2);
    gcEventContext context;
    context.initiator = moves;
    gcEventParams params;
    char16_t buffer[8] = {};
    // The size counts the terminator: 3 leaves room for "He" and the closing zero.
    parameters->Evaluate(context, params, buffer, 3);
    EXPECT_EQ(context.initiator, moves);  // unset: as it was
    EXPECT_EQ(context.participant1, named);
    EXPECT_EQ(params.enumParam[0].key, moves->GetEntryRef(1).key);
    EXPECT_EQ(params.enumParam[1].key, moves->GetEntryRef(2).key);
    // The context points into the caller's buffer, so the buffer has to outlive every use of the
    // context.
    EXPECT_EQ(context.eventString, buffer);
    EXPECT_EQ(std::u16string(buffer), u"He");  // at most the size given

    std::string text;
    EXPECT_TRUE(parameters->ToString(text, false));
    EXPECT_EQ(text, "???" "=Named, Enum=Moves.Hook, Enum=???, String=TestString");

    // An explicit entry without choice that names nothing is left out.
    first->entry.key = 0;
    parameters->objects.SetElement(1, nullptr);
    parameters->entries.SetElement(1, nullptr);
    text.clear();
    EXPECT_TRUE(parameters->ToString(text, false));
    EXPECT_EQ(text, "String=TestString");
    text.clear();
    // With the flag set, the left-out entry still leaves its separator behind.
    EXPECT_TRUE(parameters->ToString(text, true));
    EXPECT_EQ(text, ", String=TestString");
    parameters->string.Clear();
    text.clear();
    // With nothing to show, the result is false and no separator is added either.
    EXPECT_FALSE(parameters->ToString(text, true));
    EXPECT_EQ(text, "");
    delete parameters;
}

TEST_F(Kinds, EventParameterVersions) {
    auto* source = kit.Make<gcDesiredEventParams>();
    auto* entry = kit.Make<gcDesiredEnumerationEntry>();
    entry->entry = moves->GetEntryRef(2);
    source->entries.SetElement(0, entry);
    auto* object = kit.Make<gcDesiredEnumeration>();
    object->selector.object = moves->GetHandle();
    // The last of the four slots, so the round trip also shows that an object keeps its position
    // when the slots before it are empty.
    source->objects.SetElement(3, object);
    source->string.Set(kit.Make<kit::TestStringValue>());
    EXPECT_TRUE(kit::RoundTrip(*source));
    ASSERT_NE(source->GetObject(3), nullptr);
    EXPECT_EQ(source->GetObject(3)->selector.object, moves->GetHandle());

    for (uint32_t version : {1u, 2u}) {
        SCOPED_TRACE(version);
        cMemoryStream stream;
        {
            cChunkWriter chunk;
            chunk.Begin(stream, version);
            // Versions 1 and 2 hold a counted list of objects, then one entry without a count; the
            // string follows only in version 2.
            chunk.WriteUInt32(1);  // one object reference
            chunk.WriteObject(object);
            entry->Write(stream);  // the bare entry
            if (version == 2) {
                source->string.Write(chunk);
            }
            chunk.End();
        }
        auto* read = kit.Make<gcDesiredEventParams>();
        cMemoryStream in(stream.Bytes());
        ASSERT_TRUE(read->Read(in, &kit.pool));
        // Everything written has been consumed, so the old layout was followed to its end.
        EXPECT_EQ(in.GetPosition(), in.GetSize());
        // One object was stored, yet the list has its full four slots afterwards. The missing
        // second entry stays null.
        EXPECT_EQ(read->objects.GetCount(), 4u);
        EXPECT_EQ(read->entries.GetCount(), 2u);
        ASSERT_NE(read->GetObject(0), nullptr);
        ASSERT_NE(read->GetEntry(0), nullptr);
        EXPECT_EQ(read->GetEntry(0)->entry.key, moves->GetEntryRef(2).key);
        EXPECT_EQ(read->GetEntry(1), nullptr);
        EXPECT_EQ(read->string.Get() != nullptr, version == 2);
        delete read;
    }
    // A version above the known ones is refused, and the parameters keep what they held.
    cMemoryStream four(kit::Bytes().Open(4).Close().Get());
    EXPECT_FALSE(source->Read(four, &kit.pool));
    EXPECT_NE(source->GetObject(3), nullptr);
    delete source;
}

// ---- Cameras ----

TEST_F(Kinds, EveryCameraMode) {
    cBase* states[7];
    eCamera cameras[7];
    for (int i = 0; i < 7; ++i) {
        states[i] = kit.Make<gcValNumber>();
        // State and camera share an index, so a wrong state also shows up as a wrong camera.
        world.cameraOfState[states[i]] = &cameras[i];
    }
    gcEntity* hero = kit.Registered<gcEntity>("Hero");
    frame.context.initiator = hero;
    // The world's camera states are numbered from 1. State 0 is kept for the entity and state 6
    // for the one being updated, so no two sources share a state.
    for (int v = 1; v <= 5; ++v) world.cameraStates[v] = states[v];
    world.updatingState = states[6];
    world.stateOfEntity[hero] = states[0];
    auto* reference = kit.Make<gcDesiredCamera>();
    // Indexed by mode. Modes 1 and 2 both give state 1, so from there on the numbers shift: 3
    // gives state 2, 4 gives 3 and 5 gives 4. Mode 6 is the updating state, 7 is state 5, and 8 is
    // past the last mode.
    cBase* const expected[] = {states[0], states[1], states[1], states[2], states[3], states[4], states[6], states[5],
                               nullptr};
    for (uint32_t mode = 0; mode < std::size(expected); ++mode) {
        reference->mode = mode;
        EXPECT_EQ(reference->GetCameraState(0), expected[mode]) << mode;
        // The test for null comes first so that a mode without a state is not looked up in the
        // map.
        EXPECT_EQ(reference->FindCamera(0), expected[mode] != nullptr ? world.cameraOfState[expected[mode]] : nullptr);
        std::string text;
        reference->AppendText(text);
        // Mode 0 alone names whose camera it is; the other modes, valid or not, read the same.
        EXPECT_EQ(text, mode == 0 ? "<Initiator>.Camera" : "???" ".Camera");
    }
    // The entity's camera only when this machine controls the entity.
    reference->mode = 0;
    // Both settings are made before the lookup: the entity is marked remote and a session is
    // running. Mode 0 found its camera in the loop above, without them.
    world.entities[hero].remote = true;
    NetworkSessionFlags = NetworkSessionRunning;
    EXPECT_EQ(reference->FindCamera(0), nullptr);
    EXPECT_TRUE(kit::RoundTrip(*reference));
    for (cBase* state : states) delete state;
    delete reference;
}

}  // namespace
