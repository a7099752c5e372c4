#pragma once
// The precomputed light of one room: coloured sample points in a kd-tree of
// 32-bit node words, owned by the room and never changed while the game
// runs. A model takes the colour of the sample nearest to it, up to 32 units.
#include "cCore/cArray.h"
#include "cCore/cBase.h"
#include "cCore/cBox.h"
#include "cCore/cTransform.h"

#include <cstdint>

// A sample point: position in 1/7 units of the room's local space, colour 5-6-5.
struct eLightGridSample {
    int16_t x = 0, y = 0, z = 0;
    uint16_t colour = 0;
};
static_assert(sizeof(eLightGridSample) == 8 && alignof(eLightGridSample) == 2);

class eLightGrid final : public cBase {
public:
    static constexpr uint32_t kVersion = 2;
    // Node words: bits 0-1 the kind (0-2 split axis, 3 leaf).
    static constexpr uint32_t kLeaf = 3;

    cArray<uint32_t> nodes;  // node 0 is the root
    cArray<eLightGridSample> samples;

    explicit eLightGrid(cBase* owner = nullptr) : cBase(owner) {}
    BRZ_DECLARE_CLASS(eLightGrid);

    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12

    // The colour (red, green, blue, 255) of the sample nearest to the world
    // point; false for an empty grid, a point outside the room's box, or no
    // sample within 32 units.
    bool Sample(const cTransform& roomTransform, const cBox& roomBox, const cVector3& point, uint8_t outColour[4]) const;
    // Narrows bestDistanceSquared and bestIndex over the subtree of node.
    void FindNearest(uint32_t node, const cVector3& localPoint, float* bestDistanceSquared, int32_t* bestIndex) const;

    static uint32_t LeafWord(uint32_t count, uint32_t first) { return kLeaf | (count << 2) | (first << 8); }
    static uint32_t InnerWord(uint32_t axis, uint32_t firstChild, int16_t split) {
        return axis | (firstChild << 2) | (uint32_t(uint16_t(split)) << 16);
    }
};
