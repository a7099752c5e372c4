#pragma once
// The configuration object, the first game object made at start-up: the core,
// engine, network and game configuration records, loaded together from the
// configuration file "Configurations/<id>.cfg". The engine and network
// records are made by their type records (ids 651 and 652), so a program
// without those classes keeps them empty. The object last made is the
// current configuration. Main thread only.
#include "cCore/cMemPool.h"
#include "cCore/cObject.h"
#include "cCore/cOwnedPtr.h"

#include <cstdint>

class gcConfiguration final : public cObject {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kRecordCount = 4;
    // The class of each record, in stored order: core, engine, network, game.
    static constexpr uint32_t kRecordTypeIds[kRecordCount] = {650, 651, 652, 653};

    cOwnedPtr core{this};     // cConfigBase
    cOwnedPtr engine{this};   // eConfigBase
    cOwnedPtr network{this};  // nwConfigBase
    cOwnedPtr game{this};     // gcConfig

    // Named after the platform, with a new record of each class that is
    // registered; becomes the current configuration.
    explicit gcConfiguration(cBase* owner = nullptr);
    // Stops being current when it still is.
    ~gcConfiguration() override;

    BRZ_DECLARE_CLASS(gcConfiguration);
    // Version 1: the object part, then the four records as owned objects.
    void Write(cObjectStream& stream) const override;                          // 4
    // Version 1 only; each record is read into its slot, then InitialiseRecords.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void Initialise(cMemPool* pool, uint32_t flag) override;                   // 6: InitialiseRecords
    void CopyFrom(const cBase* other) override;                                // 12

    // Each record that is not exactly of its class (or missing) is replaced by
    // a new one of that class, then initialised; a class that is not
    // registered leaves its record empty (one line). False when the game
    // record does not derive.
    [[nodiscard]] bool InitialiseRecords();

    cOwnedPtr& Record(uint32_t index);
};

// The current configuration, or null.
gcConfiguration* GetGameConfiguration();

// Start-up: deletes the current configuration, makes a new one in the pool
// (the pool "Global" for the game) and loads it from its file, then makes
// the game globals in the same pool. False when it cannot be made or loaded
// (it is then deleted again).
[[nodiscard]] bool CreateGameConfiguration(cMemPool* pool = GetGlobalMemPool());
