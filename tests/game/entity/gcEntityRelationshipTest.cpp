/*
 * Tests two relationship classes that start from a subject and an enumeration entry and find the
 * object stored for that entry. gcEntityRelationship takes an entity as its subject, reads that
 * entity's own relations, falls back on the defaults of its template and can store a new target.
 * gcEntityTemplateRelationship reads a template's defaults and leaves them unchanged. A subject
 * such as the initiator is taken from the current script frame, so the fixture keeps one in place.
 * The last tests cover writing, reading and copying, and the chunk versions that are accepted.
 */
#include "game/entity/gcEntityRelationship.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "game/data/gcDataServices.h"
#include "game/data/gcDesiredObjectKinds.h"
#include "game/data/gcGameGlobals.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityServiceEntries.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/flow/gcServices.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcScriptGlobals.h"
#include "game/script/gcValNumber.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitData.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The entity that player 0 controls, as reported by the callback installed in SetUp. It stands
// outside the fixture so that the callback needs no capture, and TearDown clears it because it
// outlives a test.
gcEntity* playerZero = nullptr;

// Two relation enumerations on one template: the game's events and three
// roles. The template's defaults: role 1 is the friend template, event 5
// the friend template too. child hangs on parent; root has no parent.
struct Relationships : testing::Test {
    kit::EntityWorld world;
    // Owned by the fixture and not by the world. Declared after world, it is destroyed before it.
    std::unique_ptr<gcEnumeration> roles{new gcEnumeration};
    gcEntityTemplate* t = nullptr;
    gcEntityTemplate* friendTemplate = nullptr;
    gcEntity* parent = nullptr;
    gcEntity* child = nullptr;
    gcEntity* root = nullptr;
    // The script frame in which subjects are resolved. SetUp makes child its initiator.
    kit::ScopedFrame frame;

    void SetUp() override {
        kit::RegisterEntityKitClasses();
        InstallEntityServiceEntries();
        gcFlowServices flow;
        flow.playerEntity = [](int32_t player) -> cBase* { return player == 0 ? playerZero : nullptr; };
        InstallFlowServices(flow);
        roles->SetName("Roles");
        for (int i = 0; i < 3; ++i) roles->AddEntry(new gcEnumerationEntry);
        ASSERT_TRUE(roles->RegisterHandle());
        t = world.MakeTemplate("related");
        friendTemplate = world.MakeTemplate("friend");
        // The flag and both enumerations are in place before Initialise, and the default is
        // written only after it.
        t->templateFlags = gcEntityTemplate::kHasRelationships;
        ASSERT_TRUE(t->relationEnumerations.Resize(2));
        t->relationEnumerations[0] = GetGameGlobals()->eventsEnumeration;
        t->relationEnumerations[1] = roles->GetHandle();
        t->Initialise(nullptr, 0);
        // Tables are indexed by the enumeration's place in relationEnumerations and then by the
        // entry, so [1][1] is role 1.
        t->relationshipTable[1][1] = friendTemplate->GetHandle();
        parent = world.Place(t, "parent");
        child = world.Place(t, "child");
        root = world.Place(t, "root");
        child->AttachTo(parent, -1, false);
        // The entity has one relation table for each of its template's two enumerations.
        ASSERT_EQ(child->relations.GetCount(), 2);
        frame.context.initiator = child;
    }
    void TearDown() override {
        playerZero = nullptr;
        ResetDataServices();
    }

    gcEnumerationEntryRef Role(int32_t index) const { return roles->GetEntryRef(index); }
    // Makes a relationship whose subject is chosen by kind and whose entry is the given role. For
    // an explicit kind the caller still has to set the subject's object.
    std::unique_ptr<gcEntityRelationship> Entity(uint8_t kind, int32_t role) const {
        std::unique_ptr<gcEntityRelationship> relationship(new gcEntityRelationship);
        relationship->subject.kind = kind;
        relationship->entry.entry = Role(role);
        return relationship;
    }
};

