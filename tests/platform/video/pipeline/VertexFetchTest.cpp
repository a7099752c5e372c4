/*
 * Lays out small vertex buffers byte by byte, decodes them with FetchVertices and compares the
 * resulting slots with values worked out by hand. The layout says which stream, offset and type
 * feed a slot, and the stream views give the memory, its size and the stride. FetchVertices
 * returns true only when the bytes it needed lay inside the streams, but it fills the output
 * either way, so the tests check the result and the slots separately. The last test replaces
 * hand-picked values with a byte-by-byte model of the same rule.
 */
#include "platform/video/pipeline/VertexFetch.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

using namespace platform::pipeline;

namespace {

// Copies the bytes rather than casting the pointer, so the offset needs no alignment. The caller
// must leave four bytes from that offset on.
void PutFloat(std::vector<uint8_t>& b, size_t at, float v) { std::memcpy(&b[at], &v, 4); }

}  // namespace

TEST(VertexFetch, ExpandsEachTypeAndAppliesBaseToBothStreams) {
    // Stream 0: 16-byte vertices of FLOAT2 position and SHORT4 texcoord; stream 1:
    // one D3DCOLOR per vertex. Base vertex 1 with index 1 reads vertex 2 in both.
    std::vector<uint8_t> s0(16 * 3, 0), s1(4 * 3, 0);
    // Position x, texcoord z and red all carry the vertex number, so 20, 2 and 2 / 255 in the
    // output prove that both streams were read at vertex 2.
    for (int v = 0; v < 3; ++v) {
        PutFloat(s0, v * 16, 10.0f * v);
        PutFloat(s0, v * 16 + 4, -1.5f);
        const int16_t shorts[4] = {-2, 32767, static_cast<int16_t>(v), -32768};
        std::memcpy(&s0[v * 16 + 8], shorts, 8);
        s1[v * 4 + 0] = 0x33;                        // B
        s1[v * 4 + 1] = 0x66;                        // G
        s1[v * 4 + 2] = static_cast<uint8_t>(v);     // R
        s1[v * 4 + 3] = 0xFF;                        // A
    }
    const VertexElement layout[] = {{0, 0, ElementType::Float2, kInputPosition},
                                    {0, 8, ElementType::Short4, kInputTexCoord0},
                                    {1, 0, ElementType::Colour, kInputColour}};
    const StreamView streams[2] = {{s0.data(), s0.size(), 16}, {s1.data(), s1.size(), 4}};
    const uint32_t index = 1;
    std::vector<VertexInput> out;
    EXPECT_TRUE(FetchVertices(layout, 3, streams, 1, &index, 0, 1, &out));
    ASSERT_EQ(out.size(), 1u);
    const VertexInput& v = out[0];
    EXPECT_EQ(v.slot[kInputPosition].x, 20.0f);
    EXPECT_EQ(v.slot[kInputPosition].y, -1.5f);
    EXPECT_EQ(v.slot[kInputPosition].z, 0.0f);
    EXPECT_EQ(v.slot[kInputPosition].w, 1.0f);
    // Shorts are converted without normalising: -2 becomes -2.0 and 32767 stays 32767.0, not 1.0.
    EXPECT_EQ(v.slot[kInputTexCoord0].x, -2.0f);
    EXPECT_EQ(v.slot[kInputTexCoord0].y, 32767.0f);
    EXPECT_EQ(v.slot[kInputTexCoord0].z, 2.0f);
    EXPECT_EQ(v.slot[kInputTexCoord0].w, -32768.0f);
    EXPECT_EQ(v.slot[kInputColour].x, 2 / 255.0f);
    EXPECT_EQ(v.slot[kInputColour].y, 0x66 / 255.0f);
    EXPECT_EQ(v.slot[kInputColour].z, 0x33 / 255.0f);
    EXPECT_EQ(v.slot[kInputColour].w, 1.0f);
    // Missing sets keep (0, 0, 0, 1).
    EXPECT_EQ(v.slot[kInputTexCoord0 + 1].w, 1.0f);
    EXPECT_EQ(PresentMask(layout, 3), InputBit(kInputPosition) | InputBit(kInputTexCoord0) | InputBit(kInputColour));
}

