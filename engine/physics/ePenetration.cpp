#include "engine/physics/ePenetration.h"

#include "engine/physics/eGjk.h"

#include <algorithm>

namespace {

constexpr int32_t kVertexCapacity = 200;
constexpr int32_t kEdgeCapacity = 200;
constexpr int32_t kFaceCapacity = 200;
constexpr int32_t kHeapCapacity = 1000;
constexpr float kConvergence = 0.00001f;
constexpr int16_t kNone = -1;
constexpr uint32_t kNoKey = 0xFFFFFFFFu;

struct EpaEdge {
    int16_t first, second;  // vertices
    int16_t forwardFace;    // uses the edge from first to second
    int16_t backwardFace;   // from second to first
    uint32_t key;           // the same whichever end comes first; kNoKey on a free slot
};

struct alignas(16) EpaFace {
    int16_t edges[3];  // first to second vertex, second to third, third to first
    cVector3 plane;    // unit normal, distance in w
    uint8_t valid;
    uint8_t visited;
};

struct EpaHeapEntry {
    int16_t face;
    float distance;
};

// A binary min-heap that moves entries only on strictly smaller distances.
struct EpaFaceHeap {
    EpaHeapEntry entries[kHeapCapacity];
    int32_t size = 0;

    bool Push(int16_t face, float distance) {
        if (size >= kHeapCapacity) return false;
        int32_t i = size++;
        while (i > 0) {
            const int32_t parent = (i - 1) / 2;
            if (!(distance < entries[parent].distance)) break;
            entries[i] = entries[parent];
            i = parent;
        }
        entries[i] = {face, distance};
        return true;
    }
    EpaHeapEntry Pop() {
        const EpaHeapEntry top = entries[0];
        const EpaHeapEntry moved = entries[--size];
        int32_t i = 0;
        for (;;) {
            const int32_t left = 2 * i + 1, right = left + 1;
            if (left >= size) break;
            const int32_t child = right < size && entries[right].distance < entries[left].distance ? right : left;
            if (!(entries[child].distance < moved.distance)) break;
            entries[i] = entries[child];
            i = child;
        }
        if (size > 0) entries[i] = moved;
        return top;
    }
};

class EpaPolytope {
public:
    cVector3 vertices[kVertexCapacity];
    EpaEdge edges[kEdgeCapacity];
    EpaFace faces[kFaceCapacity];
    EpaFaceHeap heap;
    int32_t faceCount = 0;

    EpaPolytope() {
        std::fill(edgeAt, edgeAt + kVertexCapacity * kVertexCapacity, kNone);
        for (EpaEdge& e : edges) e.key = kNoKey;
    }

    void Clear() {
        vertexCount = 0;
        freeEdgeCount = 0;
        for (int16_t i = kEdgeCapacity - 1; i >= 0; --i) {
            if (edges[i].key != kNoKey) {
                edgeAt[edges[i].key] = kNone;
                edges[i].key = kNoKey;
            }
            freeEdges[freeEdgeCount++] = i;
        }
        faceCount = 0;
        heap.size = 0;
    }

    // The vertex equal to p (compared exactly by z, then y, then x), added
    // when new; kNone when the set is full.
    int16_t FindOrAddVertex(const cVector3& p) {
        int16_t* end = vertexOrder + vertexCount;
        int16_t* at = std::lower_bound(vertexOrder, end, p, [this](int16_t v, const cVector3& q) {
            return Less(vertices[v], q);
        });
        if (at != end && !Less(p, vertices[*at])) return *at;
        if (vertexCount >= kVertexCapacity) return kNone;
        const int32_t position = int32_t(at - vertexOrder);
        std::copy_backward(vertexOrder + position, vertexOrder + vertexCount, vertexOrder + vertexCount + 1);
        const int16_t id = int16_t(vertexCount++);
        vertices[id] = p;
        vertexOrder[position] = id;
        return id;
    }

