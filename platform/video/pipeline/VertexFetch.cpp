#include "platform/video/pipeline/VertexFetch.h"

#include <array>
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
bool ReadBytes(const StreamView& s, __int128 position, size_t n, uint8_t* out) {
    std::memset(out, 0, n);
    if (s.bytes == nullptr) return false;
    bool inside = true;
    for (size_t i = 0; i < n; ++i) {
        const __int128 p = position + static_cast<__int128>(i);
        if (p >= 0 && p < static_cast<__int128>(s.size)) {
            out[i] = s.bytes[static_cast<size_t>(p)];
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

// b / 255.0f for every byte, as the division gives it.
constexpr std::array<float, 256> MakeUnitBytes() {
    std::array<float, 256> table{};
    for (int b = 0; b < 256; ++b) table[static_cast<size_t>(b)] = static_cast<float>(b) / 255.0f;
    return table;
}
constexpr std::array<float, 256> kUnitBytes = MakeUnitBytes();

void Decode(ElementType type, const uint8_t* b, Float4* v) {
    switch (type) {
    case ElementType::Float2: *v = {Float(b), Float(b + 4), 0, 1}; break;
    case ElementType::Float3: *v = {Float(b), Float(b + 4), Float(b + 8), 1}; break;
    case ElementType::Colour: *v = {kUnitBytes[b[2]], kUnitBytes[b[1]], kUnitBytes[b[0]], kUnitBytes[b[3]]}; break;
    case ElementType::Short4: *v = {Short(b), Short(b + 2), Short(b + 4), Short(b + 6)}; break;
    }
}

// One element of the layout for a whole fetch: vertices lo <= v < hi have all
// its bytes inside their stream and are copied whole; others go byte by byte.
struct ElementPlan {
    const StreamView* stream;
    uint32_t offset;
    size_t length;
    ElementType type;
    uint32_t slot;
    int64_t lo, hi;
};

ElementPlan Plan(const VertexElement& el, const StreamView* stream) {
    ElementPlan plan{stream, el.offset, ElementBytes(el.type), el.type, el.slot, 0, 0};
    const StreamView& s = *stream;
    const __int128 end = static_cast<__int128>(el.offset) + static_cast<__int128>(plan.length);
    if (s.bytes == nullptr || end > static_cast<__int128>(s.size)) return plan;  // none whole
    if (s.stride == 0) {
        plan.lo = INT64_MIN;
        plan.hi = INT64_MAX;
        return plan;
    }
    // v * stride + offset >= 0 and v * stride + end <= size.
    plan.lo = -static_cast<int64_t>(el.offset / s.stride);
    plan.hi = static_cast<int64_t>((static_cast<__int128>(s.size) - end) / s.stride) + 1;
    return plan;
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
    // One plan per slot: of several elements for one slot the last is the one read.
    static const StreamView kUnbound;
    ElementPlan plans[kInputSlotCount];
    int planOfSlot[kInputSlotCount] = {-1, -1, -1, -1, -1, -1, -1};
    size_t planCount = 0;
    for (size_t e = 0; e < elementCount; ++e) {
        const VertexElement& el = elements[e];
        if (el.slot >= kInputSlotCount) continue;
        if (planOfSlot[el.slot] < 0) planOfSlot[el.slot] = static_cast<int>(planCount++);
        plans[planOfSlot[el.slot]] = Plan(el, el.stream < kStreamCount ? &streams[el.stream] : &kUnbound);
    }
    bool inside = true;
    const size_t at = out->size();
    out->resize(at + count);
    VertexInput* inputs = out->data() + at;
    for (size_t n = 0; n < count; ++n) {
        const int64_t vertex = baseVertex + (indices ? indices[n] : static_cast<int64_t>(first) + static_cast<int64_t>(n));
        VertexInput& in = inputs[n];
        for (Float4& slot : in.slot) slot = {0, 0, 0, 1};
        for (size_t e = 0; e < planCount; ++e) {
            const ElementPlan& plan = plans[e];
            const StreamView& s = *plan.stream;
            if (vertex >= plan.lo && vertex < plan.hi) {
                Decode(plan.type, s.bytes + (vertex * static_cast<int64_t>(s.stride) + plan.offset), &in.slot[plan.slot]);
                continue;
            }
            uint8_t b[12];
            // 128-bit so no base, index and stride overflow; far positions read zeros.
            const __int128 position = static_cast<__int128>(vertex) * s.stride + plan.offset;
            inside = ReadBytes(s, position, plan.length, b) && inside;
            Decode(plan.type, b, &in.slot[plan.slot]);
        }
    }
    return inside;
}

}  // namespace platform::pipeline
