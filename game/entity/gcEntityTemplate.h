#pragma once
// The shared, read-only description of a kind of entity: its model, its
// geometry, sound and rumble configurations, its controller templates, its
// script constants, variables, time-since and relation enumerations, its
// categories and default relationships, its network role and default
// controller. Entities copy what they need and refer back for the rest.
// Main thread only.
#include "cCore/cArray.h"
#include "cCore/cEntryRef.h"
#include "cCore/cGroup.h"
#include "cCore/cNameKey.h"
#include "cCore/cObject.h"
#include "cCore/cObjectArray.h"
#include "cCore/cObjectHandle.h"

#include <cstdint>

class gcEntity;

class gcEntityTemplate final : public cObject {
public:
    static constexpr uint32_t kVersion = 16;
    // Template flags.
    static constexpr uint8_t kModelOptions = 0x1;        // the model's option byte gains 0xC0, else loses 0x40
    static constexpr uint8_t kNotInSpawnedList = 0x2;    // run-time entities stay out of the map's replicated list
    static constexpr uint8_t kHasRelationships = 0x4;    // the relationship table is kept
    static constexpr uint8_t kThirdList = 0x8;           // the model's and geoms' geometry flag 0x10
    // Network roles.
    static constexpr int32_t kRoleReplicated = 0, kRoleSimulated = 1, kRoleLocal = 2, kRoleAnnounced = 3;

    uint32_t instanceBlockId = 0;  // bytes of a spawned entity's block scope and load size
    cObjectHandle geometryTemplate;
    cObjectArray geometryConfigs{this};
    cObjectArray soundConfigs{this};
    cObjectArray rumbleConfigs{this};
    cObjectArray controllerTemplates{this};
    cObjectArray partialControllerTemplates{this};
    uint8_t defaultController = 0;
    uint8_t templateFlags = 0;
    cObjectArray constants{this};
    cObjectArray variables{this};
    cArray<cObjectHandle> timeSinceEnumerations;
    cArray<cObjectHandle> relationEnumerations;
    cArray<cEntryRef> categories;
    cArray<cArray<cObjectHandle>> relationshipTable;
    cNameKey firstBoneName;
    cNameKey soundBoneName;
    int32_t networkRole = kRoleReplicated;
    uint32_t spare = 1;

    explicit gcEntityTemplate(cBase* owner = nullptr) : cObject(owner) {}

    BRZ_DECLARE_CLASS(gcEntityTemplate);
    void Write(cObjectStream& stream) const override;                          // 4
    // Version 16 only; then Initialise (pool, 0).
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void Initialise(cMemPool* pool, uint32_t flag) override;                   // 6
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12

    // A new entity of this template put into the world (see gcEntity.h).
    gcEntity* Spawn(const cGUID& id, int32_t controllerIndex, int32_t owner);

    // Positions in the lists, or -1.
    int32_t FindTimeSince(const cObjectHandle& enumeration) const;
    // Positions of the variable and constant records keyed by the enumeration, or -1.
    int32_t FindVariable(const cObjectHandle& enumeration) const;
    int32_t FindConstant(const cObjectHandle& enumeration) const;
    int32_t FindRelationIndex(const cObjectHandle& enumeration) const;
    // The table's object, null when an index is out of range or the handle is stale.
    cObject* GetRelationship(int32_t relation, int32_t entry) const;
    // The first min(max, entry count) table objects of the relation (null
    // for stale ones); 0 when the template has no such relation.
    int32_t GetRelatedObjects(const cObjectHandle& relation, int32_t max, cObject** out) const;
    bool HasCategory(const cEntryRef& entry) const;
};

class gcEntityTemplateGroup final : public cGroupOf<gcEntityTemplate> {
public:
    explicit gcEntityTemplateGroup(cBase* owner = nullptr) : cGroupOf<gcEntityTemplate>(owner) {}
    BRZ_DECLARE_CLASS(gcEntityTemplateGroup);
};
