#pragma once
// Static triangle fixtures of the terrain pair tests: a heightmap shape of
// n x n patches filled from a height function, whose template any registered
// object stands in for, and builder meshes over the same ground.
#include "engine/physics/eContactSet.h"
#include "engine/physics/eHeightmapShape.h"
#include "engine/physics/eMeshShape.h"
#include "tests/kit/kitClasses.h"
#include "tools/meshbuild/CollisionMeshBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace terrain {

using HeightFunction = float (*)(float x, float y);

// The heightmap's vertex heights come from height(x, y) at the vertex.
class Heightmap {
public:
    kit::PlainObject owner;
    eHeightmapShape shape;

    explicit Heightmap(int32_t patches, float quad, HeightFunction height = nullptr) {
        EXPECT_TRUE(owner.RegisterHandle());
        EXPECT_TRUE(shape.heights.Resize(patches * patches * 25, 0.0f));
        shape.Attach(owner.GetHandle(), patches, quad);
        if (height == nullptr) return;
        cVector3 vertices[25];
        for (int32_t p = 0; p < patches * patches; ++p) {
            EXPECT_TRUE(shape.GetPatchVertices(vertices, p % patches, p / patches));
            for (int32_t v = 0; v < 25; ++v) shape.heights[p * 25 + v] = height(vertices[v].x, vertices[v].y);
        }
    }
    ~Heightmap() { owner.UnregisterHandle(); }
    Heightmap(const Heightmap&) = delete;
    Heightmap& operator=(const Heightmap&) = delete;
};

// The grounds the routes are compared on: a flat floor whose inner edges are
// clear, a 30 degree ramp and a hill whose edges all stand.
inline float Ramp(float x, float) { return 0.57735027f * x; }
inline float Hill(float x, float y) { return 1.5f * std::exp(-0.08f * (x * x + y * y)); }

struct Ground {
    const char* name;
    meshbuild::CollisionMeshBuilder builder;
    HeightFunction height;  // null for the floor
};

inline std::vector<Ground> ComparisonGrounds() {
    std::vector<Ground> grounds;
    grounds.push_back({"floor", meshbuild::MakeGridBuilder(8, 8, 1.0f, nullptr, 16), nullptr});
    grounds.push_back({"ramp", meshbuild::MakeGridBuilder(8, 8, 1.0f, &Ramp, 16), &Ramp});
    grounds.push_back({"hill", meshbuild::MakeGridBuilder(12, 12, 0.75f, &Hill, 16), &Hill});
    return grounds;
}

// The contact of greatest depth; null for an empty set.
inline const eContact* Deepest(const eContactSet& set) {
    const eContact* best = nullptr;
    for (int32_t i = 0; i < set.count; ++i) {
        if (best == nullptr || set.contacts[i].depth > best->depth) best = &set.contacts[i];
    }
    return best;
}

// A built mesh, the build asserted.
inline void BuildMesh(const meshbuild::CollisionMeshBuilder& builder, eMeshShape* mesh) {
    std::string error;
    ASSERT_TRUE(builder.Build(mesh, &error)) << error;
}

}  // namespace terrain
