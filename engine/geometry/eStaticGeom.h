#pragma once
// Base of the geometry that does not move by itself (static models and
// heightmaps); it adds nothing to eGeom but its class.
#include "engine/geometry/eGeom.h"

class eStaticGeom : public eGeom {
public:
    explicit eStaticGeom(cBase* owner = nullptr) : eGeom(owner) {}

    BRZ_DECLARE_CLASS(eStaticGeom);

    static constexpr uint32_t kVersion = 1;
    // The static-geometry chunk (version 1) around the eGeom chunk.
    void WriteStaticGeom(cObjectStream& stream) const;
    [[nodiscard]] bool ReadStaticGeom(cObjectStream& stream, cMemPool* pool);
};
