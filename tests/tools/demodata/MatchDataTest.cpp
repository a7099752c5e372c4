// The arena's match loaded back: each fighter's computer controller runs its
// own machine of the five states, its strike is the attack set's named entry
// and its hit script, and every object the scripts name resolves to the
// loaded object itself (not a placeholder made before the object was read).
#include "game/data/gcStateMachine.h"
#include "game/entity/gcBipedController.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAttack.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/flow/gcActivationStatements.h"
#include "game/script/gcTimer.h"
#include "tests/tools/demodata/DemoDataFixture.h"
#include "tools/demodata/MatchData.h"

#include <gtest/gtest.h>

namespace {

using namespace demodata;

class LoadedMatch : public LoadedMaps {};

}  // namespace
