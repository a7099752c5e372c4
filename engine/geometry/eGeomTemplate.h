#pragma once
// Geometry templates: the shared, loadable descriptions instances are made
// from. Each names the class it instantiates; movable geometry's templates
// add the level-of-detail distance.
#include "cCore/cObject.h"

class eGeomTemplate : public cObject {
public:
    static constexpr uint32_t kVersion = 1;

    explicit eGeomTemplate(cBase* owner = nullptr) : cObject(owner) {}
    static cType* GetStaticType();
    static eGeomTemplate* Cast(cBase* object) { return CheckedCast<eGeomTemplate>(object); }
    static const eGeomTemplate* Cast(const cBase* object) { return CheckedCast<eGeomTemplate>(object); }

    cType* GetType() const override;                                          // 0
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12
    virtual cType* GetInstanceType() const = 0;                               // 19
};

class eDynamicGeomTemplate : public eGeomTemplate {
public:
    static constexpr uint32_t kVersion = 2;

    float lodDistance = 1000.0f;

    explicit eDynamicGeomTemplate(cBase* owner = nullptr);
    static cType* GetStaticType();
    static eDynamicGeomTemplate* Cast(cBase* object) { return CheckedCast<eDynamicGeomTemplate>(object); }
    static const eDynamicGeomTemplate* Cast(const cBase* object) { return CheckedCast<eDynamicGeomTemplate>(object); }

    cType* GetType() const override;                                          // 0
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12
};
