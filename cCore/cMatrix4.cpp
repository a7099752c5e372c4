/*
 * Fills, multiplies and transposes four-by-four matrices one SSE row at a time. A transform is
 * unpacked into its rotation and translation, which become rows 0 to 2 and row 3.
 */
#include "cCore/cMatrix4.h"

#include <cassert>
#include <cmath>

// Built once, on first use from any thread.
cMatrix4 cMatrix4::GetIdentity() {
    static const cMatrix4 identity = [] {
        cMatrix4 built;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                built.m[r][c] = r == c ? 1.0f : 0.0f;
            }
        }
        return built;
    }();
    return identity;
}

void cMatrix4::SetIdentity() {
    *this = GetIdentity();
}

void cMatrix4::SetFromTransform(const cTransform& x) {
    SetFromRotationTranslation(x.rotation, x.translation);
}

void cMatrix4::SetFromRotationTranslation(const cMatrix3& r, const cVector3& t) {
    // _mm_set_ps takes the highest lane first, so x comes last to land in column 0. The fourth
    // column is written as constants because the w lanes of the source rows carry no meaning.
    StoreRow(0, _mm_set_ps(0.0f, r.row0.z, r.row0.y, r.row0.x));
    StoreRow(1, _mm_set_ps(0.0f, r.row1.z, r.row1.y, r.row1.x));
    StoreRow(2, _mm_set_ps(0.0f, r.row2.z, r.row2.y, r.row2.x));
    StoreRow(3, _mm_set_ps(1.0f, t.z, t.y, t.x));
}

void cMatrix4::SetProduct(const cMatrix4& a, const cMatrix4& b) {
    // The check is gone when NDEBUG is defined, so callers must keep to the rule themselves.
    assert(this != &a && this != &b && "cMatrix4::SetProduct needs a third matrix as output");
    __m128 b0 = b.LoadRow(0);
    __m128 b1 = b.LoadRow(1);
    __m128 b2 = b.LoadRow(2);
    __m128 b3 = b.LoadRow(3);
    for (int i = 0; i < 4; ++i) {
        __m128 sum =
            _mm_add_ps(_mm_mul_ps(_mm_set1_ps(a.m[i][0]), b0), _mm_mul_ps(_mm_set1_ps(a.m[i][1]), b1));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(a.m[i][2]), b2));
        StoreRow(i, _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(a.m[i][3]), b3)));
    }
}

void cMatrix4::SetTranspose(const cMatrix4& src) {
    // The four rows are loaded before the first store, so src may be this matrix.
    __m128 r0 = src.LoadRow(0);
    __m128 r1 = src.LoadRow(1);
    __m128 r2 = src.LoadRow(2);
    __m128 r3 = src.LoadRow(3);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    StoreRow(0, r0);
    StoreRow(1, r1);
    StoreRow(2, r2);
    StoreRow(3, r3);
}

bool cMatrix4::IsOrthographicProjection() const {
    float d = (m[2][0] * m[3][0] + m[2][1] * m[3][1]) + m[2][2] * m[3][2];
    return std::fabs(-1.0f - d) <= 1e-5f;
}
