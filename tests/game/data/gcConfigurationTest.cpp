/*
 * Tests how the game's configuration and its records are built, read, saved and loaded at
 * start-up, and how the pointers to the current ones follow along. Every test gets a temporary
 * data folder, a captured data log and a fake world whose time scale shows whether a game record
 * took effect. The start-up tests save a configuration with Saved, delete it and then call
 * CreateGameConfiguration, so the objects they look at come from the file and not from the one
 * they made.
 */
#include "game/data/gcConfiguration.h"

#include "cCore/cApplication.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cConfigBase.h"
#include "cCore/cFile.h"
#include "cCore/cMemoryStream.h"
#include "engine/world/eConfigBase.h"
#include "game/data/gcConfig.h"
#include "game/data/gcDataLog.h"
#include "game/data/gcEnumeration.h"
#include "game/data/gcGameGlobals.h"
#include "game/data/gcLightingConfig.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitData.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Owns the pool that the tests build their configurations in. TearDown runs before the members are
// destroyed, so the globals and the configuration it deletes still have their pool.
struct Configurations : testing::Test {
    kit::DataKit kit;
    kit::FakeDataWorld world;
    kit::TempFolder temp;
    cDynamicMemPool home{"configuration home", 1 << 20, 0};
    std::vector<std::string> lines;

    void SetUp() override {
        eConfigBase::GetStaticType();  // the engine registers its record at start-up
        // The sink keeps a pointer to this fixture, so TearDown has to replace it; a line logged
        // after the fixture is gone would otherwise go into a dead vector.
        SetDataLogSink([this](const std::string& line) { lines.push_back(line); });
        ASSERT_TRUE(SetDataFolder(temp.Path().c_str()));
        ASSERT_TRUE(temp.WriteFile("Configurations/keep", ""));
        RecordMainThread();
    }
    void TearDown() override {
        // Either pointer may be null here, for example after a start-up that failed, and deleting
        // null does nothing.
        delete GetGameGlobals();
        delete GetGameConfiguration();
        cFile::CloseAll();
        SetDataLogSink({});
        ASSERT_TRUE(SetDataFolder(""));
    }

    // A configuration saved as the file the start-up loads.
    gcConfiguration* Saved(void (*change)(gcConfiguration&) = nullptr) {
        // The change is made before the save, so the file holds it. The caller owns the returned
        // configuration and has to delete it.
        auto* configuration = static_cast<gcConfiguration*>(CreateInPool<gcConfiguration>(&home, nullptr));
        if (change != nullptr) {
            change(*configuration);
        }
        EXPECT_TRUE(configuration->SaveToFile());
        return configuration;
    }
};

TEST_F(Configurations, TheGameRecordsDefaultsAreItsGolden) {
    eConfigBase engine;  // platform 5: K = 88200
    gcConfig config;
    EXPECT_TRUE(kit::SameBytes(kit::FromHex("BBBBBBBB 44000000 01000000 00003000 00002000 64000000 00000600 "
                                            "00000600 1E000000 00004000 0000C000 64000000 00000600 00000600 "
                                            "00400000 00800100 00100000 BEBEBEBE"),
                               kit::Written(config)));
    // Derived fields are not in the bytes above and are checked by number. With K = 88200, field 4
    // is 100 * K = 8820000, field 8 is 30 * K = 2646000 and field 23 is 2000 * K = 176400000.
    const struct {
        uint32_t field, value;
    } derived[] = {{4, 8820000},  {8, 2646000},   {10, 4194304}, {11, 3407872},  {12, 132192},    {13, 134218848},
                   {15, 12582912}, {16, 12582912}, {17, 8192},   {18, 134217728}, {20, 8820000},  {21, 8820000},
                   {22, 88200},   {23, 176400000}, {28, 4096},   {29, 0},         {0, 0}};
    for (const auto& d : derived) {
        EXPECT_EQ(config.GetField(d.field), d.value) << "field " << d.field;
    }
    // Nothing here sets the pointer: building the record made it the current one.
    EXPECT_EQ(GetGameConfig(), &config);
}

// The chunk of a game record whose stored fields are the defaults but one.
std::vector<uint8_t> GameRecord(uint32_t field, uint32_t value) {
    // SetField accepts values that do not fit, which lets the cases below write them; the refusal
    // comes from Read.
    gcConfig config;
    config.SetField(field, value);
    return kit::Written(config);
}

