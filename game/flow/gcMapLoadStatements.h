#pragma once
// The statements that change maps and the loaded region sets of the current
// map, and the value that tells scripts how loading goes. The statements
// only request: the game's wanted map, or the map's region-set load, which
// the outer loop and the background loader carry out. On a network client
// the statements act only with activation authority (gcActivationStatements.h:
// the current map holds flags 0x2000 and 0x4000). Main thread only.
#include "cCore/cGUID.h"
#include "game/script/gcAction.h"
#include "game/script/gcEvent.h"
#include "game/script/gcExpression.h"
#include "game/script/gcValue.h"

#include <cstdint>
#include <string>

class gcDoLoadMap final : public gcAction {
public:
    static constexpr uint32_t kVersion = 8;
    static constexpr uint32_t kOldestVersion = 6;
    enum Operation : uint32_t {
        kLoadAndEnd = 0, kSetNext = 1, kReload = 2, kEndMap = 3, kLoadInitial = 4,
    };

    uint32_t operation = kLoadAndEnd;
    uint8_t mapByIndex = 0;
    gcOperand mapIndex{this};
    cGUID mapId;
    uint8_t loadingScreenByIndex = 0;
    gcOperand loadingScreenIndex{this};
    cGUID loadingScreenId;
    gcOperand regionSetGroup{this};
    gcOperand regionSet{this};

    explicit gcDoLoadMap(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoLoadMap);
    // Version 8: the statement base, map by index, its operand, the map id,
    // loading screen by index, its operand, its id, the operation, the start
    // group and set operands. Versions 6 and 7 lack the last two and the last
    // one; a chunk before 8 gets a start group of 0.0.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 1.0 when the request was made (or the map is already wanted), 0.0 when refused.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcDoLoadRegionSet final : public gcAction {
public:
    static constexpr uint32_t kVersion = 5;
    static constexpr uint32_t kOldestVersion = 3;

    uint32_t setNumber = 0;
    gcOperand group{this};
    gcOperand set{this};
    gcEvent preLoad{this, "OnPreRegionLoad"};
    gcEvent postLoad{this, "OnPostRegionLoad"};
    uint8_t forceLoadingState = 0;
    uint8_t byExpression = 0;

    explicit gcDoLoadRegionSet(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoLoadRegionSet);
    // Version 5: the statement base, the set number, the group and set
    // operands, both events, force, by expression. Version 3 lacks the
    // operands; 3 and 4 lack the last byte.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 1.0 when the current map accepted the load.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcValMapLoading final : public gcValue {
public:
    static constexpr uint32_t kVersion = 2;
    enum Query : uint32_t {
        kLoadingMap = 0, kMapReady = 1, kMapIndex = 2, kRegionsQueued = 3, kObjectsPending = 4,
        kLoadingGame = 5, kGameLoaded = 6,
    };

    uint32_t query = kLoadingMap;
    uint8_t initial = 0;

    explicit gcValMapLoading(cBase* owner = nullptr) : gcValue(owner) {}

    BRZ_DECLARE_CLASS(gcValMapLoading);
    // Version 2 only: the value base, the query, Initial.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    // "???", then "Initial" when set.
    void ToScriptText(std::string& text) const override;                       // 24
};
