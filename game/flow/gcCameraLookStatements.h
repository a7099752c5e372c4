#pragma once
// The camera statements that look from a fixed place: from a node of an
// entity's model (kind 3), and from a point, either at an entity (kind 2)
// or along fixed angles (kind 1). Each starts its mode through
// gcCameraState::PushMode unless the same mode already runs on top with a
// blend at least as long (see each Evaluate).
#include "cCore/cNameKey.h"
#include "game/data/gcDesiredObjectKinds.h"
#include "game/flow/gcCameraStatements.h"

#include <cstdint>
#include <string>

class gcDoCameraLookFromEntityNode final : public gcDoCameraMode {
public:
    static constexpr uint32_t kVersion = 3;

    gcDesiredEntity entity{this};
    cNameKey nodeName;
    uint8_t pullBack = 0;      // the eye stands the near distance behind the node
    gcOperand nodeIndex{this};  // empty: the name alone; else "%s%i"

    explicit gcDoCameraLookFromEntityNode(cBase* owner = nullptr) : gcDoCameraMode(owner) {}

    BRZ_DECLARE_CLASS(gcDoCameraLookFromEntityNode);
    // Version 3: the mode base, the entity, the name, the pull-back flag, the
    // index; version 1 stops after the name, version 2 after the flag.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0 without a camera, a matching override or a live entity. The mode
    // stays when kind 3 on the same entity and node is on top and the blend
    // is at least that record's.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24

    // The node name the statement looks for: the name, then the index.
    void NodeName(char (&out)[cNameKey::kTextSize + 12]);
};

class gcDoCameraLookFromPoint final : public gcDoCameraMode {
public:
    static constexpr uint32_t kVersion = 1;

    gcDesiredPoint point{this};
    gcDesiredEntity lookAt{this};

    explicit gcDoCameraLookFromPoint(cBase* owner = nullptr) : gcDoCameraMode(owner) {
        lookAt.objectSelector.kind = gcObjectSelector::kNone;
    }

    BRZ_DECLARE_CLASS(gcDoCameraLookFromPoint);
    // Version 1: the mode base, the point, the look-at entity.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0 without a camera or a matching override; else 1.0. The eye is the
    // point (the present one without). A live look-at entity starts kind 2,
    // else kind 1 takes the point's angles (the present ones without).
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24

    // The look-at reference names something (a relationship or a selector).
    bool HasLookAt() const;
};
