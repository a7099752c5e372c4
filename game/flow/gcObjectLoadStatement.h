#pragma once
// The statement that streams entity templates in and out while a map runs:
// requests named by a table's cells, the release of a load class, and the
// batch an entity opens and closes. It records requests on the current map;
// the map's loading step carries them out. Main thread only.
#include "cCore/cObjectHandle.h"
#include "game/data/gcDesiredEntity.h"
#include "game/script/gcAction.h"
#include "game/script/gcExpression.h"

#include <cstdint>
#include <string>

class gcDoObjectLoad final : public gcAction {
public:
    static constexpr uint32_t kVersion = 3;
    static constexpr uint32_t kOldestVersion = 1;
    enum Operation : uint32_t { kRequest = 0, kRelease = 1, kBeginBatch = 2, kEndBatch = 3 };

    uint32_t operation = kRequest;
    cObjectHandle table;  // a gcTableTemplate
    gcOperand priority{this};
    gcOperand row{this};
    gcOperand column{this};
    gcDesiredEntity entity{this};

    explicit gcDoObjectLoad(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoObjectLoad);
    // Version 3: the statement base, the operation, the table, the row,
    // column and priority operands, the entity reference. Version 1 lacks
    // the priority and the entity, version 2 the entity.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 1.0 whether or not a request was recorded.
    float Evaluate() override;                                                 // 13
    // "Object???( P, Table[R, C] )", "Object???( P )" or "Object???( )".
    void ToScriptText(std::string& text) const override;                       // 24
};
