/*
 * Follows entities from storage and set-up through spawning, activation, fading and destruction to
 * network control and placement. A test usually makes a template in a kit world, places or spawns
 * an entity from it, and then reads the entity's flags, parts and positions directly. The template
 * decides what Initialise builds, so it has to be filled in before the entity is placed or
 * initialised again. The active list, the entity ring, the random generator, the log and the
 * viewports are shared, and tests that fill or redirect them by hand put them back themselves.
 */
#include "game/entity/gcEntity.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cMemAllocator.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cRandom.h"
#include "engine/audio_input/eSound.h"
#include "game/data/gcDataServices.h"
#include "game/data/gcGameGlobals.h"
#include "game/entity/gcEntityConfigs.h"
#include "game/entity/gcEntityController.h"
#include "game/entity/gcEntityLog.h"
#include "game/flow/gcGame.h"
#include "game/entity/gcEntityPass.h"
#include "game/entity/gcEntityServiceEntries.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/flow/gcServices.h"
#include "game/flow/gcSyncContext.h"
#include "game/flow/gcViewport.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitEntity.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using kit::EntityLog;

// Counts the calls and keeps the address of the context it was given, which shows that the
// forwarder reaches the override and hands on the same object, not a copy.
class SyncingEntity final : public gcEntity {
public:
    int calls = 0;
    const gcSyncContext* seen = nullptr;
    int32_t SyncState(gcSyncContext& context) override {
        ++calls;
        seen = &context;
        return 42;
    }
};

// Stored form of the object as bytes, for comparing two objects or for patching the header.
std::vector<uint8_t> Written(const cBase& object) {
    cMemoryStream stream;
    object.Write(stream);
    return stream.Bytes();
}

// The 42 has to come back unchanged through the virtual call. A null entity gives 0 and no call.
TEST(gcEntity, ForwardToSlot19CallsTheEntitysSyncState) {
    gcSyncContext context;
    SyncingEntity entity;
    EXPECT_EQ(ForwardToSlot19(context, &entity), 42);
    EXPECT_EQ(entity.calls, 1);
    EXPECT_EQ(entity.seen, &context);
    EXPECT_EQ(ForwardToSlot19(context, nullptr), 0);
}

// Checks the registered types and the values a new entity starts with. The controller indices, the
// player and the bone start at -1 for none, since 0 is a valid index, while the network owner
// starts at 0.
TEST(gcEntity, RecordsAndANewEntityFollowTheTable) {
    kit::RegisterEntityKitClasses();
    EXPECT_EQ(gcEntity::GetStaticType()->parent, cObject::GetStaticType());
    EXPECT_NE(gcEntity::GetStaticType()->factory, nullptr);
    // The entity controller type has no factory, unlike the entity, so it cannot be created from
    // its type record alone.
    EXPECT_EQ(gcEntityController::GetStaticType()->factory, nullptr);
    EXPECT_EQ(gcEntityGroup::GetStaticType()->id, 141u);
    EXPECT_EQ(gcEntityTemplateGroup::GetStaticType()->id, 143u);
    EXPECT_EQ(alignof(gcEntity), 16u);
    gcEntity entity;
    EXPECT_EQ(entity.entityFlags, 0u);
    EXPECT_EQ(entity.wantedController, -1);
    EXPECT_EQ(entity.currentController, -1);
    EXPECT_EQ(entity.pendingController, -1);
    EXPECT_EQ(entity.previousController, -1);
    EXPECT_EQ(entity.player, -1);
    EXPECT_EQ(entity.networkOwner, 0);
    EXPECT_EQ(entity.bone, -1);
}

// Sets the stored fields to values that differ from a new entity's, reads them into a second
// entity, and compares the fields and then the bytes.
TEST(gcEntity, AStoredEntityComesBackByteForByte) {
    kit::EntityWorld world(true);
    gcEntityTemplate* t = world.MakeTemplate("walker");
    ASSERT_NE(t, nullptr);
    gcEntity* entity = world.Place(t, "walker01");
    entity->wantedController = 2;
    entity->skinIndex = 1;
    entity->skinVariant = 2;
    entity->partSet = 3;
    entity->spawnValue = 0xA5A5F00Du;
    // The container handle is empty and only the key is set, so the key must be stored even when
    // its container is not there.
    entity->savedStates[1] = cEntryRef{cObjectHandle{}, 0x10005u};
    cTransform placement = TransformIdentity();
    placement.translation = cVector3{1.5f, -2.0f, 3.25f, 0.0f};
    // A quarter turn has different rows with opposite signs, so a swapped row or a lost sign
    // shows, which the identity would hide.
    placement.rotation.row0 = cVector3{0.0f, 1.0f, 0.0f, 0.0f};
    placement.rotation.row1 = cVector3{-1.0f, 0.0f, 0.0f, 0.0f};
    entity->SetTransform(placement, true);
    const std::vector<uint8_t> first = Written(*entity);

    gcEntity copy;
    cMemoryStream stream(first);
    ASSERT_TRUE(copy.Read(stream, GetGamePool()));
    EXPECT_EQ(stream.GetPosition(), first.size());
    EXPECT_EQ(copy.entityTemplate, t->GetHandle());
    EXPECT_EQ(copy.wantedController, 2);
    EXPECT_EQ(copy.skinIndex, 1);
    EXPECT_EQ(copy.skinVariant, 2);
    EXPECT_EQ(copy.partSet, 3);
    EXPECT_EQ(copy.spawnValue, 0xA5A5F00Du);
    EXPECT_EQ(copy.savedStates[1].key, 0x10005u);
    EXPECT_FALSE(TransformDiffers(copy.GetTransform(), placement));
    EXPECT_EQ(Written(copy), first);
}

