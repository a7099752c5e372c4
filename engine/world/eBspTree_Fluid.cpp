// The walks of fluid trees: a shape classified against the tree, and the
// surface crossing of a segment.
#include "engine/physics/eShape.h"
#include "engine/world/eBspTree.h"

#include <bitset>

namespace {

constexpr uint8_t kNotFluid = eBspTree::kInside;  // 254: where the tree contains a point
constexpr uint8_t kFluid = eBspTree::kOutside;    // 255

struct SegmentWalk {
    const eBspTree& tree;
    cVector3 start, delta;
    int32_t pieces = 0;
    int32_t lastKind = -1;
    bool found = false;
    bool exhausted = false;
    cPlane plane{};
    float fraction = 0.0f;

    float Side(const cPlane& p, float t) const {
        cVector3 point;
        point.SetAddScaled(start, delta, t);
        return p.Dot(point) - p.d;
    }

    // The piece from t0 to t1 under child, entered through plane entered (-1
    // at the segment's start), on its back side when enteredBack.
    void Walk(int32_t child, float t0, float t1, int32_t entered, bool enteredBack) {
        if (found || exhausted) return;
        if (++pieces > eBspTree::kPieceLimit) {
            exhausted = true;
            return;
        }
        if (child == kNotFluid || child == kFluid) {
            if (lastKind >= 0 && lastKind != child && entered >= 0) {
                found = true;
                plane = tree.planes[entered];
                // Turned so that the fluid lies behind it, as the submerged volume wants.
                if ((child == kFluid) != enteredBack) plane = cPlane{-plane.x, -plane.y, -plane.z, -plane.d};
                fraction = t0;
            }
            lastKind = child;
            return;
        }
        if (child >= tree.nodes.GetCount()) return;
        const uint8_t* node = tree.nodes[child].bytes;
        const int32_t index = node[eBspTree::kPlane];
        if (index >= tree.planes.GetCount()) return;
        const cPlane& p = tree.planes[index];
        const float d0 = Side(p, t0), d1 = Side(p, t1);
        const uint8_t front = node[eBspTree::kFront], back = node[eBspTree::kBack];
        if (d0 >= 0.0f && d1 >= 0.0f) return Walk(front, t0, t1, entered, enteredBack);
        if (d0 < 0.0f && d1 < 0.0f) return Walk(back, t0, t1, entered, enteredBack);
        const float tm = t0 + (t1 - t0) * (d0 / (d0 - d1));
        Walk(d0 >= 0.0f ? front : back, t0, tm, entered, enteredBack);
        Walk(d0 >= 0.0f ? back : front, tm, t1, index, d0 >= 0.0f);
    }
};

}  // namespace

void eBspTree::ClassifyShape(int32_t node, const eShape& shape, const cTransform& transform, bool* outReachesOutside,
                             bool* outReachesInside) const {
    *outReachesOutside = false;
    *outReachesInside = false;
    std::bitset<256> visited;
    // Every node is pushed by at most one visited node per child: the stack
    // never holds more than the root and two children of each node.
    uint8_t stack[1 + 2 * 256];
    int32_t count = 0;
    if (node < 0 || node > 255) return;
    stack[count++] = uint8_t(node);
    while (count > 0) {
        const uint8_t child = stack[--count];
        if (child == kNotFluid) {
            *outReachesOutside = true;
            continue;
        }
        if (child == kFluid) {
            *outReachesInside = true;
            continue;
        }
        if (visited[child] || child >= nodes.GetCount()) continue;
        visited[child] = true;
        const uint8_t* bytes = nodes[child].bytes;
        if (bytes[kPlane] >= planes.GetCount()) continue;
        const cPlane& plane = planes[bytes[kPlane]];
        float low = 0.0f, high = 0.0f;
        shape.ProjectOntoAxis(plane.Normal(), transform, &low, &high);
        const bool front = high - plane.d >= 0.0f, back = low - plane.d < 0.0f;
        if (back) stack[count++] = bytes[kBack];
        if (front) stack[count++] = bytes[kFront];  // popped first
    }
}

bool eBspTree::ClipSegment(int32_t node, const cVector3& start, const cVector3& end, cPlane* outPlane,
                           float* outFraction) const {
    if (node < 0 || node > 255) return false;
    SegmentWalk walk{*this, start, {}};
    walk.delta.SetSubtract(end, start);
    walk.Walk(node, 0.0f, 1.0f, -1, false);
    if (!walk.found || walk.exhausted) return false;
    *outPlane = walk.plane;
    *outFraction = walk.fraction;
    return true;
}
