#pragma once
// Relationship parts of desired references: a subject (an entity picked by
// an object selector, or an entity template) and a relation entry, through
// which scripts read and write the related object. Templates are read-only:
// setting a template's relationship changes nothing. Main thread only.
#include "game/data/gcDesiredEnumerationEntry.h"
#include "game/data/gcDesiredObject.h"
#include "game/data/gcObjectSelector.h"

#include <cstdint>

class gcEntity;
class gcEntityTemplate;

// The part both kinds share: the relation entry and its chunk.
class gcRelationshipEntryPart : public gcObjectRelationship {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kEntryVersion = 2;

    gcDesiredEnumerationEntry entry{this};  // with its optional index expression

    explicit gcRelationshipEntryPart(cBase* owner = nullptr) : gcObjectRelationship(owner) {}

protected:
    // Begins the outer chunk (version 1) and writes the entry in its chunk
    // (version 2); the kind writes its subject, then ends chunk.
    void BeginRelationshipChunk(cChunkWriter& chunk, cObjectStream& stream) const;
    // Opens the outer chunk and reads the entry. False, with the outer chunk
    // skipped and one line, for another version of either or a damaged entry.
    bool OpenRelationshipChunk(cChunkReader& chunk, cObjectStream& stream, cMemPool* pool, const char* className);
};

class gcEntityRelationship final : public gcRelationshipEntryPart {
public:
    gcObjectSelector subject;  // kind 1, no hops

    explicit gcEntityRelationship(cBase* owner = nullptr) : gcRelationshipEntryPart(owner) {}

    BRZ_DECLARE_CLASS(gcEntityRelationship);
    // Version 1: the entry's chunk, then the selector's (version 2).
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // The subject's related object of the entry (its own, else its
    // template's default) when of type; null otherwise.
    cBase* GetTarget(uint32_t word, const cType* type) override;               // 13
    // Stores object's handle (0 for null) in the subject's relations, when
    // this machine controls the subject.
    void SetTarget(cBase* object) override;                                    // 14

    // The entity the selector and its hops name now, or null.
    gcEntity* GetSubject(uint32_t word) const;
};

class gcEntityTemplateRelationship final : public gcRelationshipEntryPart {
public:
    static constexpr uint32_t kSubjectVersion = 3;

    gcDesiredObjectHelper subject;  // kind 7

    explicit gcEntityTemplateRelationship(cBase* owner = nullptr) : gcRelationshipEntryPart(owner) {}

    BRZ_DECLARE_CLASS(gcEntityTemplateRelationship);
    // Version 1: the entry's chunk, then the subject's (version 3).
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // The template's default object of the entry when of type, else null.
    cBase* GetTarget(uint32_t word, const cType* type) override;               // 13
    // Templates are read-only: nothing changes.
    void SetTarget(cBase* object) override;                                    // 14

    // The template the subject names now, or null.
    gcEntityTemplate* GetSubject() const;
};
