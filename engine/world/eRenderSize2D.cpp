/*
 * Chooses the 2-D layout size, starting from the video resolution and letting the engine
 * configuration replace or reshape it.
 */
#include "engine/world/eRenderSize2D.h"

#include "engine/video/eCamera.h"
#include "engine/video/eVideoDevice.h"
#include "engine/world/eConfigBase.h"

void Get2DRenderSize(int32_t* outWidth, int32_t* outHeight) {
    int32_t width = 0, height = 0;
    VideoGetResolution(&width, &height);
    if (const eConfigBase* config = GetEngineConfiguration(); config != nullptr && config->sizeEnabled2D != 0) {
        if (config->sizeAdapted2D != 0) {
            // Width and height go in as the screen size and come back fitted, so the resolution
            // must be read first.
            FitSizeToAspect(int32_t(config->width2D), int32_t(config->height2D), &width, &height);
        } else {
            width = int32_t(config->width2D);
            height = int32_t(config->height2D);
        }
    }
    *outWidth = width;
    *outHeight = height;
}
