// Static and room instances, surfaces and loading screens.
#include "game/flow/gcStaticInstance.h"

#include "cCore/cApplication.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeom.h"
#include "engine/world/eRoom.h"
#include "game/flow/gcBackgroundLoader.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcLoadingScreen.h"
#include "game/flow/gcModalLoops.h"
#include "game/flow/gcServices.h"
#include "game/flow/gcStreamedCinematic.h"
#include "game/flow/gcSurface.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitFlow.h"
#include "tests/kit/kitWorld.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Every object under test is made in this pool, so the pool member has to outlive them. gtest runs
// TearDown before it destroys the members, which is why the instance is deleted there and not left
// to the fixture's destructor.
struct Instances : testing::Test {
    cDynamicMemPool pool{"instances", 1 << 20, 0};
    kit::FakeGeomTemplate firstTemplate, secondTemplate;
    gcStaticInstance* instance = nullptr;

    void SetUp() override {
        // The results of the type calls are dropped. They stand first so that the types have been
        // asked for before a handle is registered or an instance is made.
        kit::RegisterKitClasses();
        kit::TemplateGeom::GetStaticType();
        kit::FakeGeomTemplate::GetStaticType();
        gcStaticInstance::GetStaticType();
        firstTemplate.SetName("Rock");
        secondTemplate.SetName("");
        ASSERT_TRUE(firstTemplate.RegisterHandle());
        ASSERT_TRUE(secondTemplate.RegisterHandle());
        instance = static_cast<gcStaticInstance*>(CreateInPool<gcStaticInstance>(&pool, nullptr));
    }
    void TearDown() override {
        // The instance still refers to a template through its handle, so it goes before either
        // handle is unregistered.
        delete instance;
        firstTemplate.UnregisterHandle();
        secondTemplate.UnregisterHandle();
    }
    // Only the x translation differs from the identity, so one float comparison is enough to tell
    // whether a transform was kept.
    static cTransform At(float x) {
        cTransform transform;
        transform.SetIdentity();
        transform.translation.x = x;
        return transform;
    }
};

// A distance of zero never reaches the geometry as a zero scale: Initialise puts 1e-5 in its
// place, while any other distance used here, such as 2.5, is passed on as it is.
TEST_F(Instances, ADistanceOfZeroGivesTheGeometry1eMinus5AndTheFlagBit16) {
    instance->geomTemplate = firstTemplate.GetHandle();
    instance->distance = 0.0f;
    instance->flag = 1;
    instance->Initialise(&pool, 0);
    ASSERT_NE(instance->geometry, nullptr);
    EXPECT_EQ(instance->geometry->scale, 1e-5f);
    // Comparing the masked value with the whole mask, and not with zero, makes the check hold only
    // if all bits of the mask are set.
    EXPECT_EQ(instance->geometry->flags & geomflags::ThirdList, geomflags::ThirdList);
    EXPECT_EQ(instance->geometry->flags & geomflags::ScaleAxes, geomflags::ScaleAxes);
    EXPECT_STREQ(instance->name.text, "Rock");
    // The second Initialise keeps the same template, so this part shows that scale and flags are
    // written again on geometry that already exists. A flag of 0 has to clear the list bits that
    // the first round set.
    instance->flag = 0;
    instance->distance = 2.5f;
    instance->Initialise(&pool, 0);
    EXPECT_EQ(instance->geometry->scale, 2.5f);
    EXPECT_EQ(instance->geometry->flags & geomflags::ThirdList, 0);
}

TEST_F(Instances, ReinitialisingKeepsTheGeometryAndATemplateChangeKeepsTheTransform) {
    instance->geomTemplate = firstTemplate.GetHandle();
    instance->Initialise(&pool, 0);
    eGeom* made = instance->geometry;
    ASSERT_NE(made, nullptr);
    // The transform is put on the geometry from outside and the instance is not told of it.
    // Finding x = 4 later therefore means that Initialise left it alone or carried it over.
    made->SetTransform(At(4.0f));
    instance->Initialise(&pool, 0);
    EXPECT_EQ(instance->geometry, made);
    EXPECT_EQ(instance->geometry->GetWorldMatrix().translation.x, 4.0f);
    // The counter is shared by all template geometry and is not reset here, so only the difference
    // counts: one template change must destroy exactly one geometry.
    const int destroyed = kit::TemplateGeom::destroyed;
    instance->geomTemplate = secondTemplate.GetHandle();
    instance->Initialise(&pool, 0);
    ASSERT_NE(instance->geometry, nullptr);
    EXPECT_EQ(kit::TemplateGeom::destroyed, destroyed + 1);
    EXPECT_EQ(instance->geometry->geomTemplate, &secondTemplate);
    // The geometry is a new object by now, so the 4 must have been taken from the old one before
    // that was destroyed.
    EXPECT_EQ(instance->geometry->GetWorldMatrix().translation.x, 4.0f);
    EXPECT_STREQ(instance->name.text, "( Unnamed )");
}

