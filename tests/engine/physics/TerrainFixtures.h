#pragma once
// Static triangle fixtures of the terrain pair tests: a heightmap shape of
// n x n patches filled from a height function, whose template any registered
// object stands in for, and builder meshes over the same ground.
#include "engine/physics/eHeightmapShape.h"
#include "engine/physics/eMeshShape.h"
#include "tests/kit/kitClasses.h"
#include "tools/meshbuild/CollisionMeshBuilder.h"

#include <gtest/gtest.h>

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

// A built mesh, the build asserted.
inline void BuildMesh(const meshbuild::CollisionMeshBuilder& builder, eMeshShape* mesh) {
    std::string error;
    ASSERT_TRUE(builder.Build(mesh, &error)) << error;
}

}  // namespace terrain
