/*
 * Fills a support feature record as a point, a segment or a polygon, always through an index list
 * into its vertices.
 */
#include "engine/physics/eSupportFeature.h"

void eSupportFeature::SetPoint(const cVector3& point) {
    vertices[0] = point;
    vertexCount = 1;
    indices[0] = 0;
    indexCount = 1;
    kind = kFeaturePoint;
}

void eSupportFeature::SetSegment(const cVector3& a, const cVector3& b, uint32_t flags) {
    vertices[0] = a;
    vertices[1] = b;
    vertexCount = 2;
    indices[0] = 0;
    indices[1] = 1;
    indexCount = 2;
    kind = kFeatureSegment;
    edgeFlags = flags;
}

// The vertices must already be stored, as only the index list is written here. Counts above 64 are
// cut to fit it.
void eSupportFeature::SetPolygon(int32_t face, const uint8_t* faceVertices, int32_t count) {
    if (count > kCapacity) count = kCapacity;
    for (int32_t i = 0; i < count; ++i) indices[i] = faceVertices[i];
    indexCount = count;
    faceIndex = face;
    kind = kFeaturePolygon;
}
