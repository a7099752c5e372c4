#pragma once
// The value that names an enumeration entry and evaluates to its index;
// also the form in which statements hold an entry operand, whose entry they
// look up through GetEntry.
#include "game/data/gcDesiredEnumerationEntry.h"
#include "game/script/gcValue.h"

#include <cstdint>
#include <string>

class gcValEnumerationEntry final : public gcValue {
public:
    static constexpr uint32_t kVersion = 1;

    gcDesiredEnumerationEntry entry{this};  // kind 1, no choice, (0, 0), no index

    explicit gcValEnumerationEntry(cBase* owner = nullptr) : gcValue(owner) {}

    BRZ_DECLARE_CLASS(gcValEnumerationEntry);
    // Version 1: the entry's own chunk.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // The entry's index, or -1.0 when its enumeration does not resolve or
    // lacks the entry.
    float Evaluate() override;                                                 // 13
    // The entry's text ("<none>" for key 0), then " + " and the index's text.
    void ToScriptText(std::string& text) const override;                       // 24

    gcEnumerationEntryRef GetEntry() const { return entry.GetEntry(); }
};
