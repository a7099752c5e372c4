/*
 * Builds, multiplies and takes apart rotations held as three rows. The angle setters write sines
 * and cosines through SetRow, which zeroes the w lane; the getters read heading and pitch back
 * from row1 and roll from the other two rows. Products and the transpose are finished in
 * temporaries before a row of the output is written, so the output may also be an input. The way
 * to axis and angle goes through a quaternion.
 */
#include "cCore/cMatrix3.h"

#include "cCore/cMath.h"
#include "cCore/cQuaternion.h"

#include <cmath>

namespace {

void SetRow(cVector3& row, float x, float y, float z) {
    row.x = x;
    row.y = y;
    row.z = z;
    row.w = 0.0f;
}

}  // namespace

// Built once, on first use from any thread.
cMatrix3 Matrix3Identity() {
    static const cMatrix3 identity = [] {
        cMatrix3 built;
        SetRow(built.row0, 1.0f, 0.0f, 0.0f);
        SetRow(built.row1, 0.0f, 1.0f, 0.0f);
        SetRow(built.row2, 0.0f, 0.0f, 1.0f);
        return built;
    }();
    return identity;
}

void cMatrix3::SetIdentity() {
    *this = Matrix3Identity();
}

void cMatrix3::SetScale(const cVector3& s) {
    SetRow(row0, s.x, 0.0f, 0.0f);
    SetRow(row1, 0.0f, s.y, 0.0f);
    SetRow(row2, 0.0f, 0.0f, s.z);
}

void cMatrix3::SetProduct(const cMatrix3& a, const cMatrix3& b) {
    __m128 b0 = b.row0.Load();
    __m128 b1 = b.row1.Load();
    __m128 b2 = b.row2.Load();
    __m128 r0 = CombineRows(a.row0.Load(), b0, b1, b2);
    __m128 r1 = CombineRows(a.row1.Load(), b0, b1, b2);
    __m128 r2 = CombineRows(a.row2.Load(), b0, b1, b2);
    row0.Store(r0);
    row1.Store(r1);
    row2.Store(r2);
}

// Multiplies by the transpose without forming it. For a rotation b the transpose is the inverse,
// so the result is a expressed in b's frame.
void cMatrix3::SetProductTransposed(const cMatrix3& a, const cMatrix3& b) {
    cMatrix3 r;
    for (int i = 0; i < 3; ++i) {
        const cVector3& ai = a.Row(i);
        SetRow(r.Row(i), ai.Dot(b.row0), ai.Dot(b.row1), ai.Dot(b.row2));
    }
    *this = r;
}

void cMatrix3::SetTranspose(const cMatrix3& m) {
    cMatrix3 r;
    SetRow(r.row0, m.row0.x, m.row1.x, m.row2.x);
    SetRow(r.row1, m.row0.y, m.row1.y, m.row2.y);
    SetRow(r.row2, m.row0.z, m.row1.z, m.row2.z);
    *this = r;
}

// The triple product of the rows: 1 for a rotation, -1 for a mirrored basis.
float cMatrix3::GetDeterminant() const {
    cVector3 c;
    c.SetCross(row1, row2);
    return row0.Dot(c);
}

bool cMatrix3::Equals(const cMatrix3& m) const {
    __m128 e0 = _mm_cmpeq_ps(row0.Load(), m.row0.Load());
    __m128 e1 = _mm_cmpeq_ps(row1.Load(), m.row1.Load());
    __m128 e2 = _mm_cmpeq_ps(row2.Load(), m.row2.Load());
    // The mask 7 drops the w lane, whose content must not affect the result. A NaN lane makes the
    // matrices unequal, while 0 and -0 compare equal.
    return (_mm_movemask_ps(_mm_and_ps(_mm_and_ps(e0, e1), e2)) & 7) == 7;
}

void cMatrix3::SetFromHeading(float heading) {
    // The shortcut yields the exact identity; the general path would leave -0 in row1.x.
    if (heading == 0.0f) {
        SetIdentity();
        return;
    }
    float c = CosDegrees(heading);
    float s = SinDegrees(heading);
    // A heading of 90 gives row0 about (0, 1, 0) and row1 about (-1, 0, 0), so forward turns from
    // +y to -x.
    SetRow(row0, c, s, 0.0f);
    SetRow(row1, -s, c, 0.0f);
    SetRow(row2, 0.0f, 0.0f, 1.0f);
}

void cMatrix3::SetFromHeadingPitch(float heading, float pitch) {
    if (heading == 0.0f && pitch == 0.0f) {
        SetIdentity();
        return;
    }
    float ch = CosDegrees(heading);
    float sh = SinDegrees(heading);
    float cp = CosDegrees(pitch);
    float sp = SinDegrees(pitch);
    SetRow(row0, ch, sh, 0.0f);
    SetRow(row1, -cp * sh, cp * ch, sp);
    // Pitch 90 with heading 0 gives forward (0, 0, 1) and up (0, -1, 0).
    SetRow(row2, sp * sh, -sp * ch, cp);
}

void cMatrix3::SetFromEuler(float heading, float pitch, float roll) {
    if (heading == 0.0f && pitch == 0.0f && roll == 0.0f) {
        SetIdentity();
        return;
    }
    float c1 = CosDegrees(heading);
    float s1 = SinDegrees(heading);
    float c2 = CosDegrees(pitch);
    float s2 = SinDegrees(pitch);
    float c3 = CosDegrees(roll);
    float s3 = SinDegrees(roll);
    SetRow(row0, c3 * c1 - s3 * s2 * s1, c3 * s1 + s3 * s2 * c1, -s3 * c2);
    // Roll does not enter row1, which is why GetEuler can take heading and pitch from this row
    // alone. The z column holds -s3 * c2 and c3 * c2, from which MatrixRollDegrees recovers the
    // roll.
    SetRow(row1, -c2 * s1, c2 * c1, s2);
    SetRow(row2, c3 * s2 * s1 + s3 * c1, s3 * s1 - c3 * s2 * c1, c3 * c2);
}

