// The slide projection of the swept handlers: the motion v keeps what the
// contact normals allow. With several normals the forces f >= 0 solve the
// complementarity problem w = A f + b >= 0, f . w = 0, where A holds the
// normals' dot products and b their dot products with v; v then gains
// sum f_i n_i, so that it no longer moves into any contact.
#include "engine/physics/eCollisionHandler.h"

#include <cmath>

namespace {

constexpr int32_t kPasses = 16;
constexpr int32_t kPivotsPerConstraint = 22;
constexpr float kMinPivot = 0.00001f;
constexpr float kMaxStep = 1e8f;
constexpr float kDriven = -0.00001f;
constexpr int32_t kMax = eContactBlock::kCapacity;

struct SlideProblem {
    int32_t n = 0;
    float a[kMax][kMax];
    float f[kMax];
    float w[kMax];
    bool clamped[kMax];  // in the set whose w is held at 0

    // Solves A_CC x_C = -A_Cd for the clamped set; false on a small pivot.
    bool Direction(int32_t d, float* df) const {
        int32_t index[kMax];
        int32_t m = 0;
        for (int32_t i = 0; i < n; ++i) {
            if (clamped[i]) index[m++] = i;
        }
        float lhs[kMax][kMax + 1];
        for (int32_t r = 0; r < m; ++r) {
            for (int32_t c = 0; c < m; ++c) lhs[r][c] = a[index[r]][index[c]];
            lhs[r][m] = -a[index[r]][d];
        }
        for (int32_t col = 0; col < m; ++col) {
            int32_t best = col;
            for (int32_t r = col + 1; r < m; ++r) {
                if (std::fabs(lhs[r][col]) > std::fabs(lhs[best][col])) best = r;
            }
            if (std::fabs(lhs[best][col]) < kMinPivot) return false;
            if (best != col) {
                for (int32_t c = 0; c <= m; ++c) std::swap(lhs[best][c], lhs[col][c]);
            }
            for (int32_t r = 0; r < m; ++r) {
                if (r == col) continue;
                const float k = lhs[r][col] / lhs[col][col];
                for (int32_t c = col; c <= m; ++c) lhs[r][c] -= k * lhs[col][c];
            }
        }
        for (int32_t i = 0; i < n; ++i) df[i] = 0.0f;
        df[d] = 1.0f;
        for (int32_t r = 0; r < m; ++r) df[index[r]] = lhs[r][m] / lhs[r][r];
        return true;
    }

    // Raises f_d until w_d reaches 0, moving constraints between the sets.
    bool Pivot(int32_t d) {
        for (int32_t pivots = 0; pivots < kPivotsPerConstraint; ++pivots) {
            float df[kMax], dw[kMax];
            if (!Direction(d, df)) return false;
            for (int32_t i = 0; i < n; ++i) {
                dw[i] = 0.0f;
                for (int32_t j = 0; j < n; ++j) dw[i] += a[i][j] * df[j];
            }
            if (!(dw[d] > 0.0f)) return false;
            float step = -w[d] / dw[d];
            int32_t blocking = d;
            for (int32_t i = 0; i < n; ++i) {
                if (i == d) continue;
                if (clamped[i] && df[i] < 0.0f) {
                    const float s = -f[i] / df[i];
                    if (s < step) step = s, blocking = i;
                } else if (!clamped[i] && w[i] >= kDriven && dw[i] < 0.0f) {
                    // Only satisfied constraints bound the step; violated ones wait their turn.
                    const float s = -w[i] / dw[i];
                    if (s < step) step = s, blocking = i;
                }
            }
            if (!(step <= kMaxStep)) return false;
            if (step < 0.0f) step = 0.0f;
            for (int32_t i = 0; i < n; ++i) {
                f[i] += step * df[i];
                w[i] += step * dw[i];
            }
            if (blocking == d) {
                w[d] = 0.0f;
                clamped[d] = true;
                return true;
            }
            if (clamped[blocking]) {
                f[blocking] = 0.0f;
                clamped[blocking] = false;
            } else {
                w[blocking] = 0.0f;
                clamped[blocking] = true;
            }
        }
        return false;
    }
};

}  // namespace

bool SolveSlideConstraints(cVector3* v, const eHandlerContact* contacts, int32_t count) {
    if (count <= 0) return true;
    if (count == 1) {
        v->AddScaled(contacts[0].normal, -contacts[0].normal.Dot(*v));
        return true;
    }
    SlideProblem p;
    p.n = count < kMax ? count : kMax;
    for (int32_t i = 0; i < p.n; ++i) {
        for (int32_t j = 0; j < p.n; ++j) p.a[i][j] = contacts[i].normal.Dot(contacts[j].normal);
        p.f[i] = 0.0f;
        p.w[i] = contacts[i].normal.Dot(*v);
        p.clamped[i] = false;
    }
    for (int32_t pass = 0; pass < kPasses; ++pass) {
        bool driven = false;
        for (int32_t d = 0; d < p.n; ++d) {
            if (p.clamped[d] || !(p.w[d] < kDriven)) continue;
            driven = true;
            if (!p.Pivot(d)) {
                *v = {0.0f, 0.0f, 0.0f, 0.0f};
                return false;
            }
        }
        if (!driven) break;
    }
    for (int32_t i = 0; i < p.n; ++i) v->AddScaled(contacts[i].normal, p.f[i]);
    return true;
}