    bool AddFace(int16_t p, int16_t q, int16_t r) {
        if (faceCount >= kFaceCapacity || MissingEdges(p, q) + MissingEdges(q, r) + MissingEdges(r, p) > freeEdgeCount)
            return false;
        const int16_t e0 = FindOrAddEdge(p, q);
        const int16_t e1 = FindOrAddEdge(q, r);
        const int16_t e2 = FindOrAddEdge(r, p);
        InitFace(e0, e1, e2, p, q, r);
        return true;
    }

    // A face on the existing edge from p to q.
    bool AddFaceOnEdge(int16_t edge, int16_t p, int16_t q, int16_t r) {
        if (faceCount >= kFaceCapacity || MissingEdges(q, r) + MissingEdges(r, p) > freeEdgeCount) return false;
        const int16_t e1 = FindOrAddEdge(q, r);
        const int16_t e2 = FindOrAddEdge(r, p);
        InitFace(edge, e1, e2, p, q, r);
        return true;
    }

    void EraseEdge(int16_t edge) {
        edgeAt[edges[edge].key] = kNone;
        edges[edge].key = kNoKey;
        freeEdges[freeEdgeCount++] = edge;
    }

private:
    int16_t vertexOrder[kVertexCapacity];
    int32_t vertexCount = 0;
    // The edge slot of each vertex pair (kNone when the pair has no edge),
    // cleared slot by slot as edges go.
    int16_t edgeAt[kVertexCapacity * kVertexCapacity];
    int16_t freeEdges[kEdgeCapacity];
    int32_t freeEdgeCount = 0;

    static bool Less(const cVector3& a, const cVector3& b) {
        if (a.z != b.z) return a.z < b.z;
        if (a.y != b.y) return a.y < b.y;
        return a.x < b.x;
    }
    static uint32_t Key(int16_t p, int16_t q) {
        return p < q ? uint32_t(p) * kVertexCapacity + uint32_t(q) : uint32_t(q) * kVertexCapacity + uint32_t(p);
    }
    int32_t MissingEdges(int16_t p, int16_t q) const { return edgeAt[Key(p, q)] == kNone ? 1 : 0; }
    // Callers have checked that a free slot exists for a new edge.
    int16_t FindOrAddEdge(int16_t p, int16_t q) {
        const uint32_t key = Key(p, q);
        if (edgeAt[key] != kNone) return edgeAt[key];
        const int16_t slot = freeEdges[--freeEdgeCount];
        edges[slot] = EpaEdge{p, q, kNone, kNone, key};
        edgeAt[key] = slot;
        return slot;
    }
    void InitFace(int16_t e0, int16_t e1, int16_t e2, int16_t p, int16_t q, int16_t r) {
        const int16_t id = int16_t(faceCount++);
        EpaFace& f = faces[id];
        const int16_t ends[3][2] = {{p, q}, {q, r}, {r, p}};
        const int16_t ids[3] = {e0, e1, e2};
        for (int32_t i = 0; i < 3; ++i) {
            f.edges[i] = ids[i];
            EpaEdge& e = edges[ids[i]];
            (e.first == ends[i][0] ? e.forwardFace : e.backwardFace) = id;
        }
        cVector3 u, v;
        u.SetSubtract(vertices[q], vertices[p]);
        v.SetSubtract(vertices[r], vertices[q]);
        f.plane.SetCross(u, v);
        f.plane.Normalise();
        f.plane.w = f.plane.Dot(vertices[p]);
        f.valid = 1;
        f.visited = 0;
        heap.Push(id, f.plane.w);
    }
};

EpaPolytope& WorkArea() {
    static EpaPolytope polytope;
    return polytope;
}

float Distance(const EpaFace& f) { return f.plane.w; }

// A face still on the polytope, not farther than the best support point, and
// with a normal: three points on a line (repeated support points) have none
// and must not end the search.
bool Expandable(const EpaFace& f, const cVector3& best) {
    return f.valid && !(Distance(f) * Distance(f) > best.LengthSquared()) && f.plane.LengthSquared() > 0.0f;
}

}  // namespace