// The angles may differ from those set: the arc sine keeps pitch within [-90, 90], so a pitch of
// 100 comes back as about 80.
void cMatrix3::GetEuler(float& heading, float& pitch, float& roll) const {
    heading = GetHeading();
    pitch = AsinDegrees(row1.z);
    roll = MatrixRollDegrees(*this);
}

float MatrixRollDegrees(const cMatrix3& m) {
    const float pitch = AsinDegrees(m.row1.z);
    // Here the cosine of pitch is about 0, so row0.z and row2.z no longer tell the roll. The x
    // column still holds the combined turn: heading 30 and roll 20 give 50 at pitch 90, and -10 at
    // pitch -90.
    if (std::fabs(std::fabs(pitch) - 90.0f) < 1e-5f) {
        // At the poles heading and roll turn about the same axis: roll takes it all.
        return Atan2Degrees(m.row2.x, m.row0.x);
    }
    return Atan2Degrees(-m.row0.z, m.row2.z);
}

float cMatrix3::GetHeading() const {
    return Vec3HeadingDegrees(row1);
}

void cMatrix3::GetHeadingPitch(float& heading, float& pitch) const {
    // The arc tangent is narrowed to float before scaling, whereas Atan2Degrees scales in double;
    // replacing one by the other can change the last bits.
    heading = static_cast<float>(std::atan2(-static_cast<double>(row1.x), static_cast<double>(row1.y))) *
              kRadiansToDegrees;
    if (heading <= -180.0f) heading += 360.0f;
    pitch = AsinDegrees(row1.z);
}

void cMatrix3::SetFromAxisAngle(const cVector3& a, float angle) {
    float c = CosDegrees(angle);
    float s = SinDegrees(angle);
    float k = 1.0f - c;
    // About the axis (0, 0, 1) this gives the same rows as SetFromHeading.
    SetRow(row0, a.x * a.x + (1.0f - a.x * a.x) * c, a.x * a.y * k + s * a.z, a.x * a.z * k - s * a.y);
    SetRow(row1, a.x * a.y * k - s * a.z, a.y * a.y + (1.0f - a.y * a.y) * c, a.y * a.z * k + s * a.x);
    SetRow(row2, a.x * a.z * k + s * a.y, a.y * a.z * k - s * a.x, a.z * a.z + (1.0f - a.z * a.z) * c);
}

void cMatrix3::GetAxisAngle(cVector3& axis, float& angle) const {
    cQuaternion q;
    q.SetFromMatrix(*this);
    q.GetAxisAngle(axis, angle);
}

// Expects a unit quaternion, as nothing is normalised here. With z and w both 0.7071 row1 is about
// (1, 0, 0), a heading of -90.
void cMatrix3::SetFromQuaternion(const cQuaternion& q) {
    float x = q.x;
    float y = q.y;
    float z = q.z;
    float w = q.w;
    SetRow(row0, 1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - w * z), 2.0f * (x * z + w * y));
    SetRow(row1, 2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - w * x));
    SetRow(row2, 2.0f * (x * z - w * y), 2.0f * (y * z + w * x), 1.0f - 2.0f * (x * x + y * y));
}

void cMatrix3::SetFromDirection(const cVector3& d) {
    cVector3 up = {0.0f, 0.0f, 1.0f, 0.0f};
    // Near the vertical the cross product with the usual up would be close to zero and give no
    // usable direction. The substitute up makes row0 (1, 0, 0) for both (0, 0, 1) and (0, 0, -1).
    if (std::fabs(d.z - 1.0f) <= 0.001f) {
        up = {0.0f, -1.0f, 0.0f, 0.0f};
    } else if (std::fabs(d.z + 1.0f) <= 0.001f) {
        up = {0.0f, 1.0f, 0.0f, 0.0f};
    }
    cVector3 forward = d;
    forward.w = 0.0f;
    row1 = forward;
    row0.SetCross(forward, up);
    row0.Normalise();
    row2.SetCross(row0, forward);
}

void cMatrix3::Orthonormalise() {
    row2.Normalise();
    cVector3 along;
    along.SetScaled(row2, row1.Dot(row2));
    row1.Subtract(along);
    row1.Normalise();
    // Both dot products need the finished unit row1, so row1 must be corrected before row0.
    // Subtracting the shares, rather than rebuilding row0 by a cross product, leaves a mirrored
    // basis mirrored.
    float d2 = row0.Dot(row2);
    float d1 = row0.Dot(row1);
    along.SetWeightedSum(row2, d2, row1, d1);
    row0.Subtract(along);
    row0.Normalise();
}

bool cMatrix3::HasNonUnitRows(float tolerance) const {
    // The limit applies to squared lengths: tolerance 0.1 allows a deviation of 0.01, which is a
    // length between about 0.995 and 1.005.
    float limit = tolerance * tolerance;
    return std::fabs(row0.LengthSquared() - 1.0f) > limit || std::fabs(row1.LengthSquared() - 1.0f) > limit ||
           std::fabs(row2.LengthSquared() - 1.0f) > limit;
}
