#pragma once
// "AssignPath" and "CancelActivePath": hands a world path to the entity's
// current controller to follow between two fractions of its length, with an
// "OnCompleted" event, or stops the path being followed.
#include "game/data/gcDesiredEntity.h"
#include "game/data/gcDesiredObjectKinds.h"
#include "game/script/gcAction.h"
#include "game/script/gcEvent.h"

#include <cstdint>
#include <string>

class gcDoEntityAssignPath final : public gcAction {
public:
    static constexpr uint32_t kVersion = 2;
    enum Flags : uint32_t {
        kSnapToStart = 0x1,
        kStartAtNearest = 0x2,
        kLiftByBaseHeight = 0x4,
        kCancel = 0x8,
        kNavigateToStart = 0x10,
        kNeverComplete = 0x20,
    };

    uint32_t pathFlags = kStartAtNearest | kLiftByBaseHeight;
    gcDesiredEntity entity{this};  // "<Initiator>"
    gcDesiredPath path{this};
    gcOperand startFraction{this};  // empty: 0
    gcOperand endFraction{this};    // empty: 1
    gcEvent onCompleted{this, "OnCompleted"};

    explicit gcDoEntityAssignPath(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoEntityAssignPath);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0 without an entity this machine controls, its current controller
    // or (unless cancelling) the path; else 1.0.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};
