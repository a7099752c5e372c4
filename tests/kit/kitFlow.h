#pragma once
// Game flow fixtures: every services table and the engine calls installed
// with entries that record their calls in order (with the arguments that
// matter) and answer from knobs a test sets; a game configuration and the
// "Game" pool for games made in tests; and the configuration and game files
// of a data root.
#include "cCore/cGUID.h"
#include "cCore/cMemPool.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class cBase;
class cObject;
class gcConfig;
class gcGame;
class gcMap;

namespace kit {

struct FlowRecorder {
    // Read once the loader is idle; the loader's jobs record from its thread.
    std::vector<std::string> calls;

    // The pump answers true this many more times, then false; -1: always
    // true. A restart request makes it false, as the core's pump.
    int32_t pumpPasses = -1;
    // Called at each pump before it answers (drives state from a loop's passes).
    std::function<void()> onPump;
    uint32_t diskStatus = 5;
    int32_t firstGamepad = -1;
    bool inputSuspended = false;
    // Interfaces 0 (full screen) to 5 that report busy; the full screen's top
    // input dialog and modal count.
    bool interfaceBusy[6] = {};
    cBase* topInputDialog = nullptr;
    int32_t modalCount = 0;
    cBase* shownDialog = nullptr;  // what showDialog answers
    bool connected = false;
    bool hasNetwork = false;
    std::vector<uint32_t> liveConnections;
    uint32_t connectionFilter = 1;
    // Entities: flags and template answered for every entity, the owner given.
    uint32_t entityFlags = 0;
    uint32_t entityTemplate = 0;
    int32_t entityOwner = 0;
    cObject* spawned = nullptr;
    const char* lobbyName = nullptr;
    int32_t newestSaveFound = -1;  // what the save scan leaves as newest
    // Loader thread jobs; empty: a map job finds nothing, the others succeed.
    std::function<gcMap*(const cGUID&)> findOrLoadMap;
    bool regionJobResult = true;
    bool batchJobResult = true;
    bool cinematicJobResult = true;
    // The active list answered (entities, the kit's objects).
    std::vector<cObject*> activeEntities;
    void Record(std::string call);
    // The calls whose text starts with one of the prefixes, in order.
    std::vector<std::string> Matching(std::initializer_list<const char*> prefixes) const;
    int32_t Count(const std::string& call) const;
    // The map frames drawn: a full-screen interface draw followed at once by
    // the present (the loading loops end their scene between the two).
    int32_t FramesDrawn() const;
};

// The recorder the installed entries use.
FlowRecorder& Recorder();
// Clears the recorder and installs the recording tables and engine calls.
void InstallRecordingFlow();
// Every table empty, the real engine calls back and the loader gone.
void RemoveRecordingFlow();

// A game configuration (its defaults) and the "Game" pool for CreateGame,
// with the flow's classes registered; both go with the object.
class FlowWorld {
public:
    FlowWorld();
    ~FlowWorld();
    FlowWorld(const FlowWorld&) = delete;
    FlowWorld& operator=(const FlowWorld&) = delete;

    gcConfig& Config() { return *config; }
    cMemPool* GamePool() { return gamePool.get(); }

private:
    std::unique_ptr<gcConfig> config;
    std::unique_ptr<cStaticMemPool> gamePool;
};

// Writes the default configuration and a game whose start map is startMap
// (with maps listed as its map list) under root, the program's data folder.
// Call it with no game current: it makes a game of its own to write.
bool WriteFlowData(const std::string& root, const cGUID& startMap, const std::vector<cGUID>& maps = {},
                   bool withConfiguration = true, bool withGame = true);

}  // namespace kit
