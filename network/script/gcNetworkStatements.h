#pragma once
// The network statement and the network state value: scripts end the
// network game, choose the network mode, set the maximum number of
// connections, keep the service status flags, synchronise the machines'
// random generators and open web addresses; and read the mode, the roles,
// the server connection's lag and quality, the host name and the flags.
// Main thread only.
#include "game/script/gcAction.h"
#include "game/script/gcValue.h"

#include <cstdint>
#include <string>

class gcDoNetworkOp final : public gcAction {
public:
    static constexpr uint32_t kVersion = 3;
    static constexpr uint32_t kOldestVersion = 2;
    static constexpr uint32_t kLongestAddress = 2047;
    enum Operation : uint32_t {
        kEndSession = 0, kEvaluate = 2, kClearError = 3, kSignIn = 4, kSignOut = 5, kSetMaxConnections = 6,
        kSetServiceFlag = 7, kModeNone = 8, kModeAdHoc = 9, kModeLan = 10, kModeInternet = 11,
        kSynchronise = 12, kOpenWebAddress = 14,
    };

    uint32_t operation = kEndSession;
    gcOperand number{this};
    cOwnedPtr text{this};  // a string value

    explicit gcDoNetworkOp(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoNetworkOp);
    // Version 3: the statement base, the operation, the number operand in a
    // chunk of version 1, the text operand; version 2 lacks the text.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // Performs the operation; 0.0 always.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcValNetworkState final : public gcValue {
public:
    static constexpr uint32_t kVersion = 2;
    enum Query : uint32_t {
        kModeSet = 0, kJoined = 1, kAuthority = 2, kServerConnecting = 3, kServerConnected = 4,
        kServerFiltered = 5, kHostNameReadable = 6, kHostNameStatus = 7, kLocalAddress = 8, kPeers = 9,
        kPeersToo = 10, kMaxConnections = 11, kErrorCode = 12, kSignedIn = 15, kServiceFlag = 18, kTrue = 19,
        kSignedOut = 20, kModeAdHoc = 21, kModeLan = 22, kModeInternet = 23, kLag = 24, kQuality = 25,
        kModeNone = 26,
    };

    uint32_t query = kModeSet;
    gcOperand operand{this};

    explicit gcValNetworkState(cBase* owner = nullptr) : gcValue(owner) {}

    BRZ_DECLARE_CLASS(gcValNetworkState);
    // Version 2 only: the value base, the query, the operand in a chunk of version 1.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};
