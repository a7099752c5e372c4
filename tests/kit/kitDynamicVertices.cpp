/*
 * Copies a range of vertices out of the shared dynamic vertex buffer while it is locked, so that a
 * test can check what was written there.
 */
#include "tests/kit/kitDynamicVertices.h"

#include "engine/video/eVideoResources.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kit {

std::vector<DynamicVertex> ReadDynamicVertices(uint32_t first, uint32_t count) {
    std::vector<DynamicVertex> vertices(count);
    platform::VideoVertexBuffer* buffer = GetDynamicVertexBuffer().buffer;
    void* data = nullptr;
    // A count of 0 fails the test just as a missing buffer does, and gives no vertices.
    if (buffer == nullptr || count == 0 ||
        buffer->Lock(first * kDynamicVertexSize, count * kDynamicVertexSize, &data, 0) != platform::VideoResult::Ok) {
        ADD_FAILURE() << "the dynamic vertex buffer cannot be read";
        return {};
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < count; ++i) {
        DynamicVertex& v = vertices[i];
        const uint8_t* at = bytes + size_t(i) * kDynamicVertexSize;
        // Copying by byte offset keeps the result independent of how DynamicVertex is laid out.
        std::memcpy(&v.x, at, 4);
        std::memcpy(&v.y, at + 4, 4);
        std::memcpy(&v.z, at + 8, 4);
        std::memcpy(&v.colour, at + 12, 4);
        std::memcpy(&v.u, at + 16, 4);
        std::memcpy(&v.v, at + 20, 4);
    }
    EXPECT_EQ(buffer->Unlock(), platform::VideoResult::Ok);
    return vertices;
}

}  // namespace kit
