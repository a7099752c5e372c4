#pragma once
// "AttachTo" and "Detach": hangs an entity on a node of a parent entity, or
// takes it off its parent, optionally throwing it along its forward axis.
#include "game/data/gcDesiredEntity.h"
#include "game/script/gcAction.h"
#include "game/script/gcNodeRef.h"

#include <cstdint>
#include <string>

class gcDoEntityAttach final : public gcAction {
public:
    static constexpr uint32_t kVersion = 5;
    enum Op : int32_t { kAttachTo = 0, kDetach = 1 };

    int32_t op = kAttachTo;
    gcDesiredEntity entity{this};  // "<Initiator>"
    gcDesiredEntity parent{this};  // selector kind 0: names nothing
    gcNodeRef node{this};          // the parent's node; the number as NodeIndex
    gcOperand speed{this};         // Detach: the forward speed given

    explicit gcDoEntityAttach(cBase* owner = nullptr);

    BRZ_DECLARE_CLASS(gcDoEntityAttach);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0 without an entity this machine controls, else 1.0.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};
