/*
 * Checks how an entity finds bones through its own model and its attached children, how attaching
 * by node name settles on a parent bone, and where a velocity comes from. Each test builds a small
 * tree from the fixture's two templates, one without a model and one with it, and compares the
 * results exactly. A failed bone search still writes a result, the searching entity's own world
 * matrix, so the return value alone tells a hit from a miss.
 */
#include "game/entity/gcEntity.h"

#include "game/entity/gcEntityPass.h"
#include "game/entity/gcEntityTemplate.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitModels.h"

#include <gtest/gtest.h>

#include <string>

namespace {

cNameKey Key(const char* text) {
    cNameKey key;
    key.SetText(text);
    key.ComputeHash();
    return key;
}

cTransform At(float x, float y, float z) {
    cTransform t = TransformIdentity();
    t.translation = cVector3{x, y, z, 0.0f};
    return t;
}

// Parent and middle entities without a model; the modelled ones carry the
// fixture's bones "root" and "tip", one unit apart.
class EntityBones : public testing::Test {
protected:
    // The geometry goes into the template before an entity is placed from it. The parent stands at
    // (1, 2, 3), away from the origin, so its own matrix can't be mistaken for an untouched zero.
    void SetUp() override {
        fixture = kit::MakeModelFixture();
        bare = world.MakeTemplate("bare");
        modelled = world.MakeTemplate("modelled");
        modelled->geometryTemplate = fixture->modelTemplate->GetHandle();
        parent = world.Place(bare, "parent");
        parent->SetTransform(At(1.0f, 2.0f, 3.0f), false);
        parent->SetActive(true);
    }
    gcEntity* Child(gcEntityTemplate* t, gcEntity* to, float x) {
        gcEntity* e = world.Place(t, "child");
        e->AttachTo(to, -1, true);
        e->SetTransform(At(x, 0.0f, 0.0f), false);
        return e;
    }
    static cVector3 BonePlace(gcEntity* e, const char* bone) {
        cTransform m;
        e->model.GetBoneMatrix(e->model.FindBone(bone, 0), m);
        return m.translation;
    }

    kit::EntityWorld world;
    std::unique_ptr<kit::ModelFixture> fixture;
    gcEntityTemplate* bare = nullptr;
    gcEntityTemplate* modelled = nullptr;
    gcEntity* parent = nullptr;
};

TEST_F(EntityBones, VelocityIsTheMovementStatesOrZero) {
    // Nines in all components show that the call writes zeros when there is no movement state,
    // rather than leaving the output as it was.
    cVector3 v{9.0f, 9.0f, 9.0f, 9.0f};
    parent->GetVelocity(v);
    EXPECT_EQ(parent->movementState, nullptr);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.w, 0.0f);
    parent->movementState = new gcMovementState;
    parent->movementState->velocity = cVector3{1.0f, 2.0f, 3.0f, 4.0f};
    parent->GetVelocity(v);
    EXPECT_EQ(v.y, 2.0f);
    EXPECT_EQ(v.w, 4.0f) << "all four components";
}

