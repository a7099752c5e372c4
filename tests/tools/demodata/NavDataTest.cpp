// The arena's navigation mesh loaded back through the pack: registered as
// the arena's activation registers it, it leads blue from its start to red's
// along the stage, and holds nothing beyond the stage.
#include "engine/world/nav/eNavLocation.h"
#include "engine/world/nav/eNavMesh.h"
#include "tests/tools/demodata/DemoDataFixture.h"
#include "tools/demodata/NavData.h"

#include <gtest/gtest.h>

namespace {

using namespace demodata;

class LoadedNav : public LoadedMaps {
protected:
    void SetUp() override {
        LoadedMaps::SetUp();
        if (HasFatalFailure()) return;
        mesh = Member<eNavMesh>(TypeId::eNavMesh, kNavMesh);
        ASSERT_NE(mesh, nullptr);
        mesh->SetRegistered(true);
    }
    void TearDown() override {
        if (mesh != nullptr) mesh->SetRegistered(false);
        LoadedMaps::TearDown();
    }
    static eNavLocation At(const float (&point)[3]) {
        eNavLocation location;
        location.position = cVector3{point[0], point[1], point[2], 0.0f};
        return location;
    }
    eNavMesh* mesh = nullptr;
};

// Both starts stand on the mesh, and the way from blue's to red's leads
// straight along -x: nothing on the stage stands between them.
TEST_F(LoadedNav, APathLeadsFromBluesStartToReds) {
    eNavLocation blue = At(kFighterStart[1]);
    eNavLocation red = At(kFighterStart[0]);
    ASSERT_TRUE(blue.Update());
    ASSERT_TRUE(red.Update());
    EXPECT_EQ(blue.GetMesh(), mesh);
    EXPECT_EQ(red.GetMesh(), mesh);
    EXPECT_NE(blue.triangle, red.triangle);
    cVector3 direction;
    ASSERT_TRUE(NavGetPathDirection(direction, blue, red, 15, 0.25f));
    EXPECT_NEAR(direction.x, -1.0f, 1e-4f);
    EXPECT_NEAR(direction.y, 0.0f, 1e-4f);
}

// Points near the stage's corners are on the mesh; a pillar's centre, off
// the stage, and a point under the stage are over none.
TEST_F(LoadedNav, TheMeshCoversTheStageAlone) {
    uint8_t triangle = kNavNone;
    for (float x : {-kStageHalf + 0.1f, kStageHalf - 0.1f}) {
        for (float y : {-kStageHalf + 0.3f, kStageHalf - 0.3f}) {
            EXPECT_EQ(FindNavMeshAtPoint(cVector3{x, y, 0.0f, 0.0f}, triangle), mesh) << x << ", " << y;
        }
    }
    EXPECT_EQ(FindNavMeshAtPoint(cVector3{kPillarOffset, kPillarOffset, 0.0f, 0.0f}, triangle), nullptr);
    EXPECT_EQ(FindNavMeshAtPoint(cVector3{0.0f, 0.0f, -1.0f, 0.0f}, triangle), nullptr);
}

}  // namespace
