#pragma once
// The statement that starts and stops cinematics from scripts (an ordinary
// one on a target, an external cinematic's, a streamed one named or picked
// from a streamed-cinematic list) and the value that tells whether one plays
// and what the lists hold. A list is the game's, the current map's or a
// loaded region's array of configuration groups. On a network client the
// statement acts only with activation authority. Main thread only.
#include "cCore/cGUID.h"
#include "cCore/cObjectArray.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cOwnedPtr.h"
#include "game/script/gcAction.h"
#include "game/script/gcExpression.h"
#include "game/script/gcValue.h"

#include <cstdint>
#include <string>

class gcStreamedCinematicConfig;

// List scopes: the game's, the current map's, the one of the region (or the
// game or map) that holds the script.
enum gcStreamedListScope : int32_t { kGameList = 0, kMapList = 1, kOwnerList = 2 };

// The owner walk of scope 2 gives up after this many owners.
inline constexpr int32_t kMaxListOwnerWalk = 64;

// The list of the scope for the script node; null when there is none.
cObjectArray* GetStreamedCinematicList(int32_t scope, const cBase* node);
// The configuration at (group, entry) of the scope's list; null for no list,
// a group or entry out of range or an empty group slot.
gcStreamedCinematicConfig* GetStreamedCinematicEntry(int32_t group, int32_t entry, int32_t scope, const cBase* node);

// An operand's value (0.0 when empty) truncated; NaN, infinities and values
// out of range give INT32_MIN, which no list index or fade takes.
int32_t TruncatedOperand(const cOwnedPtr& operand);

class gcDoPlayCinematic final : public gcAction {
public:
    static constexpr uint32_t kVersion = 5;
    static constexpr uint32_t kOldestVersion = 2;
    enum Operation : uint32_t {
        kPlay = 0, kPlayStreamed = 1, kStopCurrent = 2, kPlayExternal = 3, kPlayFromOwnerList = 4, kStop = 5,
        kStopExternal = 6, kPlayFromMapList = 7, kPlayFromGameList = 8,
    };

    uint32_t operation = kPlay;
    cObjectHandle cinematic;
    cObjectHandle externalCinematic;
    cGUID streamedCinematic;
    cOwnedPtr target{this};        // any gcDesiredObject
    cObjectArray parameter{this};  // exactly one slot: the node's only child
    gcOperand group{this};
    gcOperand entry{this};

    explicit gcDoPlayCinematic(cBase* owner = nullptr);

    BRZ_DECLARE_CLASS(gcDoPlayCinematic);
    // Version 5: the statement base, the operation, both handles, the id, the
    // target, the parameter array, group and entry. Version 2 lacks the
    // external handle, 2 and 3 both expressions; 4 holds only the entry.
    // However many children were stored, one slot remains.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0 always.
    float Evaluate() override;                                                 // 13
    uint32_t GetChildCount() const override { return 1; }                      // 14
    void SetChild(uint32_t index, gcExpression* child) override;               // 16
    gcExpression* GetChild(uint32_t index) const override;                     // 17
    uint32_t GetTextFlags() const override { return kTextCloseBracket | kTextLabelFirst; }  // 22
    void ToScriptText(std::string& text) const override;                       // 24

private:
    cObject* FindTargetObject();
    // Stops every running instance of the cinematic the handle gives (on the
    // target when it resolves), a bounded number of passes.
    void StopAll(bool external, cObject* targetObject);
};

class gcValCinematicInfo final : public gcValue {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr uint32_t kOldestVersion = 1;

    uint32_t query = 0;
    gcOperand group{this};
    gcOperand entry{this};

    explicit gcValCinematicInfo(cBase* owner = nullptr) : gcValue(owner) {}

    BRZ_DECLARE_CLASS(gcValCinematicInfo);
    // Version 2: the value base, the query, group and entry; 1 the base only.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 0 playing; 1-3 an entry with an id; 4-6 groups; 7-9 entries of the group.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};
