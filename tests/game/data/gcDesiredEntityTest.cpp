/*
 * Tests how references to entities and to entity templates find their target during a script run,
 * describe it as text, and survive being written, read and copied. A selector first picks an
 * entity from the frame, the players, the map or a stored handle; up to two relation hops follow,
 * and then an enumeration entry can swap the entity for a related object. A relationship part
 * takes the place of all these steps. The fixture supplies the frame and a fake world, and tests
 * change both between calls, because a reference looks its target up anew each time.
 */
#include "game/data/gcDesiredEntity.h"

#include "cCore/cMemoryStream.h"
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

// Entities e[0..9] in a frame (initiator, participants, iterator, temporary
// objects), players p[0..7], a map entity; "Hero" with a parent and an
// originator; a template with the relation enumeration "Rel" and the
// category enumeration "Cat".
struct Entities : testing::Test {
    kit::DataKit kit;
    kit::FakeDataWorld world;
    kit::ScopedFrame frame;
    std::vector<gcEntity*> e, p;
    gcEntity* map = nullptr;
    gcEntity* named = nullptr;
    gcEntity* parent = nullptr;
    gcEntity* originator = nullptr;
    gcEntity* foe = nullptr;
    gcEntity* leader = nullptr;
    StandInTemplate* heroTemplate = nullptr;
    gcEnumeration* rel = nullptr;
    gcEnumeration* cat = nullptr;

    void SetUp() override {
        RegisterStandIns();
        gcEntity::GetStaticType();
        for (int i = 0; i < 10; ++i) e.push_back(kit.Registered<gcEntity>("E"));
        for (int i = 0; i < 8; ++i) p.push_back(kit.Registered<gcEntity>("P"));
        map = kit.Registered<gcEntity>("Map");
        named = kit.Registered<gcEntity>("Named");
        parent = kit.Registered<gcEntity>("Parent");
        originator = kit.Registered<gcEntity>("Originator");
        foe = kit.Registered<gcEntity>("Foe");
        leader = kit.Registered<gcEntity>("Leader");
        frame.context.initiator = e[0];
        frame.context.participant1 = e[1];
        frame.context.participant2 = e[2];
        frame.context.participant3 = e[3];
        frame.params.iterator = e[4];
        for (int i = 0; i < 5; ++i) frame.params.tempObject[i] = e[5 + i];
        // As player indices these lose their fraction: 1.7 gives p[1], 2 and 3 give p[2] and p[3],
        // -0.5 gives p[0] and 7.9 gives p[7]. The rows for kinds 13 to 15, 19 and 20 rely on this.
        const float temps[] = {1.7f, 2.0f, 3.0f, -0.5f, 7.9f};
        for (int i = 0; i < 5; ++i) frame.params.temp[i] = temps[i];
        for (int i = 0; i < 8; ++i) world.players[i] = p[i];
        world.mapEntity = map;

        rel = kit.Enumeration("Rel", {"Target", "Leader"});
        cat = kit.Enumeration("Cat", {"Heavy", "Light"});
        heroTemplate = kit.Registered<StandInTemplate>("HeroTemplate");
        world.templates[heroTemplate].relations = {rel->GetHandle()};
        // One list for each enumeration in relations, with one slot for each of its entries:
        // Target has no default and Leader falls back to leader.
        world.templates[heroTemplate].defaults = {{nullptr, leader}};
        world.templates[heroTemplate].categories = {cat->GetEntryRef(0)};
        kit::FakeDataWorld::Entity& hero = world.entities[e[0]];
        hero.parent = parent;
        hero.originator = originator->GetHandle();
        hero.entityTemplate = heroTemplate;
        // Laid out like the template's defaults. Target leads to foe; the handle for Leader finds
        // nothing, so that lookup has to fall back to the template.
        hero.related = {{foe->GetHandle(), cObjectHandle{0x12345}}};  // the second is stale
        world.entities[parent].entityTemplate = heroTemplate;
    }
    // The flags are global and would carry a session over into the next test.
    void TearDown() override { NetworkSessionFlags = 0; }

    // Makes a reference whose stored object is the named entity, which shows up only for kind 9.
    // The caller deletes it.
    gcDesiredEntity* Reference(uint8_t kind, uint8_t first = 0, uint8_t second = 0) {
        auto* reference = kit.Make<gcDesiredEntity>();
        reference->objectSelector.kind = kind;
        reference->objectSelector.firstRelation = first;
        reference->objectSelector.secondRelation = second;
        reference->objectSelector.object = named->GetHandle();
        return reference;
    }
    static std::string Text(const gcDesiredObject& reference) {
        std::string text;
        reference.AppendTargetText(text);
        return text;
    }
};