TEST(VertexFetch, ReadsOutsideBuffersAsZeros) {
    // A 48-byte stride over a buffer of count x 8 bytes, a colour stream shorter
    // than stream 0, an unbound stream and a huge index: zeros, never a read past.
    std::vector<uint8_t> s0(4 * 8, 0x3F);
    std::vector<uint8_t> s1(4, 0xFF);
    const VertexElement layout[] = {{0, 0, ElementType::Float3, kInputPosition},
                                    {0, 12, ElementType::Float3, kInputNormal},
                                    {1, 0, ElementType::Colour, kInputColour}};
    struct Case { const char* name; StreamView s1; uint32_t index; bool inside; float colourW; };
    // A missing colour gives w = 0 because its alpha comes from the stream, while a missing Float3
    // still gets w = 1. With a stride of 48, vertex 1 starts at byte 48 of a 32-byte buffer. In
    // HugeIndex the colour offset 0xFFFFFFFF x 0xFFFFFFFF would wrap to 1 in 32 bits and does not
    // fit a signed 64-bit integer.
    const Case cases[] = {
        {"FirstVertexInside", {s1.data(), s1.size(), 4}, 0, true, 1.0f},
        {"StrideRunsPastStream0", {s1.data(), s1.size(), 4}, 1, false, 0.0f},
        {"UnboundColourStream", {}, 0, false, 0.0f},
        {"HugeIndex", {s1.data(), s1.size(), 0xFFFFFFFF}, 0xFFFFFFFF, false, 0.0f},
    };
    for (const Case& c : cases) {
        const StreamView streams[2] = {{s0.data(), s0.size(), 48}, c.s1};
        std::vector<VertexInput> out;
        EXPECT_EQ(FetchVertices(layout, 3, streams, 0, &c.index, 0, 1, &out), c.inside) << c.name;
        EXPECT_EQ(out[0].slot[kInputColour].w, c.colourW) << c.name;
        // Vertex 0 lies inside stream 0, so its position holds the 0x3F filler and not zeros.
        if (c.index != 0) {
            EXPECT_EQ(out[0].slot[kInputPosition].x, 0.0f) << c.name;
            EXPECT_EQ(out[0].slot[kInputPosition].w, 1.0f) << c.name;
        }
    }
}

TEST(VertexFetch, WholeAndPartlyOutsideVerticesReadTheBytesInside) {
    // Every vertex of bases -3..3 over strides 0..14 and buffer sizes 0..40: each
    // float reads as the buffer's bytes where they lie inside it and zeros elsewhere.
    std::vector<uint8_t> bytes(40);
    // The values run from 0x41 to 0x68, distinct and nonzero, so neither a shifted read nor a zero
    // fill can pass for the right byte.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0x41 + i);
    const VertexElement layout[] = {{0, 2, ElementType::Float3, kInputPosition}};
    for (uint32_t stride = 0; stride <= 14; ++stride) {
        for (size_t size = 0; size <= bytes.size(); size += 5) {
            for (int64_t base = -3; base <= 3; ++base) {
                // The view admits to only the first size bytes of the 40, so a read past its end
                // would bring back nonzero bytes and fail the comparison.
                const StreamView streams[2] = {{bytes.data(), size, stride}, {}};
                std::vector<VertexInput> out;
                const bool inside = FetchVertices(layout, 1, streams, base, nullptr, 0, 4, &out);
                bool allInside = true;
                for (int64_t n = 0; n < 4; ++n) {
                    uint8_t expected[12] = {};
                    for (int64_t k = 0; k < 12; ++k) {
                        // The sum is signed 64-bit, so negative bases give negative offsets. With
                        // stride 9, base -1 and n = 0 it is k - 7: bytes 0 to 6 of the vertex are
                        // zeros, and the second float takes just its last byte from the buffer.
                        const int64_t at = (base + n) * stride + 2 + k;
                        if (at >= 0 && at < int64_t(size)) {
                            expected[k] = bytes[size_t(at)];
                        } else {
                            allInside = false;
                        }
                    }
                    const Float4& p = out[size_t(n)].slot[kInputPosition];
                    // Compares bits, since floats that mix buffer bytes with zeros must match
                    // exactly.
                    ASSERT_EQ(std::memcmp(&p, expected, 12), 0) << "stride " << stride << " size " << size << " base "
                                                                << base << " vertex " << n;
                    ASSERT_EQ(p.w, 1.0f);
                }
                EXPECT_EQ(inside, allInside) << "stride " << stride << " size " << size << " base " << base;
            }
        }
    }
}
