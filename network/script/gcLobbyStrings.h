#pragma once
// The lobby's texts for scripts: the local name, the names and passwords of
// the current, hosted and found games, account, friend, mail, user and
// scoreboard row names; and this machine's host entry and connection state.
// The lobby providers ask the lobby scripts reach (FindLobby): without one
// the text is empty and setting does nothing. Record texts are narrow and
// widened into the caller's buffer, cut to its size. Main thread only.
#include "game/script/gcExpression.h"
#include "game/script/gcStringValue.h"

#include <cstdint>

class nwILobby;

// Field 0: the lobby's local (player) name, at most 19 characters.
class gcLobbyConfigStrings final : public gcStringLValue {
public:
    static constexpr uint32_t kVersion = 1;
    uint32_t field = 0;

    explicit gcLobbyConfigStrings(cBase* owner = nullptr) : gcStringLValue(owner) {}

    BRZ_DECLARE_CLASS(gcLobbyConfigStrings);
    // Version 1 only: the string base, the field.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void GetDisplayName(char* buffer) const override;                          // 7
    void CopyFrom(const cBase* other) override;                                // 12
    void GetText(char16_t* buffer, uint32_t size) override;                    // 14
    void SetText(const char16_t* text) override;                               // 16
};

// Field 0 the game's name, field 1 its password, of the current (which 0),
// found (1, by index) or hosted (2) game; only the hosted game is set.
class gcLobbyGameStrings final : public gcStringLValue {
public:
    static constexpr uint32_t kVersion = 3;
    enum Which : uint32_t { kCurrent = 0, kFound = 1, kHosted = 2 };
    uint32_t which = kFound;
    gcOperand index{this};
    uint32_t field = 0;

    explicit gcLobbyGameStrings(cBase* owner = nullptr) : gcStringLValue(owner) {}

    BRZ_DECLARE_CLASS(gcLobbyGameStrings);
    // Version 3 only: the string base, which, the index in a chunk of version 1, the field.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void GetDisplayName(char* buffer) const override;                          // 7
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    void GetText(char16_t* buffer, uint32_t size) override;                    // 14
    void SetText(const char16_t* text) override;                               // 16
};

// Field 0: the name of the current account (which 0) or of the index's (1).
class gcLobbyAccountStrings final : public gcStringValue {
public:
    static constexpr uint32_t kVersion = 2;
    uint32_t which = 1;
    gcOperand index{this};
    uint32_t field = 0;

    explicit gcLobbyAccountStrings(cBase* owner = nullptr) : gcStringValue(owner) {}

    BRZ_DECLARE_CLASS(gcLobbyAccountStrings);
    // Version 2 only: the string base, which, the index in a chunk of version 1, the field.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void GetDisplayName(char* buffer) const override;                          // 7
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    void GetText(char16_t* buffer, uint32_t size) override;                    // 14
};

// A text of the record of the index: friends (field 0 the name, 1 the second
// text), mail (0 the first text, 1 the second), users (0 the name) and the
// cached scoreboard rows (0 the name). The layout is the same for all four:
// the string base, the index in a chunk of version 1 and the field, but for
// the rows, which store the field first. Each class registers under
// gcStringValue; this part has no record of its own.
class gcLobbyRecordStrings : public gcStringValue {
public:
    static constexpr uint32_t kVersion = 1;
    gcOperand index{this};
    uint32_t field = 0;

    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // "<prefix>[" the index's text "].???".
    void GetDisplayName(char* buffer) const override;                          // 7
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    void GetText(char16_t* buffer, uint32_t size) override;                    // 14

protected:
    explicit gcLobbyRecordStrings(cBase* owner) : gcStringValue(owner) {}
    virtual const char* Prefix() const = 0;
    virtual bool FieldFirst() const { return false; }
    // The narrow text of the field in the index's record; null for none.
    virtual const char* RecordText(nwILobby& lobby, int32_t at, char (&scratch)[64]) = 0;
};

class gcLobbyFriendStrings final : public gcLobbyRecordStrings {
public:
    explicit gcLobbyFriendStrings(cBase* owner = nullptr) : gcLobbyRecordStrings(owner) {}
    BRZ_DECLARE_CLASS(gcLobbyFriendStrings);

private:
    const char* Prefix() const override { return "LobbyFriend"; }
    const char* RecordText(nwILobby& lobby, int32_t at, char (&scratch)[64]) override;
};

class gcLobbyMailStrings final : public gcLobbyRecordStrings {
public:
    explicit gcLobbyMailStrings(cBase* owner = nullptr) : gcLobbyRecordStrings(owner) {}
    BRZ_DECLARE_CLASS(gcLobbyMailStrings);

private:
    const char* Prefix() const override { return "LobbyMail"; }
    const char* RecordText(nwILobby& lobby, int32_t at, char (&scratch)[64]) override;
};

class gcLobbyUserStrings final : public gcLobbyRecordStrings {
public:
    explicit gcLobbyUserStrings(cBase* owner = nullptr) : gcLobbyRecordStrings(owner) {}
    BRZ_DECLARE_CLASS(gcLobbyUserStrings);

private:
    const char* Prefix() const override { return "LobbyUser"; }
    const char* RecordText(nwILobby& lobby, int32_t at, char (&scratch)[64]) override;
};

class gcLobbyScoreboardRowStrings final : public gcLobbyRecordStrings {
public:
    explicit gcLobbyScoreboardRowStrings(cBase* owner = nullptr) : gcLobbyRecordStrings(owner) {}
    BRZ_DECLARE_CLASS(gcLobbyScoreboardRowStrings);

private:
    const char* Prefix() const override { return "LobbyScoreboardRow"; }
    bool FieldFirst() const override { return true; }
    const char* RecordText(nwILobby& lobby, int32_t at, char (&scratch)[64]) override;
};

// Field 0: the name of the row record of a board; the board by its name's
// number (WStrToInt: "12a" is 0) with a non-zero id mode, else by expression.
class gcLobbyScoreboardStrings final : public gcStringValue {
public:
    static constexpr uint32_t kVersion = 1;
    gcOperand board{this};
    gcOperand row{this};
    uint32_t field = 0;
    uint32_t idMode = 0;
    cOwnedPtr boardName{this};  // a string value

    explicit gcLobbyScoreboardStrings(cBase* owner = nullptr) : gcStringValue(owner) {}

    BRZ_DECLARE_CLASS(gcLobbyScoreboardStrings);
    // Version 1 only: the string base, the board and the row in chunks of
    // version 1, the field, the board name, the id mode.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void GetDisplayName(char* buffer) const override;                          // 7
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    void GetText(char16_t* buffer, uint32_t size) override;                    // 14
};

// Field 0: this machine's host entry of the index ("name (address)", at most
// 255 characters); field 1: "Connected" or "Disconnected".
class gcNetworkConfigStrings final : public gcStringValue {
public:
    static constexpr uint32_t kVersion = 10;
    static constexpr uint32_t kTextSize = 256;
    uint32_t field = 0;
    gcOperand index{this};

    explicit gcNetworkConfigStrings(cBase* owner = nullptr) : gcStringValue(owner) {}

    BRZ_DECLARE_CLASS(gcNetworkConfigStrings);
    // Version 10 only: the string base, the field, the index in a chunk of version 1.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void GetDisplayName(char* buffer) const override;                          // 7
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    void GetText(char16_t* buffer, uint32_t size) override;                    // 14
};
