#pragma once
// Script statements over the players: their controllers and seats, the
// entity a player controls, the viewport it looks through, and the old warp
// statement that does nothing.
#include "game/data/gcDesiredEntity.h"
#include "game/script/gcAction.h"

#include <cstdint>
#include <string>

// One controller or seat operation by number (0 to 6; others do nothing and
// yield 1.0). Indices are truncated and compared unsigned.
class gcDoPlayerAssignController final : public gcAction {
public:
    static constexpr uint32_t kVersion = 5;
    enum Operation : int32_t {
        kAssignPrimaryController = 0,
        kJoinNextPlayer = 1,
        kResetAllControllers = 2,
        kSetJoinValue = 3,
        kResetSecondaryControllers = 4,
        kAssignController = 5,
        kFindActiveDevice = 6,
    };

    int32_t operation = kAssignPrimaryController;
    gcOperand first{this};   // empty: 0
    gcOperand second{this};  // empty: 0

    explicit gcDoPlayerAssignController(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoPlayerAssignController);
    // Version 5: the statement base, the operation, both arguments in chunks.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    // The device (0, 6) or seat (1) found, -1 for none; 1.0 for the others.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcDoPlayerSetEntity final : public gcAction {
public:
    static constexpr uint32_t kVersion = 2;

    gcOperand player{this};  // empty: 0
    gcDesiredEntity entity{this};

    explicit gcDoPlayerSetEntity(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoPlayerSetEntity);
    // Version 2: the statement base, the player in a chunk, the entity.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0 on a network client or for a player outside 0 to 7; else 1.0.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcDoPlayerSetViewport final : public gcAction {
public:
    static constexpr uint32_t kVersion = 4;

    gcOperand player{this};    // empty: 0
    gcOperand viewport{this};  // empty: 0

    explicit gcDoPlayerSetViewport(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoPlayerSetViewport);
    // Version 4: the statement base, the player and the viewport in chunks.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // Players 0 to 7 take viewports 0 to 4; 0.0 in every case.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcDoPlayerWarp final : public gcAction {
public:
    static constexpr uint32_t kVersion = 1;

    explicit gcDoPlayerWarp(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoPlayerWarp);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override { return 1.0f; }                                 // 13
    void ToScriptText(std::string& text) const override { text += "PlayerWarp( )"; }  // 24
};
