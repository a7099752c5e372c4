/*
 * Finds the contact record of two touching surfaces by taking the table from the first, checking
 * that the second uses the same one, and looking up both kinds there.
 */
#include "engine/world/eSurfaceProperties.h"

#include "engine/world/eSurface.h"
#include "engine/world/eSurfacePropertyTable.h"

namespace eSurfaceProperties {

const eSurfacePairRecord* GetPairRecord(const cObjectHandle& surfaceA, const cObjectHandle& surfaceB) {
    const eSurface* a = eSurface::Cast(surfaceA.Get());
    const eSurface* b = eSurface::Cast(surfaceB.Get());
    if (a == nullptr || b == nullptr) return nullptr;
    const eSurfacePropertyTable* table = eSurfacePropertyTable::Cast(a->property.container.Get());
    // A kind number is an index into its own table, so kinds from different tables cannot be
    // paired.
    if (table == nullptr || b->property.container.NotEquals(table)) return nullptr;
    return table->GetPairValues(a->GetKind(), b->GetKind());
}

}  // namespace eSurfaceProperties
