#pragma once
// The dedicated pair routines of the sphere-based kinds: sphere against
// sphere by the centre line, and any shape against the spheres of a
// multi-sphere, one temporary sphere at a time through the shape's own
// sphere slot. Normals point from the first shape toward the second.
#include "cCore/cTransform.h"

class eShape;
struct eContactSet;

// Both shapes are spheres (radius = bounding radius). Coincident centres
// take the world Z axis, so the contact always has a normal.
bool CollideSphereSphere(const eShape* a, const eShape* b, const cTransform& ta, const cTransform& tb,
                         eContactSet* result);
// b is a capsule: the line from the sphere's centre to the nearest point of
// the segment, then the capsule's axis. A centre on the segment takes the
// capsule's X row in place of the zero line.
bool CollideSphereCapsule(const eShape* a, const eShape* b, const cTransform& ta, const cTransform& tb,
                          eContactSet* result);
// b is a multi-sphere. Each contact carries (0, sphere number) in its first
// two identification bytes; no axis is stored when nothing touches.
bool CollideShapeMultiSphere(const eShape* a, const eShape* b, const cTransform& ta, const cTransform& tb,
                             eContactSet* result);
