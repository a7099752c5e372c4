#include "platform/video/pipeline/VertexFetch.h"

#include <cstring>

namespace platform::pipeline {

namespace {

size_t ElementBytes(ElementType type) {
    switch (type) {
    case ElementType::Float2: return 8;
    case ElementType::Float3: return 12;
    case ElementType::Colour: return 4;
    default: return 8;
    }
}

// Copies n bytes at a (possibly negative or huge) position; outside bytes are zeros.
bool ReadBytes(const StreamView& s, int64_t position, size_t n, uint8_t* out) {
    std::memset(out, 0, n);
    if (s.bytes == nullptr) return false;
    bool inside = true;
    for (size_t i = 0; i < n; ++i) {
        const int64_t p = position + static_cast<int64_t>(i);
        if (p >= 0 && static_cast<uint64_t>(p) < s.size) {
            out[i] = s.bytes[p];
        } else {
            inside = false;
        }
    }
    return inside;
}

float Float(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);  // little-endian host
    return v;
}

float Short(const uint8_t* p) {
    return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8)));
}

}  // namespace

uint32_t PresentMask(const VertexElement* elements, size_t elementCount) {
    uint32_t mask = 0;
    for (size_t i = 0; i < elementCount; ++i) {
        if (elements[i].slot < kInputSlotCount) mask |= InputBit(elements[i].slot);
    }
    return mask;
}

bool FetchVertices(const VertexElement* elements, size_t elementCount, const StreamView streams[kStreamCount],
                   int64_t baseVertex, const uint32_t* indices, uint32_t first, size_t count,
                   std::vector<VertexInput>* out) {
    bool inside = true;
    out->reserve(out->size() + count);
    for (size_t n = 0; n < count; ++n) {
        const int64_t vertex = baseVertex + (indices ? indices[n] : static_cast<int64_t>(first) + static_cast<int64_t>(n));
        VertexInput in;
        for (Float4& slot : in.slot) slot = {0, 0, 0, 1};
        for (size_t e = 0; e < elementCount; ++e) {
            const VertexElement& el = elements[e];
            if (el.slot >= kInputSlotCount) continue;
            const StreamView empty;
            const StreamView& s = el.stream < kStreamCount ? streams[el.stream] : empty;
            uint8_t b[12];
            // 128-bit so no base, index and stride overflow; far positions read zeros.
            const __int128 position = static_cast<__int128>(vertex) * s.stride + el.offset;
            if (position < 0 || position > static_cast<__int128>(s.size)) {
                std::memset(b, 0, sizeof b);
                inside = false;
            } else {
                inside = ReadBytes(s, static_cast<int64_t>(position), ElementBytes(el.type), b) && inside;
            }
            Float4& v = in.slot[el.slot];
            switch (el.type) {
            case ElementType::Float2: v = {Float(b), Float(b + 4), 0, 1}; break;
            case ElementType::Float3: v = {Float(b), Float(b + 4), Float(b + 8), 1}; break;
            case ElementType::Colour: v = {b[2] / 255.0f, b[1] / 255.0f, b[0] / 255.0f, b[3] / 255.0f}; break;
            case ElementType::Short4: v = {Short(b), Short(b + 2), Short(b + 4), Short(b + 6)}; break;
            }
        }
        out->push_back(in);
    }
    return inside;
}

}  // namespace platform::pipeline