TEST_F(Relationships, ANewRelationshipNamesTheInitiatorOrAnExplicitTemplate) {
    gcEntityRelationship entity;
    EXPECT_EQ(entity.subject.kind, gcObjectSelector::kInitiator);
    EXPECT_EQ(entity.subject.firstRelation, gcObjectSelector::kNoRelation);
    gcEntityTemplateRelationship of;
    EXPECT_EQ(of.subject.kind, gcDesiredObjectHelper::kExplicit);
    EXPECT_EQ(gcEntityRelationship::GetStaticType()->parent, gcObjectRelationship::GetStaticType());
}

TEST_F(Relationships, GetTargetFindsTheSubjectsRelatedObjectOfTheRequiredType) {
    const cType* templates = gcEntityTemplate::GetStaticType();
    const cType* entities = gcEntity::GetStaticType();
    // Only role 2 is stored on the entities themselves, so a lookup of role 1 has to come from the
    // template's default.
    child->relations[1][2] = parent->GetHandle();
    root->relations[1][2] = child->GetHandle();
    playerZero = root;
    // In "player 0" the subject is root, whose role 2 is child. In "the parent's" the hop leads
    // from child to parent, which has no role 1 of its own and so gives the default, the friend
    // template. An object that is not of the required type is not returned, but a base type
    // accepts it.
    const struct {
        const char* name;
        uint8_t kind, hop;
        int32_t role;
        const cType* type;
        cBase* expected;
    } cases[] = {
        {"initiator, the template's default", gcObjectSelector::kInitiator, 0, 1, templates, friendTemplate},
        {"initiator, its own", gcObjectSelector::kInitiator, 0, 2, entities, parent},
        {"an object of the wrong type", gcObjectSelector::kInitiator, 0, 2, templates, nullptr},
        {"a base type", gcObjectSelector::kInitiator, 0, 2, cObject::GetStaticType(), parent},
        {"player 0", gcObjectSelector::kPlayer1, 0, 2, entities, child},
        {"player 1 controls nothing", gcObjectSelector::kPlayer1 + 1, 0, 1, templates, nullptr},
        {"explicit", gcObjectSelector::kExplicit, 0, 2, entities, child},
        {"the parent's", gcObjectSelector::kInitiator, gcObjectSelector::kParent, 1, templates, friendTemplate},
        {"no entry set", gcObjectSelector::kInitiator, 0, 0, templates, nullptr},
    };
    for (const auto& c : cases) {
        auto relationship = Entity(c.kind, c.role);
        // The object is set in every case but counts only for the explicit kind. The initiator
        // cases give parent for role 2, where root would have given child.
        relationship->subject.object = root->GetHandle();
        relationship->subject.firstRelation = c.hop;
        EXPECT_EQ(relationship->GetTarget(1, c.type), c.expected) << c.name;
    }
    // A root entity has no parent; outside a frame nothing resolves.
    auto relationship = Entity(gcObjectSelector::kExplicit, 1);
    relationship->subject.object = root->GetHandle();
    relationship->subject.firstRelation = gcObjectSelector::kParent;
    EXPECT_EQ(relationship->GetTarget(1, templates), nullptr);
    relationship = Entity(gcObjectSelector::kInitiator, 1);
    // With the frame popped there is no initiator to start from. The same frame is pushed back
    // afterwards with its context and parameters, which makes the lookup work again and leaves the
    // fixture's frame as it was.
    gcScriptFrame::Pop(frame.frame);
    EXPECT_EQ(relationship->GetTarget(1, templates), nullptr);
    gcScriptFrame::Push(frame.frame, &frame.context, &frame.params, nullptr);
    EXPECT_EQ(relationship->GetTarget(1, templates), friendTemplate);
}

