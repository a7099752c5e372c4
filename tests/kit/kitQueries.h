#pragma once
// The collision-query scene: the physics scene's world, surfaces and room
// (-100 to 100 on every axis), the query hooks installed, static models
// carrying builder meshes, and dynamic models whose surface set names the
// scene's surfaces (a body's surface index picks one).
#include "engine/geometry/eStaticMesh.h"
#include "engine/geometry/eStaticModel.h"
#include "engine/world/eSurfaceSet.h"
#include "tests/kit/kitPhysics.h"
#include "tools/meshbuild/CollisionMeshBuilder.h"

#include <memory>
#include <vector>

namespace kit {

class QueryScene : public PhysicsScene {
public:
    QueryScene();
    ~QueryScene();

    eSurfaceSet surfaceSet;

    // A static model whose mesh owns the built collision mesh, placed at
    // pose, collidable, in the scene.
    eStaticModel* AddStaticMesh(const meshbuild::CollisionMeshBuilder& builder, const cTransform& pose);
    // A dynamic model of the shape; its bodies read surfaces from the set.
    eDynamicModel* AddBody(std::unique_ptr<eShape> shape, const cTransform& pose);
    void RemoveStatic(eStaticModel* model);

    eScene* Scene() { return &world.scene; }

private:
    struct StaticPart {
        std::unique_ptr<eStaticMesh> mesh;
        std::unique_ptr<eStaticModelTemplate> modelTemplate;
        std::unique_ptr<eStaticModel> model;
    };
    std::vector<StaticPart> statics;
};

}  // namespace kit
