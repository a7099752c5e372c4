#pragma once
// The eight player records: a seat with a name, the entity it controls, the
// controller that drives it and, in a network game, the machine that owns
// it. Controllers join by pressing a join control; the join assigns them to
// free seats and announces it through the game's and the map's events, or,
// on a network client, asks the host for a seat. Player records replicate,
// and scripts read and change a player's name through gcPlayerStrings.
// Main thread only.
#include "cCore/cBase.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cOwnedPtr.h"
#include "game/flow/gcSyncContext.h"
#include "game/script/gcStringValue.h"

#include <cstdint>
#include <string>

class gcPlayer final : public cBase {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr int32_t kNameSize = 20;
    // Entity flag: spawned at run time.
    static constexpr uint32_t kSpawnedEntity = 0x80;

    cObjectHandle entity;
    char name[kNameSize] = {};
    int32_t controller = -1;
    int32_t remoteController = -1;
    uint32_t connection = 0;  // the owning machine's connection; 0 for this machine
    uint32_t savedWord = 0;
    int32_t viewport = -1;
    uint8_t isLocal = 1;
    uint8_t isRemote = 0;
    uint8_t isAssigning = 0;
    float joinValue = 0.0f;
    gcSyncRecord syncRecord;

    // Named "Player%i" with the index.
    explicit gcPlayer(cBase* owner = nullptr, int32_t index = 0);

    BRZ_DECLARE_CLASS(gcPlayer);
    void Write(cObjectStream& stream) const override;                          // 4: an empty chunk
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void GetDisplayName(char* buffer) const override;                          // 7: the name
    void CopyFrom(const cBase* other) override;                                // 12
    // One block: the entity (spawned ones by template and network id), the
    // name in network walks, the entity's owner while state replication is off.
    virtual int32_t SyncState(gcSyncContext& context);                         // after the base's

    // The record's place in the player array; -1 for a record outside it.
    int32_t GetIndex() const;
    // A different entity: the old one steers no player, the new one this one.
    void SetEntity(cObjectHandle handle);
    // Releases (negative controller) or assigns the controller and raises
    // the join events; the player's index.
    int32_t AssignController(int32_t newController, bool raise);
};

inline constexpr int32_t kPlayerCount = 8;

// Player 0 to 7 (the index is taken modulo 8).
gcPlayer& GetPlayer(int32_t index);
// The input device in player p's record; -1 for p above 7 (taken as unsigned).
int32_t GetPlayerInputDevice(int32_t p);
// The controller a single player plays with when nothing chose one.
extern int32_t PrimaryController;
// Per seat in join order: the controller (-1 none) and its join value.
extern int32_t SeatControllers[kPlayerCount];
extern float SeatJoinValues[kPlayerCount];

// At a map's start: every record emptied; a client keeps who owns each seat.
void ResetPlayers();
// The first pad pressing join (controls 30 or 32); 0 for a keyboard or mouse
// confirm; -1, also while input is switched off.
int32_t FindJoinPressedController();
int32_t SetPrimaryControllerFromInput();
// The join-pressing controller into the first free seat: the seat, or -1
// when none pressed, it already sits or every seat is taken.
int32_t AddPendingController();
int32_t JoinFromInput();
// The seat's controller to the first free player, or (a network client) a
// request for one to the host.
void AssignPendingController(int32_t seat, bool raise);
// With no seat taken, seat 0 takes the primary controller; then every seat.
void AssignPendingControllers(bool raise);
void AssignControllerToPlayer(int32_t index, int32_t controller);
int32_t CountAssignedControllers();
// The player-state messages for every player to each listed connection that
// exists and has the map loaded.
void SendPlayerStates(int32_t count, const uint32_t* connections, bool full);
void SendPlayerStatesToAll(bool full);
// Every player's SyncState in reset mode; with a given context.
void ResetPlayersSyncState();
void SyncAllPlayers(gcSyncContext& context);

// A player's name as a script string: Player[index].name, index from 1.
class gcPlayerStrings final : public gcStringLValue {
public:
    static constexpr uint32_t kVersion = 2;

    cOwnedPtr index{this};  // the index expression, empty for none
    uint32_t field = 0;  // 0: the name, the only field served

    explicit gcPlayerStrings(cBase* owner = nullptr) : gcStringLValue(owner) {}

    BRZ_DECLARE_CLASS(gcPlayerStrings);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void GetDisplayName(char* buffer) const override;                          // 7
    void CopyFrom(const cBase* other) override;                                // 12
    void GetText(char16_t* buffer, uint32_t size) override;                    // 14
    void SetText(const char16_t* text) override;                               // 16

    // "Player[" index "].???".
    void ToScriptText(std::string& text) const;
    // The player the index expression names (its value less 1); -1 when none.
    int32_t PlayerIndex() const;
};
