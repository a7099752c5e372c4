#pragma once
// Video resource holders: objects that own device resources which must exist
// whenever the device does. They sit in one ring; the walkers create, release
// and end the frame of every holder in ring order. Linking happens at start-up
// (never from static constructors); the walkers run with the device lock held,
// except the end-of-frame walk, which runs on the main thread after present.
#include <cstdint>

class eIVideoRegisterInit {
public:
    virtual bool CreateResources() = 0;
    virtual void ReleaseResources() = 0;
    virtual const char* GetName() const = 0;
    virtual void OnEndFrame() = 0;

    eIVideoRegisterInit* next = nullptr;
    eIVideoRegisterInit* previous = nullptr;

protected:
    ~eIVideoRegisterInit() = default;
};

// A ring of holders by its head; the program's ring is GetVideoRegisterRing().
struct eVideoRegisterRing {
    eIVideoRegisterInit* head = nullptr;
    // Inserts before the head (at the tail); a holder already linked stays.
    void Link(eIVideoRegisterInit* holder);
    void Unlink(eIVideoRegisterInit* holder);
    bool Contains(const eIVideoRegisterInit* holder) const;
};
eVideoRegisterRing& GetVideoRegisterRing();

// True for an empty ring; stops at the first holder that fails.
bool VideoCreateResources(eVideoRegisterRing& ring);
void VideoReleaseResources(eVideoRegisterRing& ring);
void VideoEndFrameResources(eVideoRegisterRing& ring);
bool VideoCreateResources();
void VideoReleaseResources();

// Links the program's six holders in their order (once).
void VideoRegisterResourceHolders();

// Counts frame ends; render targets compare it to refresh once a frame.
uint32_t& RenderTargetGeneration();
