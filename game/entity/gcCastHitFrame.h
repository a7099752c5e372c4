#pragma once
// The frame of a cast's hit location: row 1 along the hit normal.
#include "cCore/cMatrix3.h"

// Row 1 = n; row 0 = unit(n x ref) with ref (0, -1, 0), or (0, 0, -1) for n
// about +y and (0, 0, 1) for n about -y; row 2 = n x row 0.
cMatrix3 CastHitFrame(const cVector3& n);
