#pragma once
// The statistics-tracking nodes: a statement of numbered operations, a value
// of numbered queries and a string of a document's path. They reach the
// service through GetStatsTracker, which always answers none: the system has
// no statistics service, so every node yields 0 or the empty text and
// changes nothing. Their stored forms and texts are kept whole.
#include "game/script/gcAction.h"
#include "game/script/gcStringValue.h"
#include "game/script/gcValue.h"

#include <cstdint>
#include <string>

class gcStatsTracker;

// The statistics service; null: there is none.
gcStatsTracker* GetStatsTracker();

class gcDoStatsTrackingOp final : public gcAction {
public:
    static constexpr uint32_t kVersion = 1;

    int32_t operation = 1;
    gcOperand numberA{this};
    gcOperand numberB{this};
    cOwnedPtr stringA{this};
    cOwnedPtr stringB{this};

    explicit gcDoStatsTrackingOp(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoStatsTrackingOp);
    // Version 1: the statement base, the operation, numbers A and B each in a
    // chunk of version 1, strings A and B as owned objects.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13: 0.0
    // "StatsTracking.???( ", number A's text (or "0") for operations 7 to 9, " )".
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcValStatsTracking final : public gcLValue {
public:
    static constexpr uint32_t kVersion = 1;

    int32_t query = 0;
    gcOperand number{this};
    cOwnedPtr path{this};  // a string value

    explicit gcValStatsTracking(cBase* owner = nullptr) : gcLValue(owner) {}

    BRZ_DECLARE_CLASS(gcValStatsTracking);
    // Version 1: the assignable value base, the query, the number in a chunk
    // of version 1, the path as an owned object.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13: 0.0
    // "StatsTracking.???", then "[" the path's text "]" when there is a path.
    void ToScriptText(std::string& text) const override;                       // 24
    void Assign(float value) override;                                         // 27: nothing
};

class gcStatsTrackingStrings final : public gcStringLValue {
public:
    static constexpr uint32_t kVersion = 1;

    int32_t document = 0;
    gcOperand number{this};
    cOwnedPtr path{this};  // a string value

    explicit gcStatsTrackingStrings(cBase* owner = nullptr) : gcStringLValue(owner) {}

    BRZ_DECLARE_CLASS(gcStatsTrackingStrings);
    // Version 1: the string base, the document, the number in a chunk of
    // version 1, the path as an owned object.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // As gcValStatsTracking's text.
    void GetDisplayName(char* buffer) const override;                          // 7
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    void GetText(char16_t* buffer, uint32_t size) override;                    // 14: empty
    void SetText(const char16_t* text) override;                               // 16: nothing
};
