#pragma once
// "ForEachActiveEntity": runs its body once per entity, the entity as the
// Iterator: the active entities (of any or all of some categories, of one
// template, or all), only those shown inside the mouse drag rectangle, or
// the players' entities.
#include "game/data/gcDesiredEntity.h"
#include "game/entity/gcEntityFilter.h"
#include "game/script/gcAction.h"
#include "game/script/gcStatementList.h"

#include <cstdint>
#include <string>

class gcEntity;
class gcIterationScope;

class gcDoEntityForEach final : public gcAction {
public:
    static constexpr uint32_t kVersion = 4;
    static constexpr int32_t kPlayers = 4;

    gcEntityFilter filter{3};  // kind: 0 to 2 the tests, 4 the players, others every entity
    int32_t onScreen = 0;      // 1: only inside the mouse drag rectangle
    gcDesiredEntityTemplate entityTemplate{this};
    gcStatementList body{this};

    explicit gcDoEntityForEach(cBase* owner = nullptr);

    BRZ_DECLARE_CLASS(gcDoEntityForEach);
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

private:
    void Visit(gcIterationScope& scope, gcEntity* entity, const cBase* wantedTemplate) const;
};
