#pragma once
// Orientation or basis: three rows (right, forward, up in the parent frame).
// Vectors are rows, v' = v * M. Euler angles compose roll, then pitch, then
// heading; all angles are degrees. The w lanes of the rows carry no meaning;
// builders here write them 0.
#include "cCore/cVector3.h"

struct cQuaternion;

struct alignas(16) cMatrix3 {
    cVector3 row0, row1, row2;

    const cVector3& Row(int r) const { return r == 0 ? row0 : r == 1 ? row1 : row2; }
    cVector3& Row(int r) { return r == 0 ? row0 : r == 1 ? row1 : row2; }
    // Row r, column c.
    float Get(int r, int c) const { return Row(r).Get(c); }

    void SetIdentity();
    void SetScale(const cVector3& s);
    // Row i = a[i][0]*b.row0 + a[i][1]*b.row1 + a[i][2]*b.row2.
    void SetProduct(const cMatrix3& a, const cMatrix3& b);
    // a * transpose(b).
    void SetProductTransposed(const cMatrix3& a, const cMatrix3& b);
    void SetTranspose(const cMatrix3& m);
    float GetDeterminant() const;
    // Exact equality of x, y, z of the three rows.
    bool Equals(const cMatrix3& m) const;

    void SetFromHeading(float heading);
    void SetFromHeadingPitch(float heading, float pitch);
    void SetFromEuler(float heading, float pitch, float roll);
    void SetFromEulerVector(const cVector3& angles) { SetFromEuler(angles.x, angles.y, angles.z); }
    // Heading in (-180, 180]; roll is not wrapped.
    void GetEuler(float& heading, float& pitch, float& roll) const;
    void GetEulerVector(cVector3& angles) const { GetEuler(angles.x, angles.y, angles.z); }
    float GetHeading() const;
    // Of the forward row f: heading atan2(-f.x, f.y) in (-180, 180], pitch
    // the arc sine of f.z clamped to [-1, 1]; degrees.
    void GetHeadingPitch(float& heading, float& pitch) const;

    // Rotation about a unit axis.
    void SetFromAxisAngle(const cVector3& axis, float angle);
    void GetAxisAngle(cVector3& axis, float& angle) const;
    void SetFromQuaternion(const cQuaternion& q);
    // Basis whose forward row is the unit direction d.
    void SetFromDirection(const cVector3& d);
    // Keeps row 2's direction and the handedness of the rows.
    void Orthonormalise();
    bool HasNonUnitRows(float tolerance) const;
};
// The roll in degrees of a rotation: at the poles (pitch within 0.00001 of
// +-90) the turn about the up axis, else the turn about the forward axis.
float MatrixRollDegrees(const cMatrix3& m);


static_assert(sizeof(cMatrix3) == 48 && alignof(cMatrix3) == 16);
static_assert(std::is_trivially_copyable_v<cMatrix3> && std::is_trivially_default_constructible_v<cMatrix3>);

// A copy of the identity.
cMatrix3 Matrix3Identity();

inline void cVector3::SetRotated(const cVector3& v, const cMatrix3& m) {
    Store(CombineRows(v.Load(), m.row0.Load(), m.row1.Load(), m.row2.Load()));
}

inline void cVector3::SetInverseRotated(const cVector3& v, const cMatrix3& m) {
    float rx = v.Dot(m.row0);
    float ry = v.Dot(m.row1);
    float rz = v.Dot(m.row2);
    x = rx;
    y = ry;
    z = rz;
    w = 0.0f;
}
