#pragma once
// A reference to a camera: the camera state that follows an entity this
// machine controls, a viewport's camera state, or the state whose update is
// running; and that state's view camera.
#include "cCore/cBase.h"
#include "game/data/gcDesiredEntity.h"

#include <cstdint>
#include <string>

class eCamera;

class gcDesiredCamera final : public cBase {
public:
    static constexpr uint32_t kVersion = 1;
    enum Mode : uint32_t {
        kEntityCamera = 0,
        kViewport1 = 1,
        kViewport1Again = 2,  // a second name for viewport 1
        kViewport2 = 3,
        kViewport3 = 4,
        kViewport4 = 5,
        kUpdatingCamera = 6,
        kViewport5 = 7,
    };

    uint32_t mode = kEntityCamera;
    gcDesiredEntity entity{this};

    explicit gcDesiredCamera(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(gcDesiredCamera);
    // Version 1: u32 mode, then the entity reference's own chunk.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12

    // The camera state the mode names; null for other modes.
    cBase* GetCameraState(uint32_t flag);
    // That state's view camera.
    eCamera* FindCamera(uint32_t word);
    // Mode 0: the entity reference's target text; other modes "???"; then ".Camera".
    void AppendText(std::string& text) const;
};
