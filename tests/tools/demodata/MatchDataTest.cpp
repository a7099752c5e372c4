// The arena's match loaded back: each fighter's computer controller runs its
// own machine of the five states, its strike is the attack set's named entry
// and its hit script, and every object the scripts name resolves to the
// loaded object itself (not a placeholder made before the object was read).
#include "game/data/gcEnumeration.h"
#include "game/data/gcStateMachine.h"
#include "game/entity/gcBipedController.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAttack.h"
#include "game/entity/gcEntityTemplate.h"
#include "tests/tools/demodata/DemoDataFixture.h"
#include "tools/demodata/MatchData.h"

#include <gtest/gtest.h>

namespace {

using namespace demodata;

class LoadedMatch : public LoadedMaps {};

// Each fighter's computer controller names its own machine, loaded with
// its five states, and its strike the attack set's named entry.
TEST_F(LoadedMatch, EachComputerControllerRunsItsOwnMachine) {
    for (int32_t f = 0; f < kFighterCount; ++f) {
        SCOPED_TRACE(kFighterNames[f]);
        auto* entity = Member<gcEntity>(TypeId::gcEntity, FighterSlot(kFighter, f));
        ASSERT_NE(entity, nullptr);
        auto* entityTemplate = Loaded<gcEntityTemplate>(entity->entityTemplate);
        ASSERT_NE(entityTemplate, nullptr);
        auto* controller = gcNPCBipedControllerTemplate::Cast(
            entityTemplate->controllerTemplates.GetElement(uint32_t(entity->wantedController)));
        ASSERT_NE(controller, nullptr);
        auto* machine = Loaded<gcStateMachine>(controller->stateMachines[0]);
        ASSERT_NE(machine, nullptr);
        EXPECT_EQ(machine->id, IdOf(Slot(kFighterMachine + f)));
        EXPECT_EQ(machine->states.GetCount(), 5u);
        EXPECT_NE(machine->startState.GetState(), nullptr);
        auto* attacks = gcEntityAttackSet::Cast(controller->attackSets.GetElement(0));
        ASSERT_NE(attacks, nullptr);
        EXPECT_EQ(attacks->enumeration.Get(), Member<gcEnumeration>(TypeId::gcEnumeration, kAttackNames));
        EXPECT_FALSE(attacks->GetAttack(0)->onHit.list.IsEmpty());
    }
}

// Every object the loaded arena holds is the object itself: one named by a
// script or skin before its own file or group was read, or read too deep
// for the file table, would be a placeholder.
TEST_F(LoadedMatch, NothingTheArenaHoldsIsAPlaceholder) {
    uint32_t count = 0;
    cGroup** groups = map->GetGroups(&count);
    ASSERT_EQ(count, gcMap::kGroupCount);
    std::string placeholders;
    uint32_t members = 0;
    for (uint32_t g = 0; g < count; ++g) {
        if (groups[g] == nullptr) continue;
        cObject* member = groups[g]->firstMember;
        for (uint32_t left = groups[g]->GetCount(); left > 0 && member != nullptr; --left, member = member->groupNext) {
            ++members;
            if ((member->flags & cObject::kPlaceholder) != 0) placeholders += std::string(" ") + member->name.text;
        }
    }
    EXPECT_GT(members, 40u);
    EXPECT_EQ(placeholders, "");
}

}  // namespace