TEST_F(Configurations, SizesThatDoNotFitFailTheRead) {
    // The field that is set is often not the one the log names, because the overflow shows in a
    // derived field. Field 4 is field 3 times the rate: 48695 * 88200 = 4294899000 still fits in
    // 32 bits, while 48696 * 88200 = 4294987200 is above 4294967295, so the line names field 4.
    const struct {
        uint32_t field, value;
        bool fits;
        const char* name;
    } cases[] = {
        {3, 48695, true, "field 4"},   {3, 48696, false, "field 4"},
        {24, 2097152, true, "field 11"}, {24, 2097153, false, "field 11"},
        {26, 0x7FFFFFFF, true, "field 26"}, {26, 0x80000000u, false, "field 26"},
        {28, 0xFFFFFFFFu, false, "field 28"}, {19, 48696, false, "field 20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        lines.clear();
        // A value no read leaves behind: it turns to 1 when the record takes effect and stays -1
        // when the read is refused.
        world.timeScale = -1.0f;
        gcConfig config;
        cMemoryStream stream(GameRecord(c.field, c.value));
        EXPECT_EQ(config.Read(stream, nullptr), c.fits);
        // After a refused read the field must equal that of a fresh record, so the bad value has
        // not stayed in it.
        EXPECT_EQ(config.GetField(c.field), c.fits ? c.value : gcConfig().GetField(c.field));
        EXPECT_EQ(world.timeScale, c.fits ? 1.0f : -1.0f);
        ASSERT_EQ(lines.size(), c.fits ? 0u : 1u);
        if (!c.fits) {
            EXPECT_NE(lines[0].find(c.name), std::string::npos) << lines[0];
        }
    }
}

TEST_F(Configurations, InitialiseDerivesAndPutsTheTimeScaleBack) {
    gcConfig config;
    config.SetField(3, 2);
    // Here Initialise does the deriving and no chunk is read. With field 3 at 2, field 4 must come
    // out as twice the rate factor.
    config.Initialise(nullptr, 0);
    EXPECT_EQ(config.GetField(4), 2u * gcConfig::GetRateFactor());
    EXPECT_EQ(world.timeScale, 1.0f);
}

TEST_F(Configurations, LightingVersionsOneToFive) {
    // What is stored is not always what is kept. Versions 1 and 2 store 33 as the third value but
    // read it as 1, and version 4 stores 3.5 as the fourth but reads it as 2. Values a version
    // does not store come out as 2, 5000 and 0 for the fourth, fifth and seventh.
    const struct {
        uint32_t version;
        int32_t third;
        float fourth;
        int32_t fifth;
        uint32_t seventh;
    } cases[] = {
        {1, 1, 2.0f, 5000, 0}, {2, 1, 3.5f, 5000, 0}, {3, 33, 3.5f, 5000, 0}, {4, 33, 2.0f, 5000, 77},
        {5, 33, 3.5f, 55, 77},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        kit::Bytes bytes;
        bytes.Open(c.version).U32(9).F32(0.5f).U32(33);
        // The order of these writes is the layout of the chunk. The fifth value, new in version 5,
        // goes between the fourth and the sixth, while the seventh, new in version 4, comes last.
        if (c.version >= 2) bytes.F32(3.5f);
        if (c.version >= 5) bytes.U32(55);
        bytes.F32(8.0f);
        if (c.version >= 4) bytes.U32(77);
        gcLightingConfig lighting;
        cMemoryStream stream(bytes.Close().Get());
        ASSERT_TRUE(lighting.Read(stream, nullptr));
        // With no bytes left over, a layout that is too long or too short shows even where the
        // values happen to agree.
        EXPECT_EQ(stream.GetPosition(), stream.GetSize());
        EXPECT_EQ(lighting.value1, 9);
        EXPECT_EQ(lighting.value2, 0.5f);
        EXPECT_EQ(lighting.value3, c.third);
        EXPECT_EQ(lighting.value4, c.fourth);
        EXPECT_EQ(lighting.value5, c.fifth);
        EXPECT_EQ(lighting.value6, 1.0f);  // whatever was stored
        EXPECT_EQ(lighting.value7, c.seventh);
    }
    gcLightingConfig lighting;
    lighting.value5 = 12;
    // An unknown version is refused without touching the record, so value5 keeps its 12. The
    // version 5 chunk that ends after one value fails as well, and its 1 does not end up in
    // value1.
    cMemoryStream six(kit::Bytes().Open(6).U32(1).Close().Get());
    EXPECT_FALSE(lighting.Read(six, nullptr));
    EXPECT_EQ(lighting.value5, 12);
    cMemoryStream shortChunk(kit::Bytes().Open(5).U32(1).Close().Get());
    EXPECT_FALSE(lighting.Read(shortChunk, nullptr));
    EXPECT_EQ(lighting.value1, 8);
    EXPECT_TRUE(kit::RoundTrip(lighting));
}

TEST_F(Configurations, ASavedFileLoadsAtStartUpWithTheGameGlobals) {
    delete Saved([](gcConfiguration& c) { static_cast<gcConfig*>(c.game.Get())->SetField(1, 1234); });
    EXPECT_TRUE(temp.ReadFile("Configurations/0000000000000000.cfg").size() > 0);
    // Drops what the save may have logged, so that the single line expected below belongs to the
    // start-up.
    lines.clear();
    world.timeScale = -1.0f;

    ASSERT_TRUE(CreateGameConfiguration(&home));
    gcConfiguration* configuration = GetGameConfiguration();
    ASSERT_NE(configuration, nullptr);
    EXPECT_STREQ(configuration->name.text, "pcr");
    EXPECT_NE(cConfigBase::Cast(configuration->core.Get()), nullptr);
    EXPECT_NE(eConfigBase::Cast(configuration->engine.Get()), nullptr);
    EXPECT_EQ(configuration->network.Get(), nullptr);  // this program has no network layer
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("652"), std::string::npos);
    const gcConfig* game = gcConfig::Cast(configuration->game.Get());
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->GetField(1), 1234u);
    EXPECT_EQ(GetGameConfig(), game);
    EXPECT_EQ(world.timeScale, 1.0f);

    gcGameGlobals* globals = GetGameGlobals();
    ASSERT_NE(globals, nullptr);
    EXPECT_STREQ(globals->name.text, "GameInternal");
    EXPECT_EQ(globals->id, (cGUID{1, 1}));
    EXPECT_EQ(globals->factoryFlags & 1u, 0u);
    EXPECT_STREQ(home.name, "GameInternal");  // the pool takes the factory's name
    EXPECT_EQ(home.ownerFactory, globals);
    const struct {
        cObjectHandle handle;
        const char* name;
        int32_t count;
        cGUID id;
    } builtIn[] = {{globals->eventsEnumeration, "Events", 49, {1, 2}},
                   {globals->connectionErrorsEnumeration, "ConnectionErrors", 11, {1, 3}}};
    for (const auto& b : builtIn) {
        const gcEnumeration* enumeration = gcEnumeration::Cast(b.handle.Get());
        ASSERT_NE(enumeration, nullptr);
        EXPECT_STREQ(enumeration->name.text, b.name);
        EXPECT_EQ(enumeration->GetEntryCount(), b.count);
        EXPECT_EQ(enumeration->id, b.id);
        EXPECT_TRUE(enumeration->HasPlainKeys());
        EXPECT_NE(enumeration->flags & cObject::kNeverSaved, 0);
        EXPECT_EQ(enumeration->owner, globals->Enumerations());
        EXPECT_STREQ(enumeration->FindEntry(enumeration->GetEntryRef(b.count - 1).key, 0)->name.text, "???");
        EXPECT_EQ(enumeration->GetEntryRef(b.count - 1).key, 0x10000u + static_cast<uint32_t>(b.count - 1));
    }
    EXPECT_EQ(globals->Enumerations()->GetCount(), 2u);

    // The visit reaches both enumerations.
    std::vector<cBase*> seen;
    // The callback is a plain function pointer and cannot capture, so the list travels through the
    // context argument.
    globals->VisitReferences(0x800, nullptr, [](cBase*, cBase* object, void* context) {
        static_cast<std::vector<cBase*>*>(context)->push_back(object);
    }, &seen, nullptr);
    for (const auto& b : builtIn) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), b.handle.Get()), seen.end());
    }

    // Made again: the old globals are gone, one set remains.
    gcGameGlobals* again = CreateGameGlobals(&home);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetGameGlobals(), again);
    // The handle is taken from the new globals, since those in builtIn were copied from the set
    // that has been replaced.
    EXPECT_EQ(gcEnumeration::Cast(again->eventsEnumeration.Get())->GetEntryCount(), 49);
}

