/*
 * Stands in as the global sprite seam from construction to destruction, and keeps the calls in
 * draws and binds in the order they came.
 */
#pragma once
// Sprite drawing for tests: records each sprite drawn and each material
// bound; installed for its lifetime.
#include "cCore/cTransform.h"
#include "engine/audio_input/eSpriteSeam.h"

#include <vector>

namespace kit {

class FakeSpriteSeam final : public eSpriteSeam {
public:
    struct DrawCall {
        // Sprite and output are kept as bare pointers and not owned; the placement is a copy.
        cObject* sprite;
        eCamera* output;
        cTransform placement;
        float alpha;
    };

    FakeSpriteSeam() { SetSpriteSeam(this); }
    // Leaves no seam installed, whatever was there before, so two of these must not overlap.
    ~FakeSpriteSeam() override { SetSpriteSeam(nullptr); }
    FakeSpriteSeam(const FakeSpriteSeam&) = delete;
    FakeSpriteSeam& operator=(const FakeSpriteSeam&) = delete;

    void Draw(cObject* sprite, eCamera* output, const cTransform& placement, float alpha) override {
        draws.push_back({sprite, output, placement, alpha});
    }
    bool BindMaterial(cObject* sprite, eCamera*) override {
        // Recorded even when bindSucceeds makes the call fail.
        binds.push_back(sprite);
        return bindSucceeds;
    }

    bool bindSucceeds = true;
    std::vector<DrawCall> draws;
    std::vector<cObject*> binds;
};

}  // namespace kit