TEST_F(EntityBones, TheSearchGoesThroughActiveChildrenInRingOrder) {
    gcEntity* inactive = Child(modelled, parent, 20.0f);
    // Attached while its parent is still active; the asserts below show that deactivating the
    // parent reaches this child too.
    gcEntity* belowInactive = Child(modelled, inactive, 30.0f);
    inactive->SetActive(false);
    gcEntity* middle = Child(bare, parent, 40.0f);
    gcEntity* grandchild = Child(modelled, middle, 50.0f);
    gcEntity* later = Child(modelled, parent, 60.0f);
    ASSERT_FALSE(inactive->IsActive());
    ASSERT_FALSE(belowInactive->IsActive());
    ASSERT_TRUE(grandchild->IsActive());
    const cVector3 own = parent->model.GetWorldMatrix().translation;
    const cVector3 grandTip = BonePlace(grandchild, "tip");
    // Guards the table: if both places shared an x, a miss could pass for a hit.
    ASSERT_NE(grandTip.x, own.x);

    struct Case {
        const char* what;
        gcEntity* entity;
        const char* name;
        bool searchChildren;
        bool found;
        cVector3 expected;
    };
    const Case cases[] = {
        {"empty name with children", parent, "", true, true, own},
        {"a grandchild's bone, before a later child's, past an inactive branch", parent, "tip", true, true, grandTip},
        {"the model's own bone", later, "root", true, true, BonePlace(later, "root")},
        {"nobody has it", parent, "nose", true, false, own},
        {"children not searched", parent, "tip", false, false, own},
    };
    for (const Case& c : cases) {
        // A starting place that no case expects, so a search that wrote nothing would fail, also
        // where the result is false.
        cTransform out = At(-7.0f, -7.0f, -7.0f);
        EXPECT_EQ(c.entity->FindBoneMatrix(Key(c.name), c.searchChildren, out), c.found) << c.what;
        EXPECT_EQ(out.translation.x, c.expected.x) << c.what;
        EXPECT_EQ(out.translation.z, c.expected.z) << c.what;
    }
}

TEST_F(EntityBones, OnlyTheFirst200ChildrenAreSearched) {
    // Inactive children use up the search limit although they are not searched themselves. With
    // capacity 200, these 199 leave the carrier as the last child within it.
    for (int32_t i = 0; i < kActiveEntityCapacity - 1; ++i) Child(bare, parent, 0.0f)->SetActive(false);
    gcEntity* carrier = Child(modelled, parent, 5.0f);
    cTransform out;
    ASSERT_TRUE(parent->FindBoneMatrix(Key("tip"), true, out)) << "the 200th child is searched";
    EXPECT_EQ(out.translation.x, BonePlace(carrier, "tip").x);
    // Detaching frees the carrier's place, a further bare child takes it, and attaching again puts
    // the carrier at the end of the ring as child 201.
    carrier->Detach(false, false);
    Child(bare, parent, 0.0f)->SetActive(false);
    carrier->AttachTo(parent, -1, true);
    ASSERT_TRUE(carrier->IsActive());
    EXPECT_FALSE(parent->FindBoneMatrix(Key("tip"), true, out)) << "the 201st is not";
    EXPECT_EQ(out.translation.x, parent->model.GetWorldMatrix().translation.x);
}

TEST_F(EntityBones, AttachToNodeNamesTheParentsBone) {
    gcEntity* holder = world.Place(modelled, "holder");
    struct Case {
        const char* what;
        const char* name;
        const char* templateDefault;
        int16_t bone;
    };
    // Bone 0 is "root", 1 is "tip" and -1 means no bone. The template default counts when the
    // given name is empty; a given name the parent lacks does not fall back to it, so "nose" with
    // default "tip" gives -1.
    const Case cases[] = {
        {"named", "root", "tip", 0},
        {"the attached entity's template default", "", "tip", 1},
        {"no name and no default", "", "", -1},
        {"a default the parent lacks", "", "nose", -1},
        {"a name the parent lacks", "nose", "tip", -1},
    };
    for (const Case& c : cases) {
        gcEntityTemplate* own = world.MakeTemplate((std::string("own ") + c.what).c_str());
        own->firstBoneName = Key(c.templateDefault);
        gcEntity* e = world.Place(own, "attached");
        e->AttachToNode(holder, Key(c.name), true);
        // The parent is set even where no bone was found.
        EXPECT_EQ(e->parent, holder) << c.what;
        EXPECT_EQ(e->bone, c.bone) << c.what;
    }
    gcEntity* below = world.Place(bare, "below");
    below->AttachToNode(holder, Key("tip"), false);
    // This would close a loop, holder to below to holder. The call is refused and the existing
    // link with its bone stays as it was.
    holder->AttachToNode(below, Key(""), false);
    EXPECT_EQ(holder->parent, nullptr) << "onto a descendant does nothing";
    EXPECT_EQ(below->bone, 1);
}

}  // namespace
