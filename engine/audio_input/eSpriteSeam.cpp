/*
 * Holds the installed sprite services by pointer, without owning them.
 */
#include "engine/audio_input/eSpriteSeam.h"

namespace {

eSpriteSeam* installed = nullptr;

}  // namespace

void SetSpriteSeam(eSpriteSeam* seam) {
    installed = seam;
}

eSpriteSeam* GetSpriteSeam() {
    return installed;
}
