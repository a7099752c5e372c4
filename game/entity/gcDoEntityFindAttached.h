#pragma once
// The searches over an entity's attached children (or an entity and its
// siblings): "FindAttachedEntity" keeps the first that passes the filters in
// a temporary object slot, "ForEachAttachedEntity" runs a body for each. The
// base holds the search and walks the sibling ring, collecting at most 200
// entities before visiting any, so bodies that attach, detach or destroy do
// not disturb the walk.
#include "game/data/gcDesiredEntity.h"
#include "game/entity/gcEntityFilter.h"
#include "game/script/gcAction.h"
#include "game/script/gcStatementList.h"

#include <cstdint>
#include <string>

class gcEntity;
class gcIterationScope;

class gcDoEntityFindAttachedBase : public gcAction {
public:
    static constexpr uint32_t kBaseVersion = 2;
    static constexpr int32_t kMaxCollected = 200;
    enum Mode : int32_t { kChildren = 0, kSiblings = 1 };
    enum ActiveFilter : int32_t { kOnlyActive = 0, kOnlyInactive = 1 };

    int32_t mode = kChildren;
    gcDesiredEntity entity{this};  // "<Initiator>": the parent, or the start entity
    gcEntityFilter filter{3};
    int32_t activeFilter = 2;      // 2 and others: both
    int32_t direction = 0;         // 0 the next-sibling links, others the previous ones
    gcDesiredEntityTemplate entityTemplate{this};

    explicit gcDoEntityFindAttachedBase(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoEntityFindAttachedBase);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // Each collected entity in walk order; false ends the walk.
    virtual bool Visit(gcIterationScope& scope, gcEntity* found, gcEntity* start) = 0;  // 28

    // Finds the ring, collects and visits.
    void Walk(gcIterationScope& scope);
    void AppendSearchText(std::string& text, const char* label, bool withDirection) const;
};

class gcDoEntityFindAttached final : public gcDoEntityFindAttachedBase {
public:
    static constexpr uint32_t kVersion = 1;

    int32_t resultSlot = 0;  // 0 to 4: TempObject1 to 5; others store nothing

    explicit gcDoEntityFindAttached(cBase* owner = nullptr) : gcDoEntityFindAttachedBase(owner) {}

    BRZ_DECLARE_CLASS(gcDoEntityFindAttached);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0 when an entity was stored, else 1.0.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
    bool Visit(gcIterationScope& scope, gcEntity* found, gcEntity* start) override;  // 28
};

class gcDoEntityForEachAttached final : public gcDoEntityFindAttachedBase {
public:
    static constexpr uint32_t kVersion = 1;

    gcStatementList body{this};

    explicit gcDoEntityForEachAttached(cBase* owner = nullptr) : gcDoEntityFindAttachedBase(owner) {}

    BRZ_DECLARE_CLASS(gcDoEntityForEachAttached);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // The last body's value; 0.0 when none ran.
    float Evaluate() override;                                                 // 13
    uint32_t GetStatementListCount() const override { return 1; }              // 15
    gcStatementList* GetStatementList(uint32_t index) const override;          // 18
    void SetStatementList(uint32_t index, gcAction* head) override;            // 19
    void ToScriptText(std::string& text) const override;                       // 24
    bool Visit(gcIterationScope& scope, gcEntity* found, gcEntity* start) override;  // 28
};
