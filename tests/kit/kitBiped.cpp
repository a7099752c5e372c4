/*
 * Builds static collision shapes and biped bodies for physics tests, and records the contacts they
 * cause. The ramp, wall, corner and crease are made of quads in world coordinates and added with
 * an identity pose, whereas the floor is a grid moved into place by its pose. AddBiped gives every
 * shape a matching part in a controller template, and Walk drives the resulting controller.
 * HandlerRecord and CullAround give tests the contacts to check.
 */
#include "tests/kit/kitBiped.h"

#include "cCore/cMath.h"
#include "engine/geometry/eDynamicModel.h"
#include "engine/physics/eBipedController.h"
#include "engine/physics/eCollisionHandler.h"
#include "engine/physics/ePhysicsWorld.h"
#include "engine/physics/eSphereQuery.h"

#include <gtest/gtest.h>

namespace kit {

namespace {

using meshbuild::CollisionMeshBuilder;

cVector3 V(float x, float y, float z) {
    return {x, y, z, 0.0f};
}

// Two triangles p0 p1 p2 and p0 p2 p3, wound so their front faces along facing.
void AddQuad(CollisionMeshBuilder& b, const cVector3& p0, const cVector3& p1, const cVector3& p2,
             const cVector3& p3, const cVector3& facing, uint8_t surface) {
    // The cross product of the first two edges tells which way p0 p1 p2 faces; a negative dot with
    // facing swaps two indices in both triangles. Corners (0,0,0), (1,0,0), (1,1,0) face +z. Only
    // the first triangle is tested, so the four corners must be flat, convex and in order around
    // the edge.
    cVector3 e0, e1, n;
    e0.SetSubtract(p1, p0);
    e1.SetSubtract(p2, p1);
    n.SetCross(e0, e1);
    const uint16_t i0 = b.AddVertex(p0.x, p0.y, p0.z), i1 = b.AddVertex(p1.x, p1.y, p1.z),
                   i2 = b.AddVertex(p2.x, p2.y, p2.z), i3 = b.AddVertex(p3.x, p3.y, p3.z);
    if (n.Dot(facing) >= 0.0f) {
        b.AddTriangle(i0, i1, i2, surface);
        b.AddTriangle(i0, i2, i3, surface);
    } else {
        b.AddTriangle(i0, i2, i1, surface);
        b.AddTriangle(i0, i3, i2, surface);
    }
}

// base is the middle of the bottom edge. The normal is flattened before use, so it needs a
// horizontal part; a vertical one would leave nothing to normalise. Normal (1,0,0) with width 4
// gives along (0,2,0), a wall from y - 2 to y + 2.
void AddWallQuads(CollisionMeshBuilder& b, const cVector3& base, const cVector3& normal, float width,
                  float height, bool twoSided, uint8_t surface) {
    cVector3 n = normal;
    n.z = 0.0f;
    n.Normalise();
    const cVector3 along = V(-n.y * 0.5f * width, n.x * 0.5f * width, 0.0f);
    cVector3 p0, p1, p2, p3;
    p0.SetSubtract(base, along);
    p1.SetAdd(base, along);
    p2 = p1;
    p2.z += height;
    p3 = p0;
    p3.z += height;
    AddQuad(b, p0, p1, p2, p3, n, surface);
    if (twoSided) {
        cVector3 back;
        back.SetNegated(n);
        // The same corners with the opposite facing make AddQuad reverse the winding, which gives
        // the wall its second side.
        AddQuad(b, p0, p1, p2, p3, back, surface);
    }
}

}  // namespace

eStaticModel* BipedScene::AddFloor(const cVector3& centre, int32_t quads, uint8_t surface) {
    CollisionMeshBuilder b = meshbuild::MakeGridBuilder(quads, quads, 1.0f, nullptr, 8);
    // Stamped on the builder's triangles because the surface has to be in place before
    // AddStaticMesh takes the builder.
    for (meshbuild::CollisionTriangle& t : b.triangles) t.surface = surface;
    cTransform pose;
    pose.SetIdentity();
    pose.translation = centre;
    return AddStaticMesh(b, pose);
}

eStaticModel* BipedScene::AddRamp(float degrees, const cVector3& foot, float run, float width,
                                  uint8_t surface) {
    CollisionMeshBuilder b;
    // foot is the middle of the low edge and the ramp climbs towards +x. At 45 degrees a run of 4
    // rises 4. The facing (-sin, 0, cos) is the slope's upward normal, about (-0.5, 0, 0.87) at 30
    // degrees.
    const float rise = run * TanDegrees(degrees), h = 0.5f * width;
    AddQuad(b, V(foot.x, foot.y - h, foot.z), V(foot.x + run, foot.y - h, foot.z + rise),
            V(foot.x + run, foot.y + h, foot.z + rise), V(foot.x, foot.y + h, foot.z),
            V(-SinDegrees(degrees), 0.0f, CosDegrees(degrees)), surface);
    cTransform pose;
    pose.SetIdentity();
    return AddStaticMesh(b, pose);
}

eStaticModel* BipedScene::AddWall(const cVector3& base, const cVector3& normal, float width, float height,
                                  bool twoSided, uint8_t surface) {
    CollisionMeshBuilder b;
    AddWallQuads(b, base, normal, width, height, twoSided, surface);
    cTransform pose;
    pose.SetIdentity();
    return AddStaticMesh(b, pose);
}

eStaticModel* BipedScene::AddCorner(const cVector3& corner, float size, uint8_t surface) {
    CollisionMeshBuilder b;
    // Each wall's base is shifted by half its size so the two meet in the vertical edge above
    // corner. With size 4 at the origin, one spans y 0 to 4 facing +x and the other x 0 to 4
    // facing +y, both towards the enclosed quarter.
    AddWallQuads(b, V(corner.x, corner.y + 0.5f * size, corner.z), V(1, 0, 0), size, size, false, surface);
    AddWallQuads(b, V(corner.x + 0.5f * size, corner.y, corner.z), V(0, 1, 0), size, size, false, surface);
    cTransform pose;
    pose.SetIdentity();
    return AddStaticMesh(b, pose);
}

eStaticModel* BipedScene::AddCrease(float degrees, const cVector3& start, float length, float halfWidth) {
    CollisionMeshBuilder b;
    // degrees is the tilt of each side from the horizontal, so the trough runs along x with its
    // bottom at start.y. At 45 degrees and halfWidth 2, both outer edges lie 2 above it, and the
    // facings lean inwards over the bottom line.
    const float rise = halfWidth * TanDegrees(degrees), s = SinDegrees(degrees), c = CosDegrees(degrees);
    const float x0 = start.x, x1 = start.x + length, y = start.y, z = start.z;
    AddQuad(b, V(x0, y - halfWidth, z + rise), V(x1, y - halfWidth, z + rise), V(x1, y, z), V(x0, y, z),
            V(0, s, c), 0);
    AddQuad(b, V(x0, y, z), V(x1, y, z), V(x1, y + halfWidth, z + rise), V(x0, y + halfWidth, z + rise),
            V(0, -s, c), 0);
    cTransform pose;
    pose.SetIdentity();
    return AddStaticMesh(b, pose);
}

eBipedController* BipedScene::AddBiped(std::vector<std::unique_ptr<eShape>> shapes, const cTransform& pose,
                                       float mass, float slopeLimit, eDynamicModel* into) {
    auto* t = new eBipedControllerTemplate;
    t->slopeLimit = slopeLimit;
    EXPECT_TRUE(t->partList.Resize(uint32_t(shapes.size())));
    // Part i describes shape i, so the two lists must keep the same order. mass goes to every part
    // undivided: two shapes with mass 40 make two parts of 40.
    for (size_t i = 0; i < shapes.size(); ++i) {
        auto* config = new eBipedControllerConfig;
        config->name.Format("part%d", int(i));
        // The hash depends on the text, so it is computed after Format has written the name.
        config->name.ComputeHash();
        config->mass = mass;
        t->partList.SetElement(uint32_t(i), config);
    }
    // shapes is moved from here, so its size has to be used before this call.
    eDynamicModel* model = AddWithController(std::move(shapes), t, pose, 0, into);
    return eBipedController::Cast(model->GetActiveController());
}

eBipedController* BipedScene::AddBiped(std::unique_ptr<eShape> shape, const cTransform& pose, float mass,
                                       float slopeLimit, eDynamicModel* into) {
    std::vector<std::unique_ptr<eShape>> shapes;
    // A unique_ptr cannot be copied out of an initializer list, so the one-element vector is
    // filled by a move.
    shapes.push_back(std::move(shape));
    return AddBiped(std::move(shapes), pose, mass, slopeLimit, into);
}

void BipedScene::Walk(eBipedController* biped, const cVector3& velocity, int32_t frames, int32_t ticks) {
    // The velocity is set once, before the first frame, and is neither repeated per frame nor
    // cleared afterwards.
    biped->SetVelocity(velocity);
    Step(frames, ticks);
}

void HandlerRecord::Callback(eContactBlock* block, void* context, eHandlerContact* contacts, int32_t count) {
    HandlerRecord& record = *static_cast<HandlerRecord*>(context);
    // A null block marks a sensor report, which replaces the previous one and leaves the hits
    // alone. Otherwise hitBatches counts every call while hits keeps only the latest batch.
    // context must point to a HandlerRecord, and the contacts are copied so tests can read them
    // later.
    if (block == nullptr) {
        record.sensors.assign(contacts, contacts + count);
        return;
    }
    ++record.hitBatches;
    record.hits.assign(contacts, contacts + count);
}

void CullAround(QueryScene& scene, const cVector3& centre, float reach, eContactCollector* out) {
    // reach becomes the query sphere's radius, and the results go into the caller's collector.
    CullSphere(scene.Scene(), nullptr, cSphere{centre.x, centre.y, centre.z, reach}, 1u, 0u, nullptr, out);
}

}  // namespace kit
