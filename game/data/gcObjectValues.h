#pragma once
// Values over desired references of any kind: whether two name the same
// object, whether one names an object, and whether its object carries a
// search category or a relation (only entities and entity templates answer
// those). Each holds its references as owned objects; an empty one counts
// as naming nothing.
#include "game/data/gcDesiredEnumerationEntry.h"
#include "game/data/gcDesiredObject.h"
#include "game/script/gcValue.h"

#include <cstdint>
#include <string>

class gcValObjectCompare final : public gcValue {
public:
    static constexpr uint32_t kVersion = 3;

    cOwnedPtr left{this};   // a gcDesiredObject, or empty
    cOwnedPtr right{this};

    explicit gcValObjectCompare(cBase* owner = nullptr) : gcValue(owner) {}
    BRZ_DECLARE_CLASS(gcValObjectCompare);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 1.0 when both sides find the same object, two nulls included.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcValObjectIsValid final : public gcValue {
public:
    static constexpr uint32_t kVersion = 1;

    cOwnedPtr reference{this};

    explicit gcValObjectIsValid(cBase* owner = nullptr) : gcValue(owner) {}
    BRZ_DECLARE_CLASS(gcValObjectIsValid);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;
    void CopyFrom(const cBase* other) override;
    float Evaluate() override;
    void ToScriptText(std::string& text) const override;
};

class gcValObjectHasCategory final : public gcValue {
public:
    static constexpr uint32_t kVersion = 3;

    cOwnedPtr reference{this};
    gcDesiredEnumerationEntry category{this};

    explicit gcValObjectHasCategory(cBase* owner = nullptr) : gcValue(owner) {}
    BRZ_DECLARE_CLASS(gcValObjectHasCategory);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;
    void CopyFrom(const cBase* other) override;
    float Evaluate() override;
    void ToScriptText(std::string& text) const override;
};

class gcValObjectHasRelation final : public gcValue {
public:
    static constexpr uint32_t kVersion = 3;

    cOwnedPtr reference{this};
    gcDesiredEnumerationEntry relation{this};
    bool validObject = false;  // the relation must hold an object

    explicit gcValObjectHasRelation(cBase* owner = nullptr) : gcValue(owner) {}
    BRZ_DECLARE_CLASS(gcValObjectHasRelation);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;
    void CopyFrom(const cBase* other) override;
    float Evaluate() override;
    void ToScriptText(std::string& text) const override;
};
