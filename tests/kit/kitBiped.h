#pragma once
// The character scene: the collision-query scene with builder meshes for the
// shapes a character meets (a floor of clear internal edges, ramps, walls
// and corners, a V crease, thin walls), each placed as one static model in
// world coordinates, and the swept and embedded handler runs tests drive.
#include "tests/kit/kitQueries.h"

#include <memory>
#include <vector>

class eBipedController;
class eCollisionHandler;
class eContactBlock;
struct eContactCollector;
struct eHandlerContact;

namespace kit {

class BipedScene : public QueryScene {
public:
    // A quads x quads floor of unit quads on z = centre.z around centre.
    eStaticModel* AddFloor(const cVector3& centre, int32_t quads = 8, uint8_t surface = 0);
    // A ramp rising at degrees along +x from the foot line x = foot.x, width
    // wide about foot.y, run long along x.
    eStaticModel* AddRamp(float degrees, const cVector3& foot, float run, float width, uint8_t surface = 0);
    // A vertical wall facing the horizontal normal, its bottom edge centred
    // on base; two-sided walls carry both faces (no thickness).
    eStaticModel* AddWall(const cVector3& base, const cVector3& normal, float width, float height,
                          bool twoSided = false, uint8_t surface = 0);
    // Walls facing +x and +y that meet along the vertical line through corner.
    eStaticModel* AddCorner(const cVector3& corner, float size, uint8_t surface = 0);
    // A trough along +x from start whose two sides rise at degrees.
    eStaticModel* AddCrease(float degrees, const cVector3& start, float length, float halfWidth);

    // A character: a model of the shapes with a biped template whose part
    // list names them all (mass and slope limit as given), the first active,
    // at pose (into that model when given, such as an entity's). The biped
    // is in the world's ring.
    eBipedController* AddBiped(std::vector<std::unique_ptr<eShape>> shapes, const cTransform& pose,
                               float mass = 80.0f, float slopeLimit = 50.0f, eDynamicModel* into = nullptr);
    eBipedController* AddBiped(std::unique_ptr<eShape> shape, const cTransform& pose, float mass = 80.0f,
                               float slopeLimit = 50.0f, eDynamicModel* into = nullptr);
    // Sets the velocity and steps the world frames times.
    void Walk(eBipedController* biped, const cVector3& velocity, int32_t frames, int32_t ticks = 20);
};

// What a handler run reported: every list-0 batch and the final sensor batch.
struct HandlerRecord {
    int32_t hitBatches = 0;
    std::vector<eHandlerContact> hits;     // of the last batch with a block
    std::vector<eHandlerContact> sensors;  // the batch without one
    static void Callback(eContactBlock* block, void* context, eHandlerContact* contacts, int32_t count);
};

// Gathers what a sphere of radius reach about centre meets (mask 1, no flags).
void CullAround(QueryScene& scene, const cVector3& centre, float reach, eContactCollector* out);

}  // namespace kit