TEST_F(Entities, EverySelectorRow) {
    // The kinds are not grouped by meaning: temporary objects 1 and 2 are 11 and 12 but 3 to 5 are
    // 16 to 18, and the players chosen by temporary values are split the same way. A target
    // therefore cannot be worked out from one offset. Kind 22 is past the last known one and gives
    // no entity and the text "?".
    const struct {
        uint8_t kind;
        int index;  // into e (0..), p (100..); -1 none, 200 the map, 300 the named entity
        const char* text;
    } rows[] = {
        {0, -1, "<none>"},          {1, 0, "<Initiator>"},       {2, 1, "<Participant1>"},
        {3, 2, "<Participant2>"},   {4, 3, "<Participant3>"},    {5, 100, "<Player1>"},
        {6, 101, "<Player2>"},      {7, 102, "<Player3>"},       {8, 103, "<Player4>"},
        {9, 300, "Named"},          {10, 4, "<Iterator>"},       {11, 5, "<TempObject1>"},
        {12, 6, "<TempObject2>"},   {13, 101, "<Player[Temp1]>"}, {14, 102, "<Player[Temp2]>"},
        {15, 103, "<Player[Temp3]>"}, {16, 7, "<TempObject3>"},  {17, 8, "<TempObject4>"},
        {18, 9, "<TempObject5>"},   {19, 100, "<Player[Temp4]>"}, {20, 107, "<Player[Temp5]>"},
        {21, 200, "<Map>"},         {22, -1, "?"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.kind));
        cBase* expected = row.index < 0     ? nullptr
                          : row.index < 100 ? e[row.index]
                          : row.index < 200 ? p[row.index - 100]
                          : row.index == 200 ? static_cast<cBase*>(map)
                                              : named;
        gcDesiredEntity* reference = Reference(row.kind);
        EXPECT_EQ(reference->GetEntity(0), expected);
        EXPECT_EQ(reference->FindTarget(0), expected);
        EXPECT_EQ(Text(*reference), row.text);
        delete reference;
    }
}

TEST_F(Entities, NothingResolvesWithoutTheLayersAboveOrOutsideARun) {
    // Takes away the services that answer for players, the map and parents. The references must
    // then give null and not fail, and a hop that cannot be followed must not fall back to the
    // entity it started from.
    ResetDataServices();
    for (uint8_t kind : {5, 8, 13, 19, 21}) {
        gcDesiredEntity* reference = Reference(kind);
        EXPECT_EQ(reference->GetEntity(0), nullptr) << int(kind);
        delete reference;
    }
    gcDesiredEntity* hop = Reference(1, 1);
    EXPECT_EQ(hop->GetEntity(0), nullptr);
    EXPECT_EQ(hop->GetLocalEntity(0), nullptr);  // no entity layer: nothing is local
    delete hop;

    // The initiator comes from the script frame alone, so it is still found without those
    // services.
    gcDesiredEntity* initiator = Reference(1);
    EXPECT_EQ(initiator->GetEntity(0), e[0]);
    // Without a frame there is no run, and the initiator is not found although the context still
    // names it. The same context is pushed back afterwards, so the last check can fail only
    // because of the object's class.
    gcScriptFrame::Pop(frame.frame);
    EXPECT_EQ(initiator->GetEntity(0), nullptr);
    gcScriptFrame::Push(frame.frame, &frame.context, &frame.params, nullptr);
    frame.context.initiator = rel;  // not an entity
    EXPECT_EQ(initiator->GetEntity(0), nullptr);
    delete initiator;
}

TEST_F(Entities, PlayerIndicesFromTemporaryValuesTruncateTowardZero) {
    // The range check applies to the truncated number: -0.5 becomes 0 and is player 0, while -1
    // and 8 lie outside the eight players. NaN and 3e9 have no int32_t value at all, and
    // converting them is undefined in C++, so they have to be caught before the conversion.
    const struct {
        float value;
        int player;  // -1 none
    } cases[] = {{-0.5f, 0}, {0.99f, 0}, {7.9f, 7}, {8.0f, -1}, {-1.0f, -1},
                 {std::numeric_limits<float>::quiet_NaN(), -1}, {3e9f, -1}};
    gcDesiredEntity* reference = Reference(13);
    for (const auto& c : cases) {
        frame.params.temp[0] = c.value;
        EXPECT_EQ(reference->GetEntity(0), c.player >= 0 ? p[c.player] : nullptr) << c.value;
    }
    delete reference;
}

