/*
 * Builds an orthonormal frame around a unit hit normal, changing the reference axis near +y and
 * -y, where the cross product would shrink to nothing.
 */
#include "game/entity/gcCastHitFrame.h"

#include <cmath>

cMatrix3 CastHitFrame(const cVector3& n) {
    cVector3 reference{0.0f, -1.0f, 0.0f, 0.0f};
    if (std::fabs(n.y - 1.0f) <= 0.001f) {
        reference = cVector3{0.0f, 0.0f, -1.0f, 0.0f};
    } else if (std::fabs(n.y + 1.0f) <= 0.001f) {
        reference = cVector3{0.0f, 0.0f, 1.0f, 0.0f};
    }
    cMatrix3 frame;
    frame.row1 = n;
    frame.row0.SetCross(n, reference);
    frame.row0.Normalise();
    frame.row2.SetCross(n, frame.row0);
    return frame;
}
