#pragma once
// Shape fixtures: spheres, boxes and multi-spheres read from the chunks their
// own Write lays down (so every derived field is the one Read computes),
// placements from position and Euler angles, and seeded random poses.
#include "engine/physics/eBoxShape.h"
#include "engine/physics/eCapsuleShape.h"
#include "engine/physics/eMultiSphereShape.h"
#include "engine/physics/eSphereShape.h"

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace kit {

std::vector<uint8_t> ShapeBytes(const eShape& shape);

std::unique_ptr<eSphereShape> MakeSphere(float radius);
std::unique_ptr<eBoxShape> MakeBox(float hx, float hy, float hz);
std::unique_ptr<eMultiSphereShape> MakeMultiSphere(float radius, float halfLength);
std::unique_ptr<eCapsuleShape> MakeCapsule(float radius, float halfLength);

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