TEST_F(Entities, RelationHopsApplyWhileAnEntityWasFound) {
    // Gives the parent an originator different from the initiator's, so the result tells which
    // entity the second hop started from: e[0] to parent to foe, not to originator.
    world.entities[parent].originator = foe->GetHandle();
    const struct {
        uint8_t first, second;
        cBase* expected;
        const char* text;
    } cases[] = {
        {1, 0, parent, "<Initiator>.Parent"},
        {2, 0, originator, "<Initiator>.Originator"},
        {1, 2, foe, "<Initiator>.Parent.Originator"},
        {1, 1, nullptr, "<Initiator>.Parent.Parent"},  // the parent has no parent
        {3, 0, e[0], "<Initiator>.?"},                  // an unknown hop leaves the entity
        {0, 1, e[0], "<Initiator>"},                    // a second hop needs a first
    };
    for (const auto& c : cases) {
        gcDesiredEntity* reference = Reference(1, c.first, c.second);
        EXPECT_EQ(reference->GetEntity(0), c.expected) << c.text;
        // The text is put together from the selector alone, so it names both hops even where the
        // target is null.
        EXPECT_EQ(Text(*reference), c.text);
        delete reference;
    }
    gcDesiredEntity* orphan = Reference(2, 1, 1);  // participant 1 has no parent
    EXPECT_EQ(orphan->GetEntity(0), nullptr);
    delete orphan;
    // The hero keeps only a handle to the originator, which finds nothing once the object is
    // deleted; a plain pointer would dangle here.
    delete originator;  // gone: the hop finds none
    gcDesiredEntity* gone = Reference(1, 2);
    EXPECT_EQ(gone->GetEntity(0), nullptr);
    delete gone;
}

TEST_F(Entities, TheEntryStepTakesTheRelatedObject) {
    gcDesiredEntity* reference = Reference(1);
    reference->relationEntry.entry = rel->GetEntryRef(0);
    EXPECT_EQ(reference->GetEntity(0), foe);
    EXPECT_EQ(Text(*reference), "<Initiator>[Rel.Target]");
    reference->relationEntry.entry = rel->GetEntryRef(1);  // the own handle is stale: the template's
    EXPECT_EQ(reference->GetEntity(0), leader);
    // The index is added to the entry's position: Leader is 1, and 1 + -1 = 0 is Target, so the
    // result is foe again. The text shows the unresolved sum with three decimals.
    auto* one = kit.Make<gcValNumber>();
    one->value = -1.0f;
    reference->relationEntry.index.SetChild(one);
    EXPECT_EQ(reference->GetEntity(0), foe);
    EXPECT_EQ(Text(*reference), "<Initiator>[Rel.Leader + -1.000]");
    reference->relationEntry.index.Clear();

    // An enumeration the template does not relate by: none, not the entity found.
    reference->relationEntry.entry = cat->GetEntryRef(0);
    EXPECT_EQ(reference->GetEntity(0), nullptr);
    // A related object that is no entity: none.
    world.entities[e[0]].related[0][0] = rel->GetHandle();
    reference->relationEntry.entry = rel->GetEntryRef(0);
    EXPECT_EQ(reference->GetEntity(0), nullptr);
    // An entry naming nothing: the entity found.
    reference->relationEntry.entry = gcEnumerationEntryRef{};
    EXPECT_EQ(reference->GetEntity(0), e[0]);
    EXPECT_EQ(Text(*reference), "<Initiator>");
    reference->relationEntry.kind = gcDesiredEnumerationEntry::kEnumParam1;
    EXPECT_EQ(Text(*reference), "<Initiator>[???]");
    reference->relationEntry.kind = gcDesiredEnumerationEntry::kNone;
    EXPECT_EQ(Text(*reference), "<Initiator>");
    delete reference;
}