// An entity chunk as versions 13 and 14 laid it out: after the spawn value
// two words (13) or one (14) that later versions dropped.
std::vector<uint8_t> OlderEntityBytes(const gcEntity& entity, uint32_t version, const cTransform& placement) {
    cMemoryStream stream;
    cChunkWriter chunk;
    chunk.Begin(stream, version);
    // The qualified call writes just the base object's part. The plain virtual call would write a
    // whole entity in the current layout inside this chunk.
    entity.cObject::Write(stream);
    // From here on the fields must stand in the order in which the entity reads them. The
    // handwritten layout does not follow changes to the entity's own Write.
    entity.entityTemplate.Write(chunk);
    chunk.WriteInt8(entity.wantedController);
    entity.skin.Write(chunk);
    chunk.WriteUInt8(entity.skinIndex);
    chunk.WriteUInt8(entity.skinVariant);
    chunk.WriteUInt8(entity.partSet);
    chunk.WriteUInt32(entity.spawnValue);
    // The count is 15 - version: two words for 13 and one for 14. The filler is not zero, so a
    // reader that failed to skip it would get a visibly wrong placement.
    for (uint32_t extra = 15 - version; extra > 0; --extra) chunk.WriteUInt32(0xDEADBEEFu);
    placement.Write(chunk);
    entity.messageHandlers.Write(chunk);
    for (const cEntryRef& state : entity.savedStates) state.Write(chunk);
    chunk.WriteInt32(0);
    entity.model.Write(stream);
    // The chunk has to be closed before the bytes are taken, because its header holds the offset
    // of its end.
    chunk.End();
    return stream.Bytes();
}

// The spawn value stands just before the dropped words and the placement just after them. Checking
// both shows that the right number of words was skipped in the right place.
TEST(gcEntity, OlderVersionsDropTheirExtraWords) {
    kit::EntityWorld world(true);
    gcEntityTemplate* t = world.MakeTemplate("old");
    gcEntity* entity = world.Place(t, "old01");
    entity->spawnValue = 77;
    entity->skinIndex = 4;
    cTransform placement = TransformIdentity();
    placement.translation = cVector3{9.0f, 8.0f, 7.0f, 0.0f};
    for (uint32_t version : {13u, 14u}) {
        const std::vector<uint8_t> bytes = OlderEntityBytes(*entity, version, placement);
        gcEntity read;
        cMemoryStream stream(bytes);
        ASSERT_TRUE(read.Read(stream, GetGamePool())) << version;
        EXPECT_EQ(stream.GetPosition(), bytes.size());
        EXPECT_EQ(read.spawnValue, 77u) << version;
        EXPECT_EQ(read.skinIndex, 4) << version;
        EXPECT_EQ(read.entityTemplate, t->GetHandle()) << version;
        EXPECT_EQ(read.GetTransform().translation.y, 8.0f) << version;
    }
}

// The numbers 12 and 16 lie just outside the versions that the other tests read. The read must
// fail and still leave the stream at the chunk's end.
TEST(gcEntity, UnknownVersionsAreSkippedAndFail) {
    kit::EntityWorld world;
    gcEntity entity;
    std::vector<uint8_t> bytes = Written(entity);
    for (uint32_t version : {12u, 16u}) {
        bytes[8] = static_cast<uint8_t>(version);  // the version word follows the marker and the end offset
        cMemoryStream stream(bytes);
        gcEntity other;
        EXPECT_FALSE(other.Read(stream, nullptr)) << version;
        EXPECT_EQ(stream.GetPosition(), bytes.size()) << version;
    }
}

// One row of the set-up table: what the template says, the option bits the model starts with, and
// what Initialise must leave in the model and in the entity's flags.
struct InitCase {
    const char* name;
    uint8_t templateFlags;
    int32_t role;
    uint8_t optionsBefore;
    uint8_t optionsAfter;
    bool thirdList;
    uint32_t roleFlags;
};

