#pragma once
// The map: the top object of the playable world while it is visited, with its
// script events, its flags word, its scene record and the sounds of its
// entities. Exactly one map exists at a time; the constructor makes it the
// current map and the destructor clears that. The map's groups, chunk,
// regions and loading come with the world's maps and regions. Main thread,
// except its construction on the background loader's thread.
#include "engine/audio_input/eSound.h"
#include "game/flow/gcRegionBase.h"
#include "game/script/gcEvent.h"

#include <cstdint>

class eScene;

class gcMap : public gcRegionBase {
public:
    // The flags word.
    static constexpr uint32_t kRunning = 0x1;
    static constexpr uint32_t kEndRequested = 0x2;
    static constexpr uint32_t kRegionStreaming = 0x4;
    static constexpr uint32_t kCinematicChange = 0x8;
    static constexpr uint32_t kBlockingRegionLoad = 0x10;
    static constexpr uint32_t kQueuedSetForced = 0x20;
    static constexpr uint32_t kPaused = 0x40;
    static constexpr uint32_t kLoadedStateSeen = 0x80;
    static constexpr uint32_t kInitialLoad = 0x100;
    static constexpr uint32_t kStreamedCinematicWanted = 0x200;
    static constexpr uint32_t kStreamedCinematicStartPending = 0x400;
    static constexpr uint32_t kPeersLoaded = 0x800;
    static constexpr uint32_t kStreamedCinematicRuns = 0x1000;
    static constexpr uint32_t kStreamedCinematicState = 0x2000;
    static constexpr uint32_t kCinematicLocal = 0x4000;
    static constexpr uint32_t kLocalCinematicStarted = 0x8000;
    static constexpr uint32_t kSkipNextDraw = 0x10000;
    static constexpr uint32_t kBatchLoading = 0x20000;
    static constexpr uint32_t kBatchRequested = 0x40000;
    static constexpr uint32_t kBatchPurgeFirst = 0x80000;
    static constexpr uint32_t kBatchPurgeSecond = 0x100000;
    static constexpr uint32_t kQueuedCinematicLocal = 0x200000;

    // Event indices, in field order.
    enum Event : uint32_t {
        OnMapStarted,
        OnMapEnded,
        OnObjectLoaded,
        OnPlayerAssigned,
        OnPlayerJoining,
        OnPlayerJoined,
        OnPlayerLeft,
        EventCount
    };

    gcEvent events[EventCount] = {
        gcEvent{this, "OnMapStarted"},   gcEvent{this, "OnMapEnded"},     gcEvent{this, "OnObjectLoaded"},
        gcEvent{this, "OnPlayerAssigned"}, gcEvent{this, "onPlayerJoining"}, gcEvent{this, "onPlayerJoined"},
        gcEvent{this, "OnPlayerLeft"},
    };
    int32_t kind = 0;
    uint32_t mapFlags = kInitialLoad;
    eScene* scene = nullptr;  // owned, in the map's pool
    eSoundList sounds;        // the sounds of the map's entities, for the sound update
    uint32_t loadSerial = 0;  // the session's serial of the load that brought the map

    // Becomes the current map; the scene record comes from the map's pool.
    explicit gcMap(cBase* owner = nullptr, int32_t kind = 0);
    ~gcMap() override;

    BRZ_DECLARE_CLASS(gcMap);
    void CopyFrom(const cBase* other) override;                                // 12: copies nothing
    uint32_t GetInfoTag() const override;                                      // 18: the kind
    cGroup** GetGroups(uint32_t* count) override;                              // 20

    // One fixed step of the whole game with the frame's ticks; false once the
    // map's end was requested and it is not paused.
    bool UpdateFrame(int32_t ticks);
    // Sets or clears the given bits of the flags word.
    void SetFlags(uint32_t bits, bool on);
    // Flags 0x4000 and 0x1000 both set, or 0x200000.
    bool IsCinematicPlaying() const;
    bool IsLoaded() const { return (flags & kLoaded) != 0; }
};

// The map that exists, or null.
gcMap* GetCurrentMap();
