#pragma once
// The values that read the lobby: its connection and selection state, its
// status and facts, two options, the voice headset settings, the current,
// hosted and found games, friends, mail, users, scoreboards and their rows.
// Each asks the lobby scripts reach (FindLobby) and is 0.0 without one;
// records are cleared before every lobby call, so a record the lobby does
// not fill reads as zeros. Truth values are 1.0 or 0.0. Main thread only.
#include "game/script/gcValue.h"

#include <cstdint>
#include <string>

// State code 1: the lobby's state is 1 or 3; another code: the state equals it.
class gcValLobbyConnectionStatus final : public gcValue {
public:
    static constexpr uint32_t kVersion = 1;
    uint32_t state = 0;

    explicit gcValLobbyConnectionStatus(cBase* owner = nullptr) : gcValue(owner) {}

    BRZ_DECLARE_CLASS(gcValLobbyConnectionStatus);
    // Version 1 only: the value base, the state code.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

// The lobby's selection state (in a game or not) equals the code.
class gcValLobbySessionStatus final : public gcValue {
public:
    static constexpr uint32_t kVersion = 1;
    uint32_t state = 0;

    explicit gcValLobbySessionStatus(cBase* owner = nullptr) : gcValue(owner) {}

    BRZ_DECLARE_CLASS(gcValLobbySessionStatus);
    // Version 1 only: the value base, the state code.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

// The lobby's status query 0 to 3 (slots 16 to 19) equals the expected value.
class gcValLobbyStatus final : public gcValue {
public:
    static constexpr uint32_t kVersion = 1;
    uint32_t which = 0;
    uint32_t expected = 0;

    explicit gcValLobbyStatus(cBase* owner = nullptr) : gcValue(owner) {}

    BRZ_DECLARE_CLASS(gcValLobbyStatus);
    // Version 1 only: the value base, which, the expected value.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcValLobbyInfo final : public gcValue {
public:
    static constexpr uint32_t kVersion = 1;
    enum Query : uint32_t { kFoundGames = 0, kHosting = 1, kError = 6, kThirdState = 12, kUnsigned = 14, kTrue = 17 };
    uint32_t query = kFoundGames;

    explicit gcValLobbyInfo(cBase* owner = nullptr) : gcValue(owner) {}

    BRZ_DECLARE_CLASS(gcValLobbyInfo);
    // Version 1 only: the value base, the query.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

// Lobby options 0 and 1, read and set.
class gcValLobbyOptions final : public gcLValue {
public:
    static constexpr uint32_t kVersion = 1;
    uint32_t option = 0;

    explicit gcValLobbyOptions(cBase* owner = nullptr) : gcLValue(owner) {}

    BRZ_DECLARE_CLASS(gcValLobbyOptions);
    // Version 1 only: the assignable value base, the option.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
    void Assign(float value) override;                                         // 27
};

// The voice settings: query 1 this machine's voice channel, query 2 the
// session's headset flag; setting them goes through the voice relay, which
// tells the host or the clients.
class gcValHeadset final : public gcLValue {
public:
    static constexpr uint32_t kVersion = 1;
    enum Query : uint32_t { kChannel = 1, kHeadset = 2 };
    uint32_t query = 0;

    explicit gcValHeadset(cBase* owner = nullptr) : gcLValue(owner) {}

    BRZ_DECLARE_CLASS(gcValHeadset);
    // Version 1 only: the assignable value base, the query.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
    void Assign(float value) override;                                         // 27
};

// A field of the current (which 0), found (1, by index) or hosted (2) game.
class gcValLobbyGameInfo final : public gcValue {
public:
    static constexpr uint32_t kVersion = 2;
    enum Which : uint32_t { kCurrent = 0, kFound = 1, kHosted = 2 };
    uint32_t which = kCurrent;
    gcOperand index{this};
    uint32_t field = 5;

    explicit gcValLobbyGameInfo(cBase* owner = nullptr) : gcValue(owner) {}

    BRZ_DECLARE_CLASS(gcValLobbyGameInfo);
    // Version 2 only: the value base, which, the field, the index in a chunk of version 1.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcValLobbyFriendInfo final : public gcValue {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kQuery = 13, kCount = 16;
    uint32_t which = 0;
    uint32_t field = 0;
    gcOperand index{this};

    explicit gcValLobbyFriendInfo(cBase* owner = nullptr) : gcValue(owner) {}

    BRZ_DECLARE_CLASS(gcValLobbyFriendInfo);
    // Version 1 only: the value base, which, the field, the index in a chunk of version 1.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcValLobbyMailInfo final : public gcValue {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kCount = 9;
    gcOperand index{this};
    uint32_t field = 0;

    explicit gcValLobbyMailInfo(cBase* owner = nullptr) : gcValue(owner) {}

    BRZ_DECLARE_CLASS(gcValLobbyMailInfo);
    // Version 1 only: the value base, the field, the index in a chunk of version 1.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcValLobbyUserInfo final : public gcValue {
public:
    static constexpr uint32_t kVersion = 1;
    uint32_t which = 0;
    uint32_t field = 0;
    gcOperand index{this};

    explicit gcValLobbyUserInfo(cBase* owner = nullptr) : gcValue(owner) {}

    BRZ_DECLARE_CLASS(gcValLobbyUserInfo);
    // Version 1 only: the value base, which, the field, the index in a chunk of version 1.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

// A scoreboard's column and row counts, a row record's numbers and its value
// in a column found by id, and the lobby's scoreboard query 5.
class gcValLobbyScoreboardInfo final : public gcValue {
public:
    static constexpr uint32_t kVersion = 1;
    enum Query : uint32_t { kColumns = 0, kRows = 1, kFirst = 2, kSecond = 3, kValue = 4, kLobbyQuery = 5 };
    uint32_t query = kColumns;
    uint32_t idMode = 0;
    gcOperand board{this};
    gcOperand argument{this};
    gcOperand row{this};
    gcOperand column{this};
    cOwnedPtr boardName{this};   // a string value
    cOwnedPtr columnName{this};  // a string value

    explicit gcValLobbyScoreboardInfo(cBase* owner = nullptr) : gcValue(owner) {}

    BRZ_DECLARE_CLASS(gcValLobbyScoreboardInfo);
    // Version 1 only: the value base, the query, the id mode, the board, row,
    // argument and column in chunks of version 1, both names.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

// A cached row's numbers, and its value in a column of the current scoreboard.
class gcValLobbyScoreboardRowInfo final : public gcValue {
public:
    static constexpr uint32_t kVersion = 1;
    enum Query : uint32_t { kFirst = 0, kSecond = 1, kValue = 2 };
    uint32_t query = kFirst;
    uint32_t idMode = 0;
    gcOperand row{this};
    gcOperand column{this};
    cOwnedPtr columnName{this};  // a string value

    explicit gcValLobbyScoreboardRowInfo(cBase* owner = nullptr) : gcValue(owner) {}

    BRZ_DECLARE_CLASS(gcValLobbyScoreboardRowInfo);
    // Version 1 only: the value base, the query, the id mode, the row and
    // column in chunks of version 1, the column name.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};
