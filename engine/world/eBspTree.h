#pragma once
// Which side of a closed set of planes a point lies on: a flat array of
// three-byte nodes over a flat array of planes, always owned by another
// object (a room, a fluid volume). A node holds its plane's index, its back
// child (taken below the plane) and its front child (taken on or in front of
// it); the back code 255 ends the walk outside, the front code 254 inside,
// and any other child value is a node index. Read accepts only trees the walk
// can follow: indices inside their arrays and no node that reaches itself.
#include "cCore/cArray.h"
#include "cCore/cBase.h"
#include "cCore/cOwnedPtr.h"
#include "cCore/cPlane.h"

#include <cstdint>

class eShape;

class eBspTree final : public cBase {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint8_t kOutside = 255;  // as a back child
    static constexpr uint8_t kInside = 254;   // as a front child
    enum NodeByte { kPlane = 0, kBack = 1, kFront = 2 };

    cArray<cByteTriple> nodes;  // node 0 is the root
    cArray<cPlane> planes;
    uint32_t reservedWord = 0;  // copied, otherwise untouched

    explicit eBspTree(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(eBspTree);
    // The payload, then an empty nested chunk of version 1, which the reader requires.
    void Write(cObjectStream& stream) const override;                         // 4
    // Version 1 only: another version is skipped and the tree keeps its
    // arrays; a damaged tree leaves it empty.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12

    // True when the walk from the root ends inside. An empty tree contains
    // nothing; a walk of more steps than there are nodes ends outside.
    bool ContainsPoint(const cVector3& point) const;
    // The stored payload without chunk header and trailing chunk (old room
    // files); false, with the tree empty, when it is damaged.
    [[nodiscard]] bool ReadPayload(cChunkReader& reader);
    void WritePayload(cChunkWriter& writer) const;
    // ReadPayload into the tree of slot, made there (owned by the slot's
    // parent, in the slot's pool) when the slot holds none.
    [[nodiscard]] static bool ReadPayloadInto(cOwnedPtr& slot, cChunkReader& reader);
    // Every plane and child index inside its array, and no node reaching itself.
    bool IsWalkable() const;

    // Fluid trees: the walks over a tree whose code 254 marks the space
    // outside the fluid and 255 the space inside it, wherever they stand.
    // The shape, placed by transform, against the tree from node: an
    // interval of its projection on a node's normal wholly on or in front of
    // the plane goes on with the front child only, wholly behind with the back
    // child only, else with both. Each node is visited at most once per call.
    void ClassifyShape(int32_t node, const eShape& shape, const cTransform& transform, bool* outReachesOutside,
                       bool* outReachesInside) const;
    // The plane at which the segment from start to end first passes between
    // outside and inside, nearest the start, turned so that the inside lies
    // behind it, and the fraction of the segment at which it does. The segment is split at every node's plane and both
    // pieces followed, the near one first; a walk of more than kPieceLimit
    // pieces (a tree whose nodes share children) finds no crossing.
    static constexpr int32_t kPieceLimit = 1024;
    bool ClipSegment(int32_t node, const cVector3& start, const cVector3& end, cPlane* outPlane,
                     float* outFraction) const;
};
