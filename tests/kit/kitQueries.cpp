/*
 * Extends the physics scene with static mesh models and installs the collision queries while it
 * lives. One surface set, filled from the scene's surfaces, serves both the static models and the
 * bodies added here, so its handle is registered in the constructor before any model is made.
 */
#include "tests/kit/kitQueries.h"

#include "cCore/cMemoryStream.h"
#include "engine/physics/eCollisionQueries.h"
#include "engine/physics/eMeshShape.h"
#include "tests/kit/kitMeshes.h"

#include <gtest/gtest.h>

namespace kit {

QueryScene::QueryScene() {
    EXPECT_TRUE(surfaceSet.surfaces.Resize(kSurfaceCount));
    for (int32_t i = 0; i < kSurfaceCount; ++i) surfaceSet.surfaces[i] = surfaces[i]->GetHandle();
    EXPECT_TRUE(surfaceSet.RegisterHandle());
    InstallCollisionQueries();
}

QueryScene::~QueryScene() {
    for (StaticPart& part : statics) {
        // Static models leave the scene while the queries are still installed.
        if (part.model != nullptr) RemoveStatic(part.model.get());
    }
    RemoveCollisionQueries();
}

eStaticModel* QueryScene::AddStaticMesh(const meshbuild::CollisionMeshBuilder& builder, const cTransform& pose) {
    StaticPart part;
    StaticMeshFixture fixture = MakeStaticMesh();
    part.mesh = std::make_unique<eStaticMesh>();
    // The mesh is first read from fixture bytes; its collision shape comes separately from the
    // builder.
    cMemoryStream in(StaticMeshBytes(fixture));
    EXPECT_TRUE(part.mesh->Read(in, nullptr));
    auto* shape = new eMeshShape(part.mesh.get());
    std::string error;
    EXPECT_TRUE(builder.Build(shape, &error)) << error;
    // The mesh takes over the shape allocated above, and takes its bounding radius so that both
    // cover the same extent.
    part.mesh->ownedObject = shape;
    part.mesh->radius = shape->boundingRadius;
    EXPECT_TRUE(part.mesh->RegisterHandle());
    part.modelTemplate = std::make_unique<eStaticModelTemplate>();
    part.modelTemplate->mesh = part.mesh->GetHandle();
    part.modelTemplate->surfaceSet = surfaceSet.GetHandle();
    part.modelTemplate->Initialise(nullptr, 0);
    part.model = std::make_unique<eStaticModel>();
    eStaticModel* model = part.model.get();
    model->geomTemplate = part.modelTemplate.get();
    model->Initialise(nullptr, 0);
    model->scene = &world.scene;
    model->SetTransform(pose);
    model->SetFlags(geomflags::Active | geomflags::Collidable, 0);
    statics.push_back(std::move(part));
    return model;
}

void QueryScene::RemoveStatic(eStaticModel* model) { model->SetFlags(0, geomflags::Collidable | geomflags::Active); }

eDynamicModel* QueryScene::AddBody(std::unique_ptr<eShape> shape, const cTransform& pose) {
    eDynamicModel* model = Add(std::move(shape), pose);
    // Set after Add returns, when the body's controller is already active.
    model->partSet = surfaceSet.GetHandle();
    return model;
}

}  // namespace kit
