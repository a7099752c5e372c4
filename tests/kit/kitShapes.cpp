/*
 * Makes shapes and poses for collision tests. Most makers set a shape's plain fields, write it to
 * memory and read it back through ReadBack, so a test gets a shape in the state that loading
 * leaves it in. WrittenBoxHull stops short of the read for tests that want the raw hull, and
 * BoxHull takes it the rest of the way. MeasureBoxes works out the overlap of two boxes by
 * projection alone.
 */
#include "tests/kit/kitShapes.h"

#include "cCore/cMemoryStream.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kit {

namespace {

template <class T>
std::unique_ptr<T> ReadBack(const T& written) {
    cMemoryStream stream(ShapeBytes(written));
    auto shape = std::make_unique<T>();
    // A failed read is recorded, but the shape is still returned, never null.
    EXPECT_TRUE(shape->Read(stream, nullptr));
    return shape;
}

template <class T>
void Fill(cArray<T>* array, std::initializer_list<T> values) {
    // A failed assertion returns from Fill alone; the caller carries on with its other arrays.
    ASSERT_TRUE(array->Resize(static_cast<int32_t>(values.size())));
    int32_t i = 0;
    for (const T& v : values) (*array)[i++] = v;
}

}  // namespace

std::vector<uint8_t> ShapeBytes(const eShape& shape) {
    cMemoryStream stream;
    shape.Write(stream);
    return stream.Bytes();
}

std::unique_ptr<eSphereShape> MakeSphere(float radius) {
    eSphereShape s;
    s.boundingRadius = radius;
    return ReadBack(s);
}

std::unique_ptr<eBoxShape> MakeBox(float hx, float hy, float hz) {
    eBoxShape b;
    b.halfExtents = {hx, hy, hz, 0.0f};
    return ReadBack(b);
}

std::unique_ptr<eMultiSphereShape> MakeMultiSphere(float radius, float halfLength) {
    eMultiSphereShape m;
    m.radius = radius;
    m.halfLength = halfLength;
    return ReadBack(m);
}

std::unique_ptr<eCapsuleShape> MakeCapsule(float radius, float halfLength) {
    eCapsuleShape c;
    c.radius = radius;
    c.halfLength = halfLength;
    return ReadBack(c);
}

// Tries the 15 separating axes of two boxes: three face normals each and nine edge cross products.
// For unrotated boxes of half size 1 set 1.5 apart on x, the x axis gives gap -0.5 and overlap
// 0.5. A positive gap means the boxes are apart.
BoxAxes MeasureBoxes(const eBoxShape& a, const eBoxShape& b, const cTransform& ta, const cTransform& tb) {
    BoxAxes m{-kFloatMax, kFloatMax, kFloatMax};
    auto test = [&](cVector3 axis) {
        // Parallel edges have a zero cross product, which gives no direction to test.
        if (axis.Normalise() == 0.0f) return;
        float minA, maxA, minB, maxB;
        a.ProjectOntoAxis(axis, ta, &minA, &maxA);
        b.ProjectOntoAxis(axis, tb, &minB, &maxB);
        m.gap = std::max(m.gap, std::max(minB - maxA, minA - maxB));
        const float overlap = std::min(maxA - minB, maxB - minA);
        if (overlap < m.least) {
            // The old least moves down before it is replaced. Parallel boxes offer the same axis
            // twice, so second can equal least.
            m.second = m.least;
            m.least = overlap;
        } else if (overlap < m.second) {
            m.second = overlap;
        }
    };
    for (int i = 0; i < 3; ++i) test(ta.rotation.Row(i));
    for (int i = 0; i < 3; ++i) test(tb.rotation.Row(i));
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            cVector3 axis;
            axis.SetCross(ta.rotation.Row(i), tb.rotation.Row(j));
            test(axis);
        }
    }
    return m;
}

std::unique_ptr<eCylinderShape> MakeCylinder(float radius, float halfHeight) {
    eCylinderShape c;
    c.radius = radius;
    c.halfHeight = halfHeight;
    return ReadBack(c);
}