// Template flag 0x1 sets both option bits, giving 0xC0. Without it 0x40 is cleared and 0x80 keeps
// its value, so 0xC0 becomes 0x80 and 0x40 becomes 0. Flag 0x8 puts the model on the third list.
// Roles 0, 1 and 2 each give one flag, role 3 gives two (0x4000 and 0x8000), and the unknown role
// 7 gives none.
TEST(gcEntity, InitialiseTakesOptionsAndRoleFromTheTemplate) {
    const InitCase cases[] = {
        {"flag1Role0", 0x1, 0, 0x00, 0xC0, false, 0x2000},
        {"noFlagRole1", 0x0, 1, 0xC0, 0x80, false, 0x4000},
        {"flag8Role2", 0x8, 2, 0x40, 0x00, true, 0x10000},
        {"role3", 0x9, 3, 0x00, 0xC0, true, 0xC000},
        {"roleOther", 0x0, 7, 0x00, 0x00, false, 0x0},
    };
    kit::EntityWorld world;
    for (const InitCase& c : cases) {
        gcEntityTemplate* t = world.MakeTemplate(c.name);
        t->templateFlags = c.templateFlags;
        t->networkRole = c.role;
        gcEntity entity;
        entity.entityTemplate = t->GetHandle();
        entity.model.dynamicFlags = c.optionsBefore;
        // The entity starts with the four role bits set together with Active and Destroyed, so
        // leftovers from an earlier life would show. Of these flags Initialise may keep Listed,
        // and it adds the pending spawn event and the new role.
        entity.entityFlags = entityflags::Listed | entityflags::Active | entityflags::Destroyed | 0x1E000;
        entity.Initialise(nullptr, 0);
        EXPECT_EQ(entity.model.dynamicFlags & 0xC0, c.optionsAfter) << c.name;
        EXPECT_EQ((entity.model.flags & geomflags::ThirdList) != 0, c.thirdList) << c.name;
        EXPECT_EQ(entity.entityFlags, entityflags::Listed | entityflags::SpawnEventPending | c.roleFlags) << c.name;
        EXPECT_EQ(entity.movementState, nullptr) << c.name;
        // The flag was set by hand and the entity is not really in the active list, so it is taken
        // off again before the entity goes out of scope.
        entity.entityFlags &= ~entityflags::Listed;
    }
}

// Initialises one entity several times while its template's controller list changes, and follows
// which controllers are made, kept and deleted.
TEST(gcEntity, ControllersAndTheMovementStateFollowTheControllerTemplates) {
    kit::EntityWorld world;
    gcEntityTemplate* t = world.MakeTemplate("driven");
    ASSERT_TRUE(t->controllerTemplates.Resize(2));
    auto* first = new kit::TestControllerTemplate;
    // This flag on a controller template has to come out as FiresTriggers on the entity that uses
    // it.
    first->templateFlags = gcEntityControllerTemplate::kSweepsTriggers;
    t->controllerTemplates.SetElement(0, first);
    t->controllerTemplates.SetElement(1, new kit::TestControllerTemplate);
    gcEntity* entity = world.Place(t, "driven01");
    ASSERT_NE(entity->movementState, nullptr);
    EXPECT_EQ(entity->movementState->timeScale, 1.0f);
    ASSERT_EQ(entity->controllers.GetCount(), 2u);
    gcEntityController* kept = entity->GetControllerAt(0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->controllerTemplate, first);
    EXPECT_NE(entity->entityFlags & entityflags::FiresTriggers, 0u);
    EXPECT_EQ(entity->currentController, 0);  // the template's default
    // With unchanged templates the second run must keep the same controller object. A new one
    // would lose its state and leave other pointers to it dangling.
    entity->Initialise(nullptr, 1);
    EXPECT_EQ(entity->GetControllerAt(0), kept);
    // A place without a template deletes its controller; no templates, no movement state.
    t->controllerTemplates.SetElement(1, nullptr);
    entity->Initialise(nullptr, 1);
    EXPECT_EQ(entity->GetControllerAt(1), nullptr);
    // With the list empty the controllers and the movement state both go, so code that uses the
    // movement state has to expect null.
    t->controllerTemplates.Clear();
    entity->Initialise(nullptr, 1);
    EXPECT_EQ(entity->movementState, nullptr);
    EXPECT_EQ(entity->controllers.GetCount(), 0u);
}

