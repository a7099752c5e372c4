#pragma once
// Vertex fetch: reads elements from up to two streams into four-float inputs.
// Vertex n is read at (base vertex + index) x stride + offset in every stream;
// bytes outside a stream's buffer, or in an unbound stream, read as zeros.
#include "platform/video/pipeline/VertexStage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::pipeline {

enum class ElementType : uint32_t { Float2 = 1, Float3 = 2, Colour = 4, Short4 = 7 };

struct VertexElement {
    uint32_t stream = 0;  // 0 or 1
    uint32_t offset = 0;
    ElementType type = ElementType::Float3;
    uint32_t slot = kInputPosition;  // VertexInputSlot
};

struct StreamView {
    const uint8_t* bytes = nullptr;  // null: unbound
    size_t size = 0;
    uint32_t stride = 0;
};

constexpr int kStreamCount = 2;

// Presence mask of the slots a layout supplies.
uint32_t PresentMask(const VertexElement* elements, size_t elementCount);

// Appends one input per index (indices null: first, first + 1, ...); of two
// elements for one slot the later is read. Returns
// false when some bytes lay outside their stream and read as zeros.
[[nodiscard]] bool FetchVertices(const VertexElement* elements, size_t elementCount,
                                 const StreamView streams[kStreamCount], int64_t baseVertex,
                                 const uint32_t* indices, uint32_t first, size_t count,
                                 std::vector<VertexInput>* out);

}  // namespace platform::pipeline
