/*
 * Stores a path as a row of nodes with position, roll and distance, and samples it by a float
 * parameter whose whole part is a node and whose fraction runs towards the next: 2.25 is a quarter
 * of the way from node 2 to node 3. The samplers answer an empty path separately, then go through
 * Clamp before indexing. ParameterAtDistance and NearestParameter go the other way, from a
 * distance or a point to a parameter. The distance search relies on stored distances that do not
 * fall along the path, and on length as their upper limit.
 */
#include "engine/world/path/ePath.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/world/eWorldLog.h"

#include <algorithm>
#include <cmath>

namespace {

// Size of one node as Write puts it out: 4 bytes each for roll and distance, leaving 12 for the
// position. It must change together with Write and Read.
constexpr uint32_t kNodeBytes = 20;

// A roll difference or sum back into -180 .. 180; exactly +-180 stays.
float WrapRoll(float roll) {
    // One turn is enough because stored rolls stay within 180 either way, so a difference stays
    // within 360. From -170 to 170 the difference 340 becomes -20, the short way round.
    if (roll > 180.0f) return roll - 360.0f;
    if (roll < -180.0f) return roll + 360.0f;
    return roll;
}

}  // namespace

BRZ_IMPLEMENT_CLASS(ePath, cObject, TypeId::ePath);

void ePath::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    chunk.WriteInt32(nodes.GetCount());
    for (int32_t i = 0; i < nodes.GetCount(); ++i) {
        const ePathNode& node = nodes[i];
        node.position.Write(chunk);
        chunk.WriteFloat(node.roll);
        chunk.WriteFloat(node.distance);
    }
    chunk.WriteFloat(length);
    chunk.End();
}

// Reads in the exact order of Write. Nodes go into a temporary array first, so a damaged count or
// a short chunk leaves the old nodes and length in place.
bool ePath::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "ePath")) return false;
    if (!cObject::Read(stream, pool)) {
        WorldLog("ePath: object part damaged, skipped");
        chunk.Skip();
        return false;
    }
    const int32_t count = chunk.ReadInt32();
    cArray<ePathNode> read;
    // The bytes left are checked before Resize, so a damaged count cannot request a huge array.
    // The product is 64 bits wide because a count of 300000000 gives 6000000000, which would wrap
    // in 32 bits.
    if (!chunk.IsOk() || count < 0 || uint64_t(count) * kNodeBytes > chunk.stream->BytesLeft() ||
        !read.Resize(count)) {
        WorldLog("ePath: node count %d damaged, skipped", count);
        chunk.Skip();
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        ePathNode& node = read[i];
        node.position.Read(chunk);
        node.position.w = 0.0f;
        node.roll = chunk.ReadFloat();
        node.distance = chunk.ReadFloat();
        // Keeps the range that WrapRoll depends on.
        if (node.roll < -180.0f || node.roll > 180.0f) node.roll = 0.0f;
    }
    const float readLength = chunk.ReadFloat();
    if (!chunk.IsOk()) {
        WorldLog("ePath: chunk short, skipped");
        chunk.Skip();
        return false;
    }
    nodes = read;
    length = readLength;
    if (!chunk.End()) return false;
    // A chunk with zero nodes still ends up with the single origin node.
    Initialise(pool, 0);
    return true;
}

void ePath::CopyFrom(const cBase* other) {
    const ePath* source = Cast(other);
    if (source == nullptr || source == this) return;
    cObject::CopyFrom(other);
    nodes = source->nodes;
    length = source->length;
}

void ePath::Initialise(cMemPool*, uint32_t) {
    if (nodes.GetCount() > 0) return;
    ePathNode origin = {};
    origin.position = {0.0f, 0.0f, 0.0f, 0.0f};
    if (!nodes.Resize(1, origin)) WorldLog("ePath: no memory for the origin node");
}

// Brings any parameter into 0 to the last index, NaN included. With three nodes, 2.7 becomes 2 and
// -1 becomes 0.
float ePath::Clamp(float t) const {
    if (std::isnan(t)) return 0.0f;
    const float last = GetLastIndex();
    if (!(t < last)) t = last;  // also +inf
    return t > 0.0f ? t : 0.0f;
}

// Expects a clamped t. With four nodes, 1.25 gives 1 and 2, while 3 gives 3 twice, so the last
// node is never read past.
void ePath::GetIndexPair(float t, int32_t& i, int32_t& j) const {
    const int32_t last = nodes.GetCount() - 1;
    i = int32_t(t);
    j = t + 1.0f > 0.0f ? std::min(i + 1, last) : 0;
}

cVector3 ePath::GetPositionAt(float t) const {
    if (nodes.GetCount() == 0) return {0.0f, 0.0f, 0.0f, 0.0f};
    t = Clamp(t);
    int32_t i = 0, j = 0;
    GetIndexPair(t, i, j);
    if (i == j) return nodes[i].position;
    cVector3 out;
    out.SetLerp(nodes[i].position, nodes[j].position, t - float(i));
    return out;
}

float ePath::GetDistanceAt(float t) const {
    if (nodes.GetCount() == 0) return 0.0f;
    t = Clamp(t);
    int32_t i = 0, j = 0;
    GetIndexPair(t, i, j);
    return nodes[i].distance + (t - float(i)) * (nodes[j].distance - nodes[i].distance);
}

float ePath::GetNodeValueAt(float t) const {
    if (nodes.GetCount() == 0) return 0.0f;
    t = Clamp(t);
    int32_t i = 0, j = 0;
    GetIndexPair(t, i, j);
    // Blends the stored numbers without wrapping: halfway from 170 to -170 this gives 0, where
    // GetOrientationAt gives a roll of 180.
    return nodes[i].roll + (t - float(i)) * (nodes[j].roll - nodes[i].roll);
}

