#pragma once
// Vertex layouts: checking element lists, and the layouts of the fixed vertex
// formats (position, colour or normal, one texture coordinate).
#include "platform/video/VideoDevice.h"
#include <cstdint>
#include <span>
#include <vector>

namespace platform {

constexpr uint32_t kMaxVertexElements = 16;

uint32_t DeclTypeBytes(DeclType type);  // 0 for a type the device does not read
// Copies a list that ends with the end marker into outElements (marker left out).
// False, with one log line, for a type, method, usage, index or stream the device does
// not take, a usage repeated, or no end marker within kMaxVertexElements.
bool CheckVertexElements(const VideoVertexElement* elements, std::vector<VideoVertexElement>* outElements);
// Elements of the fixed vertex formats XYZ | DIFFUSE | TEX1 and XYZ | NORMAL | TEX1; false for others.
bool FvfElements(uint32_t fvf, std::vector<VideoVertexElement>* outElements);
// Bytes of one vertex on a stream: the end of its last element.
uint32_t LayoutStreamBytes(std::span<const VideoVertexElement> elements, uint32_t stream);
bool IsBufferFvf(uint32_t fvf);  // formats a vertex buffer may carry

}  // namespace platform
