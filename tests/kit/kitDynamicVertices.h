#pragma once
// The vertices of the shared dynamic vertex buffer read back (kit_sprites).
#include <cstdint>
#include <vector>

namespace kit {

// One vertex of the shared dynamic vertex buffer as its 24 bytes hold it.
struct DynamicVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// count vertices from first, read back from the buffer.
std::vector<DynamicVertex> ReadDynamicVertices(uint32_t first, uint32_t count);

}  // namespace kit
