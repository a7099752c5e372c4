// A map's loading sequence on the real loader thread. The data root holds a
// kind-1 map whose sets are (A, B) and (C), with its three region files, as
// the map writers lay them down. The input is a file of the map's: an
// object file of a map replaces the map's, any other object file becomes
// region C's, and anything else is the map's localisation file, read before
// the map's own. The map is
// loaded with its default set, activated, then C is streamed in beside A
// and loaded again blocking in the other slot, each sequence run to its end;
// last the map is deactivated and destroyed.
#include "cCore/cFileStream.h"
#include "cCore/cLocalisation.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/MemoryFileSystem.h"
#include "game/flow/gcBackgroundLoader.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcMapLoading.h"
#include "game/flow/gcServices.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitFlow.h"
#include "tests/kit/kitMaps.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr const char* kProbePath = "/fuzz/probe.obj";

std::map<std::string, std::string> written;  // the data root as the writers left it
std::string mapPath, regionPath;

[[noreturn]] void Stop(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

std::string FilePath(uint32_t classId, const cGUID& id) {
    char path[kObjectPathSize];
    cType* type = cType::Find(classId);
    if (type == nullptr || !BuildObjectFilePath(type, &id, false, false, path)) Stop("no object file path");
    return path;
}

void Restore() {
    fuzz::Files().Clear();
    for (const auto& [path, bytes] : written) {
        fuzz::Files().SetFile(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
}

void EndMap() {
    gcBackgroundLoader::GetInstance().WaitUntilIdle();
    if (gcMap* map = GetCurrentMap()) {
        (void)map->Deactivate();
        delete map;
    }
    ClearPendingBatch();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartEngine();
    static kit::FlowWorld world;  // the configuration and the "Game" pool
    kit::RegisterKitClasses();
    kit::InstallRecordingFlow();
    InstallMapServices(gcMapServices{});  // the loader's own jobs
    if (CreateGame() == nullptr) Stop("no game");
    fuzz::Files().Clear();
    if (!kit::WriteKindOneMap()) Stop("the map could not be written");
    written = fuzz::Files().AllFiles();
    mapPath = FilePath(TypeId::gcMap, kit::kKindOneMap);
    regionPath = FilePath(TypeId::gcRegion, kit::kRegionC);
    std::atexit([] {
        EndMap();
        delete GetCurrentGame();
        kit::RemoveRecordingFlow();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kit::Recorder().calls.clear();  // the recording flow keeps every call: only this input's
    Restore();
    fuzz::Files().SetFile(kProbePath, data, size);
    cObjectInfo info;
    char localisation[kObjectPathSize];  // of the current language, which the game may change
    std::string target = regionPath;
    if (!LoadObjectFile(kProbePath, &info)) {
        if (BuildLocalisationPath(cType::Find(TypeId::gcMap), &kit::kKindOneMap, localisation)) target = localisation;
    } else if (info.classId == TypeId::gcMap) {
        target = mapPath;
    }
    fuzz::Files().SetFile(target, data, size);

    gcGame* game = GetCurrentGame();
    gcMap* map = game != nullptr ? game->FindOrLoadMap(kit::kKindOneMap, true) : nullptr;
    if (map != nullptr) {
        map->mapFlags &= ~gcMap::kInitialLoad;
        map->mapFlags |= gcMap::kRunning;
        (void)map->Activate();
        if (map->RequestRegions(kit::kRegionA, kit::kRegionC, nullptr, nullptr, false, false)) {
            map->StreamPendingRegion();  // the frame's step that starts the streaming
            map->WaitForLoading();
        }
        if (map->RequestRegions(kit::kRegionC, kit::kRegionB, nullptr, nullptr, true, true)) {
            map->LoadPendingRegions(true);
        }
    }
    EndMap();
    return 0;
}