// Gives the template two sound places and one relation row, and the entity a shorter row of its
// own, then checks what Initialise makes of them.
TEST(gcEntity, InitialiseMakesTheSoundsAndTheRelationsOfTheTemplate) {
    kit::EntityWorld world;
    gcEntityTemplate* t = world.MakeTemplate("noisy");
    gcEntityTemplate* x = world.MakeTemplate("x");
    gcEntityTemplate* y = world.MakeTemplate("y");
    // Place 0 has no config, yet the entity must still get a sound there, so that sound indices
    // match the template's places.
    ASSERT_TRUE(t->soundConfigs.Resize(2));
    auto* config = new gcEntitySoundConfig;
    config->soundData = x->GetHandle();
    t->soundConfigs.SetElement(1, config);
    const cObjectHandle events = GetGameGlobals()->eventsEnumeration;
    t->templateFlags = gcEntityTemplate::kHasRelationships;
    ASSERT_TRUE(t->relationEnumerations.Resize(1));
    t->relationEnumerations[0] = events;
    // The template has to be initialised before the next line, because this sizes row 0 to the
    // enumeration and entry 3 does not exist until then.
    t->Initialise(nullptr, 0);
    t->relationshipTable[0][3] = x->GetHandle();
    gcEntity entity;
    entity.entityTemplate = t->GetHandle();
    ASSERT_TRUE(entity.relations.Resize(1));
    // Five entries are fewer than the enumeration has. Initialise must lengthen the row to the
    // full event count and keep what was set.
    ASSERT_TRUE(entity.relations[0].Resize(5));
    entity.relations[0][3] = x->GetHandle();  // as the template: becomes 0
    entity.relations[0][4] = y->GetHandle();
    entity.Initialise(nullptr, 0);
    ASSERT_EQ(entity.sounds.GetCount(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        const eSound* sound = eSound::Cast(entity.sounds.GetElement(i));
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->volume, 1.0f);
        EXPECT_EQ(sound->rate, 1.0f);
        EXPECT_EQ(sound->volumeScale, 1.0f);
        EXPECT_EQ(sound->flags, eSound::kStartedThisFrame);
        EXPECT_EQ(sound->channelIndex, -1);
        EXPECT_EQ(sound->boneIndex, -1);  // no model, no bone
    }
    EXPECT_EQ(eSound::Cast(entity.sounds.GetElement(1))->soundData, x->GetHandle());
    ASSERT_EQ(entity.relations[0].GetCount(), gcGameGlobals::kEventCount);
    EXPECT_EQ(entity.relations[0][3].value, 0u);
    EXPECT_EQ(entity.relations[0][4], y->GetHandle());
    // Entry 3 became 0 because it matched the template, so y is the one object left that is the
    // entity's own.
    ASSERT_EQ(entity.relatedObjects.GetCount(), 1);
    EXPECT_EQ(entity.relatedObjects[0], y->GetHandle());
    EXPECT_EQ(entity.GetRelationship(0, 3), x);  // 0 reads as the template's
    EXPECT_EQ(entity.GetRelationship(0, 4), y);
    EXPECT_TRUE(entity.HasRelation(events));
    cObject* related[8] = {};
    EXPECT_EQ(entity.GetRelatedObjects(events, 0, related), 0);
    // The cap of 8 is below the row's length, so exactly 8 are written. Entries where the entity
    // holds 0 are filled from the template, which is why x appears at 3.
    ASSERT_EQ(entity.GetRelatedObjects(events, 8, related), 8);
    EXPECT_EQ(related[3], x);
    EXPECT_EQ(related[4], y);
    EXPECT_EQ(related[5], nullptr);
    // An unknown relation writes nothing and returns 0, so the caller must not read the array
    // beyond the returned count.
    EXPECT_EQ(entity.GetRelatedObjects(cObjectHandle{}, 8, related), 0);
}

// Each variable's array is a copy of its record's defaults; zeros where the key
// does not resolve, or is no enumeration (one line for that record, however often).
TEST(gcEntity, InitialiseCopiesEachVariablesDefaults) {
    kit::EntityWorld world;
    gcEntityTemplate* t = world.MakeTemplate("counting");
    gcEntityTemplate* notAnEnumeration = world.MakeTemplate("x");
    const cObjectHandle events = GetGameGlobals()->eventsEnumeration;
    cObjectHandle stale;
    // A non-zero handle with no object behind it, which differs from both an empty handle and one
    // that leads to an object of the wrong type.
    stale.value = 0x7FFFFF01u;
    kit::AddValueRecord(t->variables, events, {1, 2, 3});
    kit::AddValueRecord(t->variables, events, {});
    kit::AddValueRecord(t->variables, stale, {4, 5});
    kit::AddValueRecord(t->variables, notAnEnumeration->GetHandle(), {6});
    ASSERT_TRUE(t->variables.Resize(5));  // an empty slot: an empty array
    std::vector<std::string> lines;
    // The sink keeps a reference to the local list, so it has to be removed before the list goes
    // out of scope.
    SetEntityLogSink([&lines](const std::string& line) { lines.push_back(line); });
    // Both passes use the same template with a new entity. The arrays must come out alike each
    // time, while the log line must appear once in total.
    for (int pass = 0; pass < 2; ++pass) {
        gcEntity entity;
        entity.entityTemplate = t->GetHandle();
        entity.Initialise(nullptr, 0);
        ASSERT_EQ(entity.variables.GetCount(), 5);
        // Record 0 keeps its defaults because its key is an enumeration. The records {4, 5} and
        // {6} keep their lengths but hold zeros, and the empty record and the empty slot give
        // empty arrays.
        const std::vector<std::vector<float>> expected = {{1, 2, 3}, {}, {0, 0}, {0}, {}};
        for (int32_t i = 0; i < 5; ++i) {
            const cArray<float>& got = entity.variables[i];
            EXPECT_EQ(std::vector<float>(got.data, got.data + got.GetCount()), expected[size_t(i)]) << i;
        }
    }
    SetEntityLogSink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("is no enumeration"), std::string::npos) << lines[0];
}

