#pragma once
// The entity message statements: a message (an entry, four numbers, the
// event parameters and a copy of the running event's context) sent to an
// entity now, posted for the next frame, or posted and also sent to the
// machine that controls the entity; or delivered straight to the state
// machines of an entity's partial controllers.
#include "game/data/gcDesiredEntity.h"
#include "game/data/gcDesiredEnumerationEntry.h"
#include "game/data/gcStateStatements.h"

#include <cstdint>
#include <string>

class gcEntity;
struct gcEventContext;
struct gcEventParams;

// What both send: the block of the four operands and the running context,
// filled by the event parameters; buffer holds their event string.
class gcEntityMessageStatement : public gcStateStatement {
protected:
    explicit gcEntityMessageStatement(cBase* owner) : gcStateStatement(owner) {}
    void BuildMessage(gcEventContext& context, gcEventParams& block, char16_t* buffer) const;
};

class gcDoEntitySendMessage final : public gcEntityMessageStatement {
public:
    static constexpr uint32_t kVersion = 7;
    static constexpr uint32_t kByteDeliveryVersion = 6;
    enum Delivery : int32_t { kSend = 0, kPost = 1, kPostAndNetwork = 2 };
    static constexpr int32_t kLevelCount = 4;  // LowLevel, HighLevel, LowHighLevel, HighLowLevel

    gcDesiredEntity entity{this};             // the receiver; "<Initiator>"
    gcDesiredEnumerationEntry message{this};  // kind 1
    int32_t level = 0;                        // the receiver's machines (0 to 3; others none)
    int32_t delivery = kSend;

    explicit gcDoEntitySendMessage(cBase* owner = nullptr) : gcEntityMessageStatement(owner) {}

    BRZ_DECLARE_CLASS(gcDoEntitySendMessage);
    // Version 7: the base chunk, Entity, Message, Params, EventParams, Level, Delivery.
    void Write(cObjectStream& stream) const override;                          // 4
    // Versions 6 (a byte: Delivery 2 when set, else 0) and 7; Params sized to 4.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // Send: the receiver's answer; Post: 0.0. 0.0 without a receiver.
    float Evaluate() override;                                                 // 13
    // "E.SendLowLevelMessage( M", "Post" for Deliveries 1 and 2, "Net" for 2.
    void ToScriptText(std::string& text) const override;                       // 24

    // Whether Delivery 2 also goes over the network to the receiver's controlling machine.
    static bool GoesOverNetwork(const gcEntity& receiver);
};

class gcDoEntitySendPartialControllerMessage final : public gcEntityMessageStatement {
public:
    static constexpr uint32_t kVersion = 3;

    gcDesiredEntity entity{this};                // "<Initiator>"
    gcDesiredEnumerationEntry controller{this};  // names the partial controllers
    gcDesiredEnumerationEntry message{this};

    explicit gcDoEntitySendPartialControllerMessage(cBase* owner = nullptr) : gcEntityMessageStatement(owner) {}

    BRZ_DECLARE_CLASS(gcDoEntitySendPartialControllerMessage);
    // Version 3: the base chunk, Entity, Controller, Message, Params, EventParams.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // The answer of the last matching controller (0.0 for one another
    // machine controls); 1.0 when none matches; 0.0 without an entity this
    // machine controls.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};
