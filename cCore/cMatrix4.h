#pragma once
// Four-by-four matrices for views, projections and the video device, in the
// row-vector convention: a point is (x, y, z, 1) * M.
#include "cCore/cTransform.h"

struct alignas(16) cMatrix4 {
    float m[4][4];

    __m128 LoadRow(int r) const { return _mm_load_ps(m[r]); }
    void StoreRow(int r, __m128 v) { _mm_store_ps(m[r], v); }

    static cMatrix4 GetIdentity();
    void SetIdentity();
    // Rows (row0, 0), (row1, 0), (row2, 0), (T, 1).
    void SetFromTransform(const cTransform& x);
    void SetFromRotationTranslation(const cMatrix3& r, const cVector3& t);
    // Writes rows while reading both inputs: the output must be a third matrix.
    void SetProduct(const cMatrix4& a, const cMatrix4& b);
    void SetTranspose(const cMatrix4& src);
    bool IsOrthographicProjection() const;
};

static_assert(sizeof(cMatrix4) == 64 && alignof(cMatrix4) == 16);
static_assert(std::is_trivially_copyable_v<cMatrix4> && std::is_trivially_default_constructible_v<cMatrix4>);
