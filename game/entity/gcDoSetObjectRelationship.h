#pragma once
// Relationship statements: store an object as what an entity keeps under a
// relationship entry, and run a body once per object an entity or entity
// template relates to under a relation enumeration.
#include "cCore/cOwnedPtr.h"
#include "game/data/gcDesiredEnumerationEntry.h"
#include "game/script/gcAction.h"
#include "game/script/gcStatementList.h"

#include <cstdint>
#include <string>

class gcDoSetObjectRelationship final : public gcAction {
public:
    static constexpr uint32_t kVersion = 4;

    cOwnedPtr relationship{this};  // a gcObjectRelationship, or empty
    cOwnedPtr object{this};        // a gcDesiredObject of any kind, or empty

    explicit gcDoSetObjectRelationship(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoSetObjectRelationship);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0 without a relationship, else 1.0; an object that resolves to
    // nothing (or to no cObject) clears the entry.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcDoObjectForEachRelationship final : public gcAction {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr uint32_t kOldestVersion = 1;
    static constexpr int32_t kMaxObjects = 100;

    cOwnedPtr object{this};                    // a gcDesiredObject, or empty
    gcDesiredEnumerationEntry relation{this};  // its enumeration names the relation
    gcStatementList body{this};

    explicit gcDoObjectForEachRelationship(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoObjectForEachRelationship);
    void Write(cObjectStream& stream) const override;                          // 4
    // Version 1 holds the relation's enumeration as a handle.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // The last body's value; 0.0 without an object or related objects. An
    // entry without an object runs the body with a null Iterator.
    float Evaluate() override;                                                 // 13
    uint32_t GetStatementListCount() const override { return 1; }              // 15
    gcStatementList* GetStatementList(uint32_t index) const override;          // 18
    void SetStatementList(uint32_t index, gcAction* head) override;            // 19
    void ToScriptText(std::string& text) const override;                       // 24
};
