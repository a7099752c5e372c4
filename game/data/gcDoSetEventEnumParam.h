#pragma once
// The statement that sets enumeration parameter 1 or 2 (parameter 0 or 1) of
// the running event's parameter block to the entry a desired enumeration
// entry names now. Another parameter number stores nothing.
#include "game/data/gcDesiredEnumerationEntry.h"
#include "game/script/gcAction.h"

#include <cstdint>
#include <string>

class gcDoSetEventEnumParam final : public gcAction {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr uint32_t kParameterCount = 2;

    gcDesiredEnumerationEntry entry{this};  // kind 1, no choice, no index
    uint32_t parameter = 0;

    explicit gcDoSetEventEnumParam(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoSetEventEnumParam);
    // Version 2: the entry's own chunk, then the parameter (i32).
    void Write(cObjectStream& stream) const override;                          // 4
    // Also version 1, without the parameter (which stays 0).
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 1.0 in every case.
    float Evaluate() override;                                                 // 13
    // "??? = " and the entry's text.
    void ToScriptText(std::string& text) const override;                       // 24
};