TEST_F(Entities, ARelationshipPartGivesTheEntityAsItIs) {
    gcDesiredEntity* reference = Reference(1);
    reference->relationEntry.entry = rel->GetEntryRef(0);
    // The relationship's target replaces the selector's, so e[0] plays no part and the text loses
    // its <Initiator>. The target must still be an entity, which is why the handle of an
    // enumeration gives null below.
    auto* relationship = kit.Make<kit::FakeRelationship>();
    relationship->target = p[3]->GetHandle();
    reference->relationship.Set(relationship);
    EXPECT_EQ(reference->GetEntity(0), p[3]);  // no entry step with a relationship
    EXPECT_EQ(Text(*reference), "[Rel.Target]");
    relationship->target = rel->GetHandle();
    EXPECT_EQ(reference->GetEntity(0), nullptr);
    delete reference;
}

TEST_F(Entities, OnlyLocallyControlledEntitiesInASession) {
    world.entities[e[1]].remote = true;
    gcDesiredEntity* reference = Reference(2);
    EXPECT_EQ(reference->GetLocalEntity(0), e[1]);  // outside a session everything is local
    // Only GetLocalEntity cares who controls an entity, and only while the session flags are set:
    // GetEntity still returns the remote e[1], and e[0], which is not remote, passes both.
    NetworkSessionFlags = NetworkSessionRunning | NetworkSessionClient;
    EXPECT_EQ(reference->GetEntity(0), e[1]);
    EXPECT_EQ(reference->GetLocalEntity(0), nullptr);
    reference->objectSelector.kind = 1;
    EXPECT_EQ(reference->GetLocalEntity(0), e[0]);
    delete reference;
}

TEST_F(Entities, RelationsAndCategoriesComeFromTheTemplate) {
    gcDesiredEntity* reference = Reference(1);
    // With false the question is only whether the template relates by the entry's enumeration.
    // With true there must also be an object, either the entity's own or the template's default.
    // Leader has a stale handle of its own, so it passes only until the default is removed below.
    EXPECT_TRUE(reference->HasRelation(rel->GetEntryRef(0), false));
    EXPECT_TRUE(reference->HasRelation(rel->GetEntryRef(0), true));
    EXPECT_TRUE(reference->HasRelation(rel->GetEntryRef(1), true));  // the template's default
    EXPECT_FALSE(reference->HasRelation(cat->GetEntryRef(0), false));
    world.templates[heroTemplate].defaults[0][1] = nullptr;
    EXPECT_FALSE(reference->HasRelation(rel->GetEntryRef(1), true));
    EXPECT_TRUE(reference->HasRelation(rel->GetEntryRef(1), false));

    EXPECT_TRUE(reference->HasCategory(cat->GetEntryRef(0)));
    EXPECT_FALSE(reference->HasCategory(cat->GetEntryRef(1)));
    // The pair is taken while the entry still exists. The template goes on listing it afterwards,
    // so the false answer comes from the entry that can no longer be found.
    const cEntryRef heavy = cat->GetEntryRef(0);
    cat->entries.SetElement(0, nullptr);  // the entry is gone, the pair still listed
    EXPECT_FALSE(reference->HasCategory(heavy));

    // Puts back the default removed above, without which the second slot could not be leader.
    world.templates[heroTemplate].defaults[0][1] = leader;
    cBase* out[4] = {};
    // One slot is filled for each entry of the enumeration, in entry order, up to the limit: Rel
    // has two entries, so a limit of 4 gives 2 and a limit of 1 gives 1. An enumeration the
    // template does not relate by gives 0.
    EXPECT_EQ(reference->GetRelatedObjects(rel->GetHandle(), 4, out), 2);
    EXPECT_EQ(out[0], foe);
    EXPECT_EQ(out[1], leader);  // stale: the template's default
    EXPECT_EQ(reference->GetRelatedObjects(rel->GetHandle(), 1, out), 1);
    EXPECT_EQ(reference->GetRelatedObjects(cat->GetHandle(), 4, out), 0);

    gcDesiredEntity* plain = Reference(2);  // no template
    EXPECT_FALSE(plain->HasRelation(rel->GetEntryRef(0), false));
    EXPECT_FALSE(plain->HasCategory(cat->GetEntryRef(1)));
    EXPECT_EQ(plain->GetRelatedObjects(rel->GetHandle(), 4, out), 0);
    delete plain;
    delete reference;
}

