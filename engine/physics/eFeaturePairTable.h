#pragma once
// Two facing features become point pairs through a table indexed by their
// kinds; every pair of one call shares the normal and depth the caller found.
// The table is filled once at start-up and read-only afterwards; the pair
// functions write at most capacity records into the caller's buffer.
#include "engine/physics/eSupportFeature.h"

struct eContactSet;

using FeaturePairFunction = int32_t (*)(const eSupportFeature& a, const eSupportFeature& b, eFeatureContact* buffer,
                                        int32_t capacity);

extern FeaturePairFunction FeaturePairTable[kFeatureKindCount * kFeatureKindCount];
// Clears the table, then sets the upper triangle (first kind <= second kind).
void InitFeaturePairTable();

int32_t CollidePointPoint(const eSupportFeature& a, const eSupportFeature& b, eFeatureContact* buffer, int32_t capacity);
int32_t CollidePointSegment(const eSupportFeature& a, const eSupportFeature& b, eFeatureContact* buffer,
                            int32_t capacity);
// b a triangle or a polygon.
int32_t CollidePointFace(const eSupportFeature& a, const eSupportFeature& b, eFeatureContact* buffer, int32_t capacity);
int32_t CollidePointDisc(const eSupportFeature& a, const eSupportFeature& b, eFeatureContact* buffer, int32_t capacity);
int32_t CollideSegmentSegment(const eSupportFeature& a, const eSupportFeature& b, eFeatureContact* buffer,
                              int32_t capacity);
int32_t CollideSegmentTriangle(const eSupportFeature& a, const eSupportFeature& b, eFeatureContact* buffer,
                               int32_t capacity);
int32_t CollideSegmentPolygon(const eSupportFeature& a, const eSupportFeature& b, eFeatureContact* buffer,
                              int32_t capacity);
int32_t CollideSegmentDisc(const eSupportFeature& a, const eSupportFeature& b, eFeatureContact* buffer,
                           int32_t capacity);
int32_t CollideTriangleTriangle(const eSupportFeature& a, const eSupportFeature& b, eFeatureContact* buffer,
                                int32_t capacity);
int32_t CollideTrianglePolygon(const eSupportFeature& a, const eSupportFeature& b, eFeatureContact* buffer,
                               int32_t capacity);
int32_t CollideTriangleDisc(const eSupportFeature& a, const eSupportFeature& b, eFeatureContact* buffer,
                            int32_t capacity);
int32_t CollidePolygonPolygon(const eSupportFeature& a, const eSupportFeature& b, eFeatureContact* buffer,
                              int32_t capacity);
int32_t CollidePolygonDisc(const eSupportFeature& a, const eSupportFeature& b, eFeatureContact* buffer,
                           int32_t capacity);
int32_t CollideDiscDisc(const eSupportFeature& a, const eSupportFeature& b, eFeatureContact* buffer, int32_t capacity);

// The entry and exit parameters t0 <= t1 of the line p + t u (u unit) over the
// disc's circle seen along its unit axis; false when it misses, and for a line
// parallel to the axis.
bool IntersectLineDisc(const cVector3& axis, const cVector3& centre, float radius, const cVector3& p, const cVector3& u,
                       float* outT0, float* outT1);
// Clips the incident polygon (kind 1, 2 or 3) against the side planes of the
// reference face (kind 2 or 3); first points on the reference plane.
int32_t ClipPolygonAgainstFace(const eSupportFeature& reference, const eSupportFeature& incident,
                               eFeatureContact* buffer, int32_t capacity, uint32_t edgeMask);
// A face (kind 2 or 3) against a disc.
int32_t CollideFaceDisc(const eSupportFeature& face, const eSupportFeature& disc, eFeatureContact* buffer,
                        int32_t capacity, uint32_t edgeMask);

// Appends the point pairs of a's and b's features with the normal (from a to
// b) and depth. With a transform, the features are in its local frame and
// the normal and points are moved by it first.
void AddFeatureContacts(const eSupportFeature& a, const eSupportFeature& b, eContactSet* result,
                        const cVector3& normal, float depth, const cTransform* transform = nullptr);