// One sound exists, so index 0 is valid and 1 is not. The calls that must be ignored come first,
// while the sound still has its starting values to compare against.
TEST(gcEntity, SoundCallsIgnoreBadIndicesAndPlayersAndKeepTheirRates) {
    kit::EntityWorld world;
    gcEntityTemplate* t = world.MakeTemplate("sounding");
    ASSERT_TRUE(t->soundConfigs.Resize(1));
    t->soundConfigs.SetElement(0, new gcEntitySoundConfig);
    gcEntity* entity = world.Place(t, "sounding");
    eSound* sound = eSound::Cast(entity->sounds.GetElement(0));
    entity->PlaySound(1, cObjectHandle{}, 0.5f, 2.0f, 0, false, -1);
    // Player 4 is refused and player 3 below is accepted. The check after this covers both ignored
    // calls, since either would have set the scale to 0.5.
    entity->PlaySound(0, cObjectHandle{}, 0.5f, 2.0f, 0, true, 4);
    EXPECT_EQ(sound->volumeScale, 1.0f);
    entity->PlaySound(0, t->GetHandle(), 0.5f, 2.0f, 0, true, 3);
    EXPECT_EQ(sound->volumeScale, 0.5f);
    EXPECT_EQ(sound->rate, 2.0f);
    EXPECT_EQ(sound->playerIndex, 3);
    EXPECT_TRUE(entity->IsSoundReplicated(0));
    EXPECT_FALSE(entity->IsSoundReplicated(1));
    entity->SetSoundFrequencyRatio(0, 1.5f, true);  // inactive: nothing
    EXPECT_EQ(sound->rate, 2.0f);
    entity->SetActive(true);
    entity->SetSoundFrequencyRatio(0, 1.5f, true);
    EXPECT_EQ(sound->rate, 1.5f);
    // The true passed as the last argument asks for a gradual pitch change, which shows up as this
    // flag on the sound.
    EXPECT_NE(sound->flags & eSound::kSmoothPitch, 0);
    entity->SetSoundFrequencyRatio(3, 9.0f, true);
    EXPECT_EQ(sound->rate, 1.5f);
}

// Takes the template away from an entity that already has parts and initialises it again. The
// parts must go, while the relations that the entity holds itself are still gathered.
TEST(gcEntity, AnUnresolvedTemplateLeavesNoParts) {
    kit::EntityWorld world;
    gcEntityTemplate* t = world.MakeTemplate("parts");
    ASSERT_TRUE(t->controllerTemplates.Resize(1));
    t->controllerTemplates.SetElement(0, new kit::TestControllerTemplate);
    gcEntity* entity = world.Place(t, "parts01");
    ASSERT_EQ(entity->controllers.GetCount(), 1u);
    entity->entityTemplate = cObjectHandle{};
    ASSERT_TRUE(entity->relations.Resize(1));
    ASSERT_TRUE(entity->relations[0].Resize(3));
    entity->relations[0][1] = t->GetHandle();
    entity->Initialise(nullptr, 1);
    EXPECT_EQ(entity->controllers.GetCount(), 0u);
    EXPECT_EQ(entity->sounds.GetCount(), 0u);
    ASSERT_EQ(entity->relatedObjects.GetCount(), 1);
    EXPECT_EQ(entity->relatedObjects[0], t->GetHandle());
    // The log is emptied first, so that a line found afterwards can only come from the two calls
    // below.
    EntityLog().clear();
    entity->Update(20);
    entity->PostSimulate(20);
    // Without a template the entity does not age, so Update must stop before it adds the 20.
    EXPECT_EQ(entity->age, 0);
    EXPECT_TRUE(EntityLog().empty());
}

// Spawns one entity with drawn ids and default owner, one with both given, and one from a
// local-only template, and checks where each ends up.
TEST(gcEntity, SpawningDrawsIdsMarksTheEntityAndPutsItIntoTheWorld) {
    kit::EntityWorld world(true);
    world.localPlayer = 3;
    gcEntityTemplate* t = world.MakeTemplate("spawned");
    t->instanceBlockId = 2048;
    // Draws the two words that the seed gives and then seeds again, so that Spawn draws the same
    // two. An extra draw inside Spawn before the id would break the match.
    SeedRandom(1234, 0);
    const uint32_t w0 = Random(), w1 = Random();
    SeedRandom(1234, 0);
    // The zero id asks for a drawn one, the 1 becomes the wanted controller, and the owner -1
    // stands for the local player, 3 in this world.
    gcEntity* entity = t->Spawn(cGUID{}, 1, -1);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->id.word0, w0);
    EXPECT_EQ(entity->id.word1, w1);
    EXPECT_EQ(entity->wantedController, 1);
    EXPECT_NE(entity->entityFlags & entityflags::Spawned, 0u);
    EXPECT_NE(entity->flags & cObject::kLoaded, 0);
    EXPECT_EQ(entity->networkOwner, 3);
    EXPECT_EQ(entity->loadSize, 2048u);
    // The entity must lie in the game's pool for dynamic instances.
    EXPECT_EQ(cMemPool::FindOwner(entity), &world.Game()->dynamicInstancesPool);
    EXPECT_EQ(GetEntityRingHead(), entity);
    EXPECT_EQ(std::string(entity->name.text).rfind("spawned", 0), 0u);
    gcEntity* second = t->Spawn(cGUID{5, 6}, -1, 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->id, (cGUID{5, 6}));
    EXPECT_EQ(second->networkOwner, 2);
    // The ring is circular: with two entities each is the other's next, so a walk has to stop on
    // reaching its starting entity and not on null.
    EXPECT_EQ(entity->ringNext, second);
    EXPECT_EQ(second->ringNext, entity);
    // A local-only template draws both halves from the unique words.
    t->networkRole = gcEntityTemplate::kRoleLocal;
    SeedRandom(1234, 0);
    gcEntity* local = t->Spawn(cGUID{}, -1, 0);
    ASSERT_NE(local, nullptr);
    EXPECT_NE(local->id.word0, w0);
    EXPECT_EQ(Random(), w0);  // Random was not drawn from
}

