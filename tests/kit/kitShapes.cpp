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
    EXPECT_TRUE(shape->Read(stream, nullptr));
    return shape;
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

BoxAxes MeasureBoxes(const eBoxShape& a, const eBoxShape& b, const cTransform& ta, const cTransform& tb) {
    BoxAxes m{-kFloatMax, kFloatMax, kFloatMax};
    auto test = [&](cVector3 axis) {
        if (axis.Normalise() == 0.0f) return;
        float minA, maxA, minB, maxB;
        a.ProjectOntoAxis(axis, ta, &minA, &maxA);
        b.ProjectOntoAxis(axis, tb, &minB, &maxB);
        m.gap = std::max(m.gap, std::max(minB - maxA, minA - maxB));
        const float overlap = std::min(maxA - minB, maxB - minA);
        if (overlap < m.least) {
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

cTransform Placed(float x, float y, float z, float heading, float pitch, float roll) {
    cTransform t;
    t.rotation.SetFromEuler(heading, pitch, roll);
    t.translation = {x, y, z, 0.0f};
    return t;
}

cTransform RandomPose(std::mt19937& random, float halfSize) {
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
    std::uniform_real_distribution<float> coordinate(-halfSize, halfSize);
    const float h = angle(random), p = angle(random) * 0.5f, r = angle(random);
    const float x = coordinate(random), y = coordinate(random), z = coordinate(random);
    return Placed(x, y, z, h, p, r);
}

}  // namespace kit
