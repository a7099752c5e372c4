#pragma once
// The contact values of two touching surfaces, for the contact solver.
#include "cCore/cObjectHandle.h"

struct eSurfacePairRecord;

namespace eSurfaceProperties {

// The pair record of the two surfaces' kinds; null when a surface or its
// property table does not resolve, or the two tables differ.
const eSurfacePairRecord* GetPairRecord(const cObjectHandle& surfaceA, const cObjectHandle& surfaceB);

}  // namespace eSurfaceProperties