// Spawn checks for room in the active list and gives null without one. The empty ring shows that
// no half-made entity was left linked.
TEST(gcEntity, SpawningWithTheListFullGivesNothing) {
    kit::EntityWorld world;
    gcEntityTemplate* t = world.MakeTemplate("many");
    gcEntity filler;
    ActiveEntities().count = kActiveEntityCapacity;
    // The slots all point to a real entity, so code that walks the full list does not meet a null.
    for (gcEntity*& slot : ActiveEntities().entities) slot = &filler;
    EXPECT_EQ(t->Spawn(cGUID{}, -1, 0), nullptr);
    EXPECT_EQ(GetEntityRingHead(), nullptr);
    // The list points to the local filler, so it has to be emptied before the filler goes out of
    // scope.
    ActiveEntities() = gcActiveEntityList{};
}

// Makes the handle registration fail in the middle of a spawn and checks that the memory already
// taken is given back.
TEST(gcEntity, SpawningWithTheHandleTableFullGivesNothingAndFreesTheEntity) {
    kit::EntityWorld world(true);
    gcEntityTemplate* t = world.MakeTemplate("unhandled");
    cMemAllocator* instances = world.Game()->dynamicInstancesPool.allocator;
    ASSERT_NE(instances, nullptr);
    // The used size is the measure for a leak: after the failed spawn it must be exactly this
    // again.
    const uint32_t before = instances->GetUsedBytes();
    std::vector<std::unique_ptr<kit::PlainObject>> filler;
    // Registers plain objects until the table refuses one. The refused object is deleted on
    // leaving the loop, and the others keep their handles for as long as the list holds them.
    for (;;) {
        auto object = std::make_unique<kit::PlainObject>();
        if (!object->RegisterHandle()) break;
        filler.push_back(std::move(object));
    }
    EXPECT_EQ(t->Spawn(cGUID{}, -1, 0), nullptr);
    EXPECT_EQ(instances->GetUsedBytes(), before);
    EXPECT_EQ(GetEntityRingHead(), nullptr);
    EXPECT_EQ(ActiveEntities().count, 0);
    // Deleting the fillers frees their handles. The spawn below then succeeds, so the failure
    // above came from the full table and left nothing behind that blocks a later spawn.
    filler.clear();
    gcEntity* spawned = t->Spawn(cGUID{}, -1, 0);  // room again
    ASSERT_NE(spawned, nullptr);
    EXPECT_GT(instances->GetUsedBytes(), before);
}

// A child records that it should be active in the Wanted flag, but it becomes active only together
// with its parent. This keeps a child from running under a parent that does not.
TEST(gcEntity, ChildrenOfAnInactiveParentStayInactiveUntilItActivates) {
    kit::EntityWorld world;
    gcEntityTemplate* t = world.MakeTemplate("body");
    gcEntity* parent = world.Place(t, "parent");
    gcEntity* child = world.Place(t, "child");
    child->AttachTo(parent, -1, true);
    EXPECT_EQ(child->parent, parent);
    EXPECT_NE(child->entityFlags & entityflags::Wanted, 0u);
    EXPECT_FALSE(child->IsActive());
    parent->SetActive(true);
    EXPECT_TRUE(parent->IsActive());
    EXPECT_TRUE(child->IsActive());
    // Parent and child each take a place of their own in the list, so activating a parent can use
    // up several.
    EXPECT_EQ(ActiveEntities().count, 2);
    parent->SetActive(false);
    EXPECT_FALSE(child->IsActive());
}

// Activation does not fail when the list is full, unlike Spawn. The entity becomes active and only
// the missing Listed flag tells that it has no place in the list.
TEST(gcEntity, ActivationWithTheListFullLeavesTheEntityActiveButUnlisted) {
    kit::EntityWorld world;
    gcEntity* entity = world.Place(world.MakeTemplate("late"), "late");
    gcEntity filler;
    ActiveEntities().count = kActiveEntityCapacity;
    for (gcEntity*& slot : ActiveEntities().entities) slot = &filler;
    entity->SetActive(true);
    EXPECT_TRUE(entity->IsActive());
    EXPECT_EQ(entity->entityFlags & entityflags::Listed, 0u);
    ActiveEntities() = gcActiveEntityList{};
}

// A fade of 0 leaves nothing to wait for, so parent and child must be destroyed and inactive as
// soon as the call returns.
TEST(gcEntity, DestroyWithoutFadeDeactivatesAtOnceWithItsChildren) {
    kit::EntityWorld world;
    gcEntityTemplate* t = world.MakeTemplate("doomed");
    gcEntity* parent = world.Place(t, "parent");
    gcEntity* child = world.Place(t, "child");
    child->AttachTo(parent, -1, true);
    parent->SetActive(true);
    parent->Destroy(0);
    EXPECT_TRUE(parent->IsDestroyed());
    EXPECT_TRUE(child->IsDestroyed());
    EXPECT_FALSE(parent->IsActive());
    EXPECT_FALSE(child->IsActive());
    // The flags are kept to show that a second Destroy changes nothing, so callers need not check
    // first.
    const uint32_t flags = parent->entityFlags;
    parent->Destroy(0);
    EXPECT_EQ(parent->entityFlags, flags);
    // An unlisted entity is listed by its destruction, so that the pass removes it.
    gcEntity* idle = world.Place(t, "idle");
    idle->Destroy(0);
    EXPECT_NE(idle->entityFlags & entityflags::Listed, 0u);
    // Destroyed entities do not come back.
    parent->SetActive(true);
    EXPECT_FALSE(parent->IsActive());
}

