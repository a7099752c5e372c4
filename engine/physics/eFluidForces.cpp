// The forces of a fluid on one part of a simulated controller: buoyancy at
// the centre of the submerged part, a push along a tilted surface, and drag.
#include "engine/physics/eBuoyancy.h"
#include "engine/physics/eCollisionBody.h"
#include "engine/physics/eShape.h"
#include "engine/physics/eSimulatedController.h"
#include "engine/physics/eSimulatedControllerTemplate.h"

#include <cmath>

namespace {

// Compared with the cosine of the tilt, so a surface counts as level up to about a quarter of a
// degree.
constexpr float kLevel = 0.00001f;

cVector3 Unit(const cVector3& v) {
    cVector3 unit = v;
    unit.Normalise();
    return unit;
}

}  // namespace

bool eSimulatedController::ApplyFluid(int32_t index, const eFluidSurface& fluid, const cVector3& gravity) {
    eSimulatedControllerPart* part = GetLivePart(index);
    // The inverse mass is divided by further down, so zero is rejected here. The negated
    // comparison turns away a NaN as well.
    if (part == nullptr || part->body->shape == nullptr || !(part->config->inverseMass > 0.0f)) return false;
    const eShape& shape = *part->body->shape;
    const eSimulatedControllerConfig& config = *part->config;
    const cTransform& transform = part->body->transform;

    eBuoyancyAccumulator accumulator;
    // Set before the volume query receives the accumulator; the facing areas further down are read
    // from it only after that query.
    accumulator.transform = transform;
    float submerged = 0.0f;
    cVector3 centre;
    shape.GetSubmergedVolume(&accumulator, fluid.plane, transform, &submerged, &centre);
    if (!(submerged > 0.0f)) return false;
    // A shape without a volume has no density: the fluid does not act.
    const float whole = shape.GetVolume();
    if (!(whole > 0.0f) || !std::isfinite(whole)) return false;
    // Mass over full volume, scaled. With inverse mass 0.5, volume 4 and both factors 1 the
    // density is 0.5, so 2 units submerged give a lift of 1, half the mass. Fully submerged, the
    // lift equals the mass.
    const float density = (1.0f / config.inverseMass) / whole * fluid.densityFactor * config.buoyancy;

    cVector3 u;
    GetPointVelocity(index, centre, &u);
    const float speed = u.Length();
    cVector3 direction{0.0f, 0.0f, 0.0f, 0.0f};
    if (speed > 0.0f) direction.SetScaled(u, 1.0f / speed);
    const bool split = (config.flags & eSimulatedControllerConfig::kSplitDrag) != 0;
    // These keep the lengths they have within the unit direction; they are made unit only for the
    // drag forces.
    const cVector3 across{direction.x, direction.y, 0.0f, 0.0f};
    const cVector3 vertical{0.0f, 0.0f, direction.z, 0.0f};
    const float area = split ? accumulator.GetFacingArea(across) : accumulator.GetFacingArea(direction);
    const float verticalArea = split ? accumulator.GetFacingArea(vertical) : 0.0f;

    const eSimulatedControllerTemplate* source = GetSimulatedTemplate();
    const float scale = source != nullptr ? source->gravityScale : 1.0f;
    const float lift = density * submerged * scale;
    cVector3 buoyancy;
    buoyancy.SetScaled(gravity, -lift);

    // A surface that is not level pushes the part down its slope.
    const cVector3 down = Unit(gravity), normal = fluid.plane.Normal();
    cVector3 up;
    up.SetNegated(down);
    // A level surface has to skip this block: up and normal would be parallel and their cross
    // product would have no direction to normalise.
    if (std::fabs(up.Dot(normal) - 1.0f) > kLevel) {
        cVector3 axis, downhill;
        axis.SetCross(up, normal);
        axis.Normalise();
        downhill.SetCross(axis, up);
        const float lift2 = lift * lift;
        // The last factor is one minus the cosine of the tilt: 0 when level, 0.5 at 60 degrees.
        buoyancy.AddScaled(downhill, lift2 * lift2 * area * (1.0f + normal.Dot(down)));
    }
    AddForceAtPoint(index, buoyancy, centre);

    // No motion through the fluid, no drag.
    if (!(speed > 0.0f)) return true;
    const float q2 = speed * speed;
    if (!split) {
        cVector3 drag;
        drag.SetScaled(direction, -(config.drag + fluid.extraDrag) * density * q2 * area);
        AddForceAtPoint(index, drag, centre);
        return true;
    }
    // Both parts use the full squared speed; how the motion divides between them enters through
    // the facing areas.
    cVector3 dragAcross, dragVertical;
    dragAcross.SetScaled(Unit(across), -(config.drag + fluid.extraDrag) * density * q2 * area);
    dragVertical.SetScaled(Unit(vertical), -(config.verticalDrag + fluid.extraDrag) * density * q2 * verticalArea);
    AddForceAtPoint(index, dragAcross, centre);
    AddForceAtPoint(index, dragVertical, centre);
    return true;
}
