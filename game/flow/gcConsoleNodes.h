#pragma once
// Scripts' reach into the machine the game runs on: the console statement
// (screen size, gamma, language, model lighting, pad rumble, exit and
// restart, the statistics files) and the console value (screen, language,
// start-up and timing facts). The object operands are kept for old data and
// the text only; they are never evaluated. Main thread only.
#include "cCore/cOwnedPtr.h"
#include "game/script/gcAction.h"
#include "game/script/gcExpression.h"
#include "game/script/gcValue.h"

#include <cstdint>
#include <string>

// The script console state and the script flag: set only by the console
// statement, read only by the console value.
int32_t GetScriptConsoleState();
void SetScriptConsoleState(int32_t state);
int32_t GetScriptFlag();
void SetScriptFlag(int32_t flag);

// The calendar time the console value's date queries read; null puts the
// system clock back.
using gcCalendarClock = int64_t (*)();
void InstallConsoleCalendarClock(gcCalendarClock clock);

class gcDoConsoleOp final : public gcAction {
public:
    static constexpr uint32_t kVersion = 6;
    static constexpr uint32_t kOldestVersion = 1;
    // The rumble countdown per unit of the count: a third of a second.
    static constexpr int64_t kRumbleTicksPerUnit = 200;

    uint32_t operation = 0;
    uint32_t operandMode = 0;
    gcOperand first{this};
    gcOperand second{this};
    cOwnedPtr firstObject{this};
    cOwnedPtr secondObject{this};

    explicit gcDoConsoleOp(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoConsoleOp);
    // Version 6: the statement base, the operation, the first operand, the
    // mode, the second operand, both objects. Version 1 has the operation
    // only, 2 to 4 add the first operand (3 then skips to its end). After an
    // older chunk the screen-size codes 11, 12, 13, 16 become 11 with the
    // width and height as numbers.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // Runs the operation; 0.0 always.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcValConsoleInfo final : public gcValue {
public:
    static constexpr uint32_t kVersion = 3;
    static constexpr uint32_t kOldestVersion = 1;

    uint32_t query = 0;
    uint32_t operandMode = 0;
    gcOperand operand{this};
    cOwnedPtr object{this};

    explicit gcValConsoleInfo(cBase* owner = nullptr) : gcValue(owner) {}

    BRZ_DECLARE_CLASS(gcValConsoleInfo);
    // Version 3: the value base, the query, the mode, the operand in a chunk
    // of version 1, the object. Version 1 has the query only; after an older
    // chunk the queries 10, 11 and 12 read as 10.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};
