#pragma once
// Geometry templates: the shared, loadable descriptions geometry instances
// are made from. A template names the class it instantiates; an owner turns a
// template into the instance held in one of its slots with
// UpdateGeomFromTemplate, from its own Initialise.
#include "cCore/cGroup.h"
#include "cCore/cObject.h"
#include "cCore/cObjectHandle.h"

#include <cstdint>

class cObjectArray;
class eGeom;

class eGeomTemplate : public cObject {
public:
    static constexpr uint32_t kVersion = 1;

    explicit eGeomTemplate(cBase* owner = nullptr) : cObject(owner) {}

    BRZ_DECLARE_CLASS(eGeomTemplate);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12
    // The type record of the class this template instantiates; its factory
    // makes the instance.
    virtual cType* GetInstanceType() const = 0;                               // 19
};

class eStaticGeomTemplate : public eGeomTemplate {
public:
    static constexpr uint32_t kVersion = 1;

    explicit eStaticGeomTemplate(cBase* owner = nullptr) : eGeomTemplate(owner) {}

    BRZ_DECLARE_CLASS(eStaticGeomTemplate);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
};

class eDynamicGeomTemplate : public eGeomTemplate {
public:
    static constexpr uint32_t kVersion = 2;

    float lodDistance = 0.0f;  // camera distance within which the level-of-detail fade is 1

    explicit eDynamicGeomTemplate(cBase* owner = nullptr) : eGeomTemplate(owner) {}

    BRZ_DECLARE_CLASS(eDynamicGeomTemplate);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12
};

class eGeomTemplateGroup final : public cGroupOf<eGeomTemplate> {
public:
    explicit eGeomTemplateGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(eGeomTemplateGroup);
};

// Makes the geometry in slot an instance of geomTemplate: none empties the
// slot; another template's geometry is destroyed and a new one made by the
// instance type's factory in pool with owner; the geometry then held (new or
// kept) runs Initialise (pool, 1). A factory that gives nothing leaves the
// slot empty.
void UpdateGeomFromTemplate(cMemPool* pool, cBase* owner, eGeomTemplate* geomTemplate, eGeom** slot);
// The same for element index of an owned array of geometry; an element that
// is no geometry counts as an empty slot and is destroyed.
void UpdateGeomFromTemplate(cMemPool* pool, cBase* owner, eGeomTemplate* geomTemplate, cObjectArray& array,
                            uint32_t index);

// Registers the template classes and their group.
void RegisterGeomTemplateClasses();