TEST_F(Configurations, AMissingOrDamagedFileFailsTheStartUp) {
    // No configuration has been saved yet. The start-up must leave neither a configuration nor
    // globals behind and log one line.
    EXPECT_FALSE(CreateGameConfiguration(&home));
    EXPECT_EQ(GetGameConfiguration(), nullptr);
    EXPECT_EQ(GetGameGlobals(), nullptr);
    EXPECT_EQ(lines.size(), 1u);

    // A game record that does not derive fails the load.
    delete Saved([](gcConfiguration& c) { static_cast<gcConfig*>(c.game.Get())->SetField(3, 50000); });
    // 50000 * 88200 = 4410000000 does not fit in 32 bits, so field 4 cannot be derived and the
    // whole configuration is dropped, not just its game record.
    EXPECT_FALSE(CreateGameConfiguration(&home));
    EXPECT_EQ(GetGameConfiguration(), nullptr);
}

TEST_F(Configurations, RecordsOfTheWrongClassOrMissingAreReplaced) {
    delete Saved([](gcConfiguration& c) {
        // The lighting record is made in the pool that holds the configuration. It is a valid
        // record, only of the wrong class for the engine part, so the file itself can still be
        // read.
        c.engine.Set(CreateInPool<gcLightingConfig>(cMemPool::FindOwner(&c), &c));
        c.game.Clear();
    });
    ASSERT_TRUE(CreateGameConfiguration(&home));
    gcConfiguration* configuration = GetGameConfiguration();
    EXPECT_NE(eConfigBase::Cast(configuration->engine.Get()), nullptr);
    EXPECT_EQ(GetEngineConfiguration(), configuration->engine.Get());
    ASSERT_NE(gcConfig::Cast(configuration->game.Get()), nullptr);
    EXPECT_EQ(GetGameConfig(), configuration->game.Get());
    // The file held no game record, so this value comes from a newly made one.
    EXPECT_EQ(static_cast<gcConfig*>(configuration->game.Get())->GetField(1), 3145728u);
}

