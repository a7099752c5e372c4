#pragma once
// The demo data set written and packed for the tests that load it back.
#include "cCore/cApplication.h"
#include "cCore/cGroup.h"
#include "cCore/cMemAllocator.h"
#include "cCore/cMemPool.h"
#include "cCore/cObject.h"
#include "cCore/cPackFile.h"
#include "game/data/gcConfiguration.h"
#include "game/data/gcGameGlobals.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "platform/os/ProgramFile.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cPackFile.h"
#include "game/data/gcConfiguration.h"
#include "game/data/gcGameGlobals.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "platform/os/ProgramFile.h"
#include "tests/kit/TempFolder.h"
#include "tools/bfpack/PackBuilder.h"
#include "tools/demodata/ArenaData.h"
#include "tools/demodata/DemoData.h"

#include <gtest/gtest.h>

#include <string>

// The demo set written under loose, packed into packed's "data.pak", the raw
// height files copied loose beside it.
inline void WriteAndPack(const kit::TempFolder& loose, const kit::TempFolder& packed) {
    std::string error;
    ASSERT_TRUE(demodata::WriteDemoData(loose.Path().c_str(), &error)) << error;
    ASSERT_TRUE(tools::BuildPack(loose.Path(), packed / "data.pak", 2048).ok);
    for (const char* raw : {demodata::kHillRawPath, demodata::kArenaRawPath}) {
        ASSERT_TRUE(packed.WriteFile(raw, loose.ReadFile(raw)));
    }
}

// The object a handle names, loaded (no placeholder) and of class T; else null.
template <class T>
T* Loaded(const cObjectHandle& handle) {
    cObject* object = handle.Get();
    return object != nullptr && (object->flags & cObject::kPlaceholder) == 0 ? T::Cast(object) : nullptr;
}

// The packed set's game loaded as the start-up loads it and its arena map
// as the loader does; everything is released on destruction.
class LoadedMaps : public testing::Test {
protected:
    void SetUp() override {
        WriteAndPack(loose, packed);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(SetDataFolder(packed.Path().c_str()) && cPackFile::Open() && cPackFile::IsOpen());
        program = packed / "demodata";
        platform::SetProgramFilePath(program.c_str());  // raw height files sit beside the program
        ASSERT_TRUE(CreateGameConfiguration(&configurationPool));
        SetGamePool(&gamePool);
        game = CreateGame();
        ASSERT_NE(game, nullptr);
        ASSERT_TRUE(game->LoadFromFile());
        ASSERT_EQ(game->maps.GetCount(), 2);
        EXPECT_EQ(game->maps[1], demodata::IdOf(demodata::kArenaMap));
        map = game->FindOrLoadMap(demodata::IdOf(demodata::kArenaMap), false);
        ASSERT_NE(map, nullptr);
    }
    void TearDown() override {
        delete game;
        SetGamePool(nullptr);
        delete GetGameGlobals();
        delete GetGameConfiguration();
        platform::SetProgramFilePath(nullptr);
        cPackFile::Close();
    }
    template <class T>
    T* Member(uint32_t typeId, demodata::Slot slot) {
        cGroup* group = map->FindGroupOf(typeId);
        const cGUID id = demodata::IdOf(slot);
        cObject* object = group != nullptr ? group->FindById(&id) : nullptr;
        return object != nullptr && (object->flags & cObject::kPlaceholder) == 0 ? T::Cast(object) : nullptr;
    }

    kit::TempFolder loose, packed;
    std::string program;
    cStaticMemPool configurationPool{"Configuration", 16384 * kMemoryScale, 0};
    cStaticMemPool gamePool{"Game", 0, 0};
    gcGame* game = nullptr;
    gcMap* map = nullptr;
};
