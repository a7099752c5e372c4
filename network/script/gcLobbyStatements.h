#pragma once
// The statements that drive the lobby: logging in and out, searching,
// hosting and joining games and further lobby commands; changing the hosted
// game's record; and the friend, mail, user and scoreboard commands. Each
// talks to the lobby scripts reach (FindLobby) and yields 0.0, evaluating
// nothing, when there is none. Number operands are truncated toward zero.
// Main thread only.
#include "game/script/gcAction.h"

#include <cstdint>
#include <string>

class gcDoLobbyOp final : public gcAction {
public:
    static constexpr uint32_t kVersion = 5;
    static constexpr uint32_t kPasswordLength = 7;
    enum Operation : uint32_t {
        kLogIn = 0, kLogOut = 1, kStartSearch = 2, kStopSearch = 3, kHost = 4, kJoin = 5, kLeave = 6,
        kCommand11 = 11, kCommand17 = 17, kCommand18 = 18, kStartSearchToo = 32, kQuery35 = 35,
    };

    uint32_t operation = kLogOut;
    gcOperand first{this};
    gcOperand second{this};
    cOwnedPtr text{this};  // a string value: the password of a join

    explicit gcDoLobbyOp(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoLobbyOp);
    // Version 5 only: the statement base, the operation, both operands in
    // chunks of version 1, the text operand.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // Hosting and joining yield 1.0 on success; query 35 its answer; else 0.0.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

// Changes one field of the current game record and writes the record back.
class gcDoLobbyConfigureGame final : public gcAction {
public:
    static constexpr uint32_t kVersion = 2;
    enum Field : uint32_t {
        kMaxPlayers = 0, kNumber2 = 1, kUnchanged = 2, kFlagA = 3, kMapIndex = 4, kFlagC = 5, kFlagD = 6,
    };

    uint32_t field = kNumber2;
    gcOperand value{this};

    explicit gcDoLobbyConfigureGame(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoLobbyConfigureGame);
    // Version 2 only: the statement base, the field, the value in a chunk of version 1.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 1.0 with a lobby, also for the fields that change nothing.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcDoLobbyFriendOp final : public gcAction {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr uint32_t kLastOperation = 13;

    uint32_t operation = 0;
    gcOperand index{this};
    uint8_t flag = 0;

    explicit gcDoLobbyFriendOp(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoLobbyFriendOp);
    // Version 2 only: the statement base, the operation, the index in a chunk
    // of version 1, the flag.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcDoLobbyMailOp final : public gcAction {
public:
    static constexpr uint32_t kVersion = 1;

    uint32_t operation = 0;
    uint32_t argument = 4;
    gcOperand index{this};

    explicit gcDoLobbyMailOp(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoLobbyMailOp);
    // Version 1 only: the statement base, the operation, the second argument,
    // the mail index in a chunk of version 1.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcDoLobbyUserOp final : public gcAction {
public:
    static constexpr uint32_t kVersion = 2;

    uint32_t operation = 0;
    uint32_t argument = 0;
    gcOperand index{this};
    uint8_t flag = 0;

    explicit gcDoLobbyUserOp(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoLobbyUserOp);
    // Version 2 only: the statement base, the operation, the second argument,
    // the user index in a chunk of version 1, the flag.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

// Boards and their columns and rows by id: an id is a name's number with a
// non-zero id mode, else an expression truncated.
class gcDoLobbyScoreboardOp final : public gcAction {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr uint32_t kOldestVersion = 1;
    enum Operation : uint32_t {
        kAdd = 0, kRemove = 1, kAddColumn = 2, kRemoveColumn = 3, kSetValue = 4, kCommand5 = 5, kCommand6 = 6,
        kCommand7 = 7, kCommand8 = 8, kSelect = 9, kAddRow = 10, kRemoveRow = 11, kCommand12 = 12,
        kCommand13 = 13, kCommand14 = 14,
    };

    uint32_t operation = 0;
    uint32_t idMode = 0;
    gcOperand board{this};
    gcOperand secondId{this};
    cOwnedPtr boardName{this};   // a string value
    cOwnedPtr secondName{this};  // a string value
    gcOperand value1{this};
    gcOperand value2{this};

    explicit gcDoLobbyScoreboardOp(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoLobbyScoreboardOp);
    // Version 2: the statement base, the operation, the id mode, the board and
    // second id in chunks of version 1, both names, both values in chunks of
    // version 1. Version 1 lacks the values.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};
