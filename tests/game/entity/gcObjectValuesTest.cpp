/*
 * Exercises four expression nodes that look at an object through an owned reference and answer 1
 * or 0: comparison, validity, category and relation. The fixture places one entity from each of
 * two templates and makes the first the context's initiator, which a newly made gcDesiredEntity
 * resolves to. The tests swap the reference, the initiator or the entry and evaluate the same node
 * again, so a stale result would show. The last test turns to the nodes' texts, their copies and
 * their chunks.
 */
#include "cCore/cMemoryStream.h"
#include "game/data/gcDesiredEntity.h"
#include "game/data/gcDesiredObjectKinds.h"
#include "game/data/gcEnumeration.h"
#include "game/data/gcObjectValues.h"
#include "game/flow/gcGame.h"
#include "tests/game/entity/EntityStatementKit.h"
#include "tests/game/entity/EntityValueKit.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitScript.h"

#include <functional>
#include <memory>
#include <vector>

namespace {

// A red entity (category 1) as the initiator, a blue one (categories 1 and
// 2); red lists the relation enumeration "Roles" of two entries.
class ObjectValues : public EntityStatementTest {
protected:
    void SetUp() override {
        EntityStatementTest::SetUp();
        roles = kit::MakeGameEnumeration(world, "Roles", 1, 2);
        searched = kit::MakeGameEnumeration(world, "Searched", 2, 3);
        red->categories[0] = Searched(1);
        blue->categories[0] = Searched(1);
        blue->categories[1] = Searched(2);
        // The flag and the relation list are in place before Initialise, and all of it before
        // Active is called on red, so the first entity starts from a template that already lists
        // Roles.
        red->templateFlags = gcEntityTemplate::kHasRelationships;
        ASSERT_TRUE(red->relationEnumerations.Resize(1));
        red->relationEnumerations[0] = roles->GetHandle();
        red->Initialise(nullptr, 0);
        first = Active(red, "first");
        second = Active(blue, "second");
        context.initiator = first;
    }

    // Hands out a new reference for a node's Set, after which the node owns it. A null entity
    // still gives a reference, but one with an empty handle: it is present and finds nothing,
    // unlike an operand that was never set.
    gcDesiredEntity* EntityRef(gcEntity* entity) const {
        auto* reference = new gcDesiredEntity;
        reference->objectSelector.kind = gcObjectSelector::kExplicit;
        reference->objectSelector.object = entity != nullptr ? entity->GetHandle() : cObjectHandle{};
        return reference;
    }
    gcDesiredEntityTemplate* TemplateRef(gcEntityTemplate* entityTemplate) const {
        auto* reference = new gcDesiredEntityTemplate;
        reference->selector.object = entityTemplate->GetHandle();
        return reference;
    }
    gcEnumerationEntryRef Role(int32_t index) const { return roles->GetEntryRef(index); }

    gcEnumerationEntryRef Searched(int32_t index) const { return searched->GetEntryRef(index); }

