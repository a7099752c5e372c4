#pragma once
// Paths: polylines of nodes placed in the editor, one file each. A path
// parameter t names the point between node floor(t) and the next; every
// operation clamps its parameters to 0 .. the last node's index (NaN to 0),
// since they arrive from script values unchecked.
#include "cCore/cArray.h"
#include "cCore/cMatrix3.h"
#include "cCore/cObject.h"

struct alignas(16) ePathNode {
    cVector3 position;
    float roll;      // bank angle in degrees, -180 .. 180
    float distance;  // along the path from node 0
};

class ePath : public cObject {
public:
    static constexpr uint32_t kVersion = 1;
    // What an empty walk reports as its squared distance.
    static constexpr float kNothingExamined = 3.4028235e38f;

    cArray<ePathNode> nodes;
    float length = 0.0f;

    explicit ePath(cBase* owner = nullptr) : cObject(owner) {}

    BRZ_DECLARE_CLASS(ePath);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    // A path without nodes gets one at the origin.
    void Initialise(cMemPool* pool, uint32_t flag) override;                  // 6
    void CopyFrom(const cBase* other) override;                               // 12

    // The node count - 1; -1 without nodes.
    float GetLastIndex() const { return float(nodes.GetCount() - 1); }
    cVector3 GetPositionAt(float t) const;
    float GetDistanceAt(float t) const;
    // The roll interpolated between the parameter's two nodes.
    float GetNodeValueAt(float t) const;
    // Facing along the path at t (from the later node back when reverse),
    // banked by the interpolated roll.
    cMatrix3 GetOrientationAt(float t, bool reverse) const;
    // The parameter at a distance along the path, searched from from towards to.
    float ParameterAtDistance(float distance, float from, float to) const;
    // The parameter of the path point nearest point, searched from from
    // towards to over segments adding up to at most travel. useHeight: in
    // 3-D, else at the point's height. squaredDistance: to that path point.
    float NearestParameter(const cVector3& point, float from, float to, bool useHeight, float travel,
                           float& squaredDistance) const;

    // t within 0 .. last (NaN to 0).
    float Clamp(float t) const;

private:
    // The parameter's node pair: i = its integer part, j the next node (at
    // most the last).
    void GetIndexPair(float t, int32_t& i, int32_t& j) const;
};