TEST_F(Relationships, AStaleOwnRelationFallsBackAndAnIndexExpressionOffsets) {
    gcEntity* gone = world.Place(t, "gone");
    child->relations[1][1] = gone->GetHandle();
    // child still holds a handle for role 1, but it no longer leads to an object. The lookup then
    // goes on to the template's default instead of giving null.
    gone->UnregisterHandle();
    auto relationship = Entity(gcObjectSelector::kInitiator, 0);
    EXPECT_EQ(relationship->GetTarget(1, cObject::GetStaticType()), nullptr);  // role 0 has no default
    auto* offset = new gcValNumber;
    offset->value = 1.7f;  // truncated to 1
    // The expression is added to the entry's index: role 0 plus 1 is role 1, which brings in both
    // the stale handle and the default behind it.
    relationship->entry.index.SetChild(offset);
    EXPECT_EQ(relationship->GetTarget(1, cObject::GetStaticType()), friendTemplate);
}

TEST_F(Relationships, SetTargetStoresTheHandleWhereThisMachineControls) {
    auto relationship = Entity(gcObjectSelector::kInitiator, 2);
    const int32_t relatedBefore = child->relatedObjects.GetCount();
    relationship->SetTarget(root);
    EXPECT_EQ(child->relations[1][2], root->GetHandle());
    EXPECT_EQ(relationship->GetTarget(1, gcEntity::GetStaticType()), root);
    EXPECT_EQ(child->relatedObjects.GetCount(), relatedBefore);  // not rebuilt
    // A null target clears the relation, leaving a handle of value 0.
    relationship->SetTarget(nullptr);
    EXPECT_EQ(child->relations[1][2].value, 0u);
    // An entry reference that names nothing gives -1, while a valid one gives the index of the
    // entry that was set, here 2.
    EXPECT_EQ(child->SetRelationship(cEntryRef{}, root), -1);
    EXPECT_EQ(child->SetRelationship(Role(2), root), 2);

    // A session in which another machine owns the child.
    NetworkSessionFlags = NetworkSessionRunning;
    world.localPlayer = 1;
    child->networkOwner = 2;
    // The child belongs to player 2 and this machine plays as 1, so the call changes nothing and
    // root stays. With the owner set to 1 the same call stores parent.
    relationship->SetTarget(parent);
    EXPECT_EQ(child->relations[1][2], root->GetHandle());
    child->networkOwner = 1;
    relationship->SetTarget(parent);
    EXPECT_EQ(child->relations[1][2], parent->GetHandle());
    // The flags are global, so they are put back for the tests that follow.
    NetworkSessionFlags = 0;
}

TEST_F(Relationships, TemplateRelationshipsReadDefaultsAndNeverWrite) {
    gcEntityTemplateRelationship relationship;
    relationship.subject.object = t->GetHandle();
    relationship.entry.entry = Role(1);
    EXPECT_EQ(relationship.GetTarget(1, gcEntityTemplate::GetStaticType()), friendTemplate);
    EXPECT_EQ(relationship.GetTarget(1, gcEntity::GetStaticType()), nullptr);
    // Setting a target through the template kind is ignored, so the default all entities of the
    // template share stays the friend template.
    relationship.SetTarget(root);
    EXPECT_EQ(t->relationshipTable[1][1], friendTemplate->GetHandle());
    // The enumeration is the right one but has only three entries, so key 7 finds nothing and the
    // result is null, not some other cell.
    relationship.entry.entry = gcEnumerationEntryRef{roles->GetHandle(), PlainEntryKey(7)};  // no such entry
    EXPECT_EQ(relationship.GetTarget(1, gcEntityTemplate::GetStaticType()), nullptr);
    relationship.subject.object = root->GetHandle();  // not a template
    relationship.entry.entry = Role(1);
    EXPECT_EQ(relationship.GetTarget(1, gcEntityTemplate::GetStaticType()), nullptr);
}

