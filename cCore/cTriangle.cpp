/*
 * Keeps a triangle with its plane and answers closest-point queries on triangles, segments and
 * lines. ClosestPoint sorts a point into a region by the signs of its barycentric weights, then
 * either projects onto one edge or clamps the weights. The returned code names the vertex, edge or
 * face that was hit.
 */
#include "cCore/cTriangle.h"

void cTriangle::SetCorners(const cVector3& pa, const cVector3& pb, const cVector3& pc, uint32_t flags) {
    a = pa;
    b = pb;
    c = pc;
    cVector3 n;
    n.SetTriangleNormal(pa, pb, pc);
    plane.SetNormal(n);
    // Points x on the plane satisfy n.Dot(x) == d.
    plane.d = n.Dot(pa);
    featureFlags = flags;
}

bool cTriangle::GetBarycentric(const cVector3& p, float& wa, float& wb, float& wc) const {
    cVector3 e0, e1, q;
    e0.SetSubtract(b, a);
    e1.SetSubtract(c, a);
    float d00 = e1.Dot(e1);
    float d11 = e0.Dot(e0);
    float d01 = e1.Dot(e0);
    // The squared length of the edges' cross product: zero when the corners lie on one line. For a
    // = (0,0,0), b = (4,0,0), c = (0,4,0) and p = (1,1,0) it is 256, and the weights come out as
    // 0.5, 0.25, 0.25.
    float den = d00 * d11 - d01 * d01;
    if (den == 0.0f) {
        wa = wb = wc = 0.0f;
        return false;
    }
    q.SetSubtract(p, a);
    float p0 = e0.Dot(q);
    float p1 = e1.Dot(q);
    wb = (d00 * p0 - p1 * d01) / den;
    wc = (d11 * p1 - d01 * p0) / den;
    wa = 1.0f - wc - wb;
    return true;
}

namespace {

// Closest point to p on the segment from a to b: -1 when it is a, 1 when it
// is b, 0 when it lies between them.
int ProjectOntoSegment(const cVector3& a, const cVector3& b, const cVector3& p, cVector3& out) {
    cVector3 u;
    u.SetSubtract(b, a);
    float len = u.Normalise();
    cVector3 rel;
    rel.SetSubtract(p, a);
    // u has unit length, so t is a distance along the segment and compares directly with len.
    float t = rel.Dot(u);
    if (t <= 0.0f) {
        out = a;
        return -1;
    }
    if (t >= len) {
        out = b;
        return 1;
    }
    out.SetAddScaled(a, u, t);
    return 0;
}

// Closest point to p on the edge that runs from vertex qv to vertex pv.
uint32_t ClosestOnEdge(const cVector3& p, const cVector3& qv, uint32_t qCode, const cVector3& pv,
                       uint32_t pCode, uint32_t edgeCode, cVector3& out) {
    const int end = ProjectOntoSegment(qv, pv, p, out);
    return end < 0 ? qCode : (end > 0 ? pCode : edgeCode);
}

}  // namespace

// q picks the region, but on an edge it is p that gets projected. Without an edge, out comes from
// q's weights alone. A degenerate triangle leaves out unwritten.
uint32_t cTriangle::ClosestPoint(const cVector3& p, const cVector3& q, cVector3& out,
                                 uint8_t& degenerate) const {
    float wa, wb, wc;
    if (!GetBarycentric(q, wa, wb, wc)) {
        degenerate = 1;
        return kFeatureDegenerate;
    }
    degenerate = 0;
    if (wb < 0.0f && wa > 0.0f && wc > 0.0f) {
        return ClosestOnEdge(p, c, kFeatureVertexC, a, kFeatureVertexA, kFeatureEdgeCA, out);
    }
    if (wa < 0.0f && wb > 0.0f && wc > 0.0f) {
        return ClosestOnEdge(p, b, kFeatureVertexB, c, kFeatureVertexC, kFeatureEdgeBC, out);
    }
    if (wc < 0.0f && wa > 0.0f && wb > 0.0f) {
        return ClosestOnEdge(p, a, kFeatureVertexA, b, kFeatureVertexB, kFeatureEdgeAB, out);
    }
    // Weights (1.5, -0.2, -0.3) clamp to (1.5, 0, 0) and divide to (1, 0, 0), which is vertex A.
    wa = wa < 0.0f ? 0.0f : wa;
    wb = wb < 0.0f ? 0.0f : wb;
    wc = wc < 0.0f ? 0.0f : wc;
    float sum = wa + wb + wc;
    wa /= sum;
    wb /= sum;
    wc /= sum;
    out.SetWeightedSum(a, wa, b, wb, c, wc);
    if (wb == 0.0f && wc == 0.0f) return kFeatureVertexA;
    // Clamping yields exact zeros, so exact tests work; a single zero weight still counts as the
    // face.
    if (wa != 0.0f) return kFeatureFace;
    if (wc == 0.0f) return kFeatureVertexB;
    if (wb == 0.0f) return kFeatureVertexC;
    return kFeatureFace;
}

// False means an end was hit; out is set either way.
bool ClosestPointOnSegment(const cVector3& a, const cVector3& b, const cVector3& p, cVector3& out) {
    return ProjectOntoSegment(a, b, p, out) == 0;
}

void ClosestPointOnLine(const cVector3& a, const cVector3& b, const cVector3& p, cVector3& out) {
    cVector3 u;
    u.SetSubtract(b, a);
    u.Normalise();
    cVector3 rel;
    rel.SetSubtract(p, a);
    // Not clamped, so out may lie beyond a or b.
    float t = rel.Dot(u);
    out.SetAddScaled(a, u, t);
}
