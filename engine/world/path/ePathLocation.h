#pragma once
// Where an entity following a path is along it: a plain value. A location
// whose path is gone or empty does nothing and reports success.
#include "cCore/cObjectHandle.h"
#include "cCore/cVector3.h"

class cBitStream;
class ePath;

struct ePathLocation {
    cObjectHandle path;
    float lookAhead = 0.0f;  // the parameter an entity aims at
    float end = 0.0f;        // where the following ends
    float current = 0.0f;    // where the entity is

    // The path when the handle resolves and it has nodes.
    ePath* GetPath() const;
    // Starts following handle between two fractions of its length, from the
    // start or from the path point nearest point.
    void Set(const cObjectHandle& handle, const cVector3& point, float startFraction, float endFraction,
             bool startAtNearest, bool useHeight);
    // The look-ahead step along the path from current, towards end; a point
    // farther than 4 x step from the path (squared distance limit) aims at current.
    void LookAhead(float step, float limit);
    // Moves current by the travel of ticks (1/600 s) at speed to the path
    // point nearest point; true when the end is reached. False and nothing
    // moved for a speed within 1e-5 of 0.
    bool Advance(float ticks, float speed, const cVector3& point, bool useHeight);

    // The path, then the three parameters in 10.10 fixed point; parameters
    // beyond the field are clamped, with one line.
    void WriteBits(cBitStream& stream) const;
    bool ReadBits(cBitStream& stream);
};
