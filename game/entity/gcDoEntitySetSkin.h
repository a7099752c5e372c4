#pragma once
// How an entity looks: scale its geometry along chosen axes, and change the
// skin, skin variant and part set of its model (by index, from another
// entity, or to a named skin), optionally blending over time.
#include "game/data/gcDesiredEntity.h"
#include "game/data/gcDesiredObjectKinds.h"
#include "game/script/gcAction.h"

#include <cstdint>
#include <string>

class gcDoEntitySetScale final : public gcAction {
public:
    static constexpr uint32_t kVersion = 4;

    gcDesiredEntity entity{this};  // "<Initiator>"
    gcOperand scale{this};         // empty: the least scale
    int32_t axes = 0;              // 1 to 6 one or two axes, any other value all three

    explicit gcDoEntitySetScale(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoEntitySetScale);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0 without a local entity, else 1.0.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcDoEntitySetSkin final : public gcAction {
public:
    static constexpr uint32_t kVersion = 7;
    static constexpr uint32_t kOldestVersion = 6;
    enum Source : int32_t { kByIndex = 0, kFromEntity = 1, kNamed = 2 };

    gcDesiredEntity entity{this};        // "<Initiator>"
    int32_t skinSource = kByIndex;
    gcOperand skinIndex{this};           // empty: the current skin
    gcDesiredEntity sourceEntity{this};  // "<Initiator>"
    gcDesiredSkin skin{this};            // selector kind 1
    gcOperand variant{this};             // empty: the current variant
    gcOperand partSet{this};             // empty: the current part set
    gcOperand blendTime{this};           // seconds

    explicit gcDoEntitySetSkin(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoEntitySetSkin);
    void Write(cObjectStream& stream) const override;                          // 4
    // Version 6 holds only a skin handle, read as an explicit skin reference.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0 without a local entity (or, from an entity, a local source), else 1.0.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};