// Spawned entities stay destroyed for good, while placed ones can start over with age 0. The
// Spawned flag that Spawn sets is what tells the two apart.
TEST(gcEntity, ReinitialisingBringsAPlacedEntityBackButNotASpawnedOne) {
    kit::EntityWorld world;
    gcEntityTemplate* t = world.MakeTemplate("again");
    gcEntity* placed = world.Place(t, "placed");
    placed->SetActive(true);
    placed->age = 500;
    placed->Reinitialise(true);
    EXPECT_FALSE(placed->IsDestroyed());
    EXPECT_TRUE(placed->IsActive());
    EXPECT_EQ(placed->age, 0);
    gcEntity* spawned = t->Spawn(cGUID{8, 9}, -1, 0);
    ASSERT_NE(spawned, nullptr);
    spawned->Destroy(0);
    spawned->Reinitialise(true);
    EXPECT_TRUE(spawned->IsDestroyed());
    EXPECT_FALSE(spawned->IsActive());
}

// A second Destroy during a fade must not jump back to full length, or the entity would brighten
// suddenly.
TEST(gcEntity, DestroyDuringAFadeRestartsItProportionally) {
    kit::EntityWorld world;
    gcEntity* entity = world.Place(world.MakeTemplate("fading"), "fading");
    entity->SetActive(true);
    entity->Destroy(100);
    EXPECT_TRUE(entity->IsActive());
    EXPECT_EQ(entity->fade, 100);
    // 40 of 100 left, carried over to a length of 50, is 40 x 50 / 100 = 20.
    entity->fade = 40;
    entity->Destroy(50);
    EXPECT_EQ(entity->fade, 20);
    EXPECT_EQ(entity->fadeLength, 50);
    EXPECT_NE(entity->entityFlags & entityflags::FadingOut, 0u);
    // A length of 0 ends the fade at once and leaves the entity fully opaque, not invisible.
    entity->SetFadeOut(0, false);
    EXPECT_EQ(entity->fadeLength, 0);
    EXPECT_EQ(entity->entityFlags & entityflags::Fading, 0u);
    EXPECT_EQ(entity->GetOpacity(), 1.0f);
}

// Changes the fade length at values chosen to overflow a 32-bit product, then with an old length
// of zero, and last on a destroyed entity.
TEST(gcEntity, LongFadesRescaleIn64BitsAndAZeroLengthGivesPositionZero) {
    kit::EntityWorld world;
    gcEntity* entity = world.Place(world.MakeTemplate("slow"), "slow");
    entity->SetFadeIn(60000, false);
    entity->fade = 50000;
    // The product is 3,000,000,000, above the signed limit of 2,147,483,647. Divided by the old
    // length of 60000 it has to give 50000 again.
    entity->SetFadeIn(60000, false);  // 50000 x 60000 does not fit 32 bits
    EXPECT_EQ(entity->fade, 50000);
    // 50000 x 30000 / 60000 = 25000. Turning from fading in to fading out scales the position the
    // same way and does not mirror it.
    entity->SetFadeOut(30000, false);
    EXPECT_EQ(entity->fade, 25000);
    EXPECT_NE(entity->entityFlags & entityflags::FadingOut, 0u);
    // A fade flag together with a zero length would make the rescaling divide by zero. The
    // position has to become 0 instead.
    entity->fadeLength = 0;
    entity->entityFlags |= entityflags::FadingIn;
    entity->SetFadeOut(500, false);
    EXPECT_EQ(entity->fade, 0);
    entity->Destroy(0);
    const int32_t length = entity->fadeLength;
    entity->SetFadeIn(100, false);
    EXPECT_EQ(entity->fadeLength, length);  // a destroyed entity does not fade in
    EXPECT_EQ(entity->entityFlags & entityflags::FadingIn, 0u);
}

// The entity has no categories of its own here, so the answers come from the two on its template.
TEST(gcEntity, CategoriesNeedACountAndTheTemplates) {
    kit::EntityWorld world;
    gcEntityTemplate* t = world.MakeTemplate("kinds");
    kit::FakeScriptObject* kinds = world.MakeScriptObject("kinds");
    ASSERT_TRUE(t->categories.Resize(2));
    t->categories[0] = cEntryRef{kinds->GetHandle(), 0x10001u};
    t->categories[1] = cEntryRef{kinds->GetHandle(), 0x10002u};
    gcEntity* entity = world.Place(t, "kinds01");
    // The same two as on the template but in reverse order, which must not matter.
    const cEntryRef both[] = {{kinds->GetHandle(), 0x10002u}, {kinds->GetHandle(), 0x10001u}};
    // The first key is on the template and the second is not, so "all" must fail where "any"
    // succeeds.
    const cEntryRef mixed[] = {{kinds->GetHandle(), 0x10002u}, {kinds->GetHandle(), 0x10009u}};
    EXPECT_TRUE(entity->HasAllCategories(2, both));
    EXPECT_FALSE(entity->HasAllCategories(2, mixed));
    EXPECT_TRUE(entity->HasAnyCategory(2, mixed));
    // A count of 0 gives false for both questions. Even "all of none" is false, so an empty list
    // cannot be used to match every entity.
    EXPECT_FALSE(entity->HasAllCategories(0, both));
    EXPECT_FALSE(entity->HasAnyCategory(0, both));
}