bool ComputePenetration(const eShape& a, const eShape& b, const cTransform& ta, const cTransform& tb,
                        const eGjkSimplex& simplex, cVector3* outNormal, float* outDepth, int32_t iterationLimit) {
    EpaPolytope& poly = WorkArea();
    poly.Clear();
    int16_t s[4];
    for (int32_t i = 0; i < 4; ++i) s[i] = poly.FindOrAddVertex(simplex.points[i]);
    poly.AddFace(s[0], s[1], s[2]);
    poly.AddFace(s[0], s[2], s[3]);
    poly.AddFace(s[0], s[3], s[1]);
    poly.AddFace(s[3], s[2], s[1]);
    cVector3 best = simplex.points[0];
    for (int32_t i = 1; i < 4; ++i) {
        if (simplex.points[i].LengthSquared() < best.LengthSquared()) best = simplex.points[i];
    }

    // Every face enters the stack at most once per expansion and every edge
    // the horizon at most once, so the two lists need no more room than that.
    int16_t stack[kFaceCapacity];
    int16_t horizon[kEdgeCapacity];
    for (int32_t expansions = 0;; ++expansions) {
        if (poly.heap.size == 0) break;
        EpaHeapEntry entry = poly.heap.Pop();
        while (poly.heap.size > 0 && !Expandable(poly.faces[entry.face], best)) entry = poly.heap.Pop();
        if (expansions >= iterationLimit || poly.heap.size == 0) break;
        EpaFace& face = poly.faces[entry.face];
        const cVector3 w = MinkowskiSupport(face.plane, a, b, ta, tb);
        if (w.Dot(face.plane) - Distance(face) < kConvergence) {
            *outNormal = face.plane;
            *outDepth = Distance(face);
            return true;
        }
        if (w.LengthSquared() < best.LengthSquared()) best = w;

        int32_t stackSize = 0, horizonSize = 0;
        face.visited = 1;
        stack[stackSize++] = entry.face;
        while (stackSize > 0) {
            const int16_t g = stack[--stackSize];
            EpaFace& removed = poly.faces[g];
            if (!removed.valid) continue;
            removed.valid = 0;
            removed.visited = 0;
            for (int32_t i = 0; i < 3; ++i) {
                const int16_t id = removed.edges[i];
                removed.edges[i] = kNone;
                EpaEdge& e = poly.edges[id];
                (e.forwardFace == g ? e.forwardFace : e.backwardFace) = kNone;
                const int16_t other = e.forwardFace != kNone ? e.forwardFace : e.backwardFace;
                if (other == kNone) {
                    poly.EraseEdge(id);
                    continue;
                }
                EpaFace& h = poly.faces[other];
                if (h.visited) continue;
                if (h.plane.Dot(w) - Distance(h) > 0.0f) {
                    if (stackSize < kFaceCapacity) {
                        h.visited = 1;
                        stack[stackSize++] = other;
                    }
                } else if (horizonSize < kEdgeCapacity) {
                    horizon[horizonSize++] = id;
                }
            }
        }

        // A face refused for want of room leaves that part of the hole open.
        const int16_t apex = poly.FindOrAddVertex(w);
        if (apex == kNone) continue;
        for (int32_t i = 0; i < horizonSize; ++i) {
            const EpaEdge& e = poly.edges[horizon[i]];
            if (e.forwardFace != kNone) {
                poly.AddFaceOnEdge(horizon[i], e.second, e.first, apex);
            } else {
                poly.AddFaceOnEdge(horizon[i], e.first, e.second, apex);
            }
        }
    }
    *outDepth = best.Normalise();
    *outNormal = best;
    return false;
}
