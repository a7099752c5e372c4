#pragma once
// Scripts' reach into the user-state record (cUserSlots and the primary
// controller): the statement that sets the current user or the primary
// controller, and the value that tests a user's status bits.
#include "game/script/gcAction.h"
#include "game/script/gcValue.h"

#include <cstdint>
#include <string>

// Operation 0 sets the current user, 1 the primary controller, to the low 16
// bits of the argument truncated toward zero; the controller keeps them as a
// signed number, so -1 stays "none". Always 0.0.
class gcDoUserOp final : public gcAction {
public:
    static constexpr uint32_t kVersion = 1;
    enum Operation : int32_t { kSetCurrentUser = 0, kSetPrimaryController = 1 };

    int32_t operation = kSetCurrentUser;
    gcOperand argument{this};  // 0 when empty

    explicit gcDoUserOp(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoUserOp);
    // Version 1: the statement base, the operation, the argument in a chunk of version 1.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    // "User.???( " the argument's text or "0" " )".
    void ToScriptText(std::string& text) const override;                       // 24
};

// Status 6: the primary controller. Statuses 0 to 5 and 7 to 14: 1.0 when bit
// (user & 31) of the status's mask is set (user -1: the primary controller);
// other statuses 0.0.
class gcValUserStatus final : public gcValue {
public:
    static constexpr uint32_t kVersion = 1;

    int32_t status = 6;
    gcOperand user{this};  // 0 when empty

    explicit gcValUserStatus(cBase* owner = nullptr) : gcValue(owner) {}

    BRZ_DECLARE_CLASS(gcValUserStatus);
    // Version 1: the value base, the status, the user in a chunk of version 1.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    // "User.???( ", the user's text or "0" except for status 6, " )".
    void ToScriptText(std::string& text) const override;                       // 24
};
