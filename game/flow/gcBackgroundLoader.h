#pragma once
// The background loader: the game layer's one worker thread. The main thread
// fills one request while the loader is idle, starts a round and collects the
// result once the loader is idle again; a round does the first request that
// is set. The loader is made on first use and lives until the process shuts
// down. Requests and results are touched only while the loader is idle (the
// round's start and its end order them).
#include "cCore/cGUID.h"
#include "cCore/cThread.h"

#include <atomic>
#include <cstdint>

class cBase;
class cObject;
class cType;
class gcMap;

// One object of a batch load: its class and id, the object found or loaded,
// and the reference mark it is given.
struct gcBatchEntry {
    cType* type = nullptr;
    cObject* object = nullptr;
    cGUID id;
    uint32_t mask = 0;
};

class gcBackgroundLoader final : public cThread {
public:
    static constexpr int32_t kBatchCapacity = 100;
    // The thread reads nested chunks recursively: its stack is sized for a
    // 64-bit build, well above what a 32-bit one needed.
    static constexpr uint32_t kStackBytes = 1u << 20;

    int32_t stepCounter = 0;     // owned by the main thread's loading steps
    uint8_t cinematicByte = 0;
    uint8_t reloadGame = 0;
    cGUID mapId;
    cGUID loadingScreenId;
    cGUID regionIds[2];
    cGUID streamedCinematicId;
    gcBatchEntry batch[kBatchCapacity];
    gcMap* loadedMap = nullptr;
    cObject* loadedRegions[2] = {};
    cObject* loadedStreamedCinematic = nullptr;
    // Made by the main thread for the streamed-cinematic round to read into
    // (the main thread's alone: the round only reads it) until collected.
    cObject* preparedStreamedCinematic = nullptr;
    // The same for the region round (each request's region) and the
    // loading-screen round (the screen), except that the round takes what it
    // read out of these; the main thread deletes what is left when it
    // collects.
    cObject* preparedRegions[2] = {};
    cObject* preparedLoadingScreen = nullptr;
    cBase* shownDialog = nullptr;
    int32_t batchCount = 0;
    int32_t regionSlots[2] = {-1, -1};
    uint8_t failed = 0;
    uint8_t anotherQueued = 0;

    gcBackgroundLoader();
    ~gcBackgroundLoader() override;

    // The loader, made on the first call.
    static gcBackgroundLoader& GetInstance();
    // The loader when it was made, else null.
    static gcBackgroundLoader* FindInstance();
    // Ends the loader's thread and frees it (at shutdown).
    static void DestroyInstance();
    // True while a round reads the game object from its file.
    static bool IsReadingGame();
    // True on the loader's own thread.
    static bool IsLoaderThread();
    // For the main thread, which asked for the round: true from Run until the
    // round that reads the game or a map is done, so true already before the
    // loader's thread has begun the read.
    bool ReadsGameOrMap() const { return IsBusy() && (reloadGame != 0 || !mapId.IsNull()); }

    // While busy: pumps the window messages and yields; then waits for the
    // current map's loading.
    void WaitUntilIdle() override;  // 0
    void DoWork() override;         // 1

    // Every request, result and counter cleared (what the main thread made
    // for the last round collected first).
    void Reset();
    // What the main thread made for the last round and the round did not
    // take is deleted; loaded results stay. Main thread, loader idle.
    void CollectPrepared();
    // The main thread prepares what the round reads into, then the round
    // starts: the regions of the requests set (the slots they replace
    // destroyed here), or one region into its slot.
    void RunRegionRound();
    void StartRegionLoad(const cGUID& id, int32_t slot);
    // The loading screen of the id made here (the loading pools released)
    // unless it is the held one; the round reads its file.
    void StartLoadingScreenLoad(const cGUID& screenId);
    // The main thread prepares what the round reads into, then the round
    // starts (none when the result is ready already).
    void StartStreamedCinematicLoad(const cGUID& configId);
    void StartBatch(int32_t count, const gcBatchEntry* entries);
    // Waits until idle, then deletes every result still held and hides the shown dialog.
    void WaitAndRelease();

private:
    static std::atomic<bool> readingGame;
};
