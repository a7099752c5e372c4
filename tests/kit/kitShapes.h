#pragma once
// Shape fixtures: spheres, boxes and multi-spheres read from the chunks their
// own Write lays down (so every derived field is the one Read computes),
// placements from position and Euler angles, and seeded random poses.
#include "engine/physics/eBoxShape.h"
#include "engine/physics/eCapsuleShape.h"
#include "engine/physics/eCompoundShape.h"
#include "engine/physics/eConvexHullShape.h"
#include "engine/physics/eCylinderShape.h"
#include "engine/physics/eMultiSphereShape.h"
#include "engine/physics/eSphereShape.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <random>
#include <vector>

namespace kit {

std::vector<uint8_t> ShapeBytes(const eShape& shape);

std::unique_ptr<eSphereShape> MakeSphere(float radius);
std::unique_ptr<eBoxShape> MakeBox(float hx, float hy, float hz);
std::unique_ptr<eMultiSphereShape> MakeMultiSphere(float radius, float halfLength);
std::unique_ptr<eCapsuleShape> MakeCapsule(float radius, float halfLength);
std::unique_ptr<eCylinderShape> MakeCylinder(float radius, float halfHeight);
// Cubes of the half size at the given x, read back from the compound's own chunk.
std::unique_ptr<eCompoundShape> MakeBoxCompound(float half, std::initializer_list<float> xs);
// A box hull of half extents h centred on c in its local space, filled in
// code (vertex i has +h on the axes of its bits 0, 1, 2), and the same read
// back from the chunk its own Write lays down.
std::unique_ptr<eConvexHullShape> WrittenBoxHull(float hx, float hy, float hz, const cVector3& c = {0, 0, 0, 0});
std::unique_ptr<eConvexHullShape> BoxHull(float hx, float hy, float hz, const cVector3& c = {0, 0, 0, 0});
// The cylinder's 20-vertex hull, written and read back.
std::unique_ptr<eConvexHullShape> CylinderHull(float radius, float halfHeight);

// The separating-axis measure of a box pair over its fifteen axes: the
// largest gap (positive when apart) and the two least overlaps.
struct BoxAxes {
    float gap;
    float least, second;
};
BoxAxes MeasureBoxes(const eBoxShape& a, const eBoxShape& b, const cTransform& ta, const cTransform& tb);

// Heading, pitch and roll in degrees, then the position.
cTransform Placed(float x, float y, float z, float heading = 0.0f, float pitch = 0.0f, float roll = 0.0f);
// A random rotation and a position in the cube of the given half size.
cTransform RandomPose(std::mt19937& random, float halfSize);

}  // namespace kit