std::unique_ptr<eCompoundShape> MakeBoxCompound(float half, std::initializer_list<float> xs) {
    eCompoundShape written;
    EXPECT_TRUE(written.children.Resize(static_cast<uint32_t>(xs.size())));
    uint32_t i = 0;
    for (float x : xs) {
        auto box = MakeBox(half, half, half);
        box->localTransform = Placed(x, 0, 0);
        // The compound takes over the box, so the pointer has to let go of it.
        written.children.SetElement(i++, box.release());
    }
    return ReadBack(written);
}

std::unique_ptr<eConvexHullShape> WrittenBoxHull(float hx, float hy, float hz, const cVector3& c) {
    auto hull = std::make_unique<eConvexHullShape>();
    EXPECT_TRUE(hull->vertices.Resize(8));
    for (int32_t i = 0; i < 8; ++i) {
        // The bits of i pick the signs, bit 0 for x, bit 1 for y and bit 2 for z: corner 5 is
        // (+hx, -hy, +hz) from c.
        hull->vertices[i] = {c.x + ((i & 1) ? hx : -hx), c.y + ((i & 2) ? hy : -hy), c.z + ((i & 4) ? hz : -hz), 0};
    }
    Fill(&hull->normals, {cVector3{1, 0, 0, 0}, cVector3{0, 1, 0, 0}, cVector3{0, 0, 1, 0}});
    Fill(&hull->edgeDirections, {cVector3{1, 0, 0, 0}, cVector3{0, 1, 0, 0}, cVector3{0, 0, 1, 0}});
    Fill<uint8_t>(&hull->faceIndices, {1, 3, 7, 5, 0, 4, 6, 2, 2, 6, 7, 3, 0, 1, 5, 4, 4, 5, 7, 6, 0, 2, 3, 1});
    // Opposite faces share one normal, and the last field is 1 where it must be flipped. The first
    // face uses corners 1, 3, 7, 5, all with bit 0 set, so it is +x.
    Fill(&hull->faces, {eHullFace{0, 4, 0, 0}, eHullFace{4, 4, 0, 1}, eHullFace{8, 4, 1, 0}, eHullFace{12, 4, 1, 1},
                        eHullFace{16, 4, 2, 0}, eHullFace{20, 4, 2, 1}});
    // Each edge joins corners that differ in one bit, and that bit is its direction: 1 and 3
    // differ in bit 1, so direction 1.
    Fill(&hull->edges, {eHullEdge{0, 1, 0}, eHullEdge{2, 3, 0}, eHullEdge{4, 5, 0}, eHullEdge{6, 7, 0},
                        eHullEdge{0, 2, 1}, eHullEdge{1, 3, 1}, eHullEdge{4, 6, 1}, eHullEdge{5, 7, 1},
                        eHullEdge{0, 4, 2}, eHullEdge{1, 5, 2}, eHullEdge{2, 6, 2}, eHullEdge{3, 7, 2}});
    return hull;
}

std::unique_ptr<eConvexHullShape> BoxHull(float hx, float hy, float hz, const cVector3& c) {
    auto written = WrittenBoxHull(hx, hy, hz, c);
    cMemoryStream stream(kit::ShapeBytes(*written));
    auto hull = std::make_unique<eConvexHullShape>();
    EXPECT_TRUE(hull->Read(stream, nullptr));
    return hull;
}

std::unique_ptr<eConvexHullShape> CylinderHull(float radius, float halfHeight) {
    eConvexHullShape built;
    EXPECT_TRUE(eCylinderShape::BuildHull(&built, radius, halfHeight));
    return ReadBack(built);
}

cTransform Placed(float x, float y, float z, float heading, float pitch, float roll) {
    cTransform t;
    t.rotation.SetFromEuler(heading, pitch, roll);
    t.translation = {x, y, z, 0.0f};
    return t;
}

cTransform RandomPose(std::mt19937& random, float halfSize) {
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
    std::uniform_real_distribution<float> coordinate(-halfSize, halfSize);
    // Separate declarations fix the order of the draws, which function arguments would not, so a
    // seed gives the same pose everywhere the distribution does. Halving keeps pitch within 90
    // degrees either way.
    const float h = angle(random), p = angle(random) * 0.5f, r = angle(random);
    const float x = coordinate(random), y = coordinate(random), z = coordinate(random);
    return Placed(x, y, z, h, p, r);
}

}  // namespace kit
