#include "tools/demodata/NavData.h"

#include "engine/world/nav/eNavMesh.h"
#include "game/flow/gcMap.h"
#include "tools/demodata/ArenaData.h"
#include "tools/demodata/DemoWriters.h"
#include "tools/navbuild/NavBuilder.h"

namespace demodata {

namespace {

// The stage's top as (kNavCells + 1)^2 vertices from corner (-half, -half);
// cell (i, j) is the triangles A(i, j) B(i+1, j) C(i+1, j+1) and
// A(i, j) B(i+1, j+1) C(i, j+1).
navbuild::Source StageSource() {
    navbuild::Source source;
    const float cell = 2.0f * kStageHalf / float(kNavCells);
    const int32_t side = kNavCells + 1;
    for (int32_t j = 0; j < side; ++j) {
        for (int32_t i = 0; i < side; ++i) {
            source.positions.push_back({float(i) * cell - kStageHalf, float(j) * cell - kStageHalf, 0.0f});
        }
    }
    auto at = [side](int32_t i, int32_t j) { return j * side + i; };
    for (int32_t j = 0; j < kNavCells; ++j) {
        for (int32_t i = 0; i < kNavCells; ++i) {
            source.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            source.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    source.origin = {0.0f, 0.0f, -kNavBelow};
    return source;
}

}  // namespace

bool WriteNavMesh(gcMap& map, std::string* error) {
    auto* mesh = ListedObject<eNavMesh>(map, kNavMesh, kNavMeshName);
    if (mesh == nullptr) {
        *error = "the arena has no room for its navigation mesh";
        return false;
    }
    // The map's file holds its meshes.
    return navbuild::Build(StageSource(), *mesh, error);
}

bool DescribeNavMesh(gcMap& map, std::string* details, std::string* error) {
    auto* mesh = Member<eNavMesh>(map, TypeId::eNavMesh, kNavMesh);
    if (mesh == nullptr || mesh->GetTriangleCount() == 0) {
        *error = std::string("the arena's navigation mesh ") + kNavMeshName + " did not load";
        return false;
    }
    *details += Describe("; navigation %s (%d triangles)", mesh->name.text, mesh->GetTriangleCount());
    return true;
}

}  // namespace demodata
