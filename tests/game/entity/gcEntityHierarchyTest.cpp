/*
 * Exercises how entities are attached to and detached from one another: the messages sent, the
 * order of children, refused cycles, and what passes between parent and child. The fixture places
 * two entities from one template whose controller runs a state machine, and that machine's log
 * lines show which messages arrived. The log is shared by all entities, so tests clear it before
 * the step they measure.
 */
#include "game/entity/gcEntity.h"

#include "game/entity/gcEntityPass.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/kit/kitEntity.h"

#include <gtest/gtest.h>

namespace {

using kit::EntityLog;
using Lines = std::vector<std::string>;

class EntityHierarchy : public testing::Test {
protected:
    void SetUp() override {
        machine = world.MakeMachine("m", {0x10001u}, 0x10001u);
        gcEntityTemplate* t = world.MakeTemplate("limb");
        EXPECT_TRUE(t->controllerTemplates.Resize(1));
        auto* controller = new kit::TestControllerTemplate;
        // The machine is what makes attaching visible: without it in the template's controller,
        // the entities would log no "machine" lines.
        controller->stateMachines[0] = machine->GetHandle();
        t->controllerTemplates.SetElement(0, controller);
        parent = world.Place(t, "p");
        child = world.Place(t, "c");
        // Placing the entities may log lines of its own, so each test starts from an empty log.
        EntityLog().clear();
    }
    // The log without the controllers' own activation lines.
    static Lines Messages() {
        Lines out;
        for (const std::string& line : EntityLog()) {
            // Searching backwards from position 0 can match at the start alone, so this is a test
            // for a prefix.
            if (line.rfind("machine", 0) == 0 || line.rfind("state", 0) == 0 || line.rfind("attach", 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    }

    kit::EntityWorld world;
    gcStateMachine* machine = nullptr;
    gcEntity* parent = nullptr;
    gcEntity* child = nullptr;
};

TEST_F(EntityHierarchy, AttachingSendsEntryEightOnceAndDetachingEntryNine) {
    child->AttachTo(parent, 2, false);
    EXPECT_EQ(Messages(), (Lines{"machine m 8 by c"}));
    EXPECT_EQ(child->bone, 2);
    EXPECT_EQ(parent->firstChild, child);
    // Repeating the same attachment must be silent: the count stays at the one line from before.
    child->AttachTo(parent, 2, false);
    EXPECT_EQ(Messages().size(), 1u);
    EntityLog().clear();
    child->Detach(false, false);
    EXPECT_EQ(Messages(), (Lines{"machine m 9 by c"}));
    EXPECT_EQ(child->parent, nullptr);
    EXPECT_EQ(parent->firstChild, nullptr);
    EXPECT_EQ(child->bone, -1);
}

TEST_F(EntityHierarchy, NewChildrenJoinTheRingAtItsEnd) {
    gcEntity* second = world.Place(child->GetTemplate(), "second");
    gcEntity* third = world.Place(child->GetTemplate(), "third");
    for (gcEntity* e : {child, second, third}) e->AttachTo(parent, -1, false);
    gcEntity* gathered[kActiveEntityCapacity];
    ASSERT_EQ(parent->GatherChildren(gathered), 3);
    EXPECT_EQ(gathered[0], child);
    EXPECT_EQ(gathered[1], second);
    EXPECT_EQ(gathered[2], third);
    // Taking out the middle child must close the gap, so the third moves up to index 1.
    second->Detach(false, false);
    ASSERT_EQ(parent->GatherChildren(gathered), 2);
    EXPECT_EQ(gathered[1], third);
}

TEST_F(EntityHierarchy, AnAttachmentThatWouldCloseACycleIsRefused) {
    gcEntity* grandchild = world.Place(child->GetTemplate(), "g");
    child->AttachTo(parent, -1, false);
    grandchild->AttachTo(child, -1, false);
    EntityLog().clear();
    // The grandchild already hangs below the parent through the child, so this would close a ring
    // of three; the next line tries a ring of one.
    parent->AttachTo(grandchild, -1, true);
    parent->AttachTo(parent, -1, true);
    EXPECT_EQ(parent->parent, nullptr);
    EXPECT_TRUE(Messages().empty());
    parent->SetActive(true);
    child->SetActive(true);
    grandchild->SetActive(true);
    EXPECT_TRUE(grandchild->IsActive());
    UpdateEntityWorld(20);  // walks end
    // Destroying the top has to reach the grandchild through the child. A cycle let through above
    // would keep such a walk from ending.
    parent->Destroy(0);
    EXPECT_FALSE(grandchild->IsActive());
}

TEST_F(EntityHierarchy, AFadingParentPassesItsFadeOn) {
    parent->SetActive(true);
    parent->SetFadeOut(60, false);
    // The length is 60 and the fade is moved to 45, so the child must take over both numbers and
    // not start a fade of its own at 60.
    parent->fade = 45;
    child->AttachTo(parent, -1, true);
    EXPECT_NE(child->entityFlags & entityflags::FadingOut, 0u);
    EXPECT_EQ(child->fade, 45);
    EXPECT_EQ(child->fadeLength, 60);
}

TEST_F(EntityHierarchy, ADetachedActiveChildIsListedAgain) {
    parent->SetActive(true);
    child->AttachTo(parent, -1, true);
    ASSERT_TRUE(child->IsActive());
    // The child is taken off the list by hand while still active, so the Listed flag checked below
    // can come from Detach alone.
    RemoveFromActiveList(child);
    child->Detach(false, false);
    EXPECT_TRUE(child->IsActive());
    EXPECT_NE(child->entityFlags & entityflags::Listed, 0u);
}

TEST_F(EntityHierarchy, AClientHandsItsEntityToTheParentsOwnerToAttach) {
    NetworkSessionFlags = 0x1 | 0x2;  // a client
    world.localPlayer = 1;
    child->networkOwner = 1;
    parent->networkOwner = 0;
    child->AttachTo(parent, 3, true);
    // The order matters: ownership goes from player 1 to the parent's owner 0 first, and the
    // request to attach follows. Bone 3 and the activate flag travel in that request, since the
    // client does not set the bone itself.
    EXPECT_EQ(Messages(), (Lines{"state c force 1 to 0 channel 2", "state c force 1 to 100 channel 2",
                                 "attach c to p bone 3 activate 1"}));
    EXPECT_EQ(child->networkOwner, 0);
    EXPECT_EQ(child->parent, parent);
    EXPECT_EQ(child->bone, -1);  // the owner attaches it
    // On a machine that does not control it nothing happens.
    gcEntity* foreign = world.Place(child->GetTemplate(), "f");
    // Owner 2 is neither the local player 1 nor the parent's owner 0, so this machine may not hand
    // the entity over.
    foreign->networkOwner = 2;
    EntityLog().clear();
    foreign->AttachTo(parent, 3, true);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(foreign->parent, nullptr);
}

}  // namespace
