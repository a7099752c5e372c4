/*
 * Builds a complete set of game settings in memory and installs flow services that answer from the
 * fixture's static members. The constructor first resets global state, then makes enumerations,
 * sets and tables, then installs the services, and initialises the settings last. A test changes
 * the statics to steer what the services answer, and reads the event's effects back through
 * EventRuns and LastParam1.
 */
#include "tests/game/data/ProfileFixture.h"

#include "engine/audio_input/eSoundSystem.h"
#include "engine/video/eMoviePlayer.h"
#include "game/data/gcNamedSet.h"
#include "game/data/gcRegisterDataClasses.h"
#include "game/data/gcTableColumn.h"
#include "game/script/gcScriptGlobals.h"

namespace kit {

// The service lambdas capture nothing, so they reach the running fixture through these statics.
// They outlive each test, which is why the constructor sets every one of them again.
gcGameSettings* ProfileFixture::current = nullptr;
uint32_t ProfileFixture::progressWord = 0;
int32_t ProfileFixture::regionClears = 0;
bool ProfileFixture::hasMap = true;
gcEvent* ProfileFixture::event = nullptr;

namespace {

// Values fill the set from index 0 in list order: {0, 0, 0.75} over "Speeds" puts 0.75 at index 2,
// the index of "Fast". A set may be shorter than its enumeration, as group B's text set is with
// one value for two entries.
template <class Set, class Value>
Set* MakeSet(DataKit& kit, gcEnumeration* enumeration, std::initializer_list<Value> values) {
    auto* set = kit.Make<Set>();
    set->enumeration = enumeration->GetHandle();
    EXPECT_TRUE(set->values.Resize(static_cast<int32_t>(values.size())));
    int32_t i = 0;
    for (const Value& value : values) set->values[i++] = value;
    return set;
}

// The count before growing is the index of the new last element.
void Add(cObjectArray& array, cBase* object) {
    const uint32_t at = array.GetCount();
    EXPECT_TRUE(array.Resize(at + 1));
    array.SetElement(at, object);
}

}  // namespace

ProfileFixture::ProfileFixture() {
    ConnectGameData();
    // Faders, movie volume and the script enable count are global, so values left by an earlier
    // test would otherwise carry over.
    ResetSoundCategoryFaders();
    MovieVolume = 1.0f;
    ScriptEnableCount = 1;
    volumes = kit.Enumeration("Volumes", {"Music", "Speech"});
    speeds = kit.Enumeration("Speeds", {"Slow", "Mid", "Fast"});
    texts = kit.Enumeration("Texts", {"Nick", "Title"});
    groupB = kit.Enumeration("GroupB", {"X", "Y"});
    unused = kit.Enumeration("Unused", {"U"});
    strings = kit.Table("Strings", {u"Ann", u"bob"});
    Add(settings.floatSetsA, MakeSet<gcFloatSet>(kit, volumes, {0.25f, 0.5f}));
    Add(settings.floatSetsA, MakeSet<gcFloatSet>(kit, speeds, {0.0f, 0.0f, 0.75f}));
    Add(settings.stringSetsA,
        MakeSet<gcStringSet>(kit, texts, {cEntryRef(strings->GetStringRef(0)), cEntryRef{strings->GetHandle(), 0x77}}));
    Add(settings.floatSetsB, MakeSet<gcFloatSet>(kit, groupB, {9.0f, 8.0f}));
    Add(settings.stringSetsB, MakeSet<gcStringSet>(kit, texts, {cEntryRef(strings->GetStringRef(1))}));
    tableA = Table("TableA", 1, false);
    tableB = Table("TableB", 1, false);
    tableGap = Table("TableGap", 3, true);
    // This value sits in the column after the empty slot 1, so reading it shows whether a lookup
    // gets past the gap.
    column(tableGap, 2)->SetFloat(0, 5.0f);
    EXPECT_TRUE(settings.tablesA.Resize(1, tableA->GetHandle()));
    EXPECT_TRUE(settings.tablesB.Resize(1, tableB->GetHandle()));
    // One header value comes from each group: "Speech" from group A's volumes and "X" from group
    // B.
    settings.headerValues[0] = Entry(volumes, 1);
    settings.headerValues[1] = Entry(groupB, 0);

    runs = script.Variable("Runs");
    param1 = script.Variable("Param1Seen", -1.0f);
    // Each run adds 1 to Runs and stores the event's parameter 1, which is how tests observe the
    // event.
    ScriptKit::Append(profileEvent.list, {script.Set(script.Var(runs), script.Number(1.0f), gcDoSetValue::kAdd),
                                          script.Set(script.Var(param1), script.Param(1))});
    current = &settings;
    progressWord = 0;
    regionClears = 0;
    hasMap = true;
    event = &profileEvent;
    gcFlowServices flow;
    flow.currentSettings = [] { return current; };
    // Only player 0 is known; any other index gets a null word here and pad -1 below.
    flow.playerSavedWord = [](int32_t player) { return player == 0 ? &progressWord : nullptr; };
    flow.playerController = [](int32_t player) { return player == 0 ? 1 : -1; };
    flow.profileEvent = [] { return event; };
    // A clear is counted only while hasMap is true, and the result reports whether there was a
    // map.
    flow.clearMapRegionStates = [] {
        regionClears += hasMap ? 1 : 0;
        return hasMap;
    };
    // The id is written even without a map, so the returned flag alone tells whether there is one.
    flow.currentMapId = [](cGUID* id) {
        *id = cGUID{5, 6};
        return hasMap;
    };
    InstallFlowServices(flow);

    // The arrays get their sizes before Initialise, after which blockFlags must have one entry for
    // the single block.
    EXPECT_TRUE(settings.profiles.Resize(3, nullptr));
    EXPECT_TRUE(settings.saveSlots.Resize(4));
    EXPECT_TRUE(settings.blocks.Resize(1));
    settings.Initialise(&kit.pool, 0);
    EXPECT_TRUE(settings.blockFlags.GetCount() == 1);
    // Tests count event runs from here, whatever happened during setup.
    runs->value = 0.0f;
}

// Both statics point at members that are destroyed right after this body. Clearing them makes a
// late service call yield null instead of a dead object.
ProfileFixture::~ProfileFixture() {
    ResetDataServices();
    current = nullptr;
    event = nullptr;
}

// The column enumeration and the row count are set before Initialise, and the columns are placed
// afterwards. Each column is resized to 4 to match the table's rows.
gcTableTemplate* ProfileFixture::Table(const char* name, int32_t slots, bool gap) {
    std::vector<const char*> names = {"C0", "C1", "C2"};
    // Any slots value other than 1 gives three column names, so a caller wanting every column
    // filled passes 3.
    gcEnumeration* columns = slots == 1 ? kit.Enumeration((std::string(name) + "Columns").c_str(), {"C0"})
                                        : kit.Enumeration((std::string(name) + "Columns").c_str(), {"C0", "C1", "C2"});
    gcTableTemplate* table = kit.Registered<gcTableTemplate>(name);
    table->columnEnumeration = columns->GetHandle();
    EXPECT_TRUE(table->rows.Resize(4));
    table->Initialise(&kit.pool, 0);
    for (int32_t i = 0; i < slots; ++i) {
        // With slots 3 and gap set, columns go to indices 0 and 2, and index 1 keeps no column.
        if (gap && i == 1) continue;
        auto* cells = kit.Make<gcTableColumnFloat>();
        EXPECT_TRUE(cells->Resize(4));
        table->columns.SetElement(static_cast<uint32_t>(i), cells);
    }
    return table;
}

gcEnumerationEntryRef ProfileFixture::Entry(gcEnumeration* enumeration, int32_t index) const {
    return enumeration->GetEntryRef(index);
}

int32_t ProfileFixture::EventRuns() const {
    return static_cast<int32_t>(runs->value);
}

float ProfileFixture::LastParam1() const {
    return param1->value;
}

}  // namespace kit
