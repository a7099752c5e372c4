/*
 * Creates, reads and deletes the single held loading screen, either at once through
 * LoadLoadingScreen or in three steps around the background loader. In the second way the main
 * thread prepares an object, the loader thread reads the file into it, and the main thread then
 * deletes what was not taken. The preparedLoadingScreen pointer carries the ownership between
 * these steps. Construction makes a screen the held one and destruction undoes that, so deleting a
 * screen after a failed read is enough to withdraw it.
 */
#include "game/flow/gcLoadingScreen.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcGameGlobals.h"
#include "game/flow/gcBackgroundLoader.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcGroupSlots.h"

#include <new>
#include <vector>

BRZ_IMPLEMENT_CLASS(gcLoadingScreen, cFactory, TypeId::gcLoadingScreen);

// This is both the slot order and the order in which stored groups are searched. Moving an entry
// can make groups in existing files be skipped, because the search only goes forward.
const uint32_t gcLoadingScreen::kGroupTypes[kGroupCount] = {
    TypeId::eTextureGroup,        TypeId::eMaterialGroup,     TypeId::eSpriteGroup,
    TypeId::gcUIDialogGroup,      TypeId::gcFunctionGroup,    TypeId::gcStringTableGroup,
    TypeId::eSoundDataGroup,      TypeId::eFontGroup,         TypeId::eAnimationGroup,
    TypeId::gcEntityCustomAnimationGroup, TypeId::eMaterialSetGroup, TypeId::eMeshGroup,
    TypeId::eSurfaceGroup,        TypeId::eSurfaceSetGroup,   TypeId::eSkinGroup,
    TypeId::gcConstantGroup,      TypeId::gcEnumerationGroup, TypeId::gcStateMachineGroup,
    TypeId::eGeomTemplateGroup,   TypeId::gcEntityTemplateGroup,
};

gcLoadingScreen::gcLoadingScreen(cBase* screenOwner) : cFactory(screenOwner) {
    factoryFlags = 1;
    referenceMask = kReferenceBit;
    HeldLoadingScreen = this;
    cMemPool* own = cMemPool::FindOwner(this);
    if (own != nullptr) {
        own->ownerFactory = this;
        uintptr_t video = 0;
        // The property holds the address of the video pool as an integer; 0 means there is none.
        if (own->GetProperty(kRenderDataPoolProperty, &video) && video != 0) {
            reinterpret_cast<cMemPool*>(video)->ownerFactory = this;
        }
    }
    CreateGroupsByClass(kGroupTypes, groups, kGroupCount, own, this);
}

gcLoadingScreen::~gcLoadingScreen() {
    DeleteGroups();
    // Compared first, so that a screen destroyed late does not clear a newer one.
    if (HeldLoadingScreen == this) HeldLoadingScreen = nullptr;
}

void gcLoadingScreen::Write(cObjectStream& stream) const {
    gcLoadingScreen& self = const_cast<gcLoadingScreen&>(*this);
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cFactory::Write(stream);
    self.WriteGroups(stream);
    dialog.Write(chunk);
    chunk.End();
}

bool gcLoadingScreen::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    const uint32_t version = chunk.version;
    if (version < 1 || version > kVersion) return chunk.SkipUnknownVersion("gcLoadingScreen");
    if (!cFactory::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    bool ok = true;
    if (version >= 2) {
        std::vector<uint32_t> types(std::begin(kGroupTypes), std::end(kGroupTypes));
        ok = ReadGroupsByClass(types.data(), groups, kGroupCount, stream, pool, "gcLoadingScreen");
    }
    dialog = {};
    // The read stands before "&& ok" so that the dialog is still taken from the chunk when a group
    // has failed.
    ok = dialog.Read(chunk, pool) && ok;
    return chunk.End() && ok && !stream.IsFailed();
}

void gcLoadingScreen::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                      void* context2) {
    cFactory::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(dialog, mask, this, callback, context, context2);
}

void gcLoadingScreen::CopyFrom(const cBase*) {}

cGroup** gcLoadingScreen::GetGroups(uint32_t* count) {
    if (count != nullptr) *count = kGroupCount;
    return groups;
}

cObjectHandle GetLoadingScreenDialog(cObject* screen) {
    const gcLoadingScreen* loading = gcLoadingScreen::Cast(screen);
    return loading != nullptr ? loading->dialog : cObjectHandle{};
}

cObject* gcGame::CreateLoadingScreen(const cGUID& screenId) {
    // Releasing comes first, so pointers to the earlier screen must not be used after this call,
    // even if the allocation below fails.
    cMemPool* pool = ReleaseLoadingPools();
    void* memory = PoolAllocAligned(sizeof(gcLoadingScreen), alignof(gcLoadingScreen), pool);
    if (memory == nullptr) {
        FlowLog("CreateLoadingScreen: no room in \"Loading/Cinematic\"");
        return nullptr;
    }
    auto* screen = ::new (memory) gcLoadingScreen(GetGameGlobals());
    // Set before the file is read, because LoadFromFile is given no id or path.
    screen->id = screenId;
    return screen;
}

namespace {

bool ReadLoadingScreen(cObject* screen) {
    if (screen->LoadFromFile()) return true;
    // The game's own screen, asked for at start-up, is one a data set may lack.
    if (screen->id != gcGame::kGameId) {
        FlowLog("loading screen %08X%08X failed to load", screen->id.word0, screen->id.word1);
    }
    return false;
}

bool IsHeldLoadingScreen(const cGUID& screenId) {
    return HeldLoadingScreen != nullptr && HeldLoadingScreen->id == screenId;
}

}  // namespace

cObject* gcGame::LoadLoadingScreen(const cGUID& screenId) {
    if (screenId.IsNull()) return nullptr;
    // The held screen is returned as it is, without a second read. For another id the old screen
    // is already gone when the new read fails, and the result is null with no screen held.
    if (IsHeldLoadingScreen(screenId)) return HeldLoadingScreen;
    cObject* screen = CreateLoadingScreen(screenId);
    if (screen == nullptr) return nullptr;
    if (!ReadLoadingScreen(screen)) {
        delete screen;
        return nullptr;
    }
    return screen;
}

void PrepareLoadingScreenLoad(gcBackgroundLoader& loader) {
    gcGame* game = GetCurrentGame();
    const cGUID& id = loader.loadingScreenId;
    // These cases prepare nothing, and LoadLoadingScreenJob takes a null prepared screen as
    // success.
    if (game == nullptr || id.IsNull() || IsHeldLoadingScreen(id)) return;
    loader.preparedLoadingScreen = game->CreateLoadingScreen(id);
}

bool LoadLoadingScreenJob(gcBackgroundLoader& loader) {
    if (loader.preparedLoadingScreen == nullptr) return true;
    // On failure the pointer stays set, which is how CollectLoadingScreenLoad knows there is a
    // screen to delete.
    if (!ReadLoadingScreen(loader.preparedLoadingScreen)) return false;
    loader.preparedLoadingScreen = nullptr;  // taken: it stays the held screen
    return true;
}

void CollectLoadingScreenLoad(gcBackgroundLoader& loader) {
    // After a successful round the pointer is null and the delete does nothing, so this may follow
    // each round.
    delete loader.preparedLoadingScreen;
    loader.preparedLoadingScreen = nullptr;
}
