/*
 * Stores a motion's end points and takes length and unit direction from one normalisation.
 */
#include "cCore/cSweep.h"

void cSweep::Set(const cVector3& from, const cVector3& to) {
    cVector3 d;
    d.SetSubtract(to, from);
    start = from;
    end = to;
    length = d.Normalise();
    direction = d;
}