TEST_F(Entities, TemplateReferences) {
    auto* reference = kit.Make<gcDesiredEntityTemplate>();
    EXPECT_EQ(reference->selector.kind, 7u);
    reference->selector.object = heroTemplate->GetHandle();
    EXPECT_EQ(reference->GetTemplate(0), heroTemplate);
    EXPECT_EQ(Text(*reference), "HeroTemplate");
    reference->selector.object = named->GetHandle();  // not a template
    EXPECT_EQ(reference->GetTemplate(0), nullptr);

    gcDesiredEntity* entity = Reference(1);
    // The entity part goes before the selector, which still names an object that is no template.
    // The result is now the template of whatever entity that part finds, so changing its kind
    // below changes the answer.
    reference->entity.Set(entity);
    EXPECT_EQ(reference->GetTemplate(0), heroTemplate);
    EXPECT_EQ(reference->FindTarget(0), heroTemplate);
    EXPECT_EQ(Text(*reference), "gcEntity( <Initiator> ).Template");
    entity->objectSelector.kind = 2;  // an entity without a template
    EXPECT_EQ(reference->GetTemplate(0), nullptr);
    entity->objectSelector.kind = 1;

    EXPECT_TRUE(reference->HasRelation(rel->GetEntryRef(1), true));
    // A template reference knows only the defaults. The foe that e[0] has for Target belongs to
    // the entity and does not count here.
    EXPECT_FALSE(reference->HasRelation(rel->GetEntryRef(0), true));  // no default for Target
    EXPECT_TRUE(reference->HasRelation(rel->GetEntryRef(0), false));
    EXPECT_TRUE(reference->HasCategory(cat->GetEntryRef(0)));
    // The slots start out filled, so the null in the first one shows that an entry without a
    // default is written as null and still counted.
    cBase* out[4] = {rel, rel};
    EXPECT_EQ(reference->GetRelatedObjects(rel->GetHandle(), 4, out), 2);
    EXPECT_EQ(out[0], nullptr);
    EXPECT_EQ(out[1], leader);

    reference->entity.Clear();
    auto* relationship = kit.Make<kit::FakeRelationship>();
    relationship->target = heroTemplate->GetHandle();
    reference->relationship.Set(relationship);
    // With the entity part cleared and the selector's object emptied, the template can come only
    // from the relationship.
    reference->selector.object = cObjectHandle{};
    EXPECT_EQ(reference->GetTemplate(0), heroTemplate);
    EXPECT_EQ(Text(*reference), "");
    delete reference;
}

TEST_F(Entities, EntityAndTemplateReferencesRoundTripByteForByte) {
    gcDesiredEntity* entity = Reference(9, 1, 2);
    entity->objectSelector.object = cat->GetHandle();  // stored references resolve in the factory
    entity->relationEntry.entry = rel->GetEntryRef(1);
    entity->relationEntry.choice = gcDesiredEnumerationEntry::kLast;
    auto* index = kit.Make<gcValNumber>();
    index->value = 2.0f;
    entity->relationEntry.index.SetChild(index);
    EXPECT_EQ(kit::Written(*entity)[8], 3);
    EXPECT_TRUE(kit::RoundTrip(*entity));
    // Looked at after the round trip, so a field that was lost on the way would show here.
    EXPECT_EQ(entity->objectSelector.kind, 9);
    EXPECT_EQ(entity->objectSelector.firstRelation, 1);
    EXPECT_EQ(entity->objectSelector.secondRelation, 2);
    EXPECT_EQ(entity->objectSelector.object, cat->GetHandle());
    EXPECT_EQ(entity->relationEntry.entry.key, rel->GetEntryRef(1).key);

    auto* entityTemplate = kit.Make<gcDesiredEntityTemplate>();
    // The entity reference now belongs to entityTemplate and goes with it, which is why the end of
    // the test does not delete it separately.
    entityTemplate->entity.Set(entity);
    EXPECT_EQ(kit::Written(*entityTemplate)[8], 2);
    EXPECT_TRUE(kit::RoundTrip(*entityTemplate));
    ASSERT_NE(entityTemplate->GetEntityReference(), nullptr);
    EXPECT_EQ(entityTemplate->GetEntityReference()->objectSelector.kind, 9);

    auto* copy = kit.Make<gcDesiredEntityTemplate>();
    // The copy makes an entity reference of its own. Sharing one would free it twice when both
    // templates are deleted, while the equal bytes show that nothing was left out.
    copy->CopyFrom(entityTemplate);
    EXPECT_NE(copy->GetEntityReference(), entityTemplate->GetEntityReference());
    EXPECT_TRUE(kit::SameBytes(kit::Written(*entityTemplate), kit::Written(*copy)));
    delete copy;
    delete entityTemplate;
}

}  // namespace
