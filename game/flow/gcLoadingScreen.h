#pragma once
// A loading screen: a small package of assets and the dialog shown while
// the game object or a map is read, loaded by the background loader into
// the game's "Loading/Cinematic" pools. At most one exists: the current
// loading screen is the game's held one. Made by the main thread, read on
// the loader thread, shown by the main thread's loading loop.
#include "cCore/cFactory.h"
#include "cCore/cObjectHandle.h"

#include <cstdint>

class gcLoadingScreen final : public cFactory {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr uint32_t kGroupCount = 20;
    static constexpr uint32_t kReferenceBit = 0x800;
    static const uint32_t kGroupTypes[kGroupCount];

    cObjectHandle dialog;  // gcUIDialog
    cGroup* groups[kGroupCount] = {};

    // Becomes the current loading screen; owner of its pool and of the video
    // pool its pool's property names; the groups in its pool.
    explicit gcLoadingScreen(cBase* owner = nullptr);
    // Stops being the current loading screen.
    ~gcLoadingScreen() override;

    BRZ_DECLARE_CLASS(gcLoadingScreen);
    void Write(cObjectStream& stream) const override;                          // 4
    // Versions 1 and 2; version 1 has no groups.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12: copies nothing
    cGroup** GetGroups(uint32_t* count) override;                              // 20
};

// The dialog of a loading screen; 0 for anything else.
cObjectHandle GetLoadingScreenDialog(cObject* screen);

class gcBackgroundLoader;
// Main thread, before the loader's loading-screen round: unless the held
// screen has the requested id, a new one is made for the round to read into
// (gcGame::CreateLoadingScreen: the loading pools are released here).
void PrepareLoadingScreenLoad(gcBackgroundLoader& loader);
// Loader thread: the prepared screen's file read; one read is taken (it
// stays the held screen), false (logged) when the read failed.
bool LoadLoadingScreenJob(gcBackgroundLoader& loader);
// Main thread, the loader idle: a prepared screen the round did not take is deleted.
void CollectLoadingScreenLoad(gcBackgroundLoader& loader);