// Without a session the entity is local whoever owns it. In a session, roles 0x10000 and 0x4000
// are local despite the foreign owner 4. Role 0x2000 is local when the owner is the local player,
// or when the owner is 0 and the local cinematic flag is set.
TEST(gcEntity, IsLocallyControlledFollowsSessionRolesOwnerAndCinematic) {
    kit::EntityWorld world;
    gcEntity* entity = world.Place(world.MakeTemplate("net"), "net");
    struct Case {
        uint32_t session;
        uint32_t roleFlags;
        int8_t owner;
        int32_t local;
        bool cinematic;
        bool expected;
    };
    const Case cases[] = {
        {0, 0x2000, 4, 1, false, true},  {1, 0x2000, 4, 1, false, false}, {1, 0x2000, 1, 1, false, true},
        {1, 0x10000, 4, 1, false, true}, {1, 0x4000, 4, 1, false, true},  {1, 0x2000, 0, 1, true, true},
        {1, 0x2000, 0, 1, false, false},
    };
    for (const Case& c : cases) {
        NetworkSessionFlags = c.session;
        // Only the role bits are exchanged; the other flags that placing the entity gave it stay
        // for the next case.
        entity->entityFlags = (entity->entityFlags & ~entityflags::Roles) | c.roleFlags;
        entity->networkOwner = c.owner;
        world.localPlayer = c.local;
        world.localCinematic = c.cinematic;
        EXPECT_EQ(entity->IsLocallyControlled(), c.expected) << c.session << " " << c.roleFlags << " " << int(c.owner);
    }
}

// Covers what a placement does beyond storing the transform. The controller is told first, then
// the camera that follows the entity is seated again, and the entity's own movement stops.
TEST(gcEntity, SetTransformTellsTheControllerThenReseatsTheFollowingCamera) {
    kit::EntityWorld world;
    InstallEntityServiceEntries();  // the camera reaches the entity through them
    ASSERT_TRUE(InitViewports());
    gcStateMachine* machine = world.MakeMachine("m0", {0x10001u}, 0x10001u);
    gcEntityTemplate* t = world.MakeTemplate("placed");
    ASSERT_TRUE(t->controllerTemplates.Resize(1));
    auto* controllerTemplate = new kit::TestControllerTemplate;
    // The state machine is there so that the camera's message to the entity leaves a line in the
    // log, which makes the order of the two steps visible.
    controllerTemplate->stateMachines[0] = machine->GetHandle();
    t->controllerTemplates.SetElement(0, controllerTemplate);
    gcEntity* entity = world.Place(t, "placed");
    entity->movementState->velocity = cVector3{1.0f, 2.0f, 3.0f, 0.0f};
    entity->movementState->moveFlags = gcMovementState::kMoveToTarget;
    // Viewport 0 blends from a fixed camera into one that follows the entity.
    gcCameraState& state = *GetViewportCameraState(0);
    state.Top().elapsed = 1000;
    state.PushMode(gcCameraMode::kFollow, 100, entity->GetHandle());
    // Both modes are held while the blend runs. Seating the camera again drops the fixed one, so
    // one mode is left and the view does not glide from the old place.
    ASSERT_EQ(state.modeCount, 2);
    ASSERT_EQ(FindViewportFollowingEntity(entity), &Viewports[0]);
    // Placing the entity and pushing the camera mode may have logged lines already. Emptying the
    // log leaves those of SetTransform alone.
    EntityLog().clear();
    cTransform to = TransformIdentity();
    to.translation = cVector3{4.0f, 5.0f, 6.0f, 0.0f};
    entity->SetTransform(to, true);
    // The reseated follow camera starts its mode afresh, which tells the entity (entry 45, at once).
    EXPECT_EQ(EntityLog(), (std::vector<std::string>{"transform-set placed 1", "machine m0 45 by placed"}));
    EXPECT_EQ(state.modeCount, 1);
    EXPECT_EQ(state.Top().kind, gcCameraMode::kFollow);
    // The velocity and the move-to-target flag belong to the old place. If they were kept, the
    // entity would drift away from its new position or head for its former target.
    EXPECT_EQ(entity->movementState->velocity.x, 0.0f);
    EXPECT_EQ(entity->movementState->moveFlags, 0u);
    EXPECT_NE(entity->entityFlags & entityflags::Moved, 0u);
    EXPECT_EQ(entity->GetTransform().translation.y, 5.0f);
    // The viewports, the flow services and the data services were set up outside the world object,
    // so they are reset here by hand.
    ResetViewports();
    ResetFlowServices();
    ResetDataServices();
}

}  // namespace
