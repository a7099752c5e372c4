#pragma once
// The size 2-D drawing (sprites, text, the interface, the cursor) lays itself
// out in. Main thread only.
#include <cstdint>

// The screen's width and height, unless a configuration exists with its 2-D
// size enabled: then its 2-D width and height, or, when its 2-D size is also
// adapted, the screen size fitted to the 2-D size's aspect.
void Get2DRenderSize(int32_t* outWidth, int32_t* outHeight);