TEST_F(Instances, VersionsNineAndTenAndOthersFail) {
    instance->distance = 3.0f;
    instance->flag = 1;
    // 9 and 10 are the two layouts the reader knows. 8 and 11 are their direct neighbours and are
    // written in the layout of 10, so only the version number can cause the refusal.
    for (uint32_t version : {9u, 10u, 8u, 11u}) {
        cMemoryStream out;
        cChunkWriter chunk;
        chunk.Begin(out, version);
        // The qualified call writes just the base part. A plain Write would put a whole instance,
        // with its own chunk, inside this one.
        instance->cObject::Write(out);
        instance->geomTemplate.Write(chunk);
        chunk.WriteObject(nullptr);
        chunk.WriteFloat(instance->distance);
        if (version == 9) {
            // Version 9 holds two more words between the distance and the flag. A reader that did
            // not skip both would take its flag byte from them and not find the 1 expected below.
            chunk.WriteUInt32(0xDEAD);
            chunk.WriteUInt32(0xBEEF);
        }
        chunk.WriteUInt8(instance->flag);
        chunk.End();
        auto* read = static_cast<gcStaticInstance*>(CreateInPool<gcStaticInstance>(&pool, nullptr));
        cMemoryStream in(out.Bytes());
        const bool ok = read->Read(in, &pool);
        EXPECT_EQ(ok, version == 9 || version == 10) << version;
        // This is checked for the refused versions too: the reader must leave the stream at the
        // end of the chunk, so that whatever follows it can still be read.
        EXPECT_EQ(in.GetPosition(), in.GetSize());
        if (ok) {
            EXPECT_EQ(read->distance, 3.0f);
            EXPECT_EQ(read->flag, 1);
        }
        delete read;
    }
    cMemoryStream out;
    instance->Write(out);  // the class's own version 10
    auto* read = static_cast<gcStaticInstance*>(CreateInPool<gcStaticInstance>(&pool, nullptr));
    cMemoryStream in(out.Bytes());
    EXPECT_TRUE(read->Read(in, &pool));
    delete read;
}

// Initialise writes into the room: the room points back to its instance and takes the attachment
// as its environment. That back pointer has to be cleared by the instance's destructor, or the
// room would keep a dangling one.
TEST_F(Instances, ARoomInstanceGivesItsRoomTheAttachmentAndIsForgottenWhenDeleted) {
    eRoom room;
    kit::PlainObject environment;
    ASSERT_TRUE(room.RegisterHandle());
    ASSERT_TRUE(environment.RegisterHandle());
    auto* roomInstance = static_cast<gcRoomInstance*>(CreateInPool<gcRoomInstance>(&pool, nullptr));
    roomInstance->room = room.GetHandle();
    roomInstance->attachment = environment.GetHandle();
    roomInstance->Initialise(&pool, 0);
    EXPECT_EQ(room.roomInstance, roomInstance);
    EXPECT_EQ(room.environment, environment.GetHandle());
    cMemoryStream out;
    roomInstance->Write(out);
    auto* read = static_cast<gcRoomInstance*>(CreateInPool<gcRoomInstance>(&pool, nullptr));
    cMemoryStream in(out.Bytes());
    EXPECT_TRUE(read->Read(in, &pool));  // a pool without a factory resolves no reference
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    // This copy never became the room's instance. Its destructor may only clear a back pointer
    // that points to itself, so the room must still name the first one afterwards.
    delete read;
    EXPECT_EQ(room.roomInstance, roomInstance);
    delete roomInstance;
    EXPECT_EQ(room.roomInstance, nullptr);
    // Both objects live on the stack, so their handles are taken back before they go out of scope.
    environment.UnregisterHandle();
    room.UnregisterHandle();
}

// ---- surfaces

