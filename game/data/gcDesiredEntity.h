#pragma once
// References to entities and entity templates. An entity reference resolves
// its relationship part, else its object selector with its relation hops,
// and then, when its entry step names an enumeration, takes the object
// related to that entity under the entry. Entity statements act only on an
// entity this machine controls (GetLocalEntity). Relations and categories
// are answered from the entity's template.
#include "cCore/cOwnedPtr.h"
#include "game/data/gcDesiredEnumerationEntry.h"
#include "game/data/gcDesiredObject.h"
#include "game/data/gcObjectSelector.h"

#include <cstdint>
#include <string>

class gcDesiredEntity final : public gcDesiredObject {
public:
    static constexpr uint32_t kVersion = 3;

    gcObjectSelector objectSelector;                // kind 1, no relations
    gcDesiredEnumerationEntry relationEntry{this};  // the relationship entry step

    explicit gcDesiredEntity(cBase* owner = nullptr) : gcDesiredObject(owner) {}

    BRZ_DECLARE_CLASS(gcDesiredEntity);
    // Version 3: the relationship chunk, the selector chunk, the entry's chunk.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    cBase* FindTarget(uint32_t word) override;                                 // 13: GetEntity
    // The selector's text (nothing with a relationship part), then "[%s]"
    // with the entry step's text when the step names something.
    void AppendTargetText(std::string& text) const override;                   // 14
    const cType* GetTargetType() const override;                               // 15: gcEntity
    // The template lists the entry's enumeration; with mustHaveObject the
    // entity also has an object under the entry.
    bool HasRelation(const cEntryRef& entry, bool mustHaveObject) override;   // 16
    // The entry is valid and in the template's categories.
    bool HasCategory(const cEntryRef& entry) override;                        // 17
    // The entity's objects of the relation; a stale one is the template's default.
    int32_t GetRelatedObjects(const cObjectHandle& enumeration, int32_t maximum, cBase** out) override;  // 18

    // The relationship's entity, else the selected one after its relations.
    cBase* FindEntity(uint32_t word);
    // FindEntity, then the entry step: the related object when the step names
    // an enumeration (null unless it is an entity), else the entity found.
    cBase* GetEntity(uint32_t word);
    // GetEntity, kept only when this machine controls it.
    cBase* GetLocalEntity(uint32_t word);
};

class gcDesiredEntityTemplate final : public gcDesiredObject {
public:
    static constexpr uint32_t kVersion = 2;

    cOwnedPtr entity{this};  // a gcDesiredEntity whose template is meant, or empty

    explicit gcDesiredEntityTemplate(cBase* owner = nullptr) : gcDesiredObject(owner) {}

    BRZ_DECLARE_CLASS(gcDesiredEntityTemplate);
    // Version 2: the relationship chunk, the selector chunk, the entity as an owned object.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    cBase* FindTarget(uint32_t word) override;                                 // 13: GetTemplate
    // With an entity: its display name and ".Template"; else the base text.
    void AppendTargetText(std::string& text) const override;                   // 14
    const cType* GetTargetType() const override;                               // 15: gcEntityTemplate
    bool HasRelation(const cEntryRef& entry, bool mustHaveObject) override;   // 16
    bool HasCategory(const cEntryRef& entry) override;                        // 17
    // The template's default objects of the relation, one per entry of the
    // enumeration (null where none is stored).
    int32_t GetRelatedObjects(const cObjectHandle& enumeration, int32_t maximum, cBase** out) override;  // 18

    gcDesiredEntity* GetEntityReference() const;
    // The template of the entity named (word 1), else the relationship's
    // template, else the selected object when it is a template.
    cBase* GetTemplate(uint32_t word);
};