    gcEnumeration* roles = nullptr;
    gcEnumeration* searched = nullptr;
    gcEntity* first = nullptr;
    gcEntity* second = nullptr;
};

TEST_F(ObjectValues, CompareTakesEmptyAndUnresolvedReferencesAsNull) {
    gcValObjectCompare compare;
    EXPECT_EQ(compare.Evaluate(), 1.0f) << "two empty references";
    EXPECT_EQ(kit::Text(compare), "( <none> == <none> )");
    compare.left.Set(EntityRef(nullptr));
    EXPECT_EQ(compare.Evaluate(), 1.0f) << "empty and unresolved";
    // Only the left side finds an object now; the right operand is still unset, and null never
    // equals a real entity.
    compare.left.Set(EntityRef(first));
    EXPECT_EQ(compare.Evaluate(), 0.0f);
    compare.right.Set(new gcDesiredEntity);  // the initiator: the same entity
    EXPECT_EQ(compare.Evaluate(), 1.0f);
    EXPECT_EQ(kit::Text(compare), "( gcEntity( first ) == gcEntity( <Initiator> ) )");
    compare.right.Set(EntityRef(second));
    EXPECT_EQ(compare.Evaluate(), 0.0f);
}

TEST_F(ObjectValues, IsValidNeedsAReferenceThatFindsItsObject) {
    gcValObjectIsValid valid;
    EXPECT_EQ(valid.Evaluate(), 0.0f);
    EXPECT_EQ(kit::Text(valid), "<none>.IsValid( )");
    valid.reference.Set(new gcDesiredEntity);
    EXPECT_EQ(valid.Evaluate(), 1.0f);
    EXPECT_EQ(kit::Text(valid), "<Initiator>.IsValid( [gcEntity] )");
    // The reference stays as it was and only the initiator goes away. The result falls from 1 to 0
    // because the object is looked up on each Evaluate.
    context.initiator = nullptr;
    EXPECT_EQ(valid.Evaluate(), 0.0f);
    // A template reference does not go through the initiator, so it is valid although the
    // initiator is still null.
    valid.reference.Set(TemplateRef(blue));
    EXPECT_EQ(valid.Evaluate(), 1.0f);
    EXPECT_EQ(kit::Text(valid), "blue.IsValid( [gcEntityTemplate] )");
}

TEST_F(ObjectValues, CategoriesAndRelationsOfEntitiesAndTemplatesOnly) {
    struct Case {
        const char* name;
        // A factory instead of a pointer: each case feeds two nodes, and each node needs a
        // reference of its own to own.
        std::function<gcDesiredObject*()> make;
        float category1, category2, relation;
    } cases[] = {
        {"empty", [] { return nullptr; }, 0, 0, 0},
        {"red entity", [this] { return EntityRef(first); }, 1, 0, 1},
        {"blue entity", [this] { return EntityRef(second); }, 1, 1, 0},
        {"blue template", [this] { return TemplateRef(blue); }, 1, 1, 0},
        {"red template", [this] { return TemplateRef(red); }, 1, 0, 1},
        {"path", [this] {
             // The path holds the handle of red, which has both category 1 and the relation, yet
             // all three answers are 0: the kind of the reference decides before the object does.
             auto* path = new gcDesiredPath;
             path->selector.object = red->GetHandle();
             return path;
         }, 0, 0, 0},
    };
    for (const Case& c : cases) {
        gcValObjectHasCategory category;
        gcValObjectHasRelation relation;
        category.reference.Set(c.make());
        relation.reference.Set(c.make());
        category.category.entry = Searched(1);
        EXPECT_EQ(category.Evaluate(), c.category1) << c.name;
        category.category.entry = Searched(2);
        EXPECT_EQ(category.Evaluate(), c.category2) << c.name;
        relation.relation.entry = Role(1);
        EXPECT_EQ(relation.Evaluate(), c.relation) << c.name;
    }
}

TEST_F(ObjectValues, AValidObjectInARelationMustStillExist) {
    gcValObjectHasRelation relation;
    relation.reference.Set(new gcDesiredEntity);
    relation.relation.entry = Role(0);
    relation.validObject = true;
    // Role(0) is listed by red, but with validObject set that is not enough; an object must have
    // been put there.
    EXPECT_EQ(relation.Evaluate(), 0.0f) << "nothing set";
    {
        // The block bounds the object's life. At its closing brace the object is destroyed while
        // the relationship on the first entity is left untouched.
        kit::FakeScriptObject gone;
        gone.SetName("gone");
        ASSERT_TRUE(gone.RegisterHandle());
        ASSERT_EQ(first->SetRelationship(Role(0), &gone), 0);
        EXPECT_EQ(relation.Evaluate(), 1.0f);
    }
    EXPECT_EQ(relation.Evaluate(), 0.0f) << "the object no longer exists";
    // Without the flag no living object is needed, just as red answers 1 for Role(1) in the case
    // table where nothing was ever set.
    relation.validObject = false;
    EXPECT_EQ(relation.Evaluate(), 1.0f) << "the relation is still set up";
}

TEST_F(ObjectValues, TextsAndChunks) {
    gcValObjectHasRelation relation;
    relation.relation.entry = gcEnumerationEntryRef{roles->GetHandle(), 0};
    EXPECT_EQ(kit::Text(relation), "<none>.HasRelationSet( Roles.<any> )");
    relation.validObject = true;
    relation.reference.Set(new gcDesiredEntity);
    EXPECT_EQ(kit::Text(relation), "<Initiator>.HasValidObjectInRelation( Roles.<any> )");
    gcValObjectHasCategory category;
    category.category.entry = gcEnumerationEntryRef{roles->GetHandle(), 0};
    EXPECT_EQ(kit::Text(category), "<none>.HasSearchCategory( Roles.<none> )");

    // Chunks: the owned references of any kind, the entry and the flag.
    std::unique_ptr<gcValObjectCompare> compare(kit::InGame<gcValObjectCompare>());
    compare->left.Set(TemplateRef(blue));
    compare->right.Set(new gcDesiredEntity);
    std::unique_ptr<gcValObjectIsValid> valid(kit::InGame<gcValObjectIsValid>());
    std::unique_ptr<gcValObjectHasCategory> inGameCategory(kit::InGame<gcValObjectHasCategory>());
    std::unique_ptr<gcValObjectHasRelation> inGameRelation(kit::InGame<gcValObjectHasRelation>());
    valid->reference.Set(new gcDesiredPath);
    inGameCategory->reference.Set(new gcDesiredEntity);
    inGameCategory->category.entry = Searched(2);
    // Takes over the reference, the entry and validObject = true from the node above, so the round
    // trip covers more than defaults.
    inGameRelation->CopyFrom(&relation);
    const gcValObjectIsValid empty;
    for (const gcExpression* node : std::initializer_list<const gcExpression*>{
             compare.get(), valid.get(), inGameCategory.get(), inGameRelation.get(), &empty}) {
        SCOPED_TRACE(node->GetType()->id);
        EXPECT_TRUE(kit::ReadsAndCopiesEqual(*node));
        // Another version is skipped whole and leaves the defaults.
        std::vector<uint8_t> bytes = kit::Written(*node);
        // Just one bit of the header changes. The rest of the chunk stays intact, so the reader
        // can still find its end.
        bytes[8] ^= 0x40;
        std::unique_ptr<cBase> fresh(node->GetType()->factory(GetGamePool(), nullptr));
        // Must be taken before Read, as it is the state that the refused chunk has to leave
        // behind.
        const std::vector<uint8_t> defaults = kit::Written(*fresh);
        cMemoryStream stream(bytes);
        EXPECT_FALSE(fresh->Read(stream, GetGamePool()));
        // Although Read fails, the stream stands at the end of the chunk, so whatever follows it
        // could still be read.
        EXPECT_EQ(stream.GetPosition(), bytes.size());
        EXPECT_TRUE(kit::SameBytes(defaults, kit::Written(*fresh)));
    }
}

}  // namespace
