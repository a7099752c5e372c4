#pragma once
// The physics' fluid search, answered from the world: the fluid volumes of
// the rooms a part's model is in, the dynamic fluids linked into them, then
// the dynamic fluids of the scene's free ring; the first fluid that acts on
// the part ends the search. Installed with the collision queries.
#include "cCore/cVector3.h"

#include <cstdint>

class eSimulatedController;

bool SearchFluids(eSimulatedController& controller, int32_t part, const cVector3& gravity);
