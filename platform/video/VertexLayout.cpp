/*
 * Turns descriptions of a vertex into element lists and measures the bytes they take. A caller's
 * own list is checked and copied by CheckVertexElements, while a format bit mask is expanded by
 * FvfElements; both fill the same kind of vector, which LayoutStreamBytes can then measure one
 * stream at a time. DeclTypeBytes supplies the sizes for checking and measuring alike. No state is
 * kept between calls.
 */
#include "platform/video/VertexLayout.h"
#include "platform/video/VideoLog.h"

namespace platform {

uint32_t DeclTypeBytes(DeclType type) {
    switch (type) {
        case DeclType::Float2: return 8;
        case DeclType::Float3: return 12;
        case DeclType::Short4: return 8;
        case DeclType::Color: return 4;
        // CheckVertexElements refuses a type by this zero, so a newly added type stays refused
        // until it has a size here.
        default: return 0;
    }
}

bool CheckVertexElements(const VideoVertexElement* elements, std::vector<VideoVertexElement>* outElements) {
    outElements->clear();
    if (!elements) {
        VideoLog("CreateVertexDeclaration: no element list");
        return false;
    }
    for (uint32_t i = 0; i < kMaxVertexElements; ++i) {
        const VideoVertexElement& e = elements[i];
        // The end marker is tested first because its Unused type has size 0 and would fail the
        // checks below. A list holding just the marker is accepted and gives an empty result.
        if (e.stream == kDeclEndStream) {
            if (e.type == DeclType::Unused) break;
            VideoLog("CreateVertexDeclaration: element %u: stream %u", i, e.stream);
            return false;
        }
        const bool usageKnown = e.usage == DeclUsage::Position || e.usage == DeclUsage::Normal ||
                                e.usage == DeclUsage::Color || e.usage == DeclUsage::TexCoord;
        // The offset is widened to 32 bits before the sum, so it cannot wrap: 65535 + 12 gives
        // 65547 and is refused.
        if (e.stream >= kStreams || DeclTypeBytes(e.type) == 0 || e.method != DeclMethod::Default || !usageKnown ||
            e.usageIndex > 3 || e.offset + DeclTypeBytes(e.type) > kMaxStreamStride) {
            VideoLog("CreateVertexDeclaration: element %u (stream %u, offset %u, type %u, method %u, usage %u, index %u) refused",
                     i, e.stream, e.offset, unsigned(e.type), unsigned(e.method), unsigned(e.usage), e.usageIndex);
            outElements->clear();
            return false;
        }
        // Streams are not compared: the same usage and index on two different streams is still a
        // repeat.
        for (const VideoVertexElement& earlier : *outElements) {
            if (earlier.usage == e.usage && earlier.usageIndex == e.usageIndex) {
                VideoLog("CreateVertexDeclaration: element %u repeats usage %u index %u", i, unsigned(e.usage), e.usageIndex);
                outElements->clear();
                return false;
            }
        }
        outElements->push_back(e);
        // The marker must come at index 15 at the latest, so a list has at most 15 real elements
        // and a 17th entry is not read.
        if (i + 1 == kMaxVertexElements) {
            VideoLog("CreateVertexDeclaration: no end marker within %u elements", kMaxVertexElements);
            outElements->clear();
            return false;
        }
    }
    return true;
}

bool FvfElements(uint32_t fvfBits, std::vector<VideoVertexElement>* outElements) {
    outElements->clear();
    // The whole mask must match; one extra bit gives false and an empty list. The offsets are
    // packed: 12 + 4 + 8 makes 24 bytes, and the normal format below makes 32.
    if (fvfBits == (fvf::Xyz | fvf::Diffuse | fvf::Tex1)) {
        *outElements = {{0, 0, DeclType::Float3, DeclMethod::Default, DeclUsage::Position, 0},
                        {0, 12, DeclType::Color, DeclMethod::Default, DeclUsage::Color, 0},
                        {0, 16, DeclType::Float2, DeclMethod::Default, DeclUsage::TexCoord, 0}};
        return true;
    }
    if (fvfBits == (fvf::Xyz | fvf::Normal | fvf::Tex1)) {
        *outElements = {{0, 0, DeclType::Float3, DeclMethod::Default, DeclUsage::Position, 0},
                        {0, 12, DeclType::Float3, DeclMethod::Default, DeclUsage::Normal, 0},
                        {0, 24, DeclType::Float2, DeclMethod::Default, DeclUsage::TexCoord, 0}};
        return true;
    }
    return false;
}

uint32_t LayoutStreamBytes(std::span<const VideoVertexElement> elements, uint32_t stream) {
    uint32_t bytes = 0;
    for (const VideoVertexElement& e : elements) {
        // Taking the largest end lets elements come in any order and counts gaps before the last
        // one. A stream without elements gives 0.
        if (e.stream == stream && e.offset + DeclTypeBytes(e.type) > bytes) bytes = e.offset + DeclTypeBytes(e.type);
    }
    return bytes;
}

// Wider than FvfElements: 0 and DIFFUSE alone are accepted for a buffer although they expand to no
// layout.
bool IsBufferFvf(uint32_t fvfBits) {
    return fvfBits == 0 || fvfBits == fvf::Diffuse || fvfBits == (fvf::Xyz | fvf::Diffuse | fvf::Tex1) ||
           fvfBits == (fvf::Xyz | fvf::Normal | fvf::Tex1);
}

}  // namespace platform