cMatrix3 ePath::GetOrientationAt(float t, bool reverse) const {
    cMatrix3 out;
    out.SetFromEuler(0.0f, 0.0f, 0.0f);
    if (nodes.GetCount() == 0) return out;
    t = Clamp(t);
    const int32_t last = nodes.GetCount() - 1;
    const float whole = std::trunc(t);
    // In reverse the segment is seen from its far end. At 1.25, i is 2 and j is 1, so the
    // direction points back and the blend runs 0.75 of the way from node 2 to node 1.
    const int32_t i = reverse ? int32_t(std::ceil(t)) : int32_t(whole);
    const int32_t j = reverse ? std::max(i - 1, 0) : std::min(i + 1, last);
    cVector3 direction;
    direction.SetSubtract(nodes[j].position, nodes[i].position);
    direction.w = 0.0f;
    float yaw = 0.0f, pitch = 0.0f;
    // At the last node going forward, at node 0 in reverse, or between coinciding nodes there is
    // no direction; yaw and pitch stay 0 and only the roll counts.
    if (direction.Normalise() != 0.0f) {
        yaw = Atan2Degrees(direction.x, direction.y);
        pitch = AsinDegrees(direction.z);
    }
    const float difference = WrapRoll(nodes[j].roll - nodes[i].roll);
    const float f = t - whole;
    const float roll = reverse ? -WrapRoll(nodes[i].roll + (1.0f - f) * difference)
                               : WrapRoll(nodes[i].roll + f * difference);
    // -180 and 180 are the same heading, so only 180 is passed on.
    if (yaw <= -180.0f) yaw += 360.0f;
    out.SetFromEuler(yaw, pitch, roll);
    return out;
}

// Finds where the path reaches a distance, searching whole segments from one parameter towards the
// other. With node distances 0, 10 and 30, a distance of 15 gives 1 + 5 / 20 = 1.25 in either
// direction over the full path. When nothing matches, the end of the range is returned, rounded
// outwards to a node.
float ePath::ParameterAtDistance(float distance, float from, float to) const {
    const int32_t count = nodes.GetCount();
    if (count == 0) return 0.0f;
    from = Clamp(from);
    to = Clamp(to);
    const int32_t last = count - 1;
    const float d = std::isnan(distance) ? 0.0f : std::fmin(std::fmax(distance, 0.0f), length);
    // The parameter of d on segment i; a segment of no length gives its start.
    auto on = [&](int32_t i) {
        const float span = nodes[i + 1].distance - nodes[i].distance;
        return span > 0.0f ? float(i) + (d - nodes[i].distance) / span : float(i);
    };
    if (from < to) {
        const int32_t end = std::min(int32_t(std::ceil(to)), last);
        for (int32_t i = int32_t(from); i < end; ++i) {
            if (nodes[i + 1].distance > d) return on(i);
        }
        return std::ceil(to);
    }
    const int32_t stop = int32_t(to);
    for (int32_t k = std::min(int32_t(from) + 1, last); k >= stop; --k) {
        // The last node starts no segment, so on(last) would read past the array; its own index is
        // returned instead.
        if (nodes[k].distance < d) return k < last ? on(k) : float(k);
    }
    return std::floor(to);
}

// Walks the segments touched by the range and returns the parameter of the closest point. Whole
// segments are tested, so the result can lie up to a segment's part outside the range. If no
// segment is tested, the clamped from comes back and squaredDistance keeps kNothingExamined.
float ePath::NearestParameter(const cVector3& point, float from, float to, bool useHeight, float travel,
                              float& squaredDistance) const {
    squaredDistance = kNothingExamined;
    const int32_t count = nodes.GetCount();
    if (count == 0) return 0.0f;
    from = Clamp(from);
    to = Clamp(to);
    const int32_t last = count - 1;
    float best = from;
    float examined = 0.0f;
    const bool forward = from <= to;
    // Segment s joins nodes s and s + 1.
    int32_t segment = forward ? int32_t(from) : int32_t(std::ceil(from)) - 1;
    const int32_t end = forward ? std::min(int32_t(std::ceil(to)), last) - 1 : int32_t(to);
    while (segment >= 0 && segment < last && (forward ? segment <= end : segment >= end)) {
        cVector3 a = nodes[segment].position;
        cVector3 b = nodes[segment + 1].position;
        // Giving both ends the point's height makes the comparison purely flat.
        if (!useHeight) a.z = b.z = point.z;
        cVector3 along, offset;
        along.SetSubtract(b, a);
        offset.SetSubtract(point, a);
        const float span = along.LengthSquared();
        // Projects the point onto the segment and holds it between the ends. From (0, 0) to (10,
        // 0), the point (4, 3) gives u = 40 / 100 = 0.4 and a squared distance of 9. A segment of
        // no length uses its start.
        const float u = span > 0.0f ? std::fmin(std::fmax(offset.Dot(along) / span, 0.0f), 1.0f) : 0.0f;
        cVector3 nearest;
        nearest.SetAddScaled(a, along, u);
        const float d = nearest.DistanceSquared(point);
        if (d < squaredDistance) {
            squaredDistance = d;
            best = float(segment) + u;
        }
        // Travel adds up full segment lengths with the real heights, even when useHeight is false.
        // It is checked after the test, so the first segment is examined even with a travel of 0.
        examined += nodes[segment].position.Distance(nodes[segment + 1].position);
        if (examined >= travel) break;
        segment += forward ? 1 : -1;
    }
    return best;
}
