/*
 * Carries out one loading request at a time on a worker thread and holds the result until the main
 * thread takes or releases it. The Start calls share a pattern: Reset clears the last round, the
 * request fields are filled, a prepare step may build objects to read into, and Run hands over to
 * DoWork. DoWork chooses the job from the fields and leaves its outcome in failed and the loaded
 * pointers. Only readingGame is atomic, since it is meant to be asked about during a round.
 */
#include "game/flow/gcBackgroundLoader.h"

#include "cCore/cObject.h"
#include "game/flow/gcEngineCalls.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcLoadingScreen.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcMapLoading.h"
#include "game/flow/gcServices.h"

#include <algorithm>

std::atomic<bool> gcBackgroundLoader::readingGame{false};

namespace {

gcBackgroundLoader* instance = nullptr;
// Each thread has its own copy, false until DoWork sets it, so IsLoaderThread needs no comparison
// of thread ids.
thread_local bool onLoaderThread = false;

// Taking the pointer by reference puts the null into the caller's field, so releasing the same
// field twice deletes null the second time, which does nothing.
template <class T>
void DeleteAndClear(T*& object) {
    delete object;
    object = nullptr;
}

}  // namespace

gcBackgroundLoader::gcBackgroundLoader() : cThread(0, kStackBytes, 0, 0) {}

// The stop cannot be left to the base destructor: by the time that runs, the fields declared in
// this class are already destroyed.
gcBackgroundLoader::~gcBackgroundLoader() {
    Stop();  // the round uses this object's fields
}

gcBackgroundLoader& gcBackgroundLoader::GetInstance() {
    if (instance == nullptr) instance = new gcBackgroundLoader();
    return *instance;
}

gcBackgroundLoader* gcBackgroundLoader::FindInstance() {
    return instance;
}

void gcBackgroundLoader::DestroyInstance() {
    DeleteAndClear(instance);
}

bool gcBackgroundLoader::IsReadingGame() {
    return readingGame.load(std::memory_order_acquire);
}

bool gcBackgroundLoader::IsLoaderThread() {
    return onLoaderThread;
}

void gcBackgroundLoader::WaitUntilIdle() {
    // The wait polls instead of blocking, so window messages are still handled during a long
    // round. It must not be called from the round itself, which stays busy until DoWork returns.
    while (IsBusy()) {
        static_cast<void>(Engine().pumpMessages());
        Engine().yieldThread();
    }
    if (gcMap* map = GetCurrentMap()) map->WaitForLoading();
}

void gcBackgroundLoader::DoWork() {
    onLoaderThread = true;
    failed = 0;
    const gcMapServices& jobs = FlowServices().map;
    gcGame* game = GetCurrentGame();
    // The order of the branches is the priority when several requests are set: game, loading
    // screen, map, regions, cinematic, batch. The Start calls avoid such a mix by resetting first.
    if (reloadGame != 0) {
        readingGame.store(true, std::memory_order_release);
        failed = game == nullptr || !game->LoadFromFile();
        readingGame.store(false, std::memory_order_release);
    } else if (!loadingScreenId.IsNull()) {
        // A service function that is set replaces the built-in job; the map, region and batch
        // branches choose in the same way.
        if (jobs.loadLoadingScreen != nullptr) {
            jobs.loadLoadingScreen(game, loadingScreenId);
        } else {
            failed = !LoadLoadingScreenJob(*this);
        }
    } else if (!mapId.IsNull()) {
        if (jobs.findOrLoadMap != nullptr) {
            loadedMap = jobs.findOrLoadMap(game, mapId, true);
        } else {
            loadedMap = game != nullptr ? game->FindOrLoadMap(mapId, true) : nullptr;
        }
        failed = loadedMap == nullptr;
    } else if (!regionIds[0].IsNull() || !regionIds[1].IsNull()) {
        failed = !(jobs.loadRegions != nullptr ? jobs.loadRegions(*this) : LoadRegionsJob(*this));
    } else if (!streamedCinematicId.IsNull()) {
        failed = !Call(FlowServices().cinematics.loadStreamedCinematic, false, *this);
    } else if (batchCount > 0) {
        failed = !(jobs.loadBatch != nullptr ? jobs.loadBatch(batchCount, batch) : BatchLoadObjects(batchCount, batch));
    } else {
        // A round started with no request set counts as failed.
        failed = 1;
    }
}

void gcBackgroundLoader::CollectPrepared() {
    Call(FlowServices().cinematics.collectStreamedCinematicLoad, *this);
    CollectRegionLoad(*this);
    CollectLoadingScreenLoad(*this);
}

void gcBackgroundLoader::Reset() {
    // Has to come before the prepared pointers are nulled below, or the collectors would no longer
    // find what they must delete. Loaded results are only forgotten here, not deleted, and
    // shownDialog is left alone; WaitAndRelease deals with both.
    CollectPrepared();
    stepCounter = 0;
    cinematicByte = 0;
    reloadGame = 0;
    mapId = {};
    loadingScreenId = {};
    regionIds[0] = regionIds[1] = {};
    streamedCinematicId = {};
    std::fill(std::begin(batch), std::end(batch), gcBatchEntry{});
    batchCount = 0;
    loadedMap = nullptr;
    loadedRegions[0] = loadedRegions[1] = nullptr;
    loadedStreamedCinematic = nullptr;
    preparedStreamedCinematic = nullptr;
    preparedRegions[0] = preparedRegions[1] = nullptr;
    preparedLoadingScreen = nullptr;
    regionSlots[0] = regionSlots[1] = -1;
    failed = 0;
    anotherQueued = 0;
}

// Does not reset: the caller fills regionIds and regionSlots after its own Reset, as
// StartRegionLoad does for the first of the two entries.
void gcBackgroundLoader::RunRegionRound() {
    PrepareRegionLoad(*this);
    Run();
}

void gcBackgroundLoader::StartRegionLoad(const cGUID& id, int32_t slot) {
    Reset();
    regionIds[0] = id;
    regionSlots[0] = slot;
    RunRegionRound();
}

void gcBackgroundLoader::StartLoadingScreenLoad(const cGUID& screenId) {
    Reset();
    loadingScreenId = screenId;
    PrepareLoadingScreenLoad(*this);
    Run();
}

void gcBackgroundLoader::StartStreamedCinematicLoad(const cGUID& configId) {
    Reset();
    streamedCinematicId = configId;
    // When the prepare step returns false no round starts and the loader stays idle.
    if (Call(FlowServices().cinematics.prepareStreamedCinematicLoad, true, *this)) Run();
}

void gcBackgroundLoader::StartBatch(int32_t count, const gcBatchEntry* entries) {
    Reset();
    // Keeps the copy inside the array: a count of 150 becomes 100, and -3 becomes 0, which leaves
    // no request set, so the round ends with failed at 1.
    batchCount = std::clamp(count, 0, kBatchCapacity);
    std::copy(entries, entries + batchCount, batch);
    Run();
}

void gcBackgroundLoader::WaitAndRelease() {
    WaitUntilIdle();
    CollectPrepared();
    // Whoever takes over a loaded object must null its field before this call, or the object is
    // deleted under its new owner.
    DeleteAndClear(loadedMap);
    DeleteAndClear(loadedRegions[0]);
    DeleteAndClear(loadedRegions[1]);
    DeleteAndClear(loadedStreamedCinematic);
    if (shownDialog != nullptr) Call(FlowServices().interface.hideDialog, shownDialog);
    shownDialog = nullptr;
}