TEST_F(Configurations, TheCurrentPointersFollowTheirObjects) {
    auto* first = static_cast<gcConfiguration*>(CreateInPool<gcConfiguration>(&home, nullptr));
    auto* second = static_cast<gcConfiguration*>(CreateInPool<gcConfiguration>(&home, nullptr));
    EXPECT_EQ(GetGameConfiguration(), second);
    delete first;  // not current: the pointer stays
    EXPECT_EQ(GetGameConfiguration(), second);
    gcConfig* record = gcConfig::Cast(second->game.Get());
    EXPECT_EQ(GetGameConfig(), record);
    delete second;
    // Deleting the current configuration clears the pointer, and its game record goes with it,
    // which clears the second pointer too.
    EXPECT_EQ(GetGameConfiguration(), nullptr);
    EXPECT_EQ(GetGameConfig(), nullptr);

    gcConfiguration copy;
    auto* source = static_cast<gcConfiguration*>(CreateInPool<gcConfiguration>(&home, nullptr));
    static_cast<gcConfig*>(source->game.Get())->SetField(2, 42);
    source->core.Clear();
    // An empty part is copied as empty, even over one the copy had. A filled part becomes an
    // object of its own, so deleting source leaves the copy's game record alone.
    copy.CopyFrom(source);
    EXPECT_EQ(copy.core.Get(), nullptr);
    EXPECT_EQ(static_cast<gcConfig*>(copy.game.Get())->GetField(2), 42u);
    EXPECT_NE(copy.game.Get(), source->game.Get());
    delete source;
}

TEST_F(Configurations, TheGamesStartUpUsesThePoolGlobal) {
    delete Saved();
    // No pool is passed this time, so the objects must land in the global pool although the saved
    // configuration lived in home.
    ASSERT_TRUE(CreateGameConfiguration());
    EXPECT_EQ(cMemPool::FindOwner(GetGameConfiguration()), GetGlobalMemPool());
    EXPECT_EQ(cMemPool::FindOwner(GetGameGlobals()), GetGlobalMemPool());
}

}  // namespace
