// The arena's scenery loaded back through the pack: the yard and the hut
// with the door between them, the environment that draws the sky, the
// regions and the trigger that streams the second one in.
#include "engine/geometry/eSky.h"
#include "engine/geometry/eStaticMesh.h"
#include "engine/geometry/eStaticModel.h"
#include "engine/world/ePortal.h"
#include "engine/world/eRoom.h"
#include "engine/world/eRoomEnvironment.h"
#include "engine/world/eRoomSet.h"
#include "tests/tools/demodata/DemoDataFixture.h"
#include "tools/demodata/SceneryData.h"

#include <gtest/gtest.h>

namespace {

using namespace demodata;

TEST_F(LoadedMaps, TheHutAndTheSkyHaveTheirMeshes) {
    auto* hut = Member<eRoom>(TypeId::eRoom, kHutRoom);
    ASSERT_NE(hut, nullptr);
    auto* walls = Loaded<eStaticModelTemplate>(hut->geometryTemplate);
    ASSERT_NE(walls, nullptr);
    EXPECT_NE(Loaded<eStaticMesh>(walls->mesh), nullptr);
    auto* sky = Member<eSky>(TypeId::eSky, kSky);
    ASSERT_NE(sky, nullptr);
    auto* model = Loaded<eStaticModelTemplate>(sky->backgroundTemplates[0]);
    ASSERT_NE(model, nullptr);
    EXPECT_NE(Loaded<eStaticMesh>(model->mesh), nullptr);
}

}  // namespace
