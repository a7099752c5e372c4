#pragma once
// Static geometry: placed geometry that does not move on its own (models,
// heightmaps). Adds no fields; its instances read their vertex colours
// through eVertexColorStream's chunk.
#include "engine/geometry/eGeom.h"

class eStaticGeom : public eGeom {
public:
    static constexpr uint32_t kVersion = 1;

    explicit eStaticGeom(cBase* owner = nullptr) : eGeom(owner) {}
    static cType* GetStaticType();
    cType* GetType() const override;

    // The static-geometry chunk (version 1) around the eGeom chunk.
    void WriteStaticGeom(cObjectStream& stream) const;
    [[nodiscard]] bool ReadStaticGeom(cObjectStream& stream, cMemPool* pool);
};