TEST_F(Relationships, BothKindsRoundTripAndCopy) {
    // Stored references resolve only through a factory: these have none.
    auto entity = Entity(gcObjectSelector::kExplicit, 2);
    entity->entry.entry = gcEnumerationEntryRef{};
    // The kinds and relations set here differ from those of a new relationship, so a field lost on
    // the way through the stream would show.
    entity->entry.kind = gcDesiredEnumerationEntry::kEnumParam1;
    entity->subject.secondRelation = gcObjectSelector::kOriginator;
    auto* offset = new gcValNumber;
    offset->value = -1.0f;
    entity->entry.index.SetChild(offset);
    gcEntityTemplateRelationship of;
    of.subject.kind = gcDesiredObjectHelper::kTempObject2;
    EXPECT_TRUE(kit::RoundTrip(*entity));
    EXPECT_TRUE(kit::RoundTrip(of));
    // Copying does not go through a factory, so the real references can be filled in now and are
    // compared as written bytes.
    entity->subject.object = root->GetHandle();
    entity->entry.entry = Role(2);
    of.subject.object = t->GetHandle();
    of.entry.entry = Role(1);
    gcEntityRelationship entityCopy;
    entityCopy.CopyFrom(entity.get());
    EXPECT_TRUE(kit::SameBytes(kit::Written(*entity), kit::Written(entityCopy)));
    EXPECT_NE(entityCopy.entry.index.Get(), entity->entry.index.Get());  // cloned
    gcEntityTemplateRelationship ofCopy;
    ofCopy.CopyFrom(&of);
    EXPECT_TRUE(kit::SameBytes(kit::Written(of), kit::Written(ofCopy)));

    // A reference holding a relationship part reads it back as its class.
    for (cBase* part : {static_cast<cBase*>(new gcEntityRelationship), static_cast<cBase*>(new gcEntityTemplateRelationship)}) {
        gcDesiredTableTemplate reference;
        reference.relationship.Set(part);
        const std::vector<uint8_t> bytes = kit::Written(reference);
        gcDesiredTableTemplate read;
        cMemoryStream stream(bytes);
        ASSERT_TRUE(read.Read(stream, nullptr));
        ASSERT_NE(read.relationship.Get(), nullptr);
        // part is still alive here, because reference holds it until the end of this pass of the
        // loop.
        EXPECT_EQ(read.relationship.Get()->GetType(), part->GetType());
    }
}

TEST_F(Relationships, OtherVersionsAreSkippedAndFail) {
    // Writes a template relationship by hand with chosen versions for the outer chunk, the entry's
    // part and the subject's selector. The two inner chunks are each ended before the outer one,
    // so they lie inside it one after the other.
    const auto Stored = [](uint32_t outer, uint32_t inner, uint32_t subject) {
        gcDesiredEnumerationEntry entry;
        cMemoryStream stream;
        cChunkWriter chunk, part, selector;
        chunk.Begin(stream, outer);
        part.Begin(stream, inner);
        entry.Write(stream);
        part.End();
        selector.Begin(stream, subject);
        selector.WriteUInt32(gcDesiredObjectHelper::kExplicit);
        selector.WriteUInt32(0xFFFFFFFF);  // no object
        selector.End();
        chunk.End();
        return stream.Bytes();
    };
    const struct {
        uint32_t outer, inner, subject;
        bool read;
    } cases[] = {{1, 2, 3, true}, {2, 2, 3, false}, {1, 1, 3, false}, {1, 3, 3, false}, {1, 2, 2, false}};
    // The template kind accepts versions 1, 2 and 3 together. Each other row changes a single
    // number, so a failure can be put down to that one chunk.
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = Stored(c.outer, c.inner, c.subject);
        gcEntityTemplateRelationship relationship;
        cMemoryStream stream(bytes);
        EXPECT_EQ(relationship.Read(stream, nullptr), c.read) << c.outer << c.inner << c.subject;
        // A refused read must also leave the stream at the end of the chunk, so that whatever
        // follows in a larger file is read from the right place.
        EXPECT_EQ(stream.GetPosition(), bytes.size());
    }
    // The entity kind reads the selector of any version, but not another outer or entry version.
    for (const auto& c : cases) {
        // The selector is written as version 2 in every row, the version the template kind has
        // just refused. Rows one and five, with outer 1 and inner 2, must still succeed.
        const std::vector<uint8_t> bytes = Stored(c.outer, c.inner, 2);
        gcEntityRelationship relationship;
        cMemoryStream stream(bytes);
        EXPECT_EQ(relationship.Read(stream, nullptr), c.outer == 1 && c.inner == 2) << c.outer << c.inner;
    }
}

}  // namespace
