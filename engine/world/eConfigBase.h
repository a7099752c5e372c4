#pragma once
// The engine's configuration: frame rate, screen and 2-D sizes, camera
// defaults, input dead zones, idle timeout, sound channel counts and physics
// capacities. While one exists GetEngineConfiguration names it; every reader
// falls back to its built-in defaults when it is null. Reading applies the
// frame settings at once. Main thread only.
#include "cCore/cBase.h"

#include <cstdint>

inline constexpr uint32_t kResolutionCount = 11;
extern const int32_t kResolutionWidths[kResolutionCount];
extern const int32_t kResolutionHeights[kResolutionCount];

// What one platform gives the configuration: its 2-D size, the interface's
// screen-edge margins, its audio rate and the rate factor of its streams.
struct ePlatformSettings {
    uint32_t width2D, height2D;
    uint32_t marginX, marginY;
    uint32_t audioRate;
    uint32_t rateFactor;
};
// The row of a platform index; indices without a row of their own share one.
const ePlatformSettings& GetPlatformSettings(uint32_t platform);

// The stored values, in their stored order; the defaults are this platform's.
struct eConfigValues {
    uint32_t frameMode = 0;               // 1: 60 frames a second, anything else 30
    uint32_t bufferSize = 24576;          // vertices of the default dynamic vertex buffer
    uint32_t dynamicVertexCount = 18432;  // vertices of each dynamic vertex cache
    uint8_t flag = 0;                     // full screen at start-up
    uint32_t resolutionIndex = 0;         // entry of the resolution tables
    uint32_t marginX = 0, marginY = 0;
    uint32_t reservedCount = 0;
    uint8_t sizeEnabled2D = 0;
    uint8_t sizeAdapted2D = 1;            // also: keep the aspect when scaling
    uint8_t thirdFlag2D = 1;
    uint32_t width2D = 640, height2D = 480;
    float cameraValue = 7.0f;
    float fieldOfView = 75.0f;
    float nearPlane = 0.05f;
    float farPlane = 600.0f;
    float cameraDistance = 1024.0f;
    uint8_t stickDeadZone = 25;
    uint8_t buttonDeadZone = 10;
    float pointerValue = 0.12f;
    float idleTimeout = 300.0f;           // seconds
    uint32_t soundChannels1 = 2, soundChannels2 = 6, soundChannels3 = 22;
    uint32_t physicsNodes = 500, physicsPairs = 1000, physicsContactPoints = 1000;

    // Physics counts for a scene of up to bodies simulated bodies, never below
    // the defaults: a node, 10 pairs and 20 contact points a body (a box in a
    // face-to-face pile pairs with about 8 others and holds about 16 points;
    // the row buffer follows the points).
    void SizePhysicsFor(uint32_t bodies);
};

class eConfigBase : public cBase, public eConfigValues {
public:
    static constexpr uint32_t kVersion = 11;

    // The defaults, with the 2-D size and margins of this platform and the
    // resolution entry equal to that size (0 when none matches). Becomes the
    // configuration.
    explicit eConfigBase(cBase* owner = nullptr);
    eConfigBase(const eConfigBase&) = delete;
    eConfigBase& operator=(const eConfigBase&) = delete;

    BRZ_DECLARE_CLASS(eConfigBase);
    bool CanSave() const override;                                            // 3: false
    void Write(cObjectStream& stream) const override;                         // 4
    // Versions 1 to 11; fields the version does not hold keep their values.
    // A damaged chunk changes nothing. Then the frame settings.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void Initialise(cMemPool* pool, uint32_t flag) override;                  // 6: ApplyFrameSettings
    // Stops being the configuration when it still is.
    ~eConfigBase() override;                                                  // 9
    // Every stored value of another configuration; the owner stays.
    void CopyFrom(const cBase* other) override;                               // 12
    // This platform's audio rate; the flag asks for the higher rate where there is one.
    virtual uint32_t GetAudioRate(bool flag) const;                           // 13
    // The rate factor of the given platform.
    virtual uint32_t GetRateFactor(uint32_t platform) const;                  // 14

    // Sets the frame period and the ticks per frame from the frame mode.
    void ApplyFrameSettings();
};

// The configuration that exists, or null.
eConfigBase* GetEngineConfiguration();

// The frame timing the pacing reads: period in seconds and game ticks per frame.
inline constexpr double kFramePeriod30 = 1.0 / 29.97;
inline constexpr double kFramePeriod60 = 1.0 / 59.94;
double GetFramePeriod();
int32_t GetTicksPerFrame();
// Mode 1: 1/59.94 s and 10 ticks; any other mode 1/29.97 s and 20 ticks.
void SetFrameMode(uint32_t mode);
