#pragma once
// The statement that runs a table query on the table a desired table
// template names: sort keys as pairs of column and direction expressions,
// and the pre-sort filter, post-sort filter and comparison events.
#include "cCore/cObjectArray.h"
#include "game/data/gcDesiredObjectKinds.h"
#include "game/script/gcAction.h"
#include "game/script/gcEvent.h"

#include <cstdint>
#include <string>

class gcDoTableQuery final : public gcAction {
public:
    static constexpr uint32_t kVersion = 3;
    // Versions before this hold only the table's handle; version 1 has no comparison event.
    static constexpr uint32_t kReferenceVersion = 3;
    static constexpr uint32_t kCompareVersion = 2;

    gcDesiredTableTemplate table{this};  // selector kind 1
    cObjectArray columnKeys{this};       // owned expressions, one per key
    cObjectArray directionKeys{this};    // owned expressions, one per key
    gcEvent preSort{this};
    gcEvent postSort{this};
    gcEvent compare{this};

    explicit gcDoTableQuery(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoTableQuery);
    // Version 3: the reference's chunk, the column and direction expressions
    // as arrays of owned objects, the three events' chunks.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // Runs the query when the table resolves; 1.0 in every case.
    float Evaluate() override;                                                 // 13
    // "TableQuery( ", the table, ", Sort=" and the keys as "column(direction)",
    // ", preSort", ", postSort", ", compare" for the events with statements, " )".
    void ToScriptText(std::string& text) const override;                       // 24
};
