/*
 * Implements the vector operations that are not inline: lengths and distances, directions from
 * angles and back, triangle normals, B-spline evaluation and chunk storage. Square roots are taken
 * in double and rounded back to float. A spline point is found by computing four weights and
 * summing four neighbouring points with them. Array elements are stored through the Read and Write
 * of the single vector.
 */
#include "cCore/cVector3.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"

#include <cmath>
#include <cstring>

float cVector2::Normalise() {
    float s = x * x + y * y;
    if (s == 0.0f) {
        return 0.0f;
    }
    float len = static_cast<float>(std::sqrt(static_cast<double>(s)));
    float inv = 1.0f / len;
    x *= inv;
    y *= inv;
    return len;
}

float cVector3::DistanceSquared(const cVector3& p) const {
    cVector3 d;
    // The subtraction also covers w, but LengthSquared leaves that lane out of the distance.
    d.SetSubtract(*this, p);
    return d.LengthSquared();
}

float cVector3::Distance(const cVector3& p) const {
    return static_cast<float>(std::sqrt(static_cast<double>(DistanceSquared(p))));
}

void cVector3::SetFromHeading(float headingDegrees) {
    x = -SinDegrees(headingDegrees);
    y = CosDegrees(headingDegrees);
    z = 0.0f;
}

void cVector3::SetFromHeadingPitch(float headingDegrees, float pitchDegrees) {
    float sh = SinDegrees(headingDegrees);
    float ch = CosDegrees(headingDegrees);
    float sp = SinDegrees(pitchDegrees);
    float cp = CosDegrees(pitchDegrees);
    x = -sh * cp;
    y = ch * cp;
    z = sp;
}

void cVector3::SetFromShorts(const int16_t s[3]) {
    // The factor is 1/128, so a stored 64 becomes 0.5 and the range runs from -256 to just under
    // 256.
    x = static_cast<float>(s[0]) * 0.0078125f;
    y = static_cast<float>(s[1]) * 0.0078125f;
    z = static_cast<float>(s[2]) * 0.0078125f;
}

void cVector3::SetTriangleNormal(const cVector3& a, const cVector3& b, const cVector3& c) {
    cVector3 ab;
    cVector3 bc;
    ab.SetSubtract(b, a);
    bc.SetSubtract(c, b);
    // Corners (0,0,0), (1,0,0) and (0,1,0) give (0,0,1). Corners on one line can give a zero cross
    // product, which Normalise leaves at zero.
    SetCross(ab, bc);
    Normalise();
}

float Vec3PitchDegrees(const cVector3& d) {
    return AsinDegrees(d.z);
}

float Vec3HeadingDegrees(const cVector3& d) {
    return HeadingDegreesFromXY(d.x, d.y);
}

void Vec3YawPitchDegrees(const cVector3& d, float& headingDegrees, float& pitchDegrees) {
    headingDegrees = HeadingDegreesFromXY(d.x, d.y);
    pitchDegrees = AsinDegrees(d.z);
}

void GetBSplineWeights(float t, float w[4]) {
    float t2 = t * t;
    float t3 = t2 * t;
    float u = 1.0f - t;
    // The four weights add up to 1. At t = 0 they are 1/6, 4/6, 1/6 and 0, at t = 1 they are 0,
    // 1/6, 4/6 and 1/6, so neighbouring segments join smoothly.
    w[0] = u * u * u / 6.0f;
    w[1] = (3.0f * t3 - 6.0f * t2 + 4.0f) / 6.0f;
    w[2] = (-3.0f * t3 + 3.0f * t2 + 3.0f * t + 1.0f) / 6.0f;
    w[3] = t3 / 6.0f;
}

void EvaluateSplineWeights(int segment, const float w[4], const void* points, int count, size_t strideBytes,
                           cVector3& out) {
    float sum[3] = {0.0f, 0.0f, 0.0f};
    if (count > 0) {
        const auto* base = static_cast<const unsigned char*>(points);
        for (int k = 0; k < 4; ++k) {
            // With five points, segment 1 uses indices 0, 0, 1, 2 and segment 4 uses 2, 3, 4, 4:
            // end points are repeated where the curve runs out of neighbours.
            int i = segment - 2 + k;
            if (i < 1) i = 0;
            if (i > count - 1) i = count - 1;
            float p[3];
            // Copying bytes lets the points lie at any stride or alignment; an aligned vector load
            // would not.
            std::memcpy(p, base + static_cast<size_t>(i) * strideBytes, sizeof p);
            for (int axis = 0; axis < 3; ++axis) {
                sum[axis] += w[k] * p[axis];
            }
        }
    }
    out.x = sum[0];
    out.y = sum[1];
    out.z = sum[2];
}

void EvaluateBSpline(int segment, float t, const void* points, int count, size_t strideBytes, cVector3& out) {
    float w[4];
    GetBSplineWeights(t, w);
    EvaluateSplineWeights(segment, w, points, count, strideBytes, out);
}

void cVector3::Read(cChunkReader& reader) {
    x = reader.ReadFloat();
    y = reader.ReadFloat();
    z = reader.ReadFloat();
}

void cVector3::Write(cChunkWriter& writer) const {
    writer.WriteFloat(x);
    writer.WriteFloat(y);
    writer.WriteFloat(z);
}

bool cArrayElement<cVector3>::ReadElements(cChunkReader& reader, int32_t count, cVector3* first) {
    for (int32_t i = 0; i < count; ++i) {
        first[i].Read(reader);
    }
    // The state is checked once after the loop, so on false the elements must not be taken as
    // valid.
    return reader.IsOk();
}

void cArrayElement<cVector3>::WriteElements(cChunkWriter& writer, int32_t count, const cVector3* first) {
    for (int32_t i = 0; i < count; ++i) {
        first[i].Write(writer);
    }
}

bool cArrayElement<cVector3Pair>::ReadElements(cChunkReader& reader, int32_t count, cVector3Pair* first) {
    for (int32_t i = 0; i < count; ++i) {
        first[i].first.Read(reader);
        first[i].second.Read(reader);
    }
    return reader.IsOk();
}

void cArrayElement<cVector3Pair>::WriteElements(cChunkWriter& writer, int32_t count, const cVector3Pair* first) {
    for (int32_t i = 0; i < count; ++i) {
        first[i].first.Write(writer);
        first[i].second.Write(writer);
    }
}