TEST(gcSurface, VersionsTwoToFiveReadTheEventsTheyHold) {
    gcSurface surface;
    cMemoryStream probe;
    surface.Write(probe);  // gives each event its id
    for (uint32_t version : {2u, 3u, 4u, 5u, 1u, 6u}) {
        cMemoryStream out;
        cChunkWriter chunk;
        chunk.Begin(out, version);
        surface.eSurface::Write(out);
        // Versions 2, 3, 4 and 5 hold 1, 2, 4 and 5 events. Versions 1 and 6 also get 5 here, but
        // the loop condition below writes no event for them.
        const uint32_t count = version == 2 ? 1 : version == 3 ? 2 : version == 4 ? 4 : 5;
        for (uint32_t i = 0; i < count && version >= 2 && version <= 5; ++i) surface.events[i].Write(out);
        chunk.End();
        gcSurface read;
        cMemoryStream in(out.Bytes());
        const bool ok = read.Read(in, nullptr);
        EXPECT_EQ(ok, version >= 2 && version <= 5) << version;
        EXPECT_EQ(in.GetPosition(), in.GetSize());
        if (!ok) continue;
        for (uint32_t i = 0; i < gcSurface::EventCount; ++i) {
            // An event that was read has the id given by the probe write, and one that the version
            // lacks keeps a null id. For version 3, events 0 and 1 have ids and those from 2 on
            // are null.
            EXPECT_EQ(read.events[i].id.IsNull(), i >= count) << version << " " << i;
        }
    }
}

TEST(gcSurface, ACopyClonesEveryStatement) {
    kit::ScriptKit script;
    gcVariable* touched = script.Variable("touched");
    gcSurface source;
    // One statement in each event makes every list count 1, so an event left out by the copy would
    // show as 0.
    for (gcEvent& event : source.events) kit::ScriptKit::Append(event.list, {script.Set(script.Var(touched), script.Number(1.0f))});
    gcSurface copy;
    copy.CopyFrom(&source);
    for (uint32_t i = 0; i < gcSurface::EventCount; ++i) {
        EXPECT_EQ(copy.events[i].list.GetCount(), 1u);
        // Equal counts could also come from two lists sharing their nodes. Different heads, and a
        // source that survives clearing the copy, show that each surface owns its own statements.
        EXPECT_NE(copy.events[i].list.head, source.events[i].list.head);
    }
    copy.events[0].list.Clear();
    EXPECT_EQ(source.events[0].list.GetCount(), 1u);
}

// ---- loading screens

class LoadingScreens : public FlowTest {
protected:
    void SetUp() override {
        // The sink is set before the base set-up so that lines logged there are caught as well. It
        // captures the fixture, so TearDown must remove it before the fixture is destroyed.
        SetFlowLogSink([this](const std::string& line) { lines.push_back(line); });
        FlowTest::SetUp();
        ASSERT_TRUE(SetDataFolder(root.Path().c_str()));
        std::error_code error;
        std::filesystem::create_directories(root / "LoadingScreens", error);
    }
    void TearDown() override {
        // The pools are released through the game, so this has to come before the base TearDown.
        game->ReleaseLoadingPools();
        SetFlowLogSink(nullptr);
        FlowTest::TearDown();
        // The data folder is moved off the temporary one before that member is destroyed. The
        // result is dropped on purpose.
        static_cast<void>(SetDataFolder("."));
    }
    kit::TempFolder root;
    std::vector<std::string> lines;
};

TEST_F(LoadingScreens, LoadingTheCurrentScreenReadsNothingAndAnUnreadableOneIsNull) {
    const cGUID id{0x15, 1};
    cObject* made = game->CreateLoadingScreen(id);
    ASSERT_NE(made, nullptr);
    // The name is saved with the screen, so it later tells an object read from the file from one
    // that was only created with the same id.
    made->SetName("Splash");
    ASSERT_TRUE(made->SaveToFile());
    EXPECT_EQ(HeldLoadingScreen, made);
    EXPECT_EQ(game->LoadLoadingScreen(id), made);  // the current one, not read again
    // A null id gives null but does not let go of the held screen, as the next call still returns
    // it.
    EXPECT_EQ(game->LoadLoadingScreen(cGUID{}), nullptr);
    cObject* loaded = game->LoadLoadingScreen(cGUID{0x15, 1});
    EXPECT_EQ(loaded, made);
    cObject* another = game->CreateLoadingScreen(cGUID{0x15, 2});  // the previous one goes
    EXPECT_EQ(HeldLoadingScreen, another);
    // The first screen was replaced just above, so this call cannot return a held object and has
    // to read the saved file.
    cObject* read = game->LoadLoadingScreen(id);
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->name.text, "Splash");
    EXPECT_EQ(game->LoadLoadingScreen(cGUID{0x15, 9}), nullptr);  // no file
    // A failed load does not fall back to the screen held before it: nothing is held afterwards.
    EXPECT_EQ(HeldLoadingScreen, nullptr);
    EXPECT_EQ(GetLoadingScreenDialog(nullptr).value, 0u);
}

