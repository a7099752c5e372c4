#pragma once
// The drawing of a lens flare for one viewport: the source's point far along
// its direction is projected to the screen, and when a ray from the camera
// toward it meets nothing, the flare's sprites are laid along the line from
// the screen centre through that point, fading toward the screen's edge.
#include "cCore/cObjectHandle.h"

#include <cstdint>

class eCamera;

struct eLensFlareSource {
    float heading = 0.0f;  // degrees
    float pitch = 0.0f;
    cObjectHandle flare;   // eLensFlare
    uint8_t enabled = 0;
};

// The sprites through screen (the viewport's 2-D camera, origin at its
// centre) for the view camera's position and projection; nothing for a
// disabled source, a flare that does not resolve or has no sprites, a
// zero-sized screen, a point off screen or behind the camera, or a hit.
void DrawLensFlare(const eLensFlareSource& source, eCamera* screen, const eCamera& view);