// The screen of a map load is made on this thread, the loading pools released
// with the cinematic slots and the screen it replaces, before the loader's
// round reads its file; one that cannot be read is gone before the map's round.
TEST_F(LoadingScreens, AMapLoadsScreenIsMadeHereAndOnlyReadByTheLoader) {
    InstallMapServices(gcMapServices{});
    const cGUID written{0x15, 4};
    {
        cObject* screen = game->CreateLoadingScreen(written);
        ASSERT_NE(screen, nullptr);
        screen->SetName("Map screen");
        ASSERT_TRUE(screen->SaveToFile());
    }
    gcBackgroundLoader& loader = gcBackgroundLoader::GetInstance();
    struct Case {
        cGUID id;
        const char* nameDuringTheMapRound;  // null: no screen held
    };
    // The first id has a file and the second has none. Both must have a screen object in the first
    // round, but only the first may still have one when the map is read.
    for (const Case& c : {Case{written, "Map screen"}, Case{cGUID{0x15, 9}, nullptr}}) {
        SCOPED_TRACE(c.id.word1);
        game->CreateLoadingScreen(cGUID{0x15, 5});
        // The test does not delete the cinematic. It keeps only the slot index, since the request
        // must empty that slot before the first pump and the pointer is of no use after that.
        auto* playing = new gcStreamedCinematic();
        const int32_t slot = playing->slotIndex;
        bool first = true;
        // This text stays if no pump ever sees a map id, and it matches neither case, so a map
        // round that never ran fails the test.
        std::string during = "(none)";
        // The callback holds references to locals of this loop round, so it is taken off again
        // right after the request, before they go out of scope.
        kit::Recorder().onPump = [&] {
            if (first) {
                first = false;
                EXPECT_EQ(CinematicSlots[slot], nullptr);
                ASSERT_NE(HeldLoadingScreen, nullptr);
                EXPECT_EQ(HeldLoadingScreen->id, c.id);
            }
            // The loader has a map id only from the map's round on. Each such pump overwrites the
            // text, so the last one decides.
            if (!loader.mapId.IsNull()) during = HeldLoadingScreen != nullptr ? HeldLoadingScreen->name.text : "";
        };
        RequestMapLoad(loader, cGUID{0x15, 0x99}, c.id);
        kit::Recorder().onPump = nullptr;
        EXPECT_EQ(during, c.nameDuringTheMapRound != nullptr ? c.nameDuringTheMapRound : "");
        EXPECT_EQ(HeldLoadingScreen, nullptr);  // released after the map's round
    }
}

TEST_F(LoadingScreens, VersionOneHasNoGroupsButItsDialog) {
    auto* screen = static_cast<gcLoadingScreen*>(game->CreateLoadingScreen(cGUID{0x15, 3}));
    ASSERT_NE(screen, nullptr);
    kit::PlainObject shown;
    for (uint32_t version : {1u, 2u, 3u}) {
        cMemoryStream out;
        cChunkWriter chunk;
        chunk.Begin(out, version);
        screen->cFactory::Write(out);
        // Version 3 is written exactly like version 2, so its refusal rests on the number alone.
        if (version >= 2) screen->WriteGroups(out);
        screen->dialog.Write(chunk);
        chunk.End();
        cMemoryStream in(out.Bytes());
        screen->dialog = shown.GetHandle();
        EXPECT_EQ(screen->Read(in, cMemPool::FindOwner(screen)), version <= 2) << version;
        EXPECT_EQ(in.GetPosition(), in.GetSize());
        if (version <= 2) {
            EXPECT_EQ(screen->dialog.value, 0u);  // cleared, then read as none
        }
    }
    // The last round was a refused read, so the mask is checked to hold after that as well.
    EXPECT_EQ(screen->referenceMask, 0x800u);
}

}  // namespace
